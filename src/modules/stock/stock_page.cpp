/*
 * Shows one branch's stock cards as a filtered, paged list with figures, a banner for low cards, a
 * toolbar and actions on each card. A store change first renews the branch levels, then the row
 * model filters and orders by them, and the list page calls back here for the content. The levels
 * are one object shared with the model's ordering, so their contents are replaced and not the
 * pointer. The filter setters store a value, renew the model's filter and then tell the list page.
 * The dialogs are coroutines; those that use the page after waiting first check that it still
 * exists.
 */
#include "modules/stock/stock_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/records/business.h"
#include "core/records/stock.h"
#include "core/rules/catalogue_texts.h"
#include "core/rules/formatters.h"
#include "core/rules/pagination.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_stock.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/flow_layout.h"
#include "kit/form_pieces.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/picker_list.h"
#include "kit/stat_card.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/stock/stock_dialogs.h"
#include "modules/stock/stock_lists.h"
#include "modules/stock/stock_transfer_dialog.h"
#include "shared/export_menu_button.h"
#include "shared/pagination_bar.h"

using kit::textLabel;

namespace {

// The page's branch and the levels follow the balances, the branches and the current branch.
bool touchesStock(const StoreChange &change) {
    return change.touches(Collection::branchStockBalances) || change.touches(Collection::branches) ||
           change.currentBranch;
}

// The branches the user may see follow the rights.
bool touchesAccess(const StoreChange &change) {
    return change.touches(Collection::users) || change.touches(Collection::staff);
}

// The status of a card in the levels' branch: "Tükendi", "Azaldı" or "Yeterli", and its colour.
QString statusText(const BranchLevels &levels, const StockItem &item) {
    // Out is asked before low, so a card that passes both tests reads "Tükendi"; the colour below
    // must keep the same order to match the text. Both read the levels at hand and do not scan the
    // balances for each card.
    if (levels.isOut(item)) return QStringLiteral("Tükendi");
    if (levels.isLow(item)) return QStringLiteral("Azaldı");
    return QStringLiteral("Yeterli");
}

QColor statusColour(const BranchLevels &levels, const StockItem &item) {
    if (levels.isOut(item)) return theme::stockEmpty;
    if (levels.isLow(item)) return theme::stockLow;
    return theme::stockEnough;
}

// The status as a chip: its colour on the colour at 10 %, framed at 35 %.
QLabel *statusChip(const QString &text, const QColor &colour) {
    auto *chip = textLabel(text, 11, QFont::Bold, colour, "stockStatus");
    // The selector names the chip, so the frame and the fill stay off other labels that share a
    // parent's style.
    chip->setStyleSheet(QStringLiteral("QLabel#stockStatus { background: %1; border: 1px solid %2; border-radius: 10px;"
                                       " padding: 2px 8px; }")
                            .arg(theme::rgba(colour, 0.10), theme::rgba(colour, 0.35)));
    // Keeps the chip at the size of its text; otherwise the row's layout could stretch the
    // coloured box.
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return chip;
}

// A table row asks for the barcode in this line; a card row leaves it out and gives it a line of
// its own.
QString descriptionLine(const StockItem &item, bool withBarcode) {
    QString line = item.category + QStringLiteral(" · ") + stockUnitLongLabel(item.unit);
    if (withBarcode && !item.barcode.isEmpty()) line += QStringLiteral(" · ") + item.barcode;
    return line;
}

}  // namespace

// The initialisers call pageBranchId(), which reads `store_`, so the class has to declare `store_`
// before `levels_`: members are initialised in the order of their declaration.
StockPage::StockPage(AppStore &store, AreaRegistry &areas, QWidget *parent)
    : QWidget(parent),
      store_(store),
      areas_(areas),
      levels_(std::make_shared<BranchLevels>(faceOf(store), pageBranchId())) {
    setObjectName(QStringLiteral("stockPage"));
    // Connected before the model, so it orders the rows by the fresh levels.
    connect(&faceOf(store_), &StoreFace::stateChanged, this, [this](const StoreChange &change) {
        // Assigns through the pointer, because the model's ordering holds the same object; a new
        // pointer here would leave it sorting by the old levels. A change to the cards alone needs
        // no new levels: these hold balances only, and a card's own minimum is read from the card
        // when asked.
        if (touchesStock(change) || touchesAccess(change)) *levels_ = BranchLevels(faceOf(store_), pageBranchId());
    });
    // Another user may see other branches, which can move the page to another branch, so a session
    // change renews the levels as well.
    connect(&faceOf(store_), &StoreFace::sessionChanged, this,
            [this] { *levels_ = BranchLevels(faceOf(store_), pageBranchId()); });
    RecordQuery<StockItem> query{.collection = Collection::stockItems, .list = &StoreFace::stockItems};
    // Low ones first, then by name.
    query.less = [levels = levels_](const StockItem &a, const StockItem &b) {
        const bool lowA = levels->isLow(a);
        const bool lowB = levels->isLow(b);
        // Names count only between two cards of the same standing: a low "Z" comes before an "A"
        // with enough stock, and two low cards go by name. Equal cards give false both ways, as a
        // sort requires.
        if (lowA != lowB) return lowA;
        return a.name < b.name;
    };
    model_ = new RecordRowsModel<StockItem>(faceOf(store_), std::move(query), this);
    // A card's place hangs on balances, branches and rights, none of which belong to the card's
    // own collection, so the model has to be told to query again when they change.
    model_->requeryOn([](const StoreChange &change) { return touchesStock(change) || touchesAccess(change); });
    // The filter goes in before the list page follows the model, so the first build already gets
    // filtered rows.
    applyFilter();
    kit::ListPage::Hooks hooks;
    hooks.build = [this] { build(); };
    hooks.band = [this] { return layoutBand(); };
    hooks.recompute = [this] { computeFigures(); };
    // Must be the same slice that build() lays out, so both go through shownItems().
    hooks.shownRows = [this] { return kit::ListPage::rowsOf(shownItems()); };
    hooks.refreshFigures = [this] { refreshFigures(); };
    list_ = new kit::ListPage(this, faceOf(store_), std::move(hooks));
    list_->followModel(model_);
    // The toolbar follows the page's branch and the rights.
    list_->rebuildOn([](const StoreChange &change) {
        return change.currentBranch || change.touches(Collection::branches) || touchesAccess(change);
    });

    const kit::ScrollBody body = kit::scrollingBody(this, "stockScroll", "stockContent", {20, 18, 20, 24}, 0);
    scroll_ = body.scroll;
    // build() puts its content into this column, so it has to be set before the first rebuild
    // below.
    slot_ = body.column;
    rebuild();
}

// Takes the current branch if the overview offers it, else the first one offered, else the current
// id even though nothing is offered. With B and C on offer and A current, the page shows B;
// mayManage() is then false, because B is not A.
QString StockPage::pageBranchId() const {
    const auto branches = stockOverviewBranches(faceOf(store_));
    for (const auto &branch : branches)
        if (branch->id == faceOf(store_).currentBranchId) return branch->id;
    return branches.empty() ? faceOf(store_).currentBranchId : branches.front()->id;
}

// The movement dialog works on the current branch, so the right alone is not enough: the page must
// also be showing that branch, or a movement would go to another branch than the one on screen.
bool StockPage::mayManage() const {
    return faceOf(store_).hasPermission(UserPermission::stockManage) &&
           pageBranchId() == faceOf(store_).currentBranchId;
}

// A transfer needs two branches to choose from. Unlike mayManage(), this does not ask which branch
// the page shows, so the transfer button can stay while the other two go.
bool StockPage::mayTransfer() const {
    return faceOf(store_).hasPermission(UserPermission::stockManage) &&
           stockOverviewBranches(faceOf(store_)).size() > 1;
}

void StockPage::applyFilter() {
    const QString query = simpleLower(searchText_.trimmed());
    // The filter holds copies of the three settings and not the page, so changing a field does
    // nothing until applyFilter() runs again. The query is trimmed and lowered once here; each
    // card's fields are lowered in the same way when they are compared.
    model_->setKeep([inactive = showInactive_, sellable = sellableOnly_, query](const StockItem &item) {
        if (!inactive && !item.isActive) return false;
        if (sellable && !item.isRetailProduct) return false;
        // The switches above must both let the card through, while for the text one matching field
        // is enough. An empty query matches each card that got this far.
        return query.isEmpty() || simpleLower(item.name).contains(query) ||
               simpleLower(item.category).contains(query) || simpleLower(item.barcode).contains(query) ||
               simpleLower(item.brand).contains(query) || simpleLower(item.supplier).contains(query);
    });
}

void StockPage::setSearchText(const QString &text) {
    searchText_ = text;
    // The model must have the new filter before the list page is asked to update, since the
    // content is built from the model's rows.
    applyFilter();
    list_->schedule();
}

void StockPage::setShowInactive(bool show) {
    showInactive_ = show;
    applyFilter();
    list_->schedule();
}

void StockPage::setSellableOnly(bool only) {
    sellableOnly_ = only;
    applyFilter();
    // Starts again at page 1; the search text and the inactive switch ask for an update without
    // setting a page.
    list_->setPage(1);
}

void StockPage::setPage(int page) { list_->setPage(page); }

int StockPage::shownPage() const { return list_->shownPage(model_->rowCount()); }

// Cuts the page out of rows the model has already filtered and ordered, so page numbers refer to
// the filtered list and not to the store's cards.
std::vector<std::shared_ptr<StockItem>> StockPage::shownItems() const {
    return paginateItems(model_->records(), list_->page());
}

StockPage::Figures StockPage::figures() const { return figures_; }

std::vector<std::shared_ptr<StockItem>> StockPage::lowItems() const { return low_; }

// The figures and the low cards in one pass over the cards.
void StockPage::computeFigures() {
    // Both members are filled from empty, so calling this twice does not count a card twice. The
    // search text and the sellable filter play no part: the figures cover the store's active
    // cards, whatever the list shows.
    figures_ = {};
    low_.clear();
    for (const auto &item : faceOf(store_).stockItems) {
        if (!item->isActive) continue;
        ++figures_.active;
        // Low and out are separate tests, so one card can count in both figures.
        if (levels_->isLow(*item)) {
            ++figures_.low;
            low_.push_back(item);
        }
        if (levels_->isOut(*item)) ++figures_.out;
        // Four pieces at a unit cost of 25 add 100. A card without a balance in the branch has
        // quantity 0 and adds nothing.
        figures_.value += levels_->quantity(*item) * item->unitCost;
    }
}

int StockPage::layoutBand() const {
    // The 40 is the scroll body's left and right margin of 20 each; build() and refreshFigures()
    // take off the same amount, and all three have to agree.
    const int w = std::max(0, width() - 40);
    // The toolbar, the figures and the filters change form at these widths.
    const int band = (w >= 1050) + (w >= 720) + (w >= 650) + (w >= 620);
    // Packs the form into one number. A page 780 wide leaves 740, which passes 720, 650 and 620,
    // so the band is 3 and gives 6, or 7 if the window is wide enough for the table. Doubling
    // keeps the last bit free for the table, so no two forms share a number.
    return band * 2 + int(window()->width() >= kTableRows);
}

void StockPage::rebuild() { list_->buildNow(); }

// Uses what computeFigures() last left in the members, so that has to run first. If the need for a
// banner and its presence disagree, the whole content is built again, because the banner brings
// its own spacing with it; otherwise the two boxes are swapped where they stand.
void StockPage::refreshFigures() {
    // The banner comes or goes with the whole content.
    if (low_.empty() != !banner_) return list_->schedule();
    kit::ListPage::replaceWidget(figuresBox_, buildFigures(std::max(0, width() - 40)));
    if (banner_) kit::ListPage::replaceWidget(banner_, buildBanner(low_));
}

void StockPage::build() {
    // Comes before any widget is made: the figure cards and the banner below are filled from these
    // members.
    computeFigures();
    const int contentWidth = std::max(0, width() - 40);
    const bool table = window()->width() >= kTableRows;
    // A button inside the old content may have led here, so the content is not deleted at once but
    // when control is back in the event loop. Hiding it keeps the old and the new content from
    // showing together until then.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("stockColumn"));
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar(contentWidth >= 720));
    column->addSpacing(12);
    figuresBox_ = buildFigures(contentWidth);
    column->addWidget(figuresBox_);
    // The old banner goes with the old content. The null also tells refreshFigures() that there is
    // no banner now, and keeps it from replacing a widget that is gone.
    banner_ = nullptr;
    if (!low_.empty()) {
        column->addSpacing(16);
        banner_ = buildBanner(low_);
        column->addWidget(banner_);
    }
    column->addSpacing(18);
    column->addWidget(buildFilters(contentWidth >= 650));
    column->addSpacing(12);

    // The number of filtered rows over all pages, which the pager needs; the rows laid out below
    // are only the current page.
    const int count = model_->rowCount();
    if (count == 0) {
        column->addWidget(kit::emptyCard(QStringLiteral("Arama ölçütlerine uygun stok kaydı bulunamadı."), "stockEmpty",
                                         "stockEmptyText"));
    } else {
        const bool manage = mayManage();
        const auto shown = shownItems();
        if (table) {
            auto *card = kit::cardBox("stockTable");
            auto *rows = new QVBoxLayout(card);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(0);
            auto *header = new QWidget;
            header->setObjectName(QStringLiteral("stockHeader"));
            auto *headerLine = new QHBoxLayout(header);
            headerLine->setContentsMargins(16, 12, 16, 10);
            headerLine->setSpacing(12);
            auto heading = [](const char *text) {
                return textLabel(QString::fromUtf8(text), 11, QFont::Bold, theme::mutedText);
            };
            // The shares 3, 2, 2, 2, the fixed 240 for the actions, the side margins of 16 and the
            // spacing of 12 are repeated in buildTableRow(). Header and rows are separate layouts,
            // so the columns line up only while these numbers agree.
            headerLine->addWidget(heading("STOK / KATEGORİ"), 3);
            headerLine->addWidget(heading("MEVCUT"), 2);
            headerLine->addWidget(heading("MİNİMUM"), 2);
            headerLine->addWidget(heading("TEDARİKÇİ"), 2);
            auto *actions = heading("İŞLEMLER");
            actions->setFixedWidth(240);
            actions->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            headerLine->addWidget(actions);
            rows->addWidget(header);
            for (const auto &item : shown) {
                rows->addWidget(kit::divider());
                // Lets a single row be made again without the rest of the page. It keeps the value
                // of `manage` from this build, so a change of branch or rights needs a whole new
                // content, which rebuildOn() in the constructor asks for.
                auto make = [this, item, manage] { return buildTableRow(item, manage); };
                QWidget *row = make();
                rows->addWidget(row);
                list_->placeRow(item.get(), item->id, row, make);
            }
            column->addWidget(card);
        } else {
            for (std::size_t i = 0; i < shown.size(); ++i) {
                // The gap comes before each card except the first, so none is left over at either
                // end.
                if (i) column->addSpacing(10);
                // Copies the pointer out of `shown`, which is local: a reference would dangle once
                // build() has returned and the row is made again.
                auto make = [this, item = shown[i], manage] { return buildCardRow(item, manage); };
                QWidget *row = make();
                column->addWidget(row);
                list_->placeRow(shown[i].get(), shown[i]->id, row, make);
            }
        }
        column->addSpacing(12);
        column->addWidget(list_->pager(count, "stockPager"));
    }
    // Takes up the spare height, so a short list stays at the top.
    column->addStretch(1);
    slot_->addWidget(content_);
}

QWidget *StockPage::buildToolbar(bool wide) {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("stockToolbar"));
    auto *heading =
        textLabel(sellableOnly_ ? QStringLiteral("Satılabilir ürün kataloğu") : QStringLiteral("Stok kartları"), 18,
                  QFont::Bold, theme::onSurface, "stockHeading");
    auto *exportButton =
        new ExportMenuButton([this] { return exportDocument(); }, QStringLiteral("Dışa aktar"), true, true);
    exportButton->setObjectName(QStringLiteral("stockExport"));
    // A button the user has no right to stays null, and both layouts below pass over nulls. The
    // order in their loops is the order on screen.
    QPushButton *transfer = nullptr;
    QPushButton *movement = nullptr;
    QPushButton *add = nullptr;
    if (mayTransfer()) {
        transfer =
            kit::button(wide ? QStringLiteral("Mağaza transferi") : QStringLiteral("Transfer"), "stockTransfer",
                        ButtonKind::outlined, kit::EnterPress::dialogRule, appIcon(AppIcon::sync, theme::primary));
        // The coroutine starts at once and runs on after the task it returns is dropped, so the
        // click handler need not wait for the dialog.
        connect(transfer, &QPushButton::clicked, this, [this] { openTransferDialog(); });
    }
    if (mayManage()) {
        movement = kit::button(QStringLiteral("Stok Hareketi"), "stockMovementFlow", ButtonKind::outlined,
                               kit::EnterPress::dialogRule);
        connect(movement, &QPushButton::clicked, this, [this] { openStockMovementFlow(); });
        add = kit::button(QStringLiteral("+  Yeni Ürün Kartı"), "newStockItem", ButtonKind::filled,
                          kit::EnterPress::dialogRule);
        // No card is passed, which makes the dialog create one; the edit actions in the rows pass
        // theirs.
        connect(add, &QPushButton::clicked, this, [this] { showStockItemDialog(); });
    }
    if (wide) {
        // The heading takes the free width; the buttons keep to the right and wrap when they do not fit.
        auto *line = new QHBoxLayout(bar);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(heading, 0, Qt::AlignTop);
        auto *buttons = new QWidget;
        auto *flow = new FlowLayout(8, 8, true, buttons);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->addWidget(exportButton);
        for (QPushButton *b : {transfer, movement, add})
            if (b) {
                b->setFixedHeight(40);
                flow->addWidget(b);
            }
        buttons->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        line->addStretch(1);
        line->addWidget(buttons, 0, Qt::AlignRight | Qt::AlignTop);
        return bar;
    }
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(heading);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    // Each button present gets the same share of the line, whether the rights allow one button or
    // four.
    line->addWidget(exportButton, 1);
    for (QPushButton *b : {transfer, movement, add})
        if (b) {
            b->setFixedHeight(40);
            line->addWidget(b, 1);
        }
    column->addLayout(line);
    return bar;
}

QWidget *StockPage::buildFigures(int width) {
    const Figures &f = figures_;
    // The limits 620 and 1050 also stand in layoutBand(). One changed only here would no longer
    // change the band, and a resize across it could leave the figures in the wrong form.
    if (width >= 620) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("stockFigures"));
        auto *grid = new QGridLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(12);
        const int perRow = width >= 1050 ? 4 : 2;
        StatCard::Options compact;
        compact.compact = true;
        const std::vector<QWidget *> cards = {new StatCard(QStringLiteral("Aktif stok"), QString::number(f.active),
                                                           appIcon(AppIcon::inventory, theme::primary), compact),
                                              new StatCard(QStringLiteral("Minimum seviyede"), QString::number(f.low),
                                                           lineIcon(LineIcon::warning, theme::primary), compact),
                                              new StatCard(QStringLiteral("Tükenen"), QString::number(f.out),
                                                           lineIcon(LineIcon::hourglass, theme::primary), compact),
                                              new StatCard(QStringLiteral("Tahmini stok değeri"), money(f.value),
                                                           lineIcon(LineIcon::payments, theme::primary), compact)};
        for (std::size_t i = 0; i < cards.size(); ++i) {
            cards[i]->setObjectName(QStringLiteral("stockFigure%1").arg(i));
            // Fills the grid row by row: the third card, with i = 2, lands in row 1, column 0 with
            // two in a row, and in row 0, column 2 with four.
            grid->addWidget(cards[i], int(i) / perRow, int(i) % perRow);
        }
        return box;
    }
    // Below 620 the three counts share a line as small tiles, and the stock value gets a card of
    // full width under them, where a long amount has room.
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("stockFigures"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    auto tile = [](const QIcon &icon, const QString &title, const QString &value) {
        auto *card = kit::cardBox("stockTile");
        auto *layout = new QVBoxLayout(card);
        layout->setContentsMargins(8, 10, 8, 10);
        layout->setSpacing(4);
        auto *mark = kit::iconLabel(icon, 20);
        layout->addWidget(mark, 0, Qt::AlignHCenter);
        auto *t = textLabel(title, 11, QFont::Medium, theme::mutedText);
        t->setAlignment(Qt::AlignCenter);
        layout->addWidget(t);
        auto *v = textLabel(value, 16, QFont::Bold, theme::onSurface);
        v->setAlignment(Qt::AlignCenter);
        layout->addWidget(v);
        return card;
    };
    tiles->addWidget(
        tile(appIcon(AppIcon::inventory, theme::primary), QStringLiteral("Aktif stok"), QString::number(f.active)), 1);
    tiles->addWidget(
        tile(lineIcon(LineIcon::warning, theme::primary), QStringLiteral("Min. seviye"), QString::number(f.low)), 1);
    tiles->addWidget(
        tile(lineIcon(LineIcon::hourglass, theme::primary), QStringLiteral("Tükenen"), QString::number(f.out)), 1);
    column->addLayout(tiles);
    StatCard::Options compact;
    compact.compact = true;
    column->addWidget(new StatCard(QStringLiteral("Tahmini stok değeri"), money(f.value),
                                   lineIcon(LineIcon::payments, theme::primary), compact));
    return box;
}

QWidget *StockPage::buildBanner(const std::vector<std::shared_ptr<StockItem>> &low) {
    auto *banner = new kit::PaintedBox(theme::dangerTone.fill, theme::dangerTone.border, 1, "lowStockBanner", 10);
    auto *line = new QHBoxLayout(banner);
    line->setContentsMargins(14, 12, 14, 12);
    line->setSpacing(12);
    line->addWidget(kit::iconLabel(lineIcon(LineIcon::warning, theme::dangerTone.text), 22), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    // Counts all the low cards, although only the first five are named below: with eight low cards
    // the title says 8 and the list ends after five names. The names come in the store's order,
    // since computeFigures() collects them that way.
    texts->addWidget(textLabel(QString::number(low.size()) + QStringLiteral(" ürün minimum stok seviyesinde"), 14,
                               QFont::Bold, theme::dangerText, "lowStockCount"));
    QStringList names;
    for (std::size_t i = 0; i < low.size() && i < 5; ++i)
        names << low[i]->name + QStringLiteral(" (") + stockQuantityText(levels_->quantity(*low[i]), low[i]->unit) +
                     QStringLiteral(")");
    auto *list = kit::paragraph(names.join(QStringLiteral(" · ")), 13, theme::dangerText);
    list->setObjectName(QStringLiteral("lowStockNames"));
    texts->addWidget(list);
    line->addLayout(texts, 1);
    return banner;
}

QWidget *StockPage::buildFilters(bool wide) {
    auto *card = kit::cardBox("stockFilters");
    // Judged by the trimmed text, as applyFilter() does: a search of spaces alone filters nothing,
    // so it shows neither the filter text nor the button to clear it.
    const bool searching = !searchText_.trimmed().isEmpty();
    auto *search = kit::button(
        searching ? QStringLiteral("Filtre: ") + searchText_ : QStringLiteral("Stok ara / barkod"), "stockSearch",
        ButtonKind::outlined, kit::EnterPress::dialogRule, pickerGlyph(PickerGlyph::search, theme::primary));
    search->setStyleSheet(QStringLiteral("QPushButton#stockSearch { text-align: left; padding-left: 12px; }"));
    search->setFixedHeight(40);
    connect(search, &QPushButton::clicked, this, [this] { showStockSearchDialog(); });
    QPushButton *clear = nullptr;
    if (searching) {
        clear = kit::button(QStringLiteral("Temizle"), "stockSearchClear", ButtonKind::text,
                            kit::EnterPress::dialogRule, pickerGlyph(PickerGlyph::close, theme::primary));
        // An empty text lets each card pass the search again; the other two filters stay as they
        // are.
        connect(clear, &QPushButton::clicked, this, [this] { setSearchText(QString()); });
    }
    auto *sellable =
        kit::button(sellableOnly_ ? QStringLiteral("Satılabilir ürünler açık") : QStringLiteral("Satılabilir ürünler"),
                    "stockSellableChip", ButtonKind::outlined, kit::EnterPress::dialogRule,
                    lineIcon(LineIcon::payments, theme::primary));
    sellable->setCheckable(true);
    // The filters are made anew with each build, so the button takes its state from the field and
    // not from the button before it.
    sellable->setChecked(sellableOnly_);
    if (sellableOnly_)
        sellable->setStyleSheet(QStringLiteral("QPushButton#stockSellableChip { background: %1; border-color: %2; }")
                                    .arg(theme::rgba(theme::primaryContainer), theme::rgba(theme::primary)));
    // Turns the field around and does not read the button, so the field alone decides what is on.
    connect(sellable, &QPushButton::clicked, this, [this] { setSellableOnly(!sellableOnly_); });
    auto *inactive = new QCheckBox(QStringLiteral("Pasifleri göster"));
    inactive->setObjectName(QStringLiteral("stockShowInactive"));
    // Set before the signal is connected: otherwise showing a stored tick would emit toggled, call
    // setShowInactive() in the middle of a build and ask for another one.
    inactive->setChecked(showInactive_);
    connect(inactive, &QCheckBox::toggled, this, [this](bool on) { setShowInactive(on); });

    if (wide) {
        auto *line = new QHBoxLayout(card);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(8);
        line->addWidget(search, 1);
        if (clear) line->addWidget(clear);
        line->addWidget(sellable);
        inactive->setFixedWidth(175);
        line->addWidget(inactive);
        return card;
    }
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    column->addWidget(search);
    auto *chips = new QWidget;
    auto *flow = new FlowLayout(8, 8, false, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(sellable);
    if (clear) flow->addWidget(clear);
    column->addWidget(chips);
    column->addWidget(inactive);
    return card;
}

QWidget *StockPage::buildTableRow(const std::shared_ptr<StockItem> &item, bool manage) {
    // Only used while the row is being made. The handlers below capture the card and not this
    // reference.
    const BranchLevels &levels = *levels_;
    const QColor colour = statusColour(levels, *item);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("stockRow"));
    // The object name is the same on each row, so this property is what tells one row's card from
    // another's.
    row->setProperty("stockItemId", item->id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(12);

    auto *nameBox = new QHBoxLayout;
    nameBox->setSpacing(10);
    auto *mark = new kit::PaintedBox(theme::withAlpha(colour, 0.12), QColor(), 0, "stockMark", 8);
    mark->setFixedSize(38, 38);
    auto *markLayout = new QVBoxLayout(mark);
    markLayout->setContentsMargins(0, 0, 0, 0);
    markLayout->addWidget(kit::iconLabel(appIcon(AppIcon::inventory, colour), 20), 0, Qt::AlignCenter);
    nameBox->addWidget(mark);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *name = new kit::ElidedLabel(item->name);
    name->setObjectName(QStringLiteral("stockName"));
    name->setFont(theme::font(14, QFont::Bold));
    names->addWidget(name);
    auto *detail = new kit::ElidedLabel(descriptionLine(*item, true));
    detail->setFont(theme::font(12));
    QPalette muted = detail->palette();
    muted.setColor(QPalette::WindowText, theme::mutedText);
    detail->setPalette(muted);
    names->addWidget(detail);
    nameBox->addLayout(names, 1);
    auto *nameCell = new QWidget;
    nameCell->setLayout(nameBox);
    nameBox->setContentsMargins(0, 0, 0, 0);
    line->addWidget(nameCell, 3);

    auto *quantityCell = new QWidget;
    auto *quantityLine = new QHBoxLayout(quantityCell);
    quantityLine->setContentsMargins(0, 0, 0, 0);
    quantityLine->setSpacing(8);
    // The quantity comes from the page's branch and the unit from the card; a card without a
    // balance there shows 0 and not an empty cell.
    quantityLine->addWidget(textLabel(stockQuantityText(levels.quantity(*item), item->unit), 14, QFont::Bold,
                                      theme::onSurface, "stockQuantity"));
    quantityLine->addWidget(statusChip(statusText(levels, *item), colour));
    quantityLine->addStretch(1);
    line->addWidget(quantityCell, 2);
    line->addWidget(textLabel(stockQuantityText(levels.minimum(*item), item->unit), 13, QFont::Normal, theme::onSurface,
                              "stockMinimum"),
                    2);
    // A dash fills the cell, so the column does not look broken off for cards without a supplier.
    // The card form simply leaves the line out.
    auto *supplier = new kit::ElidedLabel(item->supplier.isEmpty() ? QStringLiteral("—") : item->supplier);
    supplier->setObjectName(QStringLiteral("stockSupplier"));
    line->addWidget(supplier, 2);

    auto *actions = new QWidget;
    actions->setFixedWidth(240);
    auto *actionLine = new QHBoxLayout(actions);
    actionLine->setContentsMargins(0, 0, 0, 0);
    actionLine->setSpacing(6);
    actionLine->addStretch(1);
    auto *history = new QToolButton;
    history->setObjectName(QStringLiteral("stockHistory"));
    history->setIcon(pickerGlyph(PickerGlyph::calendar, theme::primary));
    history->setIconSize(QSize(18, 18));
    history->setAutoRaise(true);
    history->setToolTip(QStringLiteral("Hareket geçmişi"));
    history->setCursor(Qt::PointingHandCursor);
    // Each handler holds its own share of the card, so a click still has a valid card even if the
    // store has let go of it since the row was made.
    connect(history, &QToolButton::clicked, this, [this, item] { showHistoryDialog(item); });
    actionLine->addWidget(history);
    // The history only reads, so it is offered without this right. The actions inside change the
    // card or its count and need mayManage(), passed in as `manage`.
    if (manage) {
        auto *move =
            kit::button(QStringLiteral("Hareket"), "stockMove", ButtonKind::outlined, kit::EnterPress::dialogRule);
        move->setStyleSheet(
            QStringLiteral("QPushButton#stockMove { background: %1; }").arg(theme::rgba(theme::primaryContainer)));
        connect(move, &QPushButton::clicked, this, [this, item] { showMovementDialog(item); });
        actionLine->addWidget(move);
        auto *more = new QToolButton;
        more->setObjectName(QStringLiteral("stockMenu"));
        more->setText(QStringLiteral("⋮"));
        more->setFont(theme::font(18, QFont::Bold));
        more->setAutoRaise(true);
        more->setPopupMode(QToolButton::InstantPopup);
        more->setStyleSheet(QStringLiteral("QToolButton#stockMenu::menu-indicator { image: none; width: 0; }"));
        more->setToolTip(QStringLiteral("Diğer işlemler"));
        // setMenu() does not take ownership, so the menu gets the button as its parent and goes
        // when the row is replaced.
        auto *menu = new QMenu(more);
        menu->addAction(QStringLiteral("Düzenle"), this, [this, item] { showStockItemDialog(item); });
        // One entry serves both directions. Its text is fixed when the row is made, while
        // confirmArchiveStock() looks at the card's state when it is clicked.
        menu->addAction(item->isActive ? QStringLiteral("Sil / arşivle") : QStringLiteral("Aktifleştir"), this,
                        [this, item] { confirmArchiveStock(item); });
        more->setMenu(menu);
        actionLine->addWidget(more);
    }
    line->addWidget(actions);
    return row;
}

// The narrow counterpart of buildTableRow(): the same levels, status and handlers, but with
// editing and archiving as plain buttons and not in a menu. A new action on a card has to be added
// to both.
QWidget *StockPage::buildCardRow(const std::shared_ptr<StockItem> &item, bool manage) {
    const BranchLevels &levels = *levels_;
    const QColor colour = statusColour(levels, *item);
    auto *card = kit::cardBox("stockRow");
    card->setProperty("stockItemId", item->id);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *name = new kit::ElidedLabel(item->name);
    name->setObjectName(QStringLiteral("stockName"));
    name->setFont(theme::font(16, QFont::Bold));
    names->addWidget(name);
    names->addWidget(textLabel(descriptionLine(*item, false), 12, QFont::Normal, theme::mutedText));
    if (!item->barcode.isEmpty())
        names->addWidget(textLabel(QStringLiteral("Barkod: ") + item->barcode, 12, QFont::Normal, theme::mutedText));
    top->addLayout(names, 1);
    top->addWidget(statusChip(statusText(levels, *item), colour), 0, Qt::AlignTop);
    column->addLayout(top);
    // Here "stockQuantity" holds quantity and minimum in one text, while in the table the same
    // name is on the quantity alone and the minimum has its own label.
    column->addWidget(textLabel(QStringLiteral("Mevcut: ") + stockQuantityText(levels.quantity(*item), item->unit) +
                                    QStringLiteral(" · Minimum: ") +
                                    stockQuantityText(levels.minimum(*item), item->unit),
                                13, QFont::DemiBold, theme::onSurface, "stockQuantity"));
    if (!item->supplier.isEmpty())
        column->addWidget(
            textLabel(QStringLiteral("Toptancı: ") + item->supplier, 12, QFont::Normal, theme::mutedText));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    auto *history =
        kit::button(QStringLiteral("Geçmiş"), "stockHistory", ButtonKind::outlined, kit::EnterPress::dialogRule);
    connect(history, &QPushButton::clicked, this, [this, item] { showHistoryDialog(item); });
    buttons->addWidget(history, 1);
    if (manage) {
        auto *move =
            kit::button(QStringLiteral("Hareket"), "stockMove", ButtonKind::outlined, kit::EnterPress::dialogRule);
        connect(move, &QPushButton::clicked, this, [this, item] { showMovementDialog(item); });
        auto *edit =
            kit::button(QStringLiteral("Düzenle"), "stockEdit", ButtonKind::outlined, kit::EnterPress::dialogRule);
        connect(edit, &QPushButton::clicked, this, [this, item] { showStockItemDialog(item); });
        // Text, icon and colour all follow the state the card had when the row was made: an active
        // card offers removal in the error colour, an inactive one its return in the success
        // colour.
        auto *archive = item->isActive
                            ? kit::button(QStringLiteral("Sil"), "stockArchive", ButtonKind::text,
                                          kit::EnterPress::dialogRule, lineIcon(LineIcon::remove, theme::error))
                            : kit::button(QStringLiteral("Aktif et"), "stockArchive", ButtonKind::text,
                                          kit::EnterPress::dialogRule, lineIcon(LineIcon::history, theme::success));
        QPalette tint = archive->palette();
        tint.setColor(QPalette::ButtonText, item->isActive ? theme::error : theme::success);
        archive->setPalette(tint);
        connect(archive, &QPushButton::clicked, this, [this, item] { confirmArchiveStock(item); });
        buttons->addWidget(move, 1);
        buttons->addWidget(edit, 1);
        buttons->addWidget(archive, 1);
    }
    column->addLayout(buttons);
    return card;
}

ExportDocumentData StockPage::exportDocument() const {
    const QString branch = pageBranchId();
    ExportDocumentData document;
    document.title = QStringLiteral("Vorla • Stok");
    document.fileName = QStringLiteral("Vorla_Stok");
    // Starts as the id, which stays in the subtitle if no branch with that id is found.
    QString branchName = branch;
    for (const auto &b : faceOf(store_).branches)
        if (b->id == branch) branchName = b->name;
    document.subtitle = branchName + (showInactive_ ? QStringLiteral(" · aktif ve pasif stok kartları")
                                                    : QStringLiteral(" · aktif stok kartları"));
    // These are the figures of the last computeFigures(), over active cards and without regard to
    // the search. The rows below follow the filters, so their values need not add up to this
    // summary.
    const Figures &f = figures_;
    document.summary = {{QStringLiteral("Aktif stok"), QString::number(f.active)},
                        {QStringLiteral("Minimum seviyede"), QString::number(f.low)},
                        {QStringLiteral("Tükenen"), QString::number(f.out)},
                        {QStringLiteral("Tahmini stok değeri"), money(f.value)}};
    ExportSection section;
    section.title = QStringLiteral("Stok kartları");
    section.headers = {QStringLiteral("Ürün"),   QStringLiteral("Barkod"),  QStringLiteral("Kategori"),
                       QStringLiteral("Mevcut"), QStringLiteral("Minimum"), QStringLiteral("Tedarikçi"),
                       QStringLiteral("Alış"),   QStringLiteral("Satış"),   QStringLiteral("Stok değeri"),
                       QStringLiteral("Durum")};
    // Read from the store for this document, once before the loop, so the balances are scanned
    // once and not for each card.
    const BranchLevels levels(faceOf(store_), branch);
    // Takes the filtered rows of all pages in the order of the list, not just the page on screen.
    for (const auto &item : model_->records()) {
        const double quantity = levels.quantity(*item);
        // The cells must keep the order of the ten headers above. Three pieces at a cost of 40
        // give a stock value of 120; a card that is not for retail gets "-" as its sale price; an
        // inactive card reads "Pasif" whatever its level.
        section.rows.append(
            {item->name, item->barcode, item->category, stockQuantityText(quantity, item->unit),
             stockQuantityText(levels.minimum(*item), item->unit), item->supplier,
             money(item->unitCost) + QStringLiteral(" (") + stockTaxLabel(item->purchaseTaxSpec) + QStringLiteral(")"),
             item->isRetailProduct ? money(item->salePrice) + QStringLiteral(" (") + stockTaxLabel(item->saleTaxSpec) +
                                         QStringLiteral(")")
                                   : QStringLiteral("-"),
             money(quantity * item->unitCost),
             item->isActive ? (levels.isOut(*item)   ? QStringLiteral("Tükendi")
                               : levels.isLow(*item) ? QStringLiteral("Azaldı")
                                                     : QStringLiteral("Yeterli"))
                            : QStringLiteral("Pasif")});
    }
    document.sections = {section};
    return document;
}

// ---- Dialogs

QCoro::Task<std::shared_ptr<StockItem>> StockPage::showStockSearchDialog(bool applySelectionToSearch, QString title) {
    // The page may be deleted while the dialog is open. The pointer is then null, and the picked
    // card is returned without touching the page.
    QPointer<StockPage> self(this);
    const QString query = searchText_;
    const bool inactive = showInactive_;
    // The leading colons reach the free function; without them the name would mean this method
    // itself.
    std::shared_ptr<StockItem> picked = co_await ::showStockSearchDialog(this, store_, query, inactive, title);
    // The card's name becomes the search text, so the list then shows that card along with others
    // that have the name in one of the searched fields, provided the switches let them through.
    if (picked && self && applySelectionToSearch) setSearchText(picked->name);
    co_return picked;
}

QCoro::Task<> StockPage::showHistoryDialog(std::shared_ptr<StockItem> item) {
    // The branch is fixed before the dialog opens, and it is the page's and not the current one,
    // so the history belongs to the quantities the user sees.
    const QString branch = pageBranchId();
    co_await showStockHistoryDialog(this, store_, std::move(item), branch);
}

QCoro::Task<> StockPage::showStockItemDialog(std::shared_ptr<StockItem> item) {
    // Without a card the dialog creates one, with a card it edits that one. The colons again pick
    // the free function over this method.
    co_await ::showStockItemDialog(this, store_, areas_, std::move(item));
}

QCoro::Task<> StockPage::showMovementDialog(std::shared_ptr<StockItem> item) {
    // No branch is passed, because the dialog works on the current one; the buttons that lead here
    // therefore exist only under mayManage().
    co_await showStockMovementDialog(this, store_, areas_, std::move(item));
}

QCoro::Task<> StockPage::confirmArchiveStock(std::shared_ptr<StockItem> item) {
    // Bringing a card back takes nothing away, so it happens without a question; only archiving
    // goes on to the dialog.
    if (!item->isActive) {
        toggleStockItemActive(store_, *item);
        co_return;
    }
    // The card is a parameter by value, so the coroutine keeps it alive while it waits. The page
    // has no such hold and needs this guard.
    QPointer<StockPage> self(this);
    const QString dialogName = QStringLiteral("stockArchiveDialog");
    const QString title = QStringLiteral("Stok kartı silinsin mi?");
    const QString text = item->name + QStringLiteral(
                                          " aktif listeden kaldırılacak. Geçmiş stok hareketleri ve satış "
                                          "kayıtları veri güvenliği için korunacaktır.");
    const QString yesText = QStringLiteral("Sil / arşivle");
    const QString noText = QStringLiteral("Vazgeç");
    const QIcon dustbin = lineIcon(LineIcon::remove, theme::onPrimary);
    const bool yes = co_await kit::confirm(this, dialogName, title, text, yesText, noText, dustbin);
    // `store_` is a member and can be reached only while the page exists, so `self` is tested
    // before the call. Closing the dialog without a yes leaves the card as it was.
    if (yes && self) toggleStockItemActive(store_, *item);
}

QCoro::Task<> StockPage::openStockMovementFlow() {
    // Without an active card there is nothing to pick for a movement, so the user gets a hint to
    // create one in place of an empty search dialog. `any_of` is false for an empty store too.
    const bool anyActive = std::any_of(faceOf(store_).stockItems.begin(), faceOf(store_).stockItems.end(),
                                       [](const auto &i) { return i->isActive; });
    if (!anyActive) {
        showSnackBar(this, QStringLiteral("Stok hareketi için önce Yeni Ürün Kartı oluşturun."), 4000);
        co_return;
    }
    QPointer<StockPage> self(this);
    const QString title = QStringLiteral("Stok hareketi · ürün seç");
    // The `false` keeps the pick out of the page's search text: here the card is wanted for the
    // movement and the list should stay as it is.
    std::shared_ptr<StockItem> item = co_await showStockSearchDialog(false, title);
    // Ends quietly when nothing was picked, and also when the page is gone, because the next call
    // is a method of the page.
    if (!item || !self) co_return;
    co_await showMovementDialog(item);
}

// Reached from the toolbar's button, which is made only when mayTransfer() holds. The dialog gets
// just the store, with no card or branch from the page.
QCoro::Task<> StockPage::openTransferDialog() { co_await showStockTransferDialog(this, store_); }
