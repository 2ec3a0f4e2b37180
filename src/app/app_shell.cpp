#include "app/app_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidgetAction>
#include <algorithm>

#include "app/page_factories.h"
#include "app/page_route.h"
#include "app/shell_prompts.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_signin.h"
#include "shared/theme.h"

namespace {

const QColor kSidebarGround{0x1B, 0x30, 0x3D};
const QColor kSidebarIdle{0xA9, 0xBA, 0xC6};
const QColor kSidebarText{0xD9, 0xE2, 0xE8};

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
        if (compact) setToolTip(label);
        setProperty("selected", selected);
        setProperty("badge", badge_.value_or(QString()));
    }

    QSize sizeHint() const override { return QSize(compact_ ? 76 : 220, height_); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int inset = compact_ ? 12 : (dark_ ? 10 : 8);
        const QRectF fill = QRectF(rect()).adjusted(inset, 2, -inset, -2);
        QColor ground = Qt::transparent;
        if (selected_)
            ground = dark_ ? QColor(255, 255, 255, 34) : theme::primaryContainer;
        else if (underMouse())
            ground = dark_ ? QColor(255, 255, 255, 14) : theme::withAlpha(theme::primary, 0.06);
        if (hasFocus() && !selected_)
            ground = dark_ ? QColor(255, 255, 255, 20) : theme::withAlpha(theme::primary, 0.09);
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(fill, 6, 6);
        if (selected_ && dark_) {
            p.setBrush(theme::gold);
            p.drawRoundedRect(QRectF(fill.left(), fill.top() + 10, 3, fill.height() - 20), 1.5, 1.5);
        }

        const QColor iconColour =
            dark_ ? (selected_ ? QColor(Qt::white) : kSidebarIdle) : (selected_ ? theme::primary : theme::mutedText);
        const int iconSize = 20;
        if (compact_) {
            paintAppIcon(p, icon_, QRectF((width() - iconSize) / 2.0, (height() - iconSize) / 2.0, iconSize, iconSize),
                         iconColour);
            return;
        }
        const qreal iconX = fill.left() + 14;
        paintAppIcon(p, icon_, QRectF(iconX, (height() - iconSize) / 2.0, iconSize, iconSize), iconColour);
        qreal right = fill.right() - 12;
        if (badge_) {
            const QFont badgeFont = theme::font(11, QFont::ExtraBold);
            const int textWidth = QFontMetrics(badgeFont).horizontalAdvance(*badge_);
            const qreal pillWidth = std::max(22, textWidth + 12);
            const QRectF pill(right - pillWidth, (height() - 20) / 2.0, pillWidth, 20);
            p.setBrush(dark_ ? theme::gold : theme::secondaryContainer);
            p.drawRoundedRect(pill, 10, 10);
            p.setFont(badgeFont);
            p.setPen(dark_ ? theme::onPrimaryContainer : theme::onSecondaryContainer);
            p.drawText(pill, Qt::AlignCenter, *badge_);
            right = pill.left() - 8;
        }
        const qreal textX = iconX + iconSize + 14;
        QFont labelFont = theme::font(13.5, selected_ ? QFont::Bold : QFont::Medium);
        p.setFont(labelFont);
        p.setPen(dark_ ? (selected_ ? QColor(Qt::white) : kSidebarText) : theme::onSurface);
        const QRectF textRect(textX, 0, std::max<qreal>(0, right - textX), height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(labelFont).elidedText(text(), Qt::ElideRight, int(textRect.width())));
    }

private:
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
QScrollArea *rowsArea(QWidget *parent, QVBoxLayout **rows, int spacing, const QColor &ground, bool dark) {
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QString css = QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#rowsHost { background: %1; }")
                      .arg(ground.name());
    if (dark) css += QStringLiteral(" QScrollBar::handle:vertical { background: rgba(255,255,255,0.20); }");
    scroll->setStyleSheet(css);
    auto *host = new QWidget(scroll);
    host->setObjectName(QStringLiteral("rowsHost"));
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    *rows = new QVBoxLayout;
    (*rows)->setSpacing(spacing);
    column->addLayout(*rows);
    column->addStretch(1);
    scroll->setWidget(host);
    return scroll;
}

QPixmap initialSquare(const QString &initial, int size) {
    const qreal dpr = 2.0;
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::primary);
    p.drawRoundedRect(QRectF(0, 0, size, size), 6, 6);
    p.setFont(theme::font(size * 0.46, QFont::Bold));
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, initial);
    return pm;
}

}  // namespace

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
        updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        const int nameWidth = QFontMetrics(theme::font(13, QFont::Bold)).horizontalAdvance(name_);
        const int roleWidth = QFontMetrics(theme::font(11.5)).horizontalAdvance(role_);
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
        top->setStyleSheet(QStringLiteral("#panelTop { background: %1; }").arg(kSidebarGround.name()));
        auto *topColumn = new QVBoxLayout(top);
        topColumn->setContentsMargins(20, 22, 20, 18);
        topColumn->setSpacing(4);
        brandHolder_ = new QVBoxLayout;
        topColumn->addLayout(brandHolder_);
        topColumn->addSpacing(14);
        userName_ = new QLabel(top);
        userName_->setFont(theme::font(15, QFont::Bold));
        userName_->setStyleSheet(QStringLiteral("color: white;"));
        role_ = new QLabel(top);
        role_->setFont(theme::font(12.5));
        role_->setStyleSheet(QStringLiteral("color: %1;").arg(kSidebarIdle.name()));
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
        connect(logout, &QAbstractButton::clicked, this, [this] {
            close([this] {
                if (onLogout) onLogout();
            });
        });
        column->addWidget(logout);
        shell->installEventFilter(this);

        animation_ = new QVariantAnimation(this);
        animation_->setDuration(200);
        animation_->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            progress_ = value.toReal();
            placeSheet();
            update();
        });
        connect(animation_, &QVariantAnimation::finished, this, [this] {
            if (closing_) {
                closing_ = false;
                hide();
                if (auto then = std::exchange(afterClose_, nullptr)) then();
            }
        });
    }

    std::function<void(int)> onSelect;
    std::function<void()> onLogout;

    void setContent(const std::vector<AppDestination> &visible, const std::vector<std::optional<QString>> &badges,
                    int selected, const QString &userName, const QString &role, bool veterinary) {
        userName_->setText(userName);
        role_->setText(role);
        if (veterinary != veterinary_ || !brand_) {
            veterinary_ = veterinary;
            delete brand_;
            brand_ = new DesktopBrand(veterinary, sheet_);
            brandHolder_->addWidget(brand_);
        }
        QString signature = QString::number(selected);
        for (std::size_t i = 0; i < visible.size(); ++i)
            signature += QLatin1Char('|') + visible[i].label + QLatin1Char('#') + badges[i].value_or(QString());
        if (signature == signature_) return;
        signature_ = signature;
        for (QAbstractButton *row : rowWidgets_) {
            row->hide();
            row->deleteLater();
        }
        rowWidgets_.clear();
        for (int i = 0; i < int(visible.size()); ++i) {
            const AppDestination &d = visible[i];
            auto *row = new NavRow(d.icon, d.label, badges[i], i == selected, false, false, 44, sheet_);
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
    bool isOpen() const { return isVisible() && !closing_; }

    void open() {
        if (isOpen()) return;
        setGeometry(parentWidget()->rect());
        show();
        raise();
        closing_ = false;
        animation_->stop();
        animation_->setStartValue(progress_);
        animation_->setEndValue(1.0);
        animation_->start();
    }

    void close(std::function<void()> then) {
        afterClose_ = std::move(then);
        if (!isVisible()) {
            if (auto run = std::exchange(afterClose_, nullptr)) run();
            return;
        }
        closing_ = true;
        animation_->stop();
        animation_->setStartValue(progress_);
        animation_->setEndValue(0.0);
        animation_->start();
    }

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
        p.fillRect(rect(), QColor(0, 0, 0, int(110 * progress_)));
    }

    void mousePressEvent(QMouseEvent *event) override {
        if (!sheet_->geometry().contains(event->position().toPoint())) close(nullptr);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            placeSheet();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void placeSheet() {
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
    qreal progress_ = 0;
    bool closing_ = false;
    std::function<void()> afterClose_;
};

AppShell::AppShell(AppStore &store, QWidget *parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("appShell"));
    // Chosen here, not summed up by the layout: the window must be free to become narrow at any time.
    setMinimumSize(320, 400);
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, theme::windowBackground);
    setPalette(ground);

    prompts_ = new ShellPrompts(store_, this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    buildDesktopChrome();
    buildNarrowChrome();
    row->addWidget(sidebar_);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(narrowBar_);
    column->addWidget(header_);
    pageHost_ = new QStackedWidget(this);
    pageHost_->setObjectName(QStringLiteral("pageHost"));
    column->addWidget(pageHost_, 1);
    row->addLayout(column, 1);

    panel_ = new ShellNavigationPanel(this);
    panel_->onSelect = [this](int position) { _selectDestination(position); };
    panel_->onLogout = [this] { auto task = _requestLogout(); };

    connect(&store_, &AppStore::changed, this, &AppShell::refresh);
    refresh();
}

AppShell::~AppShell() = default;

std::vector<AppDestination> AppShell::allDestinations() {
    const bool veterinary = store_.customerProfileSector == CustomerProfileSector::veterinary;
    auto placeholder = [](const QString &label, AppIcon icon) {
        return [label, icon](QWidget *parent) { return makePlaceholderPage(label, icon, parent); };
    };
    auto veterinaryOnly = [veterinary] { return veterinary; };
    auto page = [&](const QString &label, AppIcon icon, std::optional<UserPermission> permission) {
        return AppDestination{label, icon, permission, placeholder(label, icon), {}, {}};
    };

    std::vector<AppDestination> all;
    all.reserve(18);
    all.push_back(AppDestination{QStringLiteral("Ana Sayfa"),
                                 AppIcon::dashboard,
                                 UserPermission::dashboardView,
                                 [this](QWidget *parent) {
                                     return makeDashboardPage(
                                         store_, [this] { _openDestination(QStringLiteral("Randevular")); },
                                         [this] { _openDestination(QStringLiteral("Ridudizud Ajanda")); }, parent);
                                 },
                                 {},
                                 {}});
    all.push_back(page(QStringLiteral("Randevular"), AppIcon::calendarMonth, UserPermission::appointmentsView));
    all.push_back(page(QStringLiteral("Adisyonlar"), AppIcon::receiptLong, UserPermission::ticketsView));
    AppDestination agenda =
        page(QStringLiteral("Ridudizud Ajanda"), AppIcon::eventAvailable, UserPermission::dashboardView);
    agenda.isVisible = veterinaryOnly;
    agenda.badge = [this]() -> std::optional<QString> {
        const int count = shellAgendaAttentionCount(store_);
        if (count >= 1) return QString::number(count);
        return std::nullopt;
    };
    all.push_back(agenda);
    AppDestination statistics =
        page(QStringLiteral("Klinik İstatistikler"), AppIcon::monitorHeart, UserPermission::reportsView);
    statistics.isVisible = veterinaryOnly;
    all.push_back(statistics);
    all.push_back(page(QStringLiteral("Müşteriler"), AppIcon::people, UserPermission::customersView));
    all.push_back(
        page(QStringLiteral("Hizmetler"), servicesIcon(store_.customerProfileSector), UserPermission::servicesView));
    all.push_back(page(QStringLiteral("Müşteri İlişkileri"), AppIcon::loyalty, UserPermission::engagementView));
    all.push_back(page(QStringLiteral("Personel"), AppIcon::badge, UserPermission::staffView));
    all.push_back(page(QStringLiteral("Stok"), AppIcon::inventory, UserPermission::stockView));
    all.push_back(page(QStringLiteral("Maliyet"), AppIcon::calculator, UserPermission::costView));
    all.push_back(page(QStringLiteral("Toptancılar"), AppIcon::truck, UserPermission::suppliersView));
    all.push_back(page(QStringLiteral("Kasa"), AppIcon::pointOfSale, UserPermission::cashView));
    all.push_back(page(QStringLiteral("Bankalar"), AppIcon::bank, UserPermission::cashView));
    all.push_back(page(QStringLiteral("Rapor"), AppIcon::barChart, UserPermission::reportsView));
    all.push_back(page(QStringLiteral("Kullanıcılar"), AppIcon::manageAccounts, UserPermission::usersManage));
    all.push_back(AppDestination{QStringLiteral("Ayarlar"),
                                 AppIcon::settings,
                                 UserPermission::settingsView,
                                 [this](QWidget *parent) { return makeSettingsPage(store_, parent); },
                                 {},
                                 {}});
    all.push_back(AppDestination{QStringLiteral("Yardım"),
                                 AppIcon::help,
                                 std::nullopt,
                                 [this](QWidget *parent) { return makeEmbeddedHelpPage(store_, parent); },
                                 {},
                                 {}});
    return all;
}

std::vector<AppDestination> AppShell::visibleDestinations() {
    std::vector<AppDestination> visible;
    for (AppDestination &d : allDestinations()) {
        if (d.permission && !store_.hasPermission(*d.permission)) continue;
        if (d.isVisible && !d.isVisible()) continue;
        visible.push_back(std::move(d));
    }
    return visible;
}

QStringList AppShell::visibleLabels() {
    QStringList labels;
    for (const AppDestination &d : visibleDestinations()) labels.append(d.label);
    return labels;
}

AppIcon AppShell::servicesIcon(CustomerProfileSector sector) {
    switch (sector) {
        case CustomerProfileSector::general:
            return AppIcon::briefcase;
        case CustomerProfileSector::beauty:
            return AppIcon::scissors;
        case CustomerProfileSector::veterinary:
            return AppIcon::paw;
        case CustomerProfileSector::dental:
            return AppIcon::medicalBag;
        case CustomerProfileSector::dietitian:
            return AppIcon::menuCard;
        case CustomerProfileSector::psychology:
            return AppIcon::psychology;
    }
    return AppIcon::paw;
}

QString AppShell::currentBranchLabel(const AppStore &store) {
    const auto accessible = accessibleBranches(store);
    for (const auto &branch : accessible)
        if (branch->id == store.currentBranchId) return branch->name;
    if (!accessible.empty()) return accessible.front()->name;
    return QStringLiteral("Ana Mağaza");
}

CloudStatusLook AppShell::cloudStatusLook(const AppStore &store) {
    CloudStatusLook look;
    switch (store.cloudPhase) {
        case CloudSyncPhase::unavailable:
            look.text = QStringLiteral("Bulut kurulumu bekliyor");
            look.icon = AppIcon::computer;
            break;
        case CloudSyncPhase::disconnected:
            look.text = QStringLiteral("Bulut hesabı bağlı değil");
            look.icon = AppIcon::cloudQueue;
            break;
        case CloudSyncPhase::ready:
            look.text = store.cloudChangesPending ? QStringLiteral("Gönderim bekliyor") : QStringLiteral("Senkronize");
            look.icon = store.cloudChangesPending ? AppIcon::cloudUpload : AppIcon::cloudDone;
            break;
        case CloudSyncPhase::syncing:
            look.text = QStringLiteral("Senkronize ediliyor");
            look.icon = AppIcon::sync;
            break;
        case CloudSyncPhase::conflict:
            look.text = QStringLiteral("Senkronizasyon çakışması");
            look.icon = AppIcon::syncProblem;
            break;
        case CloudSyncPhase::error:
            look.text = QStringLiteral("Senkronizasyon hatası");
            look.icon = AppIcon::cloudOff;
            break;
    }
    if (store.cloudPhase == CloudSyncPhase::conflict || store.cloudPhase == CloudSyncPhase::error) {
        look.colour = QColor(0x9B, 0x3A, 0x2A);
        look.background = QColor(0xFF, 0xEF, 0xE9);
        look.border = QColor(0xE6, 0xA3, 0x8C);
    } else if (store.cloudPhase == CloudSyncPhase::syncing) {
        look.colour = QColor(0x31, 0x5E, 0x87);
        look.background = QColor(0xEA, 0xF2, 0xFA);
        look.border = QColor(0xB7, 0xCD, 0xE1);
    } else if (store.cloudConnected()) {
        look.colour = QColor(0x2F, 0x6E, 0x55);
        look.background = QColor(0xEA, 0xF3, 0xEF);
        look.border = QColor(0xC4, 0xDC, 0xD1);
    } else {
        look.colour = QColor(0x66, 0x73, 0x7E);
        look.background = QColor(0xF1, 0xF3, 0xF4);
        look.border = QColor(0xD3, 0xDB, 0xE2);
    }
    return look;
}

QString AppShell::userInitial(const QString &name) {
    if (name.isEmpty()) return QStringLiteral("?");
    // The simple one-to-one mapping: no locale turns "i" into a dotted capital.
    return QString(name.front().toUpper());
}

void AppShell::buildDesktopChrome() {
    sidebar_ = new QWidget(this);
    sidebar_->setObjectName(QStringLiteral("sidebar"));
    sidebar_->setAttribute(Qt::WA_StyledBackground);
    sidebar_->setStyleSheet(QStringLiteral("#sidebar { background: %1; }").arg(kSidebarGround.name()));
    auto *column = new QVBoxLayout(sidebar_);
    column->setContentsMargins(0, 18, 0, 14);
    column->setSpacing(0);
    auto *brandRow = new QHBoxLayout;
    brandRow->setContentsMargins(18, 0, 14, 0);
    column->addLayout(brandRow);
    sidebarBrand_ = new QLabel(sidebar_);  // holds the logo box of the compact form
    sidebarBrand_->setPixmap(brandEmblemPixmap(42));
    sidebarBrand_->setFixedSize(42, 46);
    sidebarBrand_->setAlignment(Qt::AlignCenter);
    brandRow->addWidget(sidebarBrand_);
    column->addSpacing(22);
    column->addWidget(rowsArea(sidebar_, &sidebarRows_, 0, kSidebarGround, true), 1);
    column->addSpacing(6);
    auto *line = new QFrame(sidebar_);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.12);"));
    column->addWidget(line);
    column->addSpacing(8);

    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("desktopHeader"));
    header_->setAttribute(Qt::WA_StyledBackground);
    header_->setStyleSheet(QStringLiteral("#desktopHeader { background: white; border-bottom: 1px solid %1; }")
                               .arg(theme::divider.name()));
    header_->setFixedHeight(64);
    auto *headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(24, 0, 18, 0);
    headerRow->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addStretch();
    headerTitle_ = new QLabel(header_);
    headerTitle_->setObjectName(QStringLiteral("headerTitle"));
    theme::applyTextStyle(headerTitle_, theme::TextStyle::headlineSmall);
    headerSubtitle_ = new QLabel(header_);
    headerSubtitle_->setObjectName(QStringLiteral("headerSubtitle"));
    theme::applyTextStyle(headerSubtitle_, theme::TextStyle::bodySmall);
    // Long titles are cut rather than widening the window.
    headerTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerSubtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(headerTitle_);
    titles->addWidget(headerSubtitle_);
    titles->addStretch();
    headerRow->addLayout(titles, 1);

    branchSelector_ = new QComboBox(header_);
    branchSelector_->setObjectName(QStringLiteral("branchSelector"));
    branchSelector_->setFixedHeight(40);
    branchSelector_->setMinimumWidth(145);
    branchSelector_->setMaximumWidth(180);
    branchSelector_->setFont(theme::font(13, QFont::Bold));
    branchSelector_->setIconSize(QSize(18, 18));
    branchSelector_->setCursor(Qt::PointingHandCursor);
    connect(branchSelector_, &QComboBox::activated, this,
            [this](int index) { switchBranch(branchSelector_->itemData(index).toString()); });
    headerRow->addWidget(branchSelector_);

    cloudPill_ = new QFrame(header_);
    cloudPill_->setObjectName(QStringLiteral("cloudPill"));
    cloudPill_->setFixedHeight(40);
    auto *pillRow = new QHBoxLayout(cloudPill_);
    pillRow->setContentsMargins(14, 0, 16, 0);
    pillRow->setSpacing(8);
    cloudPillIcon_ = new QLabel(cloudPill_);
    cloudPillIcon_->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    cloudPillText_ = new QLabel(cloudPill_);
    cloudPillText_->setObjectName(QStringLiteral("cloudPillText"));
    cloudPillText_->setFont(theme::font(12.5, QFont::Bold));
    pillRow->addWidget(cloudPillIcon_);
    pillRow->addWidget(cloudPillText_);
    headerRow->addWidget(cloudPill_);

    accountButton_ = new ShellAccountButton(header_);
    accountButton_->setObjectName(QStringLiteral("accountButton"));
    connect(accountButton_, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = buildAccountMenu(false);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(accountButton_->mapToGlobal(
            QPoint(accountButton_->width() - menu->sizeHint().width(), accountButton_->height() + 4)));
    });
    headerRow->addWidget(accountButton_);
}

void AppShell::buildNarrowChrome() {
    narrowBar_ = new QWidget(this);
    narrowBar_->setObjectName(QStringLiteral("narrowBar"));
    narrowBar_->setAttribute(Qt::WA_StyledBackground);
    narrowBar_->setStyleSheet(
        QStringLiteral("#narrowBar { background: white; border-bottom: 1px solid %1; }").arg(theme::divider.name()));
    narrowBar_->setFixedHeight(60);
    auto *row = new QHBoxLayout(narrowBar_);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(6);
    auto *menuButton = new QToolButton(narrowBar_);
    menuButton->setObjectName(QStringLiteral("menuButton"));
    menuButton->setIcon(appIcon(AppIcon::menu, theme::onSurface));
    menuButton->setIconSize(QSize(24, 24));
    menuButton->setFixedSize(44, 44);
    menuButton->setAutoRaise(true);
    menuButton->setCursor(Qt::PointingHandCursor);
    menuButton->setToolTip(QStringLiteral("Gezinme menüsünü aç"));
    connect(menuButton, &QToolButton::clicked, this, &AppShell::openNavigationPanel);
    row->addWidget(menuButton);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addStretch();
    narrowTitle_ = new QLabel(narrowBar_);
    narrowTitle_->setObjectName(QStringLiteral("narrowTitle"));
    narrowTitle_->setFont(theme::font(17, QFont::Bold));
    narrowSubtitle_ = new QLabel(narrowBar_);
    narrowSubtitle_->setObjectName(QStringLiteral("narrowSubtitle"));
    theme::applyTextStyle(narrowSubtitle_, theme::TextStyle::bodySmall);
    narrowTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    narrowSubtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(narrowTitle_);
    titles->addWidget(narrowSubtitle_);
    titles->addStretch();
    row->addLayout(titles, 1);

    branchMenuButton_ = new QToolButton(narrowBar_);
    branchMenuButton_->setObjectName(QStringLiteral("branchMenuButton"));
    branchMenuButton_->setIcon(appIcon(AppIcon::storefront, theme::onSurface));
    branchMenuButton_->setIconSize(QSize(22, 22));
    branchMenuButton_->setFixedSize(40, 40);
    branchMenuButton_->setAutoRaise(true);
    branchMenuButton_->setCursor(Qt::PointingHandCursor);
    branchMenuButton_->setToolTip(QStringLiteral("Mağaza değiştir"));
    connect(branchMenuButton_, &QToolButton::clicked, this, [this] {
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const auto &branch : accessibleBranches(store_)) {
            QAction *action = menu->addAction(branch->name);
            action->setCheckable(true);
            action->setChecked(branch->id == store_.currentBranchId);
            const QString id = branch->id;
            connect(action, &QAction::triggered, this, [this, id] { switchBranch(id); });
        }
        menu->popup(branchMenuButton_->mapToGlobal(QPoint(0, branchMenuButton_->height())));
    });
    row->addWidget(branchMenuButton_);

    narrowCloud_ = new QLabel(narrowBar_);
    narrowCloud_->setObjectName(QStringLiteral("narrowCloud"));
    narrowCloud_->setFixedSize(36, 40);
    narrowCloud_->setAlignment(Qt::AlignCenter);
    row->addWidget(narrowCloud_);

    narrowAccount_ = new QToolButton(narrowBar_);
    narrowAccount_->setObjectName(QStringLiteral("narrowAccount"));
    narrowAccount_->setIconSize(QSize(34, 34));
    narrowAccount_->setFixedSize(42, 42);
    narrowAccount_->setAutoRaise(true);
    narrowAccount_->setCursor(Qt::PointingHandCursor);
    narrowAccount_->setToolTip(QStringLiteral("Hesap"));
    connect(narrowAccount_, &QToolButton::clicked, this, [this] {
        QMenu *menu = buildAccountMenu(true);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(narrowAccount_->mapToGlobal(
            QPoint(narrowAccount_->width() - menu->sizeHint().width(), narrowAccount_->height())));
    });
    row->addWidget(narrowAccount_);
}

QMenu *AppShell::buildAccountMenu(bool narrowLayout) {
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("accountMenu"));
    const auto user = store_.currentUser();
    const QString name = user ? user->name : QString();
    const QString role = user ? user->role : QString();
    if (!narrowLayout) {
        auto *identity = new QWidgetAction(menu);
        identity->setObjectName(QStringLiteral("accountIdentity"));
        auto *box = new QLabel(menu);
        box->setTextFormat(Qt::RichText);
        box->setText(QStringLiteral("<div style='font-weight:700; color:%1;'>%2</div>"
                                    "<div style='color:%3;'>@%4 · %5</div>")
                         .arg(theme::onSurface.name(), name.toHtmlEscaped(), theme::mutedText.name(),
                              (user ? user->username : QString()).toHtmlEscaped(), role.toHtmlEscaped()));
        box->setContentsMargins(14, 8, 24, 8);
        box->setStyleSheet(QStringLiteral("background: transparent;"));
        identity->setDefaultWidget(box);
        identity->setText(name);
        identity->setEnabled(false);
        menu->addAction(identity);
        menu->addSeparator();
        if (role != roles::owner) {
            QAction *deletion = menu->addAction(appIcon(AppIcon::manageAccounts, theme::onSurface),
                                                QStringLiteral("Kendi hesabımı silme talebi"));
            deletion->setObjectName(QStringLiteral("accountDeletion"));
            connect(deletion, &QAction::triggered, this, [this] { openStaffAccountDeletionDialog(store_, this); });
        }
    }
    QAction *logout = menu->addAction(appIcon(AppIcon::logout, theme::onSurface), QStringLiteral("Çıkış yap"));
    logout->setObjectName(QStringLiteral("logout"));
    connect(logout, &QAction::triggered, this, [this] { auto task = _requestLogout(); });
    return menu;
}

QWidget *AppShell::navigationPanel() const { return panel_; }

void AppShell::openNavigationPanel() {
    if (narrow_) panel_->open();
}

void AppShell::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    refresh();
}

void AppShell::refresh() {
    if (refreshing_) return;
    QScopedValueRollback<bool> guard(refreshing_, true);
    const std::vector<AppDestination> visible = visibleDestinations();
    prompts_->schedule();
    shownIndex_ = std::clamp(selectedIndex_, 0, int(visible.size()) - 1);

    narrow_ = width() < kNarrowBelow;
    expanded_ = width() >= kExpandedFrom;
    sidebar_->setVisible(!narrow_);
    header_->setVisible(!narrow_);
    narrowBar_->setVisible(narrow_);
    if (!narrow_ && panel_->isVisible()) panel_->closeNow();

    const AppDestination &selected = visible[shownIndex_];
    if (selected.label != shownLabel_ || !page_) showPageOf(selected);

    // Each badge is asked once per refresh: the agenda's count walks all its items.
    std::vector<std::optional<QString>> badges;
    badges.reserve(visible.size());
    for (const AppDestination &d : visible) badges.push_back(d.badge ? d.badge() : std::nullopt);
    updateSidebar(visible, badges);
    updateHeader();
    updateNarrowBar();
    const auto user = store_.currentUser();
    panel_->setContent(visible, badges, shownIndex_, user ? user->name : QString(), user ? user->role : QString(),
                       store_.customerProfileSector == CustomerProfileSector::veterinary);
}

void AppShell::showPageOf(const AppDestination &destination) {
    if (page_) {
        pageHost_->removeWidget(page_);
        page_->hide();
        page_->deleteLater();
    }
    shownLabel_ = destination.label;
    page_ = destination.builder(pageHost_);
    page_->setProperty("destination", destination.label);
    pageHost_->addWidget(page_);
    pageHost_->setCurrentWidget(page_);
}

void AppShell::updateSidebar(const std::vector<AppDestination> &visible,
                             const std::vector<std::optional<QString>> &badges) {
    sidebar_->setFixedWidth(expanded_ ? 228 : 76);
    const bool veterinary = store_.customerProfileSector == CustomerProfileSector::veterinary;
    QString signature = QStringLiteral("%1|%2|%3").arg(expanded_).arg(veterinary).arg(shownIndex_);
    for (std::size_t i = 0; i < visible.size(); ++i)
        signature += QLatin1Char('|') + visible[i].label + QLatin1Char('#') + badges[i].value_or(QString());
    if (signature == sidebarSignature_) return;
    sidebarSignature_ = signature;

    while (QLayoutItem *item = sidebarRows_->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (sidebarLogout_) {
        sidebarLogout_->hide();
        sidebarLogout_->deleteLater();
    }
    // The brand: the whole mark when expanded, the logo box alone when compact.
    auto *brandRow = static_cast<QHBoxLayout *>(sidebar_->layout()->itemAt(0)->layout());
    while (brandRow->count() > 1) {
        QLayoutItem *item = brandRow->takeAt(1);
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (expanded_) {
        sidebarBrand_->hide();
        brandRow->addWidget(new DesktopBrand(veterinary, sidebar_), 1);
        brandRow->setContentsMargins(18, 0, 14, 0);
    } else {
        sidebarBrand_->show();
        brandRow->setContentsMargins(17, 0, 17, 0);
    }

    for (int i = 0; i < int(visible.size()); ++i) {
        const AppDestination &d = visible[i];
        // The compact sidebar never shows badges.
        auto *row = new NavRow(d.icon, d.label, expanded_ ? badges[i] : std::nullopt, i == shownIndex_, !expanded_,
                               true, 46, sidebar_);
        row->setObjectName(QStringLiteral("navRow"));
        connect(row, &QAbstractButton::clicked, this, [this, i] { _selectDestination(i); });
        sidebarRows_->addWidget(row);
    }
    auto *logout =
        new NavRow(AppIcon::logout, QStringLiteral("Çıkış yap"), std::nullopt, false, !expanded_, true, 44, sidebar_);
    logout->setObjectName(QStringLiteral("sidebarLogout"));
    if (!expanded_) logout->setToolTip(QStringLiteral("Çıkış yap"));
    connect(logout, &QAbstractButton::clicked, this, [this] { auto task = _requestLogout(); });
    sidebar_->layout()->addWidget(logout);
    sidebarLogout_ = logout;
}

void AppShell::updateBranchControls() {
    const auto accessible = accessibleBranches(store_);
    const bool several = accessible.size() >= 2;
    branchSelector_->setVisible(several);
    branchMenuButton_->setVisible(several);
    QString signature;
    for (const auto &branch : accessible)
        signature += branch->id + QLatin1Char('\n') + branch->name + QLatin1Char('\n');
    const QSignalBlocker blocker(branchSelector_);
    if (signature != branchSignature_) {
        branchSignature_ = signature;
        branchSelector_->clear();
        for (const auto &branch : accessible)
            branchSelector_->addItem(appIcon(AppIcon::storefront, theme::primary), branch->name, branch->id);
    }
    int shown = branchSelector_->findData(store_.currentBranchId);
    if (shown < 0) shown = accessible.empty() ? -1 : 0;
    branchSelector_->setCurrentIndex(shown);
}

void AppShell::updateHeader() {
    headerTitle_->setText(shownLabel_);
    const auto user = store_.currentUser();
    const QString role = user ? user->role : QString();
    QString subtitle = store_.customerProfileSector == CustomerProfileSector::veterinary
                           ? QStringLiteral("Ridudizud klinik yönetimi")
                           : QStringLiteral("Randevu ve işletme yönetimi");
    subtitle += QStringLiteral(" · ") + role;
    if (accessibleBranches(store_).size() >= 2) subtitle += QStringLiteral(" · ") + currentBranchLabel(store_);
    headerSubtitle_->setText(subtitle);
    updateBranchControls();

    const CloudStatusLook look = cloudStatusLook(store_);
    cloudPill_->setStyleSheet(
        QStringLiteral("#cloudPill { background: %1; border: 1px solid %2; border-radius: 20px; }")
            .arg(look.background.name(), look.border.name()));
    cloudPillIcon_->setPixmap(appIconPixmap(look.icon, look.colour, 17));
    cloudPillText_->setText(look.text);
    cloudPillText_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; border: none;").arg(look.colour.name()));
    cloudPill_->setToolTip(store_.cloudMessage);
    accountButton_->setUser(user ? user->name : QString(), role);
}

void AppShell::updateNarrowBar() {
    narrowTitle_->setText(shownLabel_);
    const auto user = store_.currentUser();
    QString subtitle = user ? user->role : QString();
    if (accessibleBranches(store_).size() >= 2) subtitle += QStringLiteral(" · ") + currentBranchLabel(store_);
    narrowSubtitle_->setText(subtitle);
    const CloudStatusLook look = cloudStatusLook(store_);
    narrowCloud_->setPixmap(appIconPixmap(look.icon, look.colour, 22));
    narrowCloud_->setToolTip(store_.cloudMessage);
    narrowAccount_->setIcon(QIcon(initialSquare(userInitial(user ? user->name : QString()), 34)));
}

void AppShell::switchBranch(const QString &branchId) {
    const std::optional<QString> refusal = selectBranch(store_, branchId);
    if (refusal && isVisible()) {
        showSnackBar(this, *refusal);
        updateBranchControls();
    }
}

void AppShell::closeRoutesAbove() {
    PageRoute::popAll(this);
    QWidget *own = window();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == own || !w->isVisible() || !w->parentWidget() || w->parentWidget()->window() != own) continue;
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
        else
            w->close();
    }
}

void AppShell::_selectDestination(int position) {
    hideSnackBar(this);
    closeRoutesAbove();
    selectedIndex_ = position;
    refresh();
}

void AppShell::_openDestination(const QString &label) {
    const QStringList labels = visibleLabels();
    const int position = int(labels.indexOf(label));
    if (position >= 0) _selectDestination(position);
}

QCoro::Task<> AppShell::_requestLogout() { co_await logout(store_); }
