/*
 * Draws an export button, offers its actions in a menu and runs the chosen one as a coroutine. A
 * click on the box opens the menu, a tile triggers its action, and the action starts _run, which
 * gets the document from the builder and hands it to the Excel export or the PDF preview. The
 * fields enabled_, _busy and wide_ are shared by these steps, and refresh turns them into colours,
 * visible parts and width, so a change to one of them has to be followed by refresh.
 */
#include "shared/export_menu_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "core/platform/app_error.h"
#include "kit/busy_indicator.h"
#include "kit/page_kit.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "shared/export_service.h"
#include "shared/pdf_preview_page.h"

namespace {

// Compared with the width of the window around the button, not of the button: 760 gives the wide
// form, 759 the compact one.
constexpr int kWideFormMinWidth = 760;

// The theme gives sizes in logical pixels, some fractional: at 96 dots per inch a pixel is 3/4 point.
QFont pixelFont(qreal pixels, QFont::Weight weight) {
    QFont font;
    // 13 pixels become 9.75 points and 11.5 become 8.625; setPixelSize would take whole numbers
    // only.
    font.setPointSizeF(pixels * 0.75);
    font.setWeight(weight);
    return font;
}

enum class Glyph { Share, DropDown, Pdf, Table };

QPixmap glyph(Glyph kind, const QColor &colour, int size, qreal dpr) {
    // The pixmap is allocated in device pixels but painted in logical ones: size 20 at a ratio of
    // 1.5 gives 30 x 30 pixels, and the painter still sees 20 x 20. This keeps the lines sharp on
    // scaled screens.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);  // drawn on a 24 x 24 grid
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (kind) {
        case Glyph::Share:
            p.drawLine(QPointF(7, 12), QPointF(17, 6));
            p.drawLine(QPointF(7, 12), QPointF(17, 18));
            // The brush is set after the lines, so the three dots are filled and cover the line
            // ends.
            p.setBrush(colour);
            p.drawEllipse(QPointF(6, 12), 2.6, 2.6);
            p.drawEllipse(QPointF(18, 5.5), 2.6, 2.6);
            p.drawEllipse(QPointF(18, 18.5), 2.6, 2.6);
            break;
        case Glyph::DropDown: {
            QPainterPath path;
            path.moveTo(7, 10);
            path.lineTo(17, 10);
            path.lineTo(12, 15);
            path.closeSubpath();
            p.fillPath(path, colour);
            break;
        }
        case Glyph::Pdf: {
            QPainterPath page;
            page.moveTo(6, 3);
            page.lineTo(14, 3);
            page.lineTo(19, 8);
            page.lineTo(19, 21);
            page.lineTo(6, 21);
            page.closeSubpath();
            p.drawPath(page);
            p.drawLine(QPointF(14, 3), QPointF(14, 8));
            p.drawLine(QPointF(14, 8), QPointF(19, 8));
            QFont font;
            // In grid units, which the painter scales as well: at an icon size of 22 the letters
            // are 5.5 pixels high.
            font.setPixelSize(6);
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRectF(4, 11, 17, 8), Qt::AlignCenter, QStringLiteral("PDF"));
            break;
        }
        case Glyph::Table:
            p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 1.5, 1.5);
            p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
            p.drawLine(QPointF(3.5, 14.5), QPointF(20.5, 14.5));
            p.drawLine(QPointF(9.5, 4.5), QPointF(9.5, 19.5));
            break;
    }
    return pixmap;
}

// One entry of the menu: an icon beside a title and an optional subtitle.
class MenuTile : public QWidget {
public:
    MenuTile(Glyph icon, const QString &title, const QString &subtitle, QAction *action, QWidget *parent)
        : QWidget(parent), action_(action) {
        setObjectName(QStringLiteral("exportMenuTile"));
        // WA_Hover repaints the tile when the pointer enters or leaves, which the :hover rule
        // needs, and WA_StyledBackground lets a plain QWidget subclass paint a stylesheet
        // background.
        setAttribute(Qt::WA_Hover);
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#exportMenuTile{background:%1;} #exportMenuTile:hover{background:%2;}")
                          .arg(theme::surface.name(), theme::surfaceHighest.name()));
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 20, 8);
        row->setSpacing(14);
        auto *iconLabel = new kit::PlainLabel(this);
        iconLabel->setStyleSheet(QStringLiteral("background:transparent;"));
        iconLabel->setPixmap(glyph(icon, theme::primary, 22, devicePixelRatioF()));
        row->addWidget(iconLabel, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleLabel = new kit::PlainLabel(title, this);
        titleLabel->setObjectName(QStringLiteral("title"));
        titleLabel->setFont(pixelFont(13, QFont::DemiBold));
        titleLabel->setContentsMargins(0, 2, 0, 0);  // room for the dots of capital Ö and İ
        titleLabel->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(theme::onSurface.name()));
        texts->addWidget(titleLabel);
        if (!subtitle.isEmpty()) {
            auto *subtitleLabel = new kit::PlainLabel(subtitle, this);
            subtitleLabel->setObjectName(QStringLiteral("subtitle"));
            subtitleLabel->setFont(pixelFont(11.5, QFont::Normal));
            subtitleLabel->setContentsMargins(0, 2, 0, 0);
            subtitleLabel->setStyleSheet(
                QStringLiteral("color:%1;background:transparent;").arg(theme::mutedText.name()));
            texts->addWidget(subtitleLabel);
        }
        row->addLayout(texts, 1);
        setMinimumWidth(260);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The tile triggers the action itself on release. Dragging off the tile before letting go
        // leaves the action untriggered, as with an ordinary button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) action_->trigger();
    }

private:
    QAction *action_;
};

}  // namespace

ExportMenuButton::ExportMenuButton(Builder builder, QString label, bool allowExcel, bool enabled, QWidget *parent)
    : QWidget(parent),
      builder_(std::move(builder)),
      label_(std::move(label)),
      allowExcel_(allowExcel),
      enabled_(enabled) {
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box_ = new QToolButton(this);
    box_->setObjectName(QStringLiteral("exportMenuBox"));
    box_->setCursor(Qt::PointingHandCursor);
    box_->setFixedHeight(40);
    outer->addWidget(box_);

    auto *row = new QHBoxLayout(box_);
    row->setContentsMargins(12, 0, 10, 0);
    row->setSpacing(8);
    icon_ = new kit::PlainLabel(box_);
    progress_ = new BusyIndicator(18, box_);
    progress_->hide();
    progress_->setObjectName(QStringLiteral("exportProgress"));
    text_ = new kit::PlainLabel(label_, box_);
    text_->setObjectName(QStringLiteral("exportLabel"));
    text_->setFont(pixelFont(13, QFont::Bold));
    arrow_ = new kit::PlainLabel(box_);
    icon_->setStyleSheet(QStringLiteral("background:transparent;"));
    arrow_->setStyleSheet(QStringLiteral("background:transparent;"));
    // The parts lie on top of the tool button, so they let the mouse through; otherwise they would
    // take the clicks and hover meant for box_.
    for (QWidget *part : {static_cast<QWidget *>(icon_), static_cast<QWidget *>(progress_),
                          static_cast<QWidget *>(text_), static_cast<QWidget *>(arrow_)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(progress_, 0, Qt::AlignVCenter);
    row->addWidget(text_, 0, Qt::AlignVCenter);
    row->addWidget(arrow_, 0, Qt::AlignVCenter);
    connect(box_, &QToolButton::clicked, this, &ExportMenuButton::openMenu);

    // Comes last because refresh uses the box, its layout and all four parts.
    refresh();
}

QMenu *ExportMenuButton::menu() {
    if (menu_) return menu_;
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("exportMenu"));
    addMenuItem(_ExportAction::pdfPreview, QStringLiteral("PDF / Yazdır"),
                QStringLiteral("Önizleme, kaydetme ve yazdırma"));
    // allowExcel_ is read once here, as the finished menu is kept for later calls.
    if (allowExcel_) addMenuItem(_ExportAction::excel, QStringLiteral("Excel olarak kaydet"), QString());
    return menu_;
}

void ExportMenuButton::addMenuItem(_ExportAction action, const QString &title, const QString &subtitle) {
    auto *item = new QWidgetAction(menu_);
    item->setText(title);
    // The action takes ownership of the tile, while the tile keeps a plain pointer back to the
    // action it triggers.
    item->setDefaultWidget(
        new MenuTile(action == _ExportAction::pdfPreview ? Glyph::Pdf : Glyph::Table, title, subtitle, item, menu_));
    connect(item, &QAction::triggered, this, [this, action] {
        menu_->hide();
        // Started from the menu; the task runs on by itself.
        _run(action);
    });
    menu_->addAction(item);
}

void ExportMenuButton::setExportEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Closes an open menu so that no action can be chosen from it any more. An export already
    // running goes on, since _run checks enabled_ only at its start.
    if (!enabled_ && menu_) menu_->hide();
    refresh();
}

void ExportMenuButton::openMenu() {
    if (!enabled_ || _busy) return;
    kit::popupWithinWindow(menu(), box_, 4);
}

QCoro::Task<> ExportMenuButton::_run(_ExportAction action) {
    if (_busy || !enabled_) co_return;
    // The button can be destroyed while the coroutine waits, so after each wait self is checked
    // before a member is touched.
    QPointer<ExportMenuButton> self(this);
    // Set before the builder is called and held until the export or preview call has finished, so
    // a second choice meanwhile returns at the check above.
    setBusy(true);
    try {
        // Inside the try, so that an exception from the builder is reported to the user like one
        // from the export itself.
        ExportDocumentData document = builder_();
        if (action == _ExportAction::excel) {
            const std::optional<QString> path = co_await ExportService::exportExcel(std::move(document));
            if (!self) co_return;
            // Without a path nothing is shown, and the button simply becomes idle again.
            if (path) showSnack(QStringLiteral("Excel kaydedildi: ") + *path);
        } else {
            co_await openExportPdfPreview(this, std::move(document));
        }
    } catch (...) {
        const QString text = describeException(std::current_exception());
        if (self) {
            try {
                showSnack(QStringLiteral("Dışa aktarma başlatılamadı: ") + text);
            } catch (...) {
                // Busy is cleared below all the same.
            }
        }
    }
    if (self) setBusy(false);
}

void ExportMenuButton::setBusy(bool busy) {
    _busy = busy;
    // Hides the menu for the same reason as setExportEnabled: its entries must not stay open while
    // an export runs.
    if (_busy && menu_) menu_->hide();
    refresh();
}

void ExportMenuButton::refresh() {
    // The glyphs are pixmaps with their colour painted in, so they are drawn anew here instead of
    // being recoloured by a stylesheet.
    const QColor colour = enabled_ ? theme::primary : theme::disabledIcon;
    const qreal dpr = devicePixelRatioF();
    icon_->setPixmap(glyph(Glyph::Share, colour, 20, dpr));
    arrow_->setPixmap(glyph(Glyph::DropDown, colour, 20, dpr));
    text_->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colour.name()));

    // The progress indicator takes the place of the share icon while busy; the text and arrow
    // depend on the form alone.
    icon_->setVisible(!_busy);
    progress_->setVisible(_busy);
    text_->setVisible(wide_);
    arrow_->setVisible(wide_);
    box_->setToolTip(label_);
    box_->layout()->setContentsMargins(wide_ ? 12 : 11, 0, wide_ ? 10 : 11, 0);
    // Must follow the visibility and margin changes above, because the layout's size hint leaves
    // out hidden parts and includes the margins. The compact form is 40 wide to match the fixed
    // height, so the radius of 20 below makes it a circle.
    box_->setFixedWidth(wide_ ? box_->layout()->sizeHint().width() : 40);
    box_->setStyleSheet(wide_ ? QStringLiteral("#exportMenuBox{background:%1;border:1px solid %2;border-radius:2px;}"
                                               "#exportMenuBox:hover{background:%3;}")
                                    .arg(theme::surface.name(), theme::outline.name(), theme::windowBackground.name())
                              : QStringLiteral("#exportMenuBox{background:transparent;border:none;border-radius:20px;}"
                                               "#exportMenuBox:hover{background:%1;}")
                                    .arg(theme::surfaceHighest.name()));
}

void ExportMenuButton::watchWindow() {
    QWidget *current = window();
    // A button moved into another window drops its filter from the old one and follows the new
    // one. The QPointer turns null if the old window was destroyed, so nothing is removed from it
    // then.
    if (current != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = current;
        if (current != this) current->installEventFilter(this);
    }
    const bool wide = current->width() >= kWideFormMinWidth;
    // Refreshes only when the limit is crossed: going from 900 to 800 changes nothing, going from
    // 800 to 700 switches to the compact form.
    if (wide != wide_) {
        wide_ = wide;
        refresh();
    }
}

void ExportMenuButton::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The window is looked up at each show, because at construction the button may not yet be
    // placed in its final window.
    watchWindow();
}

bool ExportMenuButton::eventFilter(QObject *watched, QEvent *event) {
    // The window already has its new size when the resize event arrives, so watchWindow can read
    // width() directly. The event is passed on, never consumed.
    if (watched == watchedWindow_ && event->type() == QEvent::Resize) watchWindow();
    return QWidget::eventFilter(watched, event);
}

void ExportMenuButton::showSnack(const QString &text) { ::showSnackBar(this, text); }
