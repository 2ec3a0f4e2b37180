#include "modules/suppliers/suppliers_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/records/business.h"
#include "core/records/stock.h"
#include "core/rules/formatters.h"
#include "core/rules/pagination.h"
#include "core/rules/supplier_rules.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store_suppliers.h"
#include "modules/services/catalogue_form.h"
#include "modules/suppliers/purchase_dialog.h"
#include "modules/suppliers/supplier_dialogs.h"
#include "shared/customer_dialogs.h"
#include "shared/flow_layout.h"
#include "shared/line_icons.h"
#include "shared/page_kit.h"
#include "shared/pagination_bar.h"
#include "shared/picker_list.h"
#include "shared/stat_card.h"
#include "shared/theme.h"
#include "shared/theme_icons.h"

using catalogueui::button;
using kit::textLabel;

namespace {

bool touchesSuppliers(const StoreChange &change) {
    return change.touches(Collection::suppliers) || change.touches(Collection::supplierLedgerEntries) ||
           change.touches(Collection::users);
}

QColor balanceColour(double balance) {
    if (balance > kSupplierMoneyTolerance) return theme::supplierOpen;
    if (balance < -kSupplierMoneyTolerance) return theme::supplierPaid;
    return theme::mutedText;
}

// A card that opens the supplier's history when tapped anywhere but on its buttons.
class SupplierCard : public kit::PaintedBox {
public:
    SupplierCard(std::function<void()> onTap)
        : kit::PaintedBox(theme::surface, theme::outline, 1, "supplierCard", 12), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
        kit::PaintedBox::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onTap_;
};

QWidget *miniValue(const QString &label, const QString &value, const char *objectName) {
    auto *box = new kit::PaintedBox(theme::chipBackground, theme::outline, 1, objectName, 8);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 7, 10, 7);
    column->setSpacing(2);
    column->addWidget(textLabel(label, 11.5, QFont::Normal, theme::mutedText));
    column->addWidget(textLabel(value, 14, QFont::Black, theme::onSurface, "miniValue"));
    return box;
}

}  // namespace

SuppliersPage::SuppliersPage(AppStore &store, QWidget *parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("suppliersPage"));
    connect(&store_, &AppStore::stateChanged, this, [this](const StoreChange &change) {
        if (touchesSuppliers(change)) scheduleRebuild();
    });
    connect(&store_, &AppStore::sessionChanged, this, &SuppliersPage::scheduleRebuild);
    slot_ = kit::scrollingBody(this, "suppliersScroll", "suppliersContent", {20, 18, 20, 24}, 0).column;
    rebuild();
}

bool SuppliersPage::mayManage() const { return store_.hasPermission(UserPermission::suppliersManage); }

void SuppliersPage::setSearchText(const QString &text) {
    searchText_ = text;
    page_ = 1;
    scheduleRebuild();
}

void SuppliersPage::setShowInactive(bool show) {
    showInactive_ = show;
    page_ = 1;
    scheduleRebuild();
}

void SuppliersPage::setPage(int page) {
    page_ = page;
    scheduleRebuild();
}

int SuppliersPage::shownPage() const { return clampPaginationPage(page_, int(listedSuppliers().size())); }

std::vector<std::shared_ptr<SupplierAccount>> SuppliersPage::listedSuppliers() const {
    const QString query = simpleLower(searchText_.trimmed());
    std::vector<std::pair<std::shared_ptr<SupplierAccount>, bool>> kept;
    for (const auto &supplier : store_.suppliers) {
        if (!showInactive_ && !supplier->isActive) continue;
        if (!query.isEmpty()) {
            bool found = false;
            for (const QString *text :
                 {&supplier->name, &supplier->phone, &supplier->taxOffice, &supplier->taxNumber, &supplier->address})
                found = found || simpleLower(*text).contains(query);
            if (!found) continue;
        }
        kept.emplace_back(supplier, supplierBalance(store_, supplier->id) > 0);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) {
        if (a.second != b.second) return a.second;
        return a.first->name < b.first->name;
    });
    std::vector<std::shared_ptr<SupplierAccount>> list;
    for (auto &[supplier, owed] : kept) list.push_back(std::move(supplier));
    return list;
}

std::vector<std::shared_ptr<SupplierAccount>> SuppliersPage::shownSuppliers() const {
    return paginateItems(listedSuppliers(), page_);
}

void SuppliersPage::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (rebuildPending_) rebuild();
    });
}

void SuppliersPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int width = std::max(0, this->width() - 40);
    auto band = [](int w) { return (w >= 950) + (w >= 760) + (w >= 650) + (w >= 580) + (w >= 1152); };
    if (band(width) != band(builtWidth_)) scheduleRebuild();
}

void SuppliersPage::rebuild() {
    rebuildPending_ = false;
    const int width = std::max(0, this->width() - 40);
    builtWidth_ = width;
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("suppliersColumn"));
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader(width));
    column->addSpacing(14);
    column->addWidget(buildFigures(width));
    column->addSpacing(14);
    column->addWidget(buildSearch(width));
    column->addSpacing(14);

    const auto listed = listedSuppliers();
    if (listed.empty()) {
        auto *card = kit::cardBox("suppliersEmpty");
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(18, 28, 18, 28);
        auto *text = textLabel(QStringLiteral("Toptancı kaydı bulunmuyor."), 14, QFont::Normal, theme::mutedText,
                               "suppliersEmptyText");
        text->setAlignment(Qt::AlignCenter);
        cardLayout->addWidget(text);
        column->addWidget(card);
    } else {
        const bool manage = mayManage();
        const auto shown = paginateItems(listed, page_);
        if (width >= 760) {
            // Columns at most 570 wide, cards of one height.
            const int columns = std::max(1, (width + 12 + 569) / (570 + 12));
            auto *grid = new QGridLayout;
            grid->setSpacing(12);
            for (std::size_t i = 0; i < shown.size(); ++i) {
                QWidget *card = buildCard(shown[i], manage);
                card->setFixedHeight(285);
                grid->addWidget(card, int(i) / columns, int(i) % columns);
            }
            for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
            column->addLayout(grid);
        } else {
            for (std::size_t i = 0; i < shown.size(); ++i) {
                if (i) column->addSpacing(12);
                column->addWidget(buildCard(shown[i], manage));
            }
        }
        if (paginationPageCount(int(listed.size())) > 1) {
            column->addSpacing(12);
            auto *pager =
                new PaginationBar(shownPage(), int(listed.size()), kPageSize, [this](int page) { setPage(page); });
            pager->setObjectName(QStringLiteral("suppliersPager"));
            column->addWidget(pager);
        }
    }
    column->addStretch(1);
    slot_->addWidget(content_);
}

QWidget *SuppliersPage::buildHeader(int width) {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("suppliersHeader"));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(textLabel(QStringLiteral("Toptancı hesapları"), 17, QFont::Black, theme::onSurface));
    titles->addWidget(kit::paragraph(QStringLiteral("Alış, ödeme, kalan borç ve tarih sıralı hesap hareketleri"), 12.5,
                                     theme::mutedText));
    auto *invoices = button(QStringLiteral("Faturalar"), ButtonKind::outlined, "suppliersInvoices",
                            lineIcon(LineIcon::receipt, theme::primary));
    invoices->setFixedHeight(40);
    connect(invoices, &QPushButton::clicked, this, [this] { showInvoices(); });
    QPushButton *add = nullptr;
    if (mayManage()) {
        add = button(QStringLiteral("Toptancı ekle"), ButtonKind::filled, "suppliersAdd",
                     lineIcon(LineIcon::add, theme::onPrimary));
        add->setFixedHeight(40);
        connect(add, &QPushButton::clicked, this, [this] { showSupplierDialog(); });
    }
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    if (width >= 560) {
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addLayout(titles, 1);
        row->addWidget(invoices, 0, Qt::AlignVCenter);
        if (add) row->addWidget(add, 0, Qt::AlignVCenter);
        delete line;
        return bar;
    }
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addLayout(titles);
    line->addWidget(invoices, 1);
    if (add) line->addWidget(add, 1);
    column->addLayout(line);
    return bar;
}

QWidget *SuppliersPage::buildFigures(int width) {
    int active = 0;
    for (const auto &supplier : store_.suppliers) active += supplier->isActive ? 1 : 0;
    auto card = [](const QString &title, const QString &value, const QString &subtitle, const QIcon &icon,
                   const char *name) {
        StatCard::Options options;
        options.subtitle = subtitle;
        auto *stat = new StatCard(title, value, icon, options);
        stat->setObjectName(QLatin1String(name));
        return stat;
    };
    const std::vector<QWidget *> cards = {
        card(QStringLiteral("Aktif toptancı"), QString::number(active), QStringLiteral("Hesabı takip edilen firma"),
             appIcon(AppIcon::truck, theme::primary), "suppliersActive"),
        card(QStringLiteral("Toplam borç"), money(totalSupplierDebt(store_)), QStringLiteral("Toptancılara ödenecek"),
             lineIcon(LineIcon::arrowOut, theme::supplierOpen), "suppliersDebt"),
        card(QStringLiteral("Toplam alacak / avans"), money(totalSupplierCredit(store_)),
             QStringLiteral("Fazla ödeme veya tedarikçi kredisi"), lineIcon(LineIcon::arrowIn, theme::supplierPaid),
             "suppliersCredit")};
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("suppliersFigures"));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    const int perRow = width >= 950 ? 3 : width >= 580 ? 2 : 1;
    for (std::size_t i = 0; i < cards.size(); ++i) grid->addWidget(cards[i], int(i) / perRow, int(i) % perRow);
    for (int c = 0; c < perRow; ++c) grid->setColumnStretch(c, 1);
    return box;
}

QWidget *SuppliersPage::buildSearch(int width) {
    auto *card = kit::cardBox("suppliersSearchCard");
    const bool searching = !searchText_.trimmed().isEmpty();
    auto *search = button(searching ? searchText_ : QStringLiteral("Dokunup listeden toptancı seçin"),
                          ButtonKind::outlined, "suppliersSearch", pickerGlyph(PickerGlyph::search, theme::primary));
    search->setToolTip(QStringLiteral("Toptancı ara"));
    search->setStyleSheet(QStringLiteral("QPushButton#suppliersSearch { text-align: left; padding-left: 12px; }"));
    search->setFixedHeight(40);
    connect(search, &QPushButton::clicked, this, [this] { showSupplierSearch(); });
    auto *trailing = new QToolButton;
    trailing->setObjectName(searching ? QStringLiteral("suppliersSearchClear") : QStringLiteral("suppliersSearchOpen"));
    trailing->setAutoRaise(true);
    trailing->setIcon(pickerGlyph(searching ? PickerGlyph::close : PickerGlyph::chevron, theme::mutedText));
    trailing->setToolTip(searching ? QStringLiteral("Aramayı temizle") : QStringLiteral("Toptancı ara"));
    connect(trailing, &QToolButton::clicked, this, [this, searching] {
        if (searching)
            setSearchText(QString());
        else
            showSupplierSearch();
    });
    auto *inactive = new QCheckBox(QStringLiteral("Pasifleri göster"));
    inactive->setObjectName(QStringLiteral("suppliersShowInactive"));
    inactive->setChecked(showInactive_);
    connect(inactive, &QCheckBox::toggled, this, [this](bool on) { setShowInactive(on); });
    auto *field = new QHBoxLayout;
    field->setSpacing(4);
    field->addWidget(search, 1);
    field->addWidget(trailing);
    if (width >= 650) {
        auto *line = new QHBoxLayout(card);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(18);
        line->addLayout(field, 1);
        inactive->setFixedWidth(190);
        line->addWidget(inactive);
        return card;
    }
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    column->addLayout(field);
    column->addWidget(inactive);
    return card;
}

QWidget *SuppliersPage::buildCard(const std::shared_ptr<SupplierAccount> &supplier, bool manage) {
    auto *card = new SupplierCard([this, supplier] { showHistory(supplier); });
    card->setProperty("supplierId", supplier->id);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setSpacing(11);
    const QString name = supplier->name.trimmed();
    auto *initial = textLabel(name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(), 17, QFont::Black,
                              theme::onSurface, "supplierInitial");
    initial->setAlignment(Qt::AlignCenter);
    initial->setFixedSize(42, 42);
    initial->setStyleSheet(QStringLiteral("QLabel#supplierInitial { background: %1; border: 1px solid %2; "
                                          "border-radius: 10px; }")
                               .arg(theme::rgba(theme::chipBackground), theme::rgba(theme::outline)));
    top->addWidget(initial, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new kit::ElidedLabel(supplier->name);
    title->setObjectName(QStringLiteral("supplierName"));
    title->setFont(theme::font(16, QFont::Black));
    texts->addWidget(title);
    for (const QString &line : {supplier->phone, supplier->address})
        if (!line.trimmed().isEmpty()) {
            auto *label = new kit::ElidedLabel(line);
            label->setFont(theme::font(12.5));
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, theme::mutedText);
            label->setPalette(palette);
            texts->addWidget(label);
        }
    top->addLayout(texts, 1);
    if (!supplier->isActive)
        top->addWidget(kit::toneChip(QStringLiteral("Pasif"), theme::mutedText, "supplierPassive"), 0, Qt::AlignTop);
    if (manage) {
        auto *more = kit::moreButton(QStringLiteral("Toptancı işlemleri"), "supplierActions");
        auto *menu = new QMenu(more);
        connect(menu->addAction(QStringLiteral("Düzenle")), &QAction::triggered, this,
                [this, supplier] { showSupplierDialog(supplier); });
        connect(menu->addAction(supplier->isActive ? QStringLiteral("Pasife al") : QStringLiteral("Aktifleştir")),
                &QAction::triggered, this, [this, supplier] { toggleSupplierActive(store_, *supplier); });
        more->setMenu(menu);
        top->addWidget(more, 0, Qt::AlignTop);
    }
    column->addLayout(top);
    column->addSpacing(13);

    const double balance = supplierBalance(store_, supplier->id);
    const QColor colour = balanceColour(balance);
    auto *balanceBox =
        new kit::PaintedBox(theme::withAlpha(colour, 0.07), theme::withAlpha(colour, 0.28), 1, "supplierBalance", 10);
    auto *balanceLines = new QVBoxLayout(balanceBox);
    balanceLines->setContentsMargins(12, 9, 12, 10);
    balanceLines->setSpacing(2);
    balanceLines->addWidget(textLabel(QStringLiteral("CARİ BAKİYE"), 11, QFont::Bold, theme::mutedText));
    balanceLines->addWidget(textLabel(supplierBalanceLabel(balance), 18, QFont::Black, colour, "supplierBalanceText"));
    column->addWidget(balanceBox);
    column->addSpacing(10);
    auto *minis = new QHBoxLayout;
    minis->setSpacing(8);
    minis->addWidget(
        miniValue(QStringLiteral("Toplam alış"), money(supplierPurchases(store_, supplier->id)), "supplierBought"), 1);
    minis->addWidget(
        miniValue(QStringLiteral("Toplam ödeme"), money(supplierPayments(store_, supplier->id)), "supplierPaid"), 1);
    column->addLayout(minis);
    column->addSpacing(12);
    column->addStretch(1);

    auto *buttons = new QWidget;
    auto *flow = new FlowLayout(7, 7, false, buttons);
    flow->setContentsMargins(0, 0, 0, 0);
    auto *history = button(QStringLiteral("Geçmiş"), ButtonKind::outlined, "supplierHistory",
                           lineIcon(LineIcon::history, theme::primary));
    connect(history, &QPushButton::clicked, this, [this, supplier] { showHistory(supplier); });
    flow->addWidget(history);
    if (manage && supplier->isActive) {
        auto *purchase = button(QStringLiteral("Alış ekle"), ButtonKind::outlined, "supplierPurchase",
                                lineIcon(LineIcon::add, theme::primary));
        connect(purchase, &QPushButton::clicked, this, [this, supplier] { showPurchaseDialog(supplier); });
        flow->addWidget(purchase);
        auto *pay = button(QStringLiteral("Ödeme"), ButtonKind::filled, "supplierPay",
                           lineIcon(LineIcon::payments, theme::onPrimary));
        connect(pay, &QPushButton::clicked, this, [this, supplier] { showPaymentDialog(supplier); });
        flow->addWidget(pay);
    }
    // The compact buttons of the theme: 36 high with room for the marks of "Ödeme" and "Geçmiş".
    buttons->setProperty("compactForm", true);
    for (auto *b : buttons->findChildren<QPushButton *>()) b->setFixedHeight(36);
    column->addWidget(buttons);
    return card;
}

QCoro::Task<> SuppliersPage::showSupplierDialog(std::shared_ptr<SupplierAccount> supplier) {
    co_await showSupplierEditor(this, store_, std::move(supplier));
}

QCoro::Task<> SuppliersPage::showSupplierSearch() {
    std::vector<std::shared_ptr<SupplierAccount>> choices;
    for (const auto &supplier : store_.suppliers)
        if (showInactive_ || supplier->isActive) choices.push_back(supplier);
    QPointer<SuppliersPage> self(this);
    const QString title = QStringLiteral("Toptancı ara");
    std::shared_ptr<SupplierAccount> picked = co_await showSupplierPickerDialog(this, std::move(choices), title);
    co_await waitForDialogRouteToSettle();
    if (picked && self) setSearchText(picked->name);
}

QCoro::Task<> SuppliersPage::showHistory(std::shared_ptr<SupplierAccount> supplier) {
    co_await showSupplierHistoryDialog(this, store_, std::move(supplier));
}

QCoro::Task<> SuppliersPage::showPurchaseDialog(std::shared_ptr<SupplierAccount> supplier) {
    co_await showSupplierPurchaseDialog(this, store_, std::move(supplier));
}

QCoro::Task<> SuppliersPage::showPaymentDialog(std::shared_ptr<SupplierAccount> supplier) {
    co_await showSupplierPaymentDialog(this, store_, std::move(supplier), std::nullopt);
}

QCoro::Task<> SuppliersPage::showInvoices() { co_await showSupplierInvoicesDialog(this, store_); }
