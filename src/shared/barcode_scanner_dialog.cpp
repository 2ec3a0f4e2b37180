/*
 * Reads one barcode from camera pictures, or from typed text when there is no usable camera, and
 * hands it to a waiting coroutine. A frame is painted by the view and decoded on a worker; a hit
 * travels by the detected signal to the dialog, whose gate picks the value. Accepting, rejecting
 * or destroying the dialog ends in one answered signal, which fills the future that
 * showBarcodeScannerDialog awaits. Showing and hiding the view starts and stops the camera, so the
 * dialog steers it by visibility alone.
 */
#include "shared/barcode_scanner_dialog.h"

#include <qcoro/qcorofuture.h>

#include <QApplication>
#include <QCamera>
#include <QFrame>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtConcurrent>

#include "core/platform/platform.h"
#include "kit/dialog_barrier.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"

namespace {

constexpr int kMaxWidth = 560;
constexpr int kMaxHeight = 680;
constexpr int kWindowMargin = 12;

// The white guide of 270 × 150 over the picture; taps pass through it.
class GuideFrame : public QWidget {
public:
    explicit GuideFrame(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("barcodeGuideFrame"));
        setFixedSize(270, 150);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::onPrimary, 3));
        // The pen is 3 wide and centred on its path, so an inset of half that keeps the whole
        // stroke inside: the path is 267 by 147.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 12, 12);
    }
};

QSize windowSizeOf(const QWidget *context) {
    if (context && context->window()) return context->window()->size();
    return {1024, 768};
}

}  // namespace

BarcodeDetection decodeImageBarcodes(const QImage &image) {
    if (image.isNull()) return {};
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // Rows are padded to four bytes, so the stride goes along with the width: a picture 270 pixels
    // wide has rows of 272 bytes.
    return decodeBarcodes(grey.constBits(), grey.width(), grey.height(), static_cast<int>(grey.bytesPerLine()));
}

// ---- Camera view

CameraScannerView::CameraScannerView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cameraScannerView"));
    // Qt skips erasing the background, which obliges paintEvent to fill the whole rect first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CameraScannerView::~CameraScannerView() { stopCamera(); }

void CameraScannerView::setCameraState(CameraState state) {
    // Repeats stay silent, and the new state is stored before the signal because the dialog reads
    // it back through cameraState().
    if (state_ == state) return;
    state_ = state;
    update();
    Q_EMIT cameraStateChanged();
}

void CameraScannerView::startCamera() {
    // Built once, then only restarted on later shows. When no device was found nothing is kept, so
    // the next show looks again.
    if (camera_) {
        camera_->start();
        return;
    }
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        setCameraState(CameraState::unavailable);
        return;
    }
    session_ = std::make_unique<QMediaCaptureSession>();
    camera_ = std::make_unique<QCamera>(device);
    sink_ = std::make_unique<QVideoSink>();
    session_->setCamera(camera_.get());
    session_->setVideoSink(sink_.get());
    connect(camera_.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &) {
        if (error != QCamera::NoError) setCameraState(CameraState::failed);
    });
    connect(camera_.get(), &QCamera::activeChanged, this, [this](bool active) {
        if (active) setCameraState(CameraState::running);
    });
    connect(sink_.get(), &QVideoSink::videoFrameChanged, this, &CameraScannerView::takeFrame);
    // Set before start(), so that an error raised during the start is not overwritten by this
    // state. On the first show the state is already starting and no signal goes out.
    setCameraState(CameraState::starting);
    camera_->start();
}

void CameraScannerView::stopCamera() {
    // The camera object and the last picture are kept, so a view shown again paints the old
    // picture until a new frame comes.
    if (camera_) camera_->stop();
}

void CameraScannerView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    startCamera();
}

void CameraScannerView::hideEvent(QHideEvent *event) {
    stopCamera();
    QWidget::hideEvent(event);
}

void CameraScannerView::takeFrame(const QVideoFrame &frame) {
    if (!frame.isValid()) return;
    picture_ = frame.toImage();
    update();
    // Frames that come during a reading are still shown, but not queued for decoding, so a slow
    // reading never builds up a backlog.
    if (decoding_ || picture_.isNull()) return;
    // Reading takes longer than a frame lasts: one picture at a time, off the UI thread.
    decoding_ = true;
    auto *watcher = new QFutureWatcher<BarcodeDetection>(this);
    // Connected before setFuture, so a reading that ends at once is not missed. The slot runs on
    // the view's thread, which is why decoding_ needs no lock.
    connect(watcher, &QFutureWatcher<BarcodeDetection>::finished, this, [this, watcher] {
        decoding_ = false;
        const BarcodeDetection detection = watcher->result();
        watcher->deleteLater();
        if (!detection.empty()) Q_EMIT detected(detection);
    });
    // The worker gets its own QImage, which shares the pixels until one side changes. It never
    // touches the view, so the view may be destroyed in the middle of a reading.
    watcher->setFuture(
        QtConcurrent::run(&platform::workers(), [picture = picture_] { return decodeImageBarcodes(picture); }));
}

void CameraScannerView::scanImage(const QImage &image) {
    picture_ = image;
    update();
    // Neither looks at decoding_ nor uses the worker: detected has gone out by the time this
    // returns.
    const BarcodeDetection detection = decodeImageBarcodes(image);
    if (!detection.empty()) Q_EMIT detected(detection);
}

void CameraScannerView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::cameraGround);
    if (!picture_.isNull()) {
        // Covers the view and crops the overhang evenly: a picture of 640 by 480 in a view of 400
        // by 600 grows to 800 by 600 and starts at x = -200.
        const QSize covered = picture_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture_);
        return;
    }
    if (state_ == CameraState::starting) {
        painter.setPen(theme::onPrimary);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Kamera açılıyor…"));
    }
}

// ---- Dialog

BarcodeScannerDialog::BarcodeScannerDialog(const QString &title, QWidget *parent)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog) {
    setObjectName(QStringLiteral("barcodeScannerDialog"));
    setWindowTitle(title);
    setWindowModality(Qt::NonModal);  // the outside-tap barrier stands in for modality

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 8, 10);
    header->setSpacing(10);
    auto *icon = new kit::PlainLabel(this);
    icon->setPixmap(lineIcon(LineIcon::barcodeScanner, theme::primary).pixmap(24, 24));
    header->addWidget(icon);
    auto *titleLabel = new kit::PlainLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("barcodeScannerTitle"));
    theme::applyTextStyle(titleLabel, theme::TextStyle::titleLarge);
    header->addWidget(titleLabel, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("barcodeScannerClose"));
    close->setIcon(appIcon(AppIcon::close, theme::onSurface));
    close->setIconSize(QSize(20, 20));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Kapat"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    column->addWidget(kit::divider("barcodeScannerDivider"));

    auto *cameraArea = new QWidget(this);
    cameraArea->setObjectName(QStringLiteral("barcodeCameraArea"));
    auto *grid = new QGridLayout(cameraArea);
    grid->setContentsMargins(0, 0, 0, 0);
    scanner_ = new CameraScannerView(cameraArea);
    // The picture, the guide and the manual panel share this one grid cell; showCameraState
    // decides which of them are seen.
    grid->addWidget(scanner_, 0, 0);
    guideFrame_ = new GuideFrame(cameraArea);
    grid->addWidget(guideFrame_, 0, 0, Qt::AlignCenter);

    // Without a camera the code is typed instead.
    manualPanel_ = new QWidget(cameraArea);
    manualPanel_->setObjectName(QStringLiteral("barcodeManualPanel"));
    manualPanel_->setMinimumWidth(300);
    manualPanel_->setMaximumWidth(400);
    auto *manual = new QVBoxLayout(manualPanel_);
    manual->setContentsMargins(24, 24, 24, 24);
    manual->setSpacing(12);
    manual->addStretch();
    auto *manualIcon = new kit::PlainLabel(manualPanel_);
    manualIcon->setPixmap(lineIcon(LineIcon::barcodeScanner, theme::mutedText).pixmap(44, 44));
    manualIcon->setAlignment(Qt::AlignCenter);
    manual->addWidget(manualIcon);
    manualMessage_ = new kit::PlainLabel(manualPanel_);
    manualMessage_->setObjectName(QStringLiteral("barcodeCameraMessage"));
    manualMessage_->setAlignment(Qt::AlignCenter);
    manualMessage_->setWordWrap(true);
    manual->addWidget(manualMessage_);
    auto *entry = new QHBoxLayout;
    entry->setSpacing(8);
    manualCode_ = new QLineEdit(manualPanel_);
    manualCode_->setObjectName(QStringLiteral("barcodeManualCode"));
    manualCode_->setPlaceholderText(QStringLiteral("Barkod"));
    entry->addWidget(manualCode_, 1);
    auto *use = new QPushButton(QStringLiteral("Kullan"), manualPanel_);
    setButtonKind(use, ButtonKind::filled);
    use->setObjectName(QStringLiteral("barcodeManualUse"));
    entry->addWidget(use);
    manual->addLayout(entry);
    manual->addStretch();
    // Typed text is wrapped as a detection with one entry, so it passes the same gate as a scanned
    // code; when the gate gives no value the dialog stays open.
    auto submit = [this] { handleDetection({DetectedBarcode{manualCode_->text()}}); };
    connect(use, &QPushButton::clicked, this, submit);
    connect(manualCode_, &QLineEdit::returnPressed, this, submit);
    grid->addWidget(manualPanel_, 0, 0, Qt::AlignHCenter);
    manualPanel_->hide();
    column->addWidget(cameraArea, 1);

    auto *footer = new kit::PlainLabel(
        QStringLiteral("Barkodu çerçevenin içine getirin. Okunduğunda alan otomatik doldurulur."), this);
    footer->setObjectName(QStringLiteral("barcodeScannerHint"));
    footer->setAlignment(Qt::AlignCenter);
    footer->setWordWrap(true);
    footer->setFont(theme::font(13, QFont::Bold));
    footer->setContentsMargins(16, 12, 16, 14);
    column->addWidget(footer);

    // The camera starts with the view's first show event, so connecting here catches even a
    // missing device found during that show.
    connect(scanner_, &CameraScannerView::detected, this, &BarcodeScannerDialog::handleDetection);
    connect(scanner_, &CameraScannerView::cameraStateChanged, this, &BarcodeScannerDialog::showCameraState);

    const QSize window = windowSizeOf(parentWidget());
    setMaximumSize(kMaxWidth, kMaxHeight);
    // Fits the dialog into the window with a margin on both sides: a window 500 wide gives 476,
    // while one of 1024 by 768 gives the full 560 by 680.
    resize(std::min(kMaxWidth, window.width() - 2 * kWindowMargin),
           std::min(kMaxHeight, window.height() - 2 * kWindowMargin));
    dismissOnOutsideTap(this);
}

BarcodeScannerDialog::~BarcodeScannerDialog() {
    // Set before the signal, because a QPointer to the dialog still holds while this body runs;
    // the flag tells showBarcodeScannerDialog not to delete it again.
    dying_ = true;
    announce();
}

void BarcodeScannerDialog::showCameraState() {
    using State = CameraScannerView::CameraState;
    const State state = scanner_->cameraState();
    const bool usable = state == State::starting || state == State::running;
    if (!usable) {
        manualMessage_->setText(state == State::unavailable
                                    ? QStringLiteral("Kamera bulunamadı. Barkodu aşağıya yazabilirsiniz.")
                                    : QStringLiteral("Kamera açılamadı. Barkodu aşağıya yazabilirsiniz."));
    }
    // Hiding the view also stops the camera through its hideEvent, and showing it starts the
    // camera again.
    scanner_->setVisible(usable);
    guideFrame_->setVisible(usable);
    manualPanel_->setVisible(!usable);
    if (!usable) manualCode_->setFocus();
}

void BarcodeScannerDialog::handleDetection(const BarcodeDetection &detection) {
    const auto value = gate_.accept(detection);
    // A reading can end after the dialog has closed; the visibility test keeps such a late result
    // from accepting a second time.
    if (!value || !isVisible()) return;
    // Stored before accept(), which runs done() and announces the code from there.
    code_ = *value;
    accept();
}

void BarcodeScannerDialog::done(int result) {
    // Accept and reject both come through here, and any result other than Accepted drops the code.
    // The dialog is hidden before the answer goes out.
    if (result != QDialog::Accepted) code_.reset();
    QDialog::done(result);
    announce();
}

void BarcodeScannerDialog::announce() {
    // Both done() and the destructor call this. The flag is raised before the signal, so the
    // promise is filled and finished once, even if a receiver closes or destroys the dialog.
    if (announced_) return;
    announced_ = true;
    Q_EMIT answered(code_.value_or(QString()));
}

QCoro::Task<std::optional<QString>> showBarcodeScannerDialog(QWidget *context, QString title) {
    auto *dialog = new BarcodeScannerDialog(title, context);
    const QPointer<BarcodeScannerDialog> guard(dialog);
    // The answer travels through a future, which outlives the dialog should it go before it closes.
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> answered = promise->future();
    promise->start();
    // The lambda shares ownership of the promise, and finish() is what ends the wait below.
    QObject::connect(dialog, &BarcodeScannerDialog::answered, [promise](const QString &code) {
        promise->addResult(code);
        promise->finish();
    });
    // Closed, and kept whole until answered here, when what it was opened from goes.
    closeWithItsParents(dialog);
    if (QWidget *window = dialog->parentWidget()) {
        const QRect area = window->geometry();
        // A window of 1000 by 800 at (100, 100) has its centre at (599, 499), so a dialog of 560
        // by 680 goes to (319, 159).
        dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
    dialog->show();
    const QString answer = co_await answered;
    // The dialog may be gone after the wait, so it is reached only through the guard. Closing
    // merely hid it; this frees it.
    if (guard && !guard->isDying()) guard->deleteLater();
    if (answer.isEmpty()) co_return std::nullopt;
    co_return answer;
}

QCoro::Task<> scanBarcodeIntoController(QWidget *context, QLineEdit *field, QString title,
                                        std::function<void()> onScanned) {
    // The field can be destroyed while the scanner is open, hence the guarded pointer and its test
    // after the wait.
    const QPointer<QLineEdit> target(field);
    // Losing the focus lets a line edit send its editingFinished before the scan, not after the
    // new code is in.
    if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
    const std::optional<QString> answer = co_await showBarcodeScannerDialog(context, title);
    const QString code = answer.value_or(QString()).trimmed();
    if (code.isEmpty() || !target) co_return;
    // setText raises textChanged but not textEdited, so work that hangs on typing has to be done
    // by onScanned.
    target->setText(code);
    target->setCursorPosition(static_cast<int>(code.size()));
    target->deselect();
    if (onScanned) onScanned();
}
