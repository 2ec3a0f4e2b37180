/*
 * Draws and lays out the shell's navigation by hand with QPainter, taking colours and fonts from
 * the theme. The row, brand and account widgets hold only what they paint and report clicks
 * through QAbstractButton. The sliding panel puts a brand and a set of rows together: setContent()
 * fills it, open() and close() run one shared animation, and a chosen row or the logout is passed
 * to the owner's callbacks after the panel has closed. Several sizes are worked out twice, once
 * for painting and once for measuring, and the two must stay equal.
 */
#pragma once

// The shell's navigation pieces: the rows, the brand, the account button and the sliding panel of the
// narrow layout.

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <functional>
#include <optional>
#include <vector>

#include "app/app_shell.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "shared/area_registry.h"

// The header's branch switch: a name too long for it ends in "…" and the whole name is the tooltip.
class BranchSelector : public QComboBox {
public:
    using QComboBox::QComboBox;

    // The text drawn in the closed box.
    QString shownText() const {
        // Measures with the style's own edit field, so the cut follows the arrow and frame of the
        // style in use. An icon takes its width plus 4, and 2 more are kept free; the clamp to 0
        // covers a box narrower than that.
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        const int iconWidth = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
        return fontMetrics().elidedText(currentText(), Qt::ElideRight, std::max(0, field.width() - iconWidth - 2));
    }
    // An empty tooltip switches it off when the name fits whole. Here only a resize calls this, so
    // a change of the current text needs a call of its own.
    void updateToolTip() { setToolTip(shownText() == currentText() ? QString() : currentText()); }

protected:
    void paintEvent(QPaintEvent *) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        // Only the style option gets the shortened text; the combo box keeps the full name, which
        // currentText() and the tooltip still give.
        option.currentText = shownText();
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
    void resizeEvent(QResizeEvent *event) override {
        QComboBox::resizeEvent(event);
        updateToolTip();
    }
};

// One visible destination as the navigation shows it.
struct NavEntry {
    DestinationId id{};
    QString label;
    AppIcon icon{};
    // Empty means no count pill, and the label then gets the pill's room.
    std::optional<QString> badge;
};

// One row of the navigation: icon, label and count pill; dark on the sidebar, light in the panel.
class NavRow : public QAbstractButton {
public:
    NavRow(AppIcon icon, const QString &label, std::optional<QString> badge, bool selected, bool compact, bool dark,
           int height, QWidget *parent)
        : QAbstractButton(parent),
          icon_(icon),
          badge_(std::move(badge)),
          selected_(selected),
          compact_(compact),
          dark_(dark),
          height_(height) {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(height);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::TabFocus);
        // The compact form paints no label, so the tooltip is where its name can be read.
        if (compact) setToolTip(label);
        setProperty("selected", selected);
        setProperty("badge", badge_.value_or(QString()));
    }

    QSize sizeHint() const override { return QSize(compact_ ? 76 : 220, height_); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // labelWidth() repeats this inset and the offsets below; a change here must be made there
        // too, or labelFits() judges a width that is not the painted one.
        const int inset = compact_ ? 12 : (dark_ ? 10 : 8);
        const QRectF fill = QRectF(rect()).adjusted(inset, 2, -inset, -2);
        QColor ground = Qt::transparent;
        if (selected_)
            ground = dark_ ? theme::withAlpha(theme::onPrimary, 34 / 255.0) : theme::primaryContainer;
        else if (underMouse())
            ground = dark_ ? theme::withAlpha(theme::onPrimary, 14 / 255.0) : theme::withAlpha(theme::primary, 0.06);
        // Comes after the hover case and replaces it, so a focused row shows the stronger focus
        // tint even under the mouse. A selected row keeps its selection ground.
        if (hasFocus() && !selected_)
            ground = dark_ ? theme::withAlpha(theme::onPrimary, 20 / 255.0) : theme::withAlpha(theme::primary, 0.09);
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(fill, 6, 6);
        if (selected_ && dark_) {
            p.setBrush(theme::gold);
            // The bar is 10 shorter than the ground at both ends: a row 44 high has a ground of 40
            // and so a bar of 20.
            p.drawRoundedRect(QRectF(fill.left(), fill.top() + 10, 3, fill.height() - 20), 1.5, 1.5);
        }

        const QColor iconColour = dark_ ? (selected_ ? theme::onPrimary : theme::sidebarIdle)
                                        : (selected_ ? theme::primary : theme::mutedText);
        const int iconSize = 20;
        if (compact_) {
            paintAppIcon(p, icon_, QRectF((width() - iconSize) / 2.0, (height() - iconSize) / 2.0, iconSize, iconSize),
                         iconColour);
            // The compact form ends with the centred icon; neither pill nor label is painted.
            return;
        }
        const qreal iconX = fill.left() + 14;
        paintAppIcon(p, icon_, QRectF(iconX, (height() - iconSize) / 2.0, iconSize, iconSize), iconColour);
        qreal right = fill.right() - 12;
        if (badge_) {
            const QFont badgeFont = theme::font(11, QFont::ExtraBold);
            const int textWidth = QFontMetrics(badgeFont).horizontalAdvance(*badge_);
            // At least 22 wide so that a single digit still sits in a round pill: a text 8 wide
            // gives 22, one 20 wide gives 32.
            const qreal pillWidth = std::max(22, textWidth + 12);
            const QRectF pill(right - pillWidth, (height() - 20) / 2.0, pillWidth, 20);
            p.setBrush(dark_ ? theme::gold : theme::secondaryContainer);
            p.drawRoundedRect(pill, 10, 10);
            p.setFont(badgeFont);
            p.setPen(dark_ ? theme::onPrimaryContainer : theme::onSecondaryContainer);
            p.drawText(pill, Qt::AlignCenter, *badge_);
            // Moves the label's right limit to 8 before the pill, so a long label is cut there and
            // does not run under the count.
            right = pill.left() - 8;
        }
        const qreal textX = iconX + iconSize + 14;
        const QRectF textRect(textX, 0, std::max<qreal>(0, right - textX), height());
        const QFont labelFont = fittedLabelFont(int(textRect.width()));
        p.setFont(labelFont);
        p.setPen(dark_ ? (selected_ ? theme::onPrimary : theme::sidebarText) : theme::onSurface);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(labelFont).elidedText(text(), Qt::ElideRight, int(textRect.width())));
    }

public:
    // The width the label has beside the icon and the count pill (none in the compact form).
    int labelWidth() const {
        // Follows the geometry of paintEvent() without painting. A dark row 220 wide without a
        // badge: the ground ends at 210, the text may run to 198 and starts at 58, which leaves
        // 140. A pill of 22 takes 30 of that and leaves 110.
        if (compact_) return 0;
        const int inset = dark_ ? 10 : 8;
        const qreal fillRight = width() - inset;
        qreal right = fillRight - 12;
        if (badge_) {
            const int textWidth = QFontMetrics(theme::font(11, QFont::ExtraBold)).horizontalAdvance(*badge_);
            right -= std::max(22, textWidth + 12) + 8;
        }
        const qreal textX = inset + 14 + 20 + 14;
        return int(std::max<qreal>(0, right - textX));
    }
    // Whether the label is drawn whole: a long one is set a little smaller before it is ever cut.
    bool labelFits() const {
        // A compact row counts as fitting because it draws no label that could be cut.
        return compact_ || QFontMetrics(fittedLabelFont(labelWidth())).horizontalAdvance(text()) <= labelWidth();
    }

private:
    QFont fittedLabelFont(int available) const {
        // Tries 13.5 first and goes down by 0.5 while the text is too wide, stopping at 11 whether
        // it fits or not. What is still too wide at 11 is elided by paintEvent(). The weight is
        // part of the measure, since a selected row is bold and needs more room.
        QFont font = theme::font(13.5, selected_ ? QFont::Bold : QFont::Medium);
        for (qreal size = 13.5; size > 11.0 && QFontMetrics(font).horizontalAdvance(text()) > available;) {
            size -= 0.5;
            font = theme::font(size, selected_ ? QFont::Bold : QFont::Medium);
        }
        return font;
    }

    AppIcon icon_;
    std::optional<QString> badge_;
    bool selected_;
    bool compact_;
    bool dark_;
    int height_;
};

// The product mark of the dark panels: the logo box and two lines, the first shrunk to fit the width.
class DesktopBrand : public QWidget {
public:
    DesktopBrand(bool veterinary, QWidget *parent) : QWidget(parent), veterinary_(veterinary) { setFixedHeight(46); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintBrandEmblem(p, QRectF(0, 2, 42, 42));
        const QString name = veterinary_ ? QStringLiteral("DIZAROVIV KLİNİK") : QStringLiteral("RANDEVU & İŞLETME");
        const qreal x = 54;
        const qreal available = width() - x;
        double size = 14.5;
        QFont font = theme::font(size, QFont::Bold);
        // The name is made smaller in steps of 0.5, not elided; 8 is the floor, which also ends
        // the loop when the widget is very narrow.
        while (size > 8 && QFontMetricsF(font).horizontalAdvance(name) > available) {
            size -= 0.5;
            font = theme::font(size, QFont::Bold);
        }
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(x, 4, available, 22), Qt::AlignLeft | Qt::AlignVCenter, name);
        p.setFont(theme::font(11.5, QFont::DemiBold));
        p.setPen(theme::gold);
        p.drawText(QRectF(x, 24, available, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vorla"));
    }

private:
    bool veterinary_;
};

// A scrolling column for the navigation rows, see-through so the panel's ground shows; the rows go into
// the returned layout.
QScrollArea *rowsArea(QWidget *parent, QVBoxLayout **rows, int spacing, const QColor &ground, bool dark);
// The user's initial in a rounded square of the primary colour.
QPixmap initialSquare(const QString &initial, int size);

// The desktop account button: the initial in a dark square, the name above the role, a down arrow.
class ShellAccountButton : public QAbstractButton {
public:
    explicit ShellAccountButton(QWidget *parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setToolTip(QStringLiteral("Hesap menüsü"));
        setFixedHeight(44);
    }

    void setUser(const QString &name, const QString &role) {
        name_ = name;
        role_ = role;
        // The preferred width depends on the two texts, so the layout has to ask sizeHint() again;
        // update() alone would repaint at the old width.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        const int nameWidth = QFontMetrics(theme::font(13, QFont::Bold)).horizontalAdvance(name_);
        const int roleWidth = QFontMetrics(theme::font(11.5)).horizontalAdvance(role_);
        // Everything around the text adds up to 78, so a longest line of 100 asks for 178. The cap
        // of 260 is reached at 182; longer texts are elided when painted.
        return QSize(std::min(8 + 28 + 10 + std::max(nameWidth, roleWidth) + 8 + 16 + 8, 260), 44);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withAlpha(theme::primary, isDown() ? 0.10 : 0.05));
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
        p.drawPixmap(QPointF(8, (height() - 28) / 2.0), initialSquare(AppShell::userInitial(name_), 28));
        const qreal x = 8 + 28 + 10;
        // Takes 76 off the width, 2 less than sizeHint() adds. At the preferred width a text of
        // 100 therefore gets 102 and is not elided through rounding.
        const qreal textWidth = width() - x - 8 - 16 - 6;
        const QFont nameFont = theme::font(13, QFont::Bold);
        const QFont roleFont = theme::font(11.5);
        p.setFont(nameFont);
        p.setPen(theme::onSurface);
        p.drawText(QRectF(x, 5, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(nameFont).elidedText(name_, Qt::ElideRight, int(textWidth)));
        p.setFont(roleFont);
        p.setPen(theme::mutedText);
        p.drawText(QRectF(x, 23, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(roleFont).elidedText(role_, Qt::ElideRight, int(textWidth)));
        paintAppIcon(p, AppIcon::arrowDropDown, QRectF(width() - 8 - 18, (height() - 18) / 2.0, 18, 18),
                     theme::mutedText);
    }

private:
    QString name_;
    QString role_;
};

// The navigation panel of the narrow layout: slides in from the left over a dimmed window.
class ShellNavigationPanel : public QWidget {
public:
    // The panel is a child laid over the whole shell and starts hidden, without brand or menu rows
    // until setContent() is called. Only the logout row is built here, since it does not depend on
    // the content.
    explicit ShellNavigationPanel(QWidget *shell) : QWidget(shell) {
        setObjectName(QStringLiteral("navigationPanel"));
        hide();
        sheet_ = new QWidget(this);
        sheet_->setObjectName(QStringLiteral("navigationSheet"));
        sheet_->setAttribute(Qt::WA_StyledBackground);
        sheet_->setStyleSheet(QStringLiteral("#navigationSheet { background: white; }"));
        auto *column = new QVBoxLayout(sheet_);
        column->setContentsMargins(0, 0, 0, 10);
        column->setSpacing(0);
        auto *top = new QWidget(sheet_);
        top->setObjectName(QStringLiteral("panelTop"));
        top->setAttribute(Qt::WA_StyledBackground);
        top->setStyleSheet(QStringLiteral("#panelTop { background: %1; }").arg(theme::sidebarGround.name()));
        auto *topColumn = new QVBoxLayout(top);
        topColumn->setContentsMargins(20, 22, 20, 18);
        topColumn->setSpacing(4);
        // A placeholder in the top area: setContent() can replace the brand in it without
        // disturbing the name and role below.
        brandHolder_ = new QVBoxLayout;
        topColumn->addLayout(brandHolder_);
        topColumn->addSpacing(14);
        userName_ = new kit::PlainLabel(top);
        userName_->setFont(theme::font(15, QFont::Bold));
        userName_->setStyleSheet(QStringLiteral("color: white;"));
        role_ = new kit::PlainLabel(top);
        role_->setFont(theme::font(12.5));
        role_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::sidebarIdle.name()));
        topColumn->addWidget(userName_);
        topColumn->addWidget(role_);
        column->addWidget(top);
        column->addSpacing(8);
        column->addWidget(rowsArea(sheet_, &rows_, 2, Qt::white, false), 1);
        column->addSpacing(6);
        auto *line = new QFrame(sheet_);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(theme::divider.name()));
        column->addWidget(line);
        column->addSpacing(6);
        auto *logout =
            new NavRow(AppIcon::logout, QStringLiteral("Çıkış yap"), std::nullopt, false, false, false, 44, sheet_);
        logout->setObjectName(QStringLiteral("panelLogout"));
        // The logout is handed to close(), so it runs once the panel is hidden and not while the
        // sheet is still sliding. onLogout is looked up at that time, so it may be set after
        // construction.
        connect(logout, &QAbstractButton::clicked, this, [this] {
            close([this] {
                if (onLogout) onLogout();
            });
        });
        column->addWidget(logout);
        // The panel is not in a layout of the shell, so it learns of a new size by watching the
        // shell's resize events in eventFilter().
        shell->installEventFilter(this);

        animation_ = new QVariantAnimation(this);
        animation_->setDuration(200);
        animation_->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            progress_ = value.toReal();
            placeSheet();
            // The sheet moves by its geometry, but the dimming is painted by the panel from
            // progress_ and needs its own repaint.
            update();
        });
        connect(animation_, &QVariantAnimation::finished, this, [this] {
            // The same animation serves opening and closing; only a finished closing may hide the
            // panel and run the callback.
            if (closing_) {
                closing_ = false;
                hide();
                // The member is emptied before the call, so the callback runs once and may itself
                // open or close the panel without its new callback being wiped afterwards.
                if (auto then = std::exchange(afterClose_, nullptr)) then();
            }
        });
    }

    // Gets the position in the list last used to build the rows, not a DestinationId, so the owner
    // must map it with that same list.
    std::function<void(int)> onSelect;
    std::function<void()> onLogout;

    void setContent(const std::vector<NavEntry> &visible, int selected, const QString &userName, const QString &role,
                    bool veterinary) {
        userName_->setText(userName);
        role_->setText(role);
        // The brand takes its kind only at construction, so a change of kind means a new widget.
        // The null check builds the first one even when the kind equals the initial value of
        // veterinary_.
        if (veterinary != veterinary_ || !brand_) {
            veterinary_ = veterinary;
            delete brand_;
            brand_ = new DesktopBrand(veterinary, sheet_);
            brandHolder_->addWidget(brand_);
        }
        // A text of what the rows show, compared to avoid rebuilding them on every refresh. With
        // index 1 selected, "A" without a badge and "B" with badge 3, it is "1|A#|B#3". Anything
        // else that should cause a rebuild has to be added to it.
        QString signature = QString::number(selected);
        for (std::size_t i = 0; i < visible.size(); ++i)
            signature += QLatin1Char('|') + visible[i].label + QLatin1Char('#') + visible[i].badge.value_or(QString());
        if (signature == signature_) return;
        signature_ = signature;
        for (QAbstractButton *row : rowWidgets_) {
            // Hiding takes the old row out of view at once, while deleteLater() keeps the object
            // alive until the event loop is back, in case the rebuild was reached from that row's
            // own click.
            row->hide();
            row->deleteLater();
        }
        rowWidgets_.clear();
        for (int i = 0; i < int(visible.size()); ++i) {
            const NavEntry &d = visible[i];
            auto *row = new NavRow(d.icon, d.label, d.badge, i == selected, false, false, 44, sheet_);
            // The index is captured by value, because the callback runs later, after the closing
            // slide.
            connect(row, &QAbstractButton::clicked, this, [this, i] {
                close([this, i] {
                    if (onSelect) onSelect(i);
                });
            });
            rows_->addWidget(row);
            rowWidgets_.append(row);
        }
    }

    QList<QAbstractButton *> rows() const { return rowWidgets_; }
    // A panel on its way out does not count as open, so open() can turn it round.
    bool isOpen() const { return isVisible() && !closing_; }

    void open() {
        if (isOpen()) return;
        setGeometry(parentWidget()->rect());
        show();
        raise();
        closing_ = false;
        animation_->stop();
        // Starts from where the sheet is now: reopened during a close at 0.4, it slides on from
        // 0.4 without a jump. The interrupted close's callback does not run, since closing_ is
        // false by then and the next close() replaces it.
        animation_->setStartValue(progress_);
        animation_->setEndValue(1.0);
        animation_->start();
    }

    void close(std::function<void()> then) {
        // Stored before the visibility check, so both paths take it from one place. A second
        // close() during the slide replaces a callback that is still waiting, also when it brings
        // none.
        afterClose_ = std::move(then);
        if (!isVisible()) {
            // A hidden panel has nothing to animate, so the callback runs at once, before close()
            // returns.
            if (auto run = std::exchange(afterClose_, nullptr)) run();
            return;
        }
        closing_ = true;
        animation_->stop();
        animation_->setStartValue(progress_);
        animation_->setEndValue(0.0);
        animation_->start();
    }

    // Ends without animation and drops a waiting callback without running it. Resetting progress_
    // makes the next open() start from outside the left edge.
    void closeNow() {
        animation_->stop();
        closing_ = false;
        progress_ = 0;
        afterClose_ = nullptr;
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The dimming follows the slide: alpha 55 at half way, 110 when fully open.
        p.fillRect(rect(), QColor(0, 0, 0, int(110 * progress_)));
    }

    void mousePressEvent(QMouseEvent *event) override {
        // Only a press on the dimmed part closes the panel; no callback goes with it, so nothing
        // is selected.
        if (!sheet_->geometry().contains(event->position().toPoint())) close(nullptr);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            placeSheet();
        }
        // The event is watched, not consumed, so the shell still handles its own resize.
        return QWidget::eventFilter(watched, event);
    }

private:
    void placeSheet() {
        // At most 304 wide, and at least 56 of the window stays free to press for closing: a
        // window of 320 gives a sheet of 264. At half progress a sheet of 304 stands at -152.
        const int width = std::min(304, std::max(0, this->width() - 56));
        sheet_->setGeometry(int(-width + width * progress_), 0, width, height());
    }

    QWidget *sheet_;
    QVBoxLayout *brandHolder_;
    DesktopBrand *brand_ = nullptr;
    bool veterinary_ = true;
    QLabel *userName_;
    QLabel *role_;
    QVBoxLayout *rows_;
    QList<QAbstractButton *> rowWidgets_;
    QString signature_;
    QVariantAnimation *animation_;
    // 0 has the sheet outside the left edge, 1 has it fully in. Position and dimming both derive
    // from it.
    qreal progress_ = 0;
    bool closing_ = false;
    std::function<void()> afterClose_;
};
