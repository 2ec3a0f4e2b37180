/*
 * Runs the preview as a small state machine: a coroutine builds the PDF while a timer polls
 * counters shared with the worker, then refresh() picks the loading, built or failed view from the
 * stored flags and bytes. Saving and printing are separate coroutines that hand the finished bytes
 * to ExportService, each behind its own flag. State changes first and refresh() follows, so the
 * widgets only mirror the members. A coroutine can outlive the page, so it checks a QPointer after
 * waiting before it touches a member. openExportPdfPreview() hosts the page in a dialog and
 * reports a cancelled build on the window behind it.
 */
#include "shared/pdf_preview_page.h"

#include <qcoro/qcorotimer.h>

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPdfView>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/platform/app_error.h"
#include "kit/busy_indicator.h"
#include "kit/flow_layout.h"
#include "kit/line_icons.h"
#include "kit/pdf_pages_view.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "shared/export_service.h"
#include "shared/pdf_blocks.h"

namespace {

// A transparent icon still takes up its space in the button, where a null one would not, so the
// label stays put and the circle has room.
QIcon blankIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}

// A button whose icon gives way to a small progress circle while it works.
QPushButton *actionButton(const QString &text, const QIcon &icon, bool primary, BusyIndicator **busy, QWidget *parent) {
    auto *button = new QPushButton(icon, text, parent);
    button->setMinimumHeight(36);
    button->setProperty("primary", primary);
    button->setProperty("outlined", !primary);
    // Kept on the button because setButtonBusy() replaces the icon and needs the original to put
    // back.
    button->setProperty("normalIcon", QVariant::fromValue(icon));
    // A caller passing null gets a button without a circle; such a button must not be given to
    // setButtonBusy(), which uses the circle unconditionally.
    if (busy) {
        *busy = new BusyIndicator(14, button);
        (*busy)->hide();
    }
    return button;
}

// refresh() calls this with the current flag whether or not it changed, so repeating a state must
// do no harm.
void setButtonBusy(QPushButton *button, BusyIndicator *busy, bool on) {
    button->setIcon(on ? blankIcon() : button->property("normalIcon").value<QIcon>());
    if (on) {
        // Where the icon sits: after the button's left padding.
        const int x = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        // Centred on the button's present height: a circle 14 high in a button 36 high sits at y =
        // 11.
        busy->move(x, (button->height() - busy->height()) / 2);
        busy->show();
    } else {
        busy->hide();
    }
}

}  // namespace

ExportPdfPreviewPage::ExportPdfPreviewPage(ExportDocumentData document, QWidget *parent)
    : QWidget(parent), document_(std::move(document)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *appBar = new QWidget(this);
    appBar->setObjectName(QStringLiteral("appBar"));
    auto *barLayout = new QHBoxLayout(appBar);
    barLayout->setContentsMargins(16, 8, 8, 8);
    // Read from document_, as the parameter was already moved from in the initialiser list.
    auto *title = new kit::PlainLabel(document_.title + QStringLiteral(" • Önizleme"), appBar);
    title->setObjectName(QStringLiteral("pageTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    title->setFont(titleFont);
    barLayout->addWidget(title, 1);
    auto *close = new QToolButton(appBar);
    close->setObjectName(QStringLiteral("closeAction"));
    close->setText(QStringLiteral("Kapat"));
    close->setIcon(appIcon(AppIcon::close, theme::onSurface));
    close->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &ExportPdfPreviewPage::closeRequested);
    barLayout->addWidget(close);
    layout->addWidget(appBar);

    // All three views are built before the first refresh(), which writes to widgets in each of
    // them whichever is on show.
    stack_ = new QStackedWidget(this);
    loadingView_ = buildLoadingView();
    builtView_ = buildBuiltView();
    failedView_ = buildFailedView();
    stack_->addWidget(loadingView_);
    stack_->addWidget(builtView_);
    stack_->addWidget(failedView_);
    layout->addWidget(stack_, 1);

    // Kept out of the layout so that it floats over the page; resizeEvent() places it.
    snack_ = new kit::PlainLabel(this);
    snack_->setObjectName(QStringLiteral("snackBar"));
    snack_->setWordWrap(true);
    snack_->hide();

    // The worker's counts are read a few times a second rather than sent for every page.
    buildProgressTimer_ = new QTimer(this);
    buildProgressTimer_->setInterval(100);
    connect(buildProgressTimer_, &QTimer::timeout, this, &ExportPdfPreviewPage::showBuildProgress);

    refresh();
    // The task is not awaited: a QCoro coroutine starts at once and runs on without its Task, so
    // the constructor goes on at the first co_await.
    _buildDocument();
}

// A page closed while it builds stops its worker.
ExportPdfPreviewPage::~ExportPdfPreviewPage() {
    // build_ is empty when no build is running. The flag lives in shared memory, so the worker can
    // still read it after the page is gone.
    if (build_) build_->cancel.store(true);
}

QWidget *ExportPdfPreviewPage::buildLoadingView() {
    auto *view = new QWidget(this);
    auto *layout = new QVBoxLayout(view);
    layout->addStretch();
    layout->addWidget(new BusyIndicator(36, view), 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    auto *text = new kit::PlainLabel(QStringLiteral("PDF hazırlanıyor..."), view);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    buildProgressText_ = new kit::PlainLabel(view);
    buildProgressText_->setObjectName(QStringLiteral("buildProgressText"));
    buildProgressText_->setStyleSheet(QStringLiteral("color:%1;").arg(theme::mutedText.name()));
    layout->addWidget(buildProgressText_, 0, Qt::AlignHCenter);
    buildProgressBar_ = new QProgressBar(view);
    buildProgressBar_->setObjectName(QStringLiteral("buildProgressBar"));
    // The bar is only 4 pixels high; the label above it carries the counts.
    buildProgressBar_->setTextVisible(false);
    buildProgressBar_->setFixedSize(240, 4);
    layout->addWidget(buildProgressBar_, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    cancelBuildButton_ = new QPushButton(QStringLiteral("İptal"), view);
    cancelBuildButton_->setObjectName(QStringLiteral("cancelBuildButton"));
    cancelBuildButton_->setProperty("outlined", true);
    connect(cancelBuildButton_, &QPushButton::clicked, this, &ExportPdfPreviewPage::_cancelBuild);
    layout->addWidget(cancelBuildButton_, 0, Qt::AlignHCenter);
    layout->addStretch();
    return view;
}

QWidget *ExportPdfPreviewPage::buildBuiltView() {
    auto *view = new QWidget(this);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolbar = new QWidget(view);
    toolbar->setObjectName(QStringLiteral("previewToolbar"));
    auto *flow = new FlowLayout(8, 8, false, toolbar);
    flow->setContentsMargins(16, 10, 16, 10);
    saveButton_ =
        actionButton(QStringLiteral("PDF kaydet"), appIcon(AppIcon::pdf, theme::onPrimary), true, &saveBusy_, toolbar);
    saveButton_->setObjectName(QStringLiteral("saveDefaultButton"));
    saveAsButton_ = actionButton(QStringLiteral("Farklı kaydet"), appIcon(AppIcon::saveAs, theme::primary), false,
                                 nullptr, toolbar);
    saveAsButton_->setObjectName(QStringLiteral("saveAsButton"));
    printButton_ =
        actionButton(QStringLiteral("Yazdır"), appIcon(AppIcon::print, theme::primary), false, &printBusy_, toolbar);
    printButton_->setObjectName(QStringLiteral("printButton"));
    // The lambdas drop the returned tasks; repeated clicks are turned away by the flags checked in
    // _save() and _print().
    connect(saveButton_, &QPushButton::clicked, this, [this] { _saveDefault(); });
    connect(saveAsButton_, &QPushButton::clicked, this, [this] { _saveAs(); });
    connect(printButton_, &QPushButton::clicked, this, [this] { _print(); });
    flow->addWidget(saveButton_);
    flow->addWidget(saveAsButton_);
    flow->addWidget(printButton_);

    auto *zoom = new QFrame(toolbar);
    zoom->setObjectName(QStringLiteral("zoomGroup"));
    zoom->setFrameShape(QFrame::StyledPanel);
    zoom->setFixedHeight(40);
    auto *zoomLayout = new QHBoxLayout(zoom);
    zoomLayout->setContentsMargins(2, 2, 2, 2);
    zoomLayout->setSpacing(0);
    zoomOutButton_ = new QToolButton(zoom);
    zoomOutButton_->setObjectName(QStringLiteral("zoomOutButton"));
    zoomOutButton_->setIcon(lineIcon(LineIcon::minus, theme::primary));
    zoomOutButton_->setToolTip(QStringLiteral("Küçült"));
    zoomOutButton_->setAutoRaise(true);
    // Gets no text here: refresh() writes the current percentage on it.
    zoomResetButton_ = new QToolButton(zoom);
    zoomResetButton_->setObjectName(QStringLiteral("zoomResetButton"));
    zoomResetButton_->setAutoRaise(true);
    QFont bold = zoomResetButton_->font();
    bold.setBold(true);
    zoomResetButton_->setFont(bold);
    zoomInButton_ = new QToolButton(zoom);
    zoomInButton_->setObjectName(QStringLiteral("zoomInButton"));
    zoomInButton_->setIcon(lineIcon(LineIcon::add, theme::primary));
    zoomInButton_->setToolTip(QStringLiteral("Büyüt"));
    zoomInButton_->setAutoRaise(true);
    connect(zoomOutButton_, &QToolButton::clicked, this, [this] { _zoomOut(); });
    connect(zoomResetButton_, &QToolButton::clicked, this, [this] { _resetZoom(); });
    connect(zoomInButton_, &QToolButton::clicked, this, [this] { _zoomIn(); });
    zoomLayout->addWidget(zoomOutButton_);
    zoomLayout->addWidget(zoomResetButton_);
    zoomLayout->addWidget(zoomInButton_);
    flow->addWidget(zoom);
    layout->addWidget(toolbar);

    auto *divider = new QFrame(view);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color:%1;").arg(theme::previewRule.name()));
    layout->addWidget(divider);

    pages_ = new PdfPagesView(view);
    // The viewer inside pages_, kept so that refresh() can set its zoom; it must be assigned
    // before the first refresh(), which uses it unchecked.
    view_ = pages_->view();
    layout->addWidget(pages_, 1);
    return view;
}

// Also serves a cancelled build when nothing closes the page; refresh() fills in errorText_ for
// both cases.
QWidget *ExportPdfPreviewPage::buildFailedView() {
    auto *view = new QWidget(this);
    auto *layout = new QVBoxLayout(view);
    layout->addStretch();
    auto *icon = new kit::PlainLabel(view);
    icon->setPixmap(appIconPixmap(AppIcon::error, theme::error, 40));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto *heading = new kit::PlainLabel(QStringLiteral("PDF oluşturulamadı."), view);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    errorText_ = new kit::PlainLabel(view);
    errorText_->setObjectName(QStringLiteral("errorText"));
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setWordWrap(true);
    layout->addWidget(errorText_);
    auto *again = new QPushButton(appIcon(AppIcon::refresh, theme::primary), QStringLiteral("Tekrar dene"), view);
    again->setObjectName(QStringLiteral("retryButton"));
    again->setProperty("outlined", true);
    connect(again, &QPushButton::clicked, this, &ExportPdfPreviewPage::retry);
    layout->addWidget(again, 0, Qt::AlignHCenter);
    layout->addStretch();
    return view;
}

void ExportPdfPreviewPage::refresh() {
    // Loading wins over everything else, and an error wins over bytes left by an earlier build; no
    // bytes and no error also counts as failed.
    if (_loading)
        stack_->setCurrentWidget(loadingView_);
    else if (_pdfBytes && !_error)
        stack_->setCurrentWidget(builtView_);
    else
        stack_->setCurrentWidget(failedView_);
    errorText_->setText(_error.value_or(QString()));

    // Both ways of saving share one flag, so either blocks the other, while printing stays
    // available. The circle appears on the default save button for both.
    saveButton_->setEnabled(!_saving);
    saveAsButton_->setEnabled(!_saving);
    printButton_->setEnabled(!_printing);
    setButtonBusy(saveButton_, saveBusy_, _saving);
    setButtonBusy(printButton_, printBusy_, _printing);

    // These limits match the clamp in _setZoom(), so a button is disabled exactly where its step
    // would change nothing.
    zoomOutButton_->setEnabled(_zoomPercent > 50);
    zoomInButton_->setEnabled(_zoomPercent < 200);
    zoomResetButton_->setEnabled(_zoomPercent != 100);
    zoomResetButton_->setText(QString::number(_zoomPercent) + u'%');
    // The percentage becomes a factor: 125 gives 1.25.
    view_->setZoomFactor(_zoomPercent / 100.0);
}

// The flag is set and the old error cleared before refresh(), so the loading view is already up
// when the new build starts.
void ExportPdfPreviewPage::retry() {
    _loading = true;
    _error.reset();
    refresh();
    _buildDocument();
}

void ExportPdfPreviewPage::_setZoom(int percent) {
    // Steps of 25 stop at the ends: from 200, zooming in asks for 225, is clamped back to 200 and
    // returns without a refresh.
    const int next = std::clamp(percent, 50, 200);
    if (next == _zoomPercent) return;
    _zoomPercent = next;
    refresh();
}

// Each run makes its own progress object, so a cancel flag set for an earlier build does not reach
// this one. build_ is non-null only while a run is under way, which _cancelBuild() and
// showBuildProgress() rely on.
QCoro::Task<> ExportPdfPreviewPage::_buildDocument() {
    QPointer<ExportPdfPreviewPage> self(this);
    auto progress = std::make_shared<PdfBuildProgress>();
    build_ = progress;
    _cancelled = false;
    showBuildProgress();
    // Begun from the event loop: a page closed at once builds nothing.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The page may have been destroyed during the wait, which leaves this dangling, so self is
    // tested before any member is used.
    if (!self) co_return;
    buildProgressTimer_->start();
    std::optional<QByteArray> bytes;
    std::optional<QString> error;
    bool cancelled = false;
    // The handlers only record the outcome in locals, since the page may be gone when an exception
    // arrives; members wait for the check below. Cancelled is caught first, or it would be
    // reported as an ordinary error.
    try {
        bytes = co_await ExportService::buildPdfBytes(document_, progress);
    } catch (const pdf::Cancelled &) {
        cancelled = true;
    } catch (...) {
        error = describeException(std::current_exception());
    }
    if (!self) co_return;
    buildProgressTimer_->stop();
    // From here a late _cancelBuild() finds no build and does nothing.
    build_.reset();
    if (cancelled) {
        // Where nothing closes the page, it offers the build again.
        _cancelled = true;
        // Having an error makes refresh() choose the failed view, whose retry button starts a new
        // build.
        _error = QStringLiteral("PDF oluşturma iptal edildi; dosya yazılmadı.");
        _loading = false;
        refresh();
        // Emitted last, because a slot may close or destroy the page; nothing after it touches a
        // member.
        Q_EMIT closeRequested();
        co_return;
    }
    // A cancel that comes too late for the render to notice also ends here: the bytes arrive and
    // are shown as usual.
    if (bytes) {
        _pdfBytes = std::move(bytes);
        _error.reset();
        pages_->showPdf(*_pdfBytes);
    } else {
        _error = error;
    }
    _loading = false;
    refresh();
}

// Only sets the flag; the render stops at its next check and _buildDocument() does the rest.
// Showing the progress at once disables the button without waiting for the next timer tick.
void ExportPdfPreviewPage::_cancelBuild() {
    if (!build_) return;
    build_->cancel.store(true);
    showBuildProgress();
}

// A count of 0 means the body is still being laid out. With 3 pages done the text is "3 sayfa
// düzenlendi"; once the count is 12 it becomes "3 / 12 sayfa yazıldı" and the bar appears.
void ExportPdfPreviewPage::showBuildProgress() {
    const bool cancelling = build_ && build_->cancel.load();
    const int count = build_ ? build_->pageCount.load() : 0;
    const int done = build_ ? build_->pagesDone.load() : 0;
    const QLocale locale;
    QString text;
    if (cancelling)
        text = QStringLiteral("İptal ediliyor...");
    else if (count > 0)
        text =
            locale.toString(done) + QStringLiteral(" / ") + locale.toString(count) + QStringLiteral(" sayfa yazıldı");
    else if (done > 0)
        text = locale.toString(done) + QStringLiteral(" sayfa düzenlendi");
    buildProgressText_->setText(text);
    buildProgressText_->setVisible(!text.isEmpty());
    buildProgressBar_->setVisible(count > 0 && !cancelling);
    // A range of 0 to 0 would turn QProgressBar into its endless busy animation, so the maximum is
    // at least 1. The two counts are read separately and may not match for a moment, so the value
    // is held within the range.
    buildProgressBar_->setRange(0, std::max(count, 1));
    buildProgressBar_->setValue(std::min(done, std::max(count, 1)));
    cancelBuildButton_->setEnabled(build_ && !cancelling);
}

QCoro::Task<> ExportPdfPreviewPage::_saveDefault() { co_await _save(false); }

QCoro::Task<> ExportPdfPreviewPage::_saveAs() { co_await _save(true); }

QCoro::Task<> ExportPdfPreviewPage::_save(bool chooseFolder) {
    // Nothing is awaited between this test and setting the flag, so a second click cannot start
    // another save in between.
    if (!_pdfBytes || _saving) co_return;
    QPointer<ExportPdfPreviewPage> self(this);
    _saving = true;
    refresh();
    try {
        std::optional<QString> path;
        if (chooseFolder)
            path = co_await ExportService::savePdfBytes(document_, *_pdfBytes);
        else
            path = co_await ExportService::savePdfToDefaultFolder(document_, *_pdfBytes);
        // A result without a path means there is no saved file to name, so no message is shown.
        if (self && path) showSnack(QStringLiteral("PDF kaydedildi: ") + *path);
    } catch (...) {
        const QString text = describeException(std::current_exception());
        if (self) showSnack(QStringLiteral("PDF kaydedilemedi: ") + text);
    }
    // Reached after success and failure alike, so a failed save gives the buttons back too.
    if (!self) co_return;
    _saving = false;
    refresh();
}

// Works like _save() but with its own flag, so a save and a print may overlap. Success shows no
// message here; only a failure does.
QCoro::Task<> ExportPdfPreviewPage::_print() {
    if (!_pdfBytes || _printing) co_return;
    QPointer<ExportPdfPreviewPage> self(this);
    _printing = true;
    refresh();
    try {
        co_await ExportService::printPdfBytes(document_, *_pdfBytes);
    } catch (...) {
        const QString text = describeException(std::current_exception());
        if (self) showSnack(QStringLiteral("Yazdırma başlatılamadı: ") + text);
    }
    if (!self) co_return;
    _printing = false;
    refresh();
}

// isVisible() is also false while the page itself is hidden, so the text is empty then as well.
QString ExportPdfPreviewPage::snackText() const { return snack_->isVisible() ? snack_->text() : QString(); }

void ExportPdfPreviewPage::showSnack(const QString &text) {
    snack_->setText(text);
    snack_->show();
    snack_->raise();
    // The new text may need a different height, so the bar is measured and placed again; the null
    // event marks a call that is not a real resize.
    resizeEvent(nullptr);
    const QString shown = text;
    // The label is the timer's context, so the call is dropped if it is destroyed first. Comparing
    // the texts keeps an older timer from hiding a different, newer message.
    QTimer::singleShot(4000, snack_, [label = snack_, shown] {
        if (label->text() == shown) label->hide();
    });
}

void ExportPdfPreviewPage::resizeEvent(QResizeEvent *event) {
    if (event) QWidget::resizeEvent(event);
    // Guards against a resize that comes before the constructor has made the label.
    if (!snack_) return;
    // Leaves 16 pixels on each side up to a width of 640: a page 400 wide gives 368 at x = 16, one
    // 1000 wide gives 640 at x = 180. The width is fixed before adjustSize() so that the height
    // suits the wrapped text.
    const int w = std::min(width() - 32, 640);
    snack_->setFixedWidth(std::max(0, w));
    snack_->adjustSize();
    snack_->move((width() - snack_->width()) / 2, height() - snack_->height() - 16);
}

QCoro::Task<> openExportPdfPreview(QWidget *context, ExportDocumentData document) {
    QWidget *window = context ? context->window() : nullptr;
    QPointer<QDialog> dialog = new QDialog(window);
    // The title is read before document is moved into the page.
    dialog->setWindowTitle(document.title + QStringLiteral(" • Önizleme"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new ExportPdfPreviewPage(std::move(document), dialog);
    layout->addWidget(page);
    // Serves both the close button and a cancelled build, as the page emits the same signal for
    // each.
    QObject::connect(page, &ExportPdfPreviewPage::closeRequested, dialog, &QDialog::reject);
    if (window) dialog->setGeometry(window->geometry());
    dialog->setWindowState(dialog->windowState() | Qt::WindowMaximized);
    // The wait below can last as long as the user likes, and context, page or dialog may be
    // destroyed meanwhile, so each is held by a QPointer.
    QPointer<QWidget> owner(context);
    QPointer<ExportPdfPreviewPage> shown(page);
    co_await showDialogAndWait(dialog.data());
    // The page outlives the closing of the dialog, so it can still be asked. Closing during a
    // build without pressing "İptal" leaves cancelled() false and shows nothing.
    if (shown && shown->cancelled() && owner)
        showSnackBar(owner.data(), QStringLiteral("PDF oluşturma iptal edildi; dosya yazılmadı."));
    // Deletes the page along with the dialog, and its destructor then stops a build still running.
    if (dialog) dialog->deleteLater();
}
