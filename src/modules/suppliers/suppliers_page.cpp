/*
 * Shows the suppliers as a paged list of cards under a header, three figures and a search card. A
 * RecordRowsModel filters and orders the records, kit::ListPage calls back through the hooks given
 * to it, and build() makes widgets for the shown page. The ledger sums sit in one shared hash that
 * the ordering, the figures and the cards read, so it has to be refreshed before the model sorts
 * again. The buttons start coroutines that open the dialogs, and the page learns of changed
 * records through the store's signals.
 */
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
#include "core/store/store_face.h"
#include "kit/flow_layout.h"
#include "kit/form_pieces.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/picker_list.h"
#include "kit/stat_card.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/suppliers/purchase_dialog.h"
#include "modules/suppliers/supplier_dialogs.h"
#include "shared/customer_dialogs.h"
#include "shared/pagination_bar.h"

using kit::textLabel;

namespace {

// Serves both the recount of totals_ and the model's requery, so the sums and the order react to
// the same changes.
bool touchesLedger(const StoreChange &change) { return change.touches(Collection::supplierLedgerEntries); }

// A positive balance is money owed to the supplier, a negative one a credit with them. Amounts
// within kSupplierMoneyTolerance of zero count as settled and get the muted colour, so a rounding
// remainder does not paint a card as debt.
QColor balanceColour(double balance) {
    if (balance > kSupplierMoneyTolerance) return theme::supplierOpen;
    if (balance < -kSupplierMoneyTolerance) return theme::supplierPaid;
    return theme::mutedText;
}

// objectName goes to the box while the value inside has the fixed name miniValue, so the two boxes
// of a card can be told apart.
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

// The order of the steps matters. totals_ is filled in the initialiser list because the comparator
// reads it once the model sorts; the model has to exist before applyFilter() and followModel();
// list_ and slot_ have to exist before rebuild(), whose build() uses both.
SuppliersPage::SuppliersPage(AppStore &store, AreaRegistry &areas, QWidget *parent)
    : QWidget(parent),
      store_(store),
      areas_(areas),
      totals_(std::make_shared<QHash<QString, SupplierTotals>>(supplierTotals(faceOf(store)))) {
    setObjectName(QStringLiteral("suppliersPage"));
    // Connected before the model, so the sums are fresh when it orders its rows again.
    connect(&faceOf(store_), &StoreFace::stateChanged, this, [this](const StoreChange &change) {
        // Assigned into the existing hash and not put in a new one: the comparator holds its own
        // copy of the shared pointer and would go on reading the old sums.
        if (touchesLedger(change)) *totals_ = supplierTotals(faceOf(store_));
    });
    connect(&faceOf(store_), &StoreFace::sessionChanged, this, [this] { *totals_ = supplierTotals(faceOf(store_)); });
    RecordQuery<SupplierAccount> query{.collection = Collection::suppliers, .list = &StoreFace::suppliers};
    // Those owed first, then by name.
    query.less = [totals = totals_](const SupplierAccount &a, const SupplierAccount &b) {
        const bool aOwed = totals->value(a.id).balance > 0;
        const bool bOwed = totals->value(b.id).balance > 0;
        if (aOwed != bOwed) return aOwed;
        return a.name < b.name;
    };
    model_ = new RecordRowsModel<SupplierAccount>(faceOf(store_), std::move(query), this);
    // The order depends on the ledger, which is not the collection this model lists, so it has to
    // be told to query again when entries change. Otherwise a supplier paid off would keep its
    // place among those owed.
    model_->requeryOn(touchesLedger);
    // Touches model_ alone, so it can run here although list_ does not exist yet.
    applyFilter();
    kit::ListPage::Hooks hooks;
    hooks.build = [this] { build(); };
    hooks.band = [this] { return layoutBand(); };
    hooks.recompute = [this] { computeFigures(); };
    hooks.shownRows = [this] { return kit::ListPage::rowsOf(shownSuppliers()); };
    // Swaps the figure cards and leaves the supplier cards standing. buildFigures() reads
    // activeCount_ and debtAndCredit_, so computeFigures() has to have run before it for the new
    // cards to show new numbers.
    hooks.refreshFigures = [this] { kit::ListPage::replaceWidget(figures_, buildFigures(std::max(0, width() - 40))); };
    list_ = new kit::ListPage(this, faceOf(store_), std::move(hooks));
    list_->followModel(model_);
    // The rights decide the buttons.
    list_->rebuildOn([](const StoreChange &change) { return change.touches(Collection::users); });
    // The left and right margins of 20 are the 40 pixels that layoutBand(), build() and the
    // refreshFigures hook take off the page width.
    slot_ = kit::scrollingBody(this, "suppliersScroll", "suppliersContent", {20, 18, 20, 24}, 0).column;
    rebuild();
}

// Read from the store at call time and not kept, which is why a change of the users has to rebuild
// the list.
bool SuppliersPage::mayManage() const { return faceOf(store_).hasPermission(UserPermission::suppliersManage); }

// The predicate takes copies of the folded query and of the switch, so later changes to
// searchText_ or showInactive_ have no effect until this runs again. An inactive supplier is
// dropped before the text is looked at, and a blank query keeps the rest. Otherwise one field
// containing the query is enough: 533 can match a phone number or a tax number.
void SuppliersPage::applyFilter() {
    model_->setKeep([query = simpleLower(searchText_.trimmed()), inactive = showInactive_](const SupplierAccount &s) {
        if (!inactive && !s.isActive) return false;
        if (query.isEmpty()) return true;
        for (const QString *text : {&s.name, &s.phone, &s.taxOffice, &s.taxNumber, &s.address})
            if (simpleLower(*text).contains(query)) return true;
        return false;
    });
}

// The page goes back to 1 because a shorter result may not reach the page shown so far.
// searchText_ keeps the text as given; applyFilter() trims its own copy.
void SuppliersPage::setSearchText(const QString &text) {
    searchText_ = text;
    applyFilter();
    list_->setPage(1);
}

void SuppliersPage::setShowInactive(bool show) {
    showInactive_ = show;
    applyFilter();
    list_->setPage(1);
}

void SuppliersPage::setPage(int page) { list_->setPage(page); }

int SuppliersPage::shownPage() const { return list_->shownPage(model_->rowCount()); }

std::vector<std::shared_ptr<SupplierAccount>> SuppliersPage::listedSuppliers() const { return model_->records(); }

// Cuts the current page out of the filtered and ordered records, so the result follows both the
// model and the page number.
std::vector<std::shared_ptr<SupplierAccount>> SuppliersPage::shownSuppliers() const {
    return paginateItems(model_->records(), list_->page());
}

// Counts the thresholds passed, so two widths give the same number just when no threshold lies
// between them: a content width of 700 gives 2, one of 800 gives 3. At 950 and 580 buildFigures()
// changes its cards per row, at 760 build() turns to the grid, and at 650 buildSearch() puts the
// switch beside the search.
int SuppliersPage::layoutBand() const {
    const int w = std::max(0, width() - 40);
    return (w >= 950) + (w >= 760) + (w >= 650) + (w >= 580) + (w >= 1152);
}

// Counts in the store's full list and not in the model, so the search and the inactive switch do
// not change the figures. It has to run after totals_ is refreshed, since debt and credit are
// taken from there.
void SuppliersPage::computeFigures() {
    activeCount_ = 0;
    for (const auto &supplier : faceOf(store_).suppliers) activeCount_ += supplier->isActive ? 1 : 0;
    debtAndCredit_ = supplierDebtAndCredit(faceOf(store_), *totals_);
}

void SuppliersPage::rebuild() { list_->buildNow(); }

void SuppliersPage::build() {
    computeFigures();
    const int width = std::max(0, this->width() - 40);
    // The old content is hidden at once but deleted later, because the build may have been started
    // by one of its own buttons, which must outlive the signal it is sending.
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
    figures_ = buildFigures(width);
    column->addWidget(figures_);
    column->addSpacing(14);
    column->addWidget(buildSearch(width));
    column->addSpacing(14);

    const auto &listed = model_->records();
    if (listed.empty()) {
        column->addWidget(
            kit::emptyCard(QStringLiteral("Toptancı kaydı bulunmuyor."), "suppliersEmpty", "suppliersEmptyText"));
    } else {
        const bool manage = mayManage();
        const auto shown = shownSuppliers();
        const bool grid = width >= 760;
        // Captures by value because a copy goes into the callback handed to placeRow() below,
        // which may run after build() has returned; references to these locals would dangle then.
        // In the grid the fixed height keeps the cards of a row level.
        auto card = [this, manage, grid](const std::shared_ptr<SupplierAccount> &supplier) {
            QWidget *made = buildCard(supplier, manage);
            if (grid) made->setFixedHeight(285);
            return made;
        };
        auto place = [&](const std::shared_ptr<SupplierAccount> &supplier) {
            QWidget *made = card(supplier);
            list_->placeRow(supplier.get(), supplier->id, made, [card, supplier] { return card(supplier); });
            return made;
        };
        if (grid) {
            // Columns at most 570 wide, cards of one height.
            const int columns = std::max(1, (width + 12 + 569) / (570 + 12));
            auto *cards = new QGridLayout;
            cards->setSpacing(12);
            for (std::size_t i = 0; i < shown.size(); ++i)
                cards->addWidget(place(shown[i]), int(i) / columns, int(i) % columns);
            // Equal stretch shares the width evenly, so a last row or a page with one card does
            // not spread that card over the full width.
            for (int c = 0; c < columns; ++c) cards->setColumnStretch(c, 1);
            column->addLayout(cards);
        } else {
            for (std::size_t i = 0; i < shown.size(); ++i) {
                if (i) column->addSpacing(12);
                column->addWidget(place(shown[i]));
            }
        }
        // The pager counts the filtered list and not the shown page. With a single page there is
        // nothing to turn, so it is left out.
        if (paginationPageCount(int(listed.size())) > 1) {
            column->addSpacing(12);
            column->addWidget(list_->pager(int(listed.size()), "suppliersPager"));
        }
    }
    column->addStretch(1);
    slot_->addWidget(content_);
}

// The invoices button is there for whoever sees the page. The add button is made with
// suppliersManage alone, so add can be null and both layouts test it.
QWidget *SuppliersPage::buildHeader(int width) {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("suppliersHeader"));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(textLabel(QStringLiteral("Toptancı hesapları"), 17, QFont::Black, theme::onSurface));
    titles->addWidget(kit::paragraph(QStringLiteral("Alış, ödeme, kalan borç ve tarih sıralı hesap hareketleri"), 12.5,
                                     theme::mutedText));
    auto *invoices = kit::button(QStringLiteral("Faturalar"), "suppliersInvoices", ButtonKind::outlined,
                                 kit::EnterPress::dialogRule, lineIcon(LineIcon::receipt, theme::primary));
    invoices->setFixedHeight(40);
    connect(invoices, &QPushButton::clicked, this, [this] { showInvoices(); });
    QPushButton *add = nullptr;
    if (mayManage()) {
        add = kit::button(QStringLiteral("Toptancı ekle"), "suppliersAdd", ButtonKind::filled,
                          kit::EnterPress::dialogRule, lineIcon(LineIcon::add, theme::onPrimary));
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
        // The wide form hands this layout to no parent, so it has to be freed here; the narrow
        // form passes it to column, which then owns it.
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
    auto card = [](const QString &title, const QString &value, const QString &subtitle, const QIcon &icon,
                   const char *name) {
        StatCard::Options options;
        options.subtitle = subtitle;
        auto *stat = new StatCard(title, value, icon, options);
        stat->setObjectName(QLatin1String(name));
        return stat;
    };
    const std::vector<QWidget *> cards = {
        card(QStringLiteral("Aktif toptancı"), QString::number(activeCount_),
             QStringLiteral("Hesabı takip edilen firma"), appIcon(AppIcon::truck, theme::primary), "suppliersActive"),
        card(QStringLiteral("Toplam borç"), money(debtAndCredit_.debt), QStringLiteral("Toptancılara ödenecek"),
             lineIcon(LineIcon::arrowDownRight, theme::supplierOpen), "suppliersDebt"),
        card(QStringLiteral("Toplam alacak / avans"), money(debtAndCredit_.credit),
             QStringLiteral("Fazla ödeme veya tedarikçi kredisi"), lineIcon(LineIcon::arrowOut, theme::supplierPaid),
             "suppliersCredit")};
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("suppliersFigures"));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    // The cards fill the grid row by row. With two per row, the third card has index 2 and lands
    // in row 1, column 0.
    const int perRow = width >= 950 ? 3 : width >= 580 ? 2 : 1;
    for (std::size_t i = 0; i < cards.size(); ++i) grid->addWidget(cards[i], int(i) / perRow, int(i) % perRow);
    for (int c = 0; c < perRow; ++c) grid->setColumnStretch(c, 1);
    return box;
}

QWidget *SuppliersPage::buildSearch(int width) {
    auto *card = kit::cardBox("suppliersSearchCard");
    // Decides the text of the search button and the name, icon, tip and click of the trailing one.
    // It is fixed for the life of this card, so a changed search text needs the card built again
    // for the two buttons to agree with it.
    const bool searching = !searchText_.trimmed().isEmpty();
    // A button in the shape of a search field. The choosing happens in the picker that
    // showSupplierSearch() opens, and the name picked there comes back as the search text.
    auto *search = kit::button(searching ? searchText_ : QStringLiteral("Dokunup listeden toptancı seçin"),
                               "suppliersSearch", ButtonKind::outlined, kit::EnterPress::dialogRule,
                               pickerGlyph(PickerGlyph::search, theme::primary));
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
    // Set before the connection below: a fresh box switched to checked emits toggled, which would
    // call setShowInactive() and filter again in the middle of the build.
    inactive->setChecked(showInactive_);
    connect(inactive, &QCheckBox::toggled, this, [this](bool on) { setShowInactive(on); });
    auto *fieldRow = new QWidget;
    auto *field = new QHBoxLayout(fieldRow);
    field->setContentsMargins(0, 0, 0, 0);
    field->setSpacing(4);
    field->addWidget(search, 1);
    field->addWidget(trailing);
    QWidget *labelled = kit::labelled(QStringLiteral("Toptancı ara"), fieldRow);
    if (width >= 650) {
        auto *line = new QHBoxLayout(card);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(18);
        line->addWidget(labelled, 1);
        inactive->setFixedWidth(190);
        line->addWidget(inactive, 0, Qt::AlignBottom);
        return card;
    }
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    column->addWidget(labelled);
    column->addWidget(inactive);
    return card;
}

// manage comes from the caller, so one permission lookup serves the cards of a build. Editing and
// switching stay possible for an inactive supplier, since that is how it is made active again,
// while a purchase or a payment needs an active one. The history button does not depend on either.
QWidget *SuppliersPage::buildCard(const std::shared_ptr<SupplierAccount> &supplier, bool manage) {
    // Opens the supplier's history when tapped anywhere but on its buttons.
    auto *card = new kit::PaintedBox(theme::surface, theme::outline, 1, "supplierCard", 12);
    kit::onTap(card, [this, supplier] { showHistory(supplier); });
    card->setProperty("supplierId", supplier->id);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setSpacing(11);
    const QString name = supplier->name.trimmed();
    // The name is trimmed first, so left(1) is a visible character; a name that is blank gives the
    // question mark.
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
        // The menu is a child of the button because setMenu() takes no ownership; this way it goes
        // when the card is replaced.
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

    const SupplierTotals sums = totals_->value(supplier->id);
    const double balance = sums.balance;
    const QColor colour = balanceColour(balance);
    // One colour drives the whole box: 7 percent of it for the fill, 28 percent for the border and
    // full strength for the text.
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
    minis->addWidget(miniValue(QStringLiteral("Toplam alış"), money(sums.purchases), "supplierBought"), 1);
    minis->addWidget(miniValue(QStringLiteral("Toplam ödeme"), money(sums.payments), "supplierPaid"), 1);
    column->addLayout(minis);
    column->addSpacing(12);
    // Takes up the spare height of the fixed grid cards, so the buttons sit at the bottom however
    // many text lines stand above them.
    column->addStretch(1);

    auto *buttons = new QWidget;
    auto *flow = new FlowLayout(7, 7, false, buttons);
    flow->setContentsMargins(0, 0, 0, 0);
    auto *history = kit::button(QStringLiteral("Geçmiş"), "supplierHistory", ButtonKind::outlined,
                                kit::EnterPress::dialogRule, lineIcon(LineIcon::history, theme::primary));
    connect(history, &QPushButton::clicked, this, [this, supplier] { showHistory(supplier); });
    flow->addWidget(history);
    if (manage && supplier->isActive) {
        auto *purchase = kit::button(QStringLiteral("Alış ekle"), "supplierPurchase", ButtonKind::outlined,
                                     kit::EnterPress::dialogRule, lineIcon(LineIcon::add, theme::primary));
        connect(purchase, &QPushButton::clicked, this, [this, supplier] { showPurchaseDialog(supplier); });
        flow->addWidget(purchase);
        auto *pay = kit::button(QStringLiteral("Ödeme"), "supplierPay", ButtonKind::filled, kit::EnterPress::dialogRule,
                                lineIcon(LineIcon::payments, theme::onPrimary));
        connect(pay, &QPushButton::clicked, this, [this, supplier] { showPaymentDialog(supplier); });
        flow->addWidget(pay);
    }
    // The compact buttons of the theme: 36 high with room for the marks of "Ödeme" and "Geçmiş".
    buttons->setProperty("compactForm", true);
    // Has to come after the last addWidget(), since it reaches just the buttons that are already
    // children of this widget.
    for (auto *b : buttons->findChildren<QPushButton *>()) b->setFixedHeight(36);
    column->addWidget(buttons);
    return card;
}

// supplier arrives by value, so the coroutine frame keeps the record alive while the dialog is
// open, even if the card that started it has been rebuilt. A null supplier means a new one.
QCoro::Task<> SuppliersPage::showSupplierDialog(std::shared_ptr<SupplierAccount> supplier) {
    co_await showSupplierEditor(this, store_, std::move(supplier));
}

// The choices follow the inactive switch but not the current search text, so another supplier can
// be picked while a search is on. The picked name becomes ordinary search text: other suppliers
// with that text in one of their fields stay listed too.
QCoro::Task<> SuppliersPage::showSupplierSearch() {
    std::vector<std::shared_ptr<SupplierAccount>> choices;
    for (const auto &supplier : faceOf(store_).suppliers)
        if (showInactive_ || supplier->isActive) choices.push_back(supplier);
    // The page can be destroyed while the picker waits, so the guarded pointer is tested before a
    // member is touched again.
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
    co_await showSupplierPurchaseDialog(this, store_, areas_, std::move(supplier));
}

QCoro::Task<> SuppliersPage::showPaymentDialog(std::shared_ptr<SupplierAccount> supplier) {
    // Without an invoice the payment goes on the account as a whole.
    co_await showSupplierPaymentDialog(this, store_, std::move(supplier), std::nullopt);
}

QCoro::Task<> SuppliersPage::showInvoices() { co_await showSupplierInvoicesDialog(this, store_); }
