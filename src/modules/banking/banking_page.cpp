/*
 * Shows the active accounts as a searchable, paged list of cards under summary tiles, with the
 * inactive ones in a fold-out card below. A record model filters and sorts the active accounts,
 * and kit::ListPage calls the page's hooks to build, recount or refresh parts of it.
 * computeFigures fills active_, balances_ and selected_, which the tiles, cards and transfer
 * dialog then read, so it has to run before they are built. A build replaces the top and list
 * widgets but keeps the search row. Cards open a detail dialog whose body is rebuilt whenever the
 * store reports a change.
 */
#include "modules/banking/banking_page.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/rules/cash_book.h"
#include "core/rules/formatters.h"
#include "core/rules/pagination.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_customers.h"
#include "core/store/store_face.h"
#include "kit/form_pieces.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/picker_list.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/banking/account_dialog.h"
#include "modules/banking/bank_transfer_dialogs.h"
#include "modules/banking/banking_dialog_frame.h"
#include "modules/banking/movement_history_dialog.h"
#include "shared/financial_account_field.h"
#include "shared/pagination_bar.h"

using kit::textLabel;

namespace {

// Balances below this are in debt; a few tenths of a kuruş are not.
constexpr double kDebt = -0.009;

// Expects the query trimmed and in lower case already, as applyFilter prepares it; only the
// account's side is folded here. An empty query lets every account through.
bool matches(const FinancialAccount &account, const QString &query) {
    if (query.isEmpty()) return true;
    return simpleLower(account.name).contains(query) || simpleLower(account.bankName).contains(query) ||
           simpleLower(financialAccountTypeLabel(account.type)).contains(query) ||
           simpleLower(account.lastFour).contains(query);
}

// A bank name of nothing but blanks counts as missing, which leaves the type alone without a
// dangling separator.
QString bankAndType(const FinancialAccount &account) {
    const QString type = financialAccountTypeLabel(account.type);
    return account.bankName.trimmed().isEmpty() ? type : account.bankName + QStringLiteral(" · ") + type;
}

QIcon accountIcon(const FinancialAccount &account, const QColor &colour) {
    return account.type == FinancialAccountType::creditCard ? lineIcon(LineIcon::creditCard, colour)
                                                            : appIcon(AppIcon::bank, colour);
}

}  // namespace

// The order matters: the model exists before the list kit that follows it, and the slots and the
// search row exist before the first build, which adds to them and changes them.
BankingPage::BankingPage(AppStore &store, AreaRegistry &areas, QWidget *parent)
    : QWidget(parent), store_(store), areas_(areas) {
    setObjectName(QStringLiteral("bankingPage"));
    RecordQuery<FinancialAccount> query{.collection = Collection::financialAccounts,
                                        .list = &StoreFace::financialAccounts};
    // The order of activeFinancialAccounts: bank name, then name, by character codes.
    query.less = [](const FinancialAccount &a, const FinancialAccount &b) {
        // Accounts of the same bank are ordered by their own name.
        if (a.bankName != b.bankName) return a.bankName < b.bankName;
        return a.name < b.name;
    };
    model_ = new RecordRowsModel<FinancialAccount>(faceOf(store_), std::move(query), this);
    // Balances follow the cash book and the transfers.
    model_->repaintOn([](const StoreChange &change) {
        // Neither collection holds account records, yet a change in one of them moves balances
        // shown on the cards, so the rows have to be painted again.
        return change.touchesAny({Collection::cashEntries, Collection::financialTransfers});
    });
    // Sets the filter before the list kit starts to follow the model, so inactive accounts are
    // kept out from the beginning.
    applyFilter();
    kit::ListPage::Hooks hooks;
    hooks.build = [this] { build(); };
    hooks.band = [this] { return layoutBand(); };
    hooks.recompute = [this] { computeFigures(); };
    hooks.shownRows = [this] { return kit::ListPage::rowsOf(shownAccounts()); };
    hooks.refreshFigures = [this] { kit::ListPage::replaceWidget(tiles_, buildTiles()); };
    kit_ = new kit::ListPage(this, faceOf(store_), std::move(hooks));
    kit_->followModel(model_);
    // The inactive accounts are no rows of the model: a change of one builds the page again.
    kit_->rebuildOn([this](const StoreChange &change) {
        // True asks for a new build. A change without ids does not tell which account it concerns,
        // so it counts as a hit; so does an id the store no longer has or whose account is now
        // inactive. If all the ids belong to active accounts, this rule asks for nothing.
        if (!change.touches(Collection::financialAccounts)) return false;
        if (change.ids.isEmpty()) return true;
        for (const QString &id : change.ids) {
            const auto account = financialAccountOrNull(faceOf(store_), id);
            if (!account || !account->isActive) return true;
        }
        return false;
    });

    const kit::ScrollBody body = kit::scrollingBody(this, "bankingScroll", "bankingContent", {20, 18, 20, 24}, 14);
    scroll_ = body.scroll;
    QVBoxLayout *column = body.column;
    topSlot_ = new QVBoxLayout;
    listSlot_ = new QVBoxLayout;
    column->addLayout(topSlot_);
    // Called once and not from build(), so the field keeps its text and the cursor while the
    // widgets around it are replaced.
    buildSearch();
    column->addWidget(searchRow_);
    column->addLayout(listSlot_);
    column->addStretch(1);
    // Last, because build() needs both slots, the search row and the history button.
    rebuild();
}

// Asked of the store at each call and not kept, so each build and each opened detail goes by the
// present permission.
bool BankingPage::mayManage() const { return faceOf(store_).hasPermission(UserPermission::cashManage); }

void BankingPage::applyFilter() {
    const QString query = simpleLower(searchText_.trimmed());
    // The query is copied into the test, so a later search needs a new call of applyFilter to take
    // effect. Inactive accounts are dropped whatever the search says.
    model_->setKeep([query](const FinancialAccount &a) { return a.isActive && matches(a, query); });
}

// Serves both typing and calls from code. searchText_ is set first: setText sends textChanged, and
// its handler stops when the text equals searchText_. With the order reversed the two would call
// each other once more.
void BankingPage::setSearchText(const QString &text) {
    searchText_ = text;
    if (search_->text() != text) search_->setText(text);
    applyFilter();
    // The page number belonged to the old result; a shorter one might not reach that far.
    kit_->setPage(1);
}

void BankingPage::setPage(int page) { kit_->setPage(page); }

// The page that is really shown for the present number of rows, which can differ from the one
// asked for.
int BankingPage::shownPage() const { return kit_->shownPage(model_->rowCount()); }

// Cuts the current page out of the model's records, which are already filtered and sorted.
std::vector<std::shared_ptr<FinancialAccount>> BankingPage::shownAccounts() const {
    return paginateItems(model_->records(), kit_->page());
}

void BankingPage::ensureSelection() {
    // A selection survives as long as its account is among the active ones. Otherwise the first
    // active account takes its place, or none when the list is empty.
    if (selected_ && std::any_of(active_.begin(), active_.end(), [this](const auto &a) { return a->id == *selected_; }))
        return;
    selected_ = active_.empty() ? std::nullopt : std::optional<QString>(active_.front()->id);
}

// The balances in one pass over the cash book and the transfers.
void BankingPage::computeFigures() {
    // Has to come before ensureSelection, which searches active_.
    active_ = activeFinancialAccounts(faceOf(store_));
    ensureSelection();
    // Gets all accounts and not just the active ones, because the cards of the inactive accounts
    // read their balances here too.
    balances_ = financialAccountBalancesOf(faceOf(store_).financialAccounts, faceOf(store_).cashEntries,
                                           faceOf(store_).financialTransfers);
}

// Gives each combination of the two breakpoints its own number: 2 for room for two columns, 1 for
// under 700, 0 for neither. These are the same widths that build() tests, so a change of the
// number means that a different layout is due.
int BankingPage::layoutBand() const { return int(width() >= kTwoColumns) * 2 + int(width() < 700); }

void BankingPage::buildSearch() {
    searchRow_ = new QWidget;
    searchRow_->setObjectName(QStringLiteral("bankingSearchRow"));
    // A box layout with a direction, since build() stacks the row vertically in a narrow window.
    auto *line = new QBoxLayout(QBoxLayout::LeftToRight, searchRow_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("accountSearch"));
    search_->setPlaceholderText(QStringLiteral("Hesap adı, banka veya kart türü"));
    search_->setMinimumHeight(40);
    search_->addAction(pickerGlyph(PickerGlyph::search, theme::mutedText), QLineEdit::LeadingPosition);
    QAction *clear = search_->addAction(pickerGlyph(PickerGlyph::close, theme::mutedText), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("searchClear"));
    clear->setToolTip(QStringLiteral("Aramayı temizle"));
    // The field starts empty; the handler of textChanged shows the button as soon as there is more
    // than blanks.
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, [this] { setSearchText(QString()); });
    connect(search_, &QLineEdit::textChanged, this, [this, clear](const QString &text) {
        clear->setVisible(!text.trimmed().isEmpty());
        // Skips the call when the text came from setSearchText itself, which has already stored
        // it.
        if (text != searchText_) setSearchText(text);
    });
    line->addWidget(kit::labelled(QStringLiteral("Hesap ara"), search_), 1);
    allMovements_ = kit::button(QStringLiteral("Tüm hesap hareketleri"), "allMovements", ButtonKind::outlined);
    allMovements_->setIcon(lineIcon(LineIcon::history, theme::primary));
    allMovements_->setMinimumHeight(40);
    // No account means the history of all accounts together.
    connect(allMovements_, &QPushButton::clicked, this, [this] { showMovementHistory(nullptr); });
    line->addWidget(allMovements_, 0, Qt::AlignBottom);
}

void BankingPage::rebuild() { kit_->buildNow(); }

// Makes the top part and the list anew from the current figures, permission and width. The search
// row is only adjusted.
void BankingPage::build() {
    computeFigures();
    const bool wide = width() >= kTwoColumns;
    const bool manage = mayManage();
    const auto &active = active_;

    // The old widget disappears at once but is deleted later from the event loop, so a child whose
    // signal is still being handled is not destroyed under its own handler.
    if (top_) {
        top_->hide();
        top_->deleteLater();
    }
    top_ = new QWidget;
    top_->setObjectName(QStringLiteral("bankingTop"));
    auto *top = new QVBoxLayout(top_);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(14);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(
        textLabel(QStringLiteral("Banka ve kart hesapları"), 22, QFont::Bold, theme::onSurface, "bankingTitle"));
    auto *lead =
        kit::paragraph(QStringLiteral("Banka, banka kartı, kredi kartı ve eksi hesaplarınızı tek yerden yönetin."), 13,
                       theme::mutedText);
    titles->addWidget(lead);
    top->addLayout(titles);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *add = kit::button(QStringLiteral("Hesap ekle"), "addAccount", ButtonKind::filled);
    add->setIcon(lineIcon(LineIcon::add, theme::onPrimary));
    add->setMinimumHeight(42);
    add->setEnabled(manage);
    connect(add, &QPushButton::clicked, this, [this] { showAccountDialog(nullptr); });
    auto *transfer = kit::button(QStringLiteral("Para aktar"), "transferMoney", ButtonKind::outlined);
    transfer->setIcon(lineIcon(LineIcon::swap, theme::primary));
    transfer->setMinimumHeight(42);
    // A transfer needs an active account besides the permission; without one the button stays
    // visible but disabled.
    transfer->setEnabled(manage && !active.empty());
    connect(transfer, &QPushButton::clicked, this, [this] { showTransferDialog(); });
    buttons->addWidget(add, 1);
    buttons->addWidget(transfer, 1);
    top->addLayout(buttons);
    // Kept in a member so that the refreshFigures hook can exchange the tiles alone, without a
    // full build.
    tiles_ = buildTiles();
    top->addWidget(tiles_);
    topSlot_->addWidget(top_);

    const bool narrow = width() < 700;
    static_cast<QBoxLayout *>(searchRow_->layout())
        ->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    allMovements_->setEnabled(!active.empty());

    if (list_) {
        list_->hide();
        list_->deleteLater();
    }
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("accountList"));
    auto *list = new QVBoxLayout(list_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(12);
    // The rows after the search, while active holds all active accounts. Comparing the two keeps
    // "no accounts yet" apart from "nothing matches the search".
    const int count = model_->rowCount();
    if (active.empty()) {
        auto *card = kit::cardBox("accountsEmpty");
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(18, 26, 18, 26);
        cardLayout->setSpacing(10);
        auto *icon = kit::iconLabel(appIcon(AppIcon::bank, theme::mutedText), 36);
        cardLayout->addWidget(icon, 0, Qt::AlignHCenter);
        auto *text = textLabel(QStringLiteral("Henüz banka veya kart hesabı eklenmedi."), 14, QFont::Normal,
                               theme::mutedText, "accountsEmptyText");
        text->setAlignment(Qt::AlignCenter);
        cardLayout->addWidget(text);
        if (manage) {
            auto *first = kit::button(QStringLiteral("İlk hesabı ekle"), "addFirstAccount", ButtonKind::filled);
            connect(first, &QPushButton::clicked, this, [this] { showAccountDialog(nullptr); });
            cardLayout->addWidget(first, 0, Qt::AlignHCenter);
        }
        list->addWidget(card);
    } else if (count == 0) {
        auto *card = kit::cardBox("accountsNoMatch");
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(18, 24, 18, 24);
        auto *text = textLabel(QStringLiteral("Aramaya uygun hesap bulunamadı."), 14, QFont::Normal, theme::mutedText,
                               "accountsNoMatchText");
        text->setAlignment(Qt::AlignCenter);
        cardLayout->addWidget(text);
        list->addWidget(card);
    } else {
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(12);
        const int columns = wide ? 2 : 1;
        const auto shown = shownAccounts();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // Holds the account by value, since the list kit keeps this function along with the
            // row and can use it to make the card again.
            auto make = [this, account = shown[i]] { return accountCard(account); };
            QWidget *card = make();
            // Fills row by row: with two columns, card 3 goes to row 1, column 1; with one column
            // it goes to row 3.
            grid->addWidget(card, int(i) / columns, int(i) % columns);
            kit_->placeRow(shown[i].get(), shown[i]->id, card, make);
        }
        // Equal stretch keeps both columns the same width, also when the last row has a single
        // card.
        for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
        list->addLayout(grid);
        list->addWidget(kit_->pager(count, "accountsPager"));
    }

    std::vector<std::shared_ptr<FinancialAccount>> inactive;
    // Taken from the store and not the model, which filters these accounts out. The search
    // therefore has no effect on this list.
    for (const auto &account : faceOf(store_).financialAccounts)
        if (!account->isActive) inactive.push_back(account);
    if (!inactive.empty()) {
        auto *card = kit::cardBox("inactiveAccounts");
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(14, 12, 14, 12);
        cardLayout->setSpacing(10);
        // A flat button with a layout inside, so the whole header can be clicked and reached with
        // the keyboard.
        auto *head = new QPushButton;
        head->setObjectName(QStringLiteral("inactiveToggle"));
        head->setFlat(true);
        head->setCursor(Qt::PointingHandCursor);
        auto *headLayout = new QHBoxLayout(head);
        headLayout->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(textLabel(QStringLiteral("Pasif hesaplar (%1)").arg(inactive.size()), 14, QFont::Bold,
                                   theme::onSurface, "inactiveTitle"));
        texts->addWidget(
            textLabel(QStringLiteral("Pasife alınan banka ve kart hesaplarını buradan tekrar aktif edebilirsiniz."), 12,
                      QFont::Normal, theme::mutedText));
        headLayout->addLayout(texts, 1);
        auto *arrow = kit::iconLabel(appIcon(AppIcon::arrowDropDown, theme::mutedText), 24);
        headLayout->addWidget(arrow);
        // A push button works out its size from its own text and icon and not from a layout inside
        // it. Without this height the two lines of text would be cut off.
        head->setMinimumHeight(texts->sizeHint().height() + 4);
        // Only flips the flag and asks for a build; the next build reads the flag and replaces
        // this header along with the list.
        connect(head, &QPushButton::clicked, this, [this] {
            inactiveOpen_ = !inactiveOpen_;
            kit_->schedule();
        });
        cardLayout->addWidget(head);
        // These cards are not registered with placeRow, as they have no row in the model; they are
        // renewed with the whole list.
        if (inactiveOpen_)
            for (const auto &account : inactive) cardLayout->addWidget(accountCard(account));
        list->addWidget(card);
    }
    listSlot_->addWidget(list_);
}

// Sums over all active accounts, whatever the search or page shows. It reads active_ and
// balances_, so computeFigures must have run before.
QWidget *BankingPage::buildTiles() {
    const auto &active = active_;
    double total = 0.0;
    int inDebt = 0;
    for (const auto &account : active) {
        // An id without an entry counts as 0.
        const double balance = balances_.value(account->id);
        total += balance;
        // Balances of 1500, -200 and -0.005 count as one account in debt: the last lies above the
        // limit of -0.009 and is taken as rounding.
        if (balance < kDebt) ++inDebt;
    }
    auto *tiles = new QWidget;
    tiles->setObjectName(QStringLiteral("bankingTiles"));
    auto *line = new QHBoxLayout(tiles);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto tile = [&](const QIcon &icon, const QString &label, const QString &value, const QColor &accent,
                    const char *name) {
        auto *box = kit::cardBox("bankingTile");
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(14, 12, 14, 12);
        layout->setSpacing(4);
        auto *head = new QHBoxLayout;
        head->setSpacing(6);
        head->addWidget(kit::iconLabel(icon, 18));
        head->addWidget(textLabel(label, 11, QFont::Bold, accent), 1);
        layout->addLayout(head);
        layout->addWidget(textLabel(value, 18, QFont::Bold, theme::onSurface, name));
        line->addWidget(box, 1);
    };
    tile(appIcon(AppIcon::bank, theme::primary), QStringLiteral("HESAP"), QString::number(active.size()),
         theme::primary, "tileAccounts");
    tile(lineIcon(LineIcon::wallet, theme::cashNet), QStringLiteral("TOPLAM"), money(total), theme::cashNet,
         "tileTotal");
    tile(lineIcon(LineIcon::trendingDown, theme::error), QStringLiteral("EKSİ HESAP"), QString::number(inDebt),
         theme::error, "tileDebt");
    return tiles;
}

// Used for rows of the model and for inactive accounts alike. The balance comes from balances_, so
// the card is only as recent as the last computeFigures.
QWidget *BankingPage::accountCard(const std::shared_ptr<FinancialAccount> &account) {
    const double balance = balances_.value(account->id);
    auto *card = account->isActive ? kit::cardBox("accountCard")
                                   : new kit::PaintedBox(theme::chipBackground, theme::outline, 1, "accountCard", 2);
    card->setProperty("accountCard", true);
    card->setProperty("accountId", account->id);
    // Keeps the id and looks the account up at the tap, because the record may have changed or
    // gone since the card was made. If it is gone, nothing opens.
    kit::onTap(card, [this, id = account->id] {
        if (const auto account = financialAccountOrNull(faceOf(store_), id)) {
            // The selection becomes the target offered for the next transfer, and ensureSelection
            // would drop an inactive account anyway.
            if (account->isActive) selected_ = id;
            showAccountDetailDialog(account);
        }
    });
    auto *line = new QHBoxLayout(card);
    line->setContentsMargins(14, 12, 10, 12);
    line->setSpacing(12);
    auto *icon = kit::iconLabel(accountIcon(*account, theme::primary), 22);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setObjectName(QStringLiteral("accountIcon"));
    icon->setStyleSheet(QStringLiteral("QLabel#accountIcon { background: %1; border-radius: 8px; }")
                            .arg(theme::rgba(theme::primaryContainer)));
    line->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(8);
    auto *name = new kit::ElidedLabel(account->name);
    name->setObjectName(QStringLiteral("accountName"));
    name->setFont(theme::font(14, QFont::Bold));
    nameLine->addWidget(name, 1);
    if (!account->isActive)
        nameLine->addWidget(kit::toneChip(QStringLiteral("Pasif"), theme::mutedText, "inactiveChip"));
    texts->addLayout(nameLine);
    auto *sub = new kit::ElidedLabel(bankAndType(*account));
    sub->setObjectName(QStringLiteral("accountBank"));
    sub->setFont(theme::font(12));
    QPalette muted = sub->palette();
    muted.setColor(QPalette::WindowText, theme::mutedText);
    sub->setPalette(muted);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    // Uses the same debt limit as the tiles, so a card turns red exactly when its account counts
    // as in debt.
    line->addWidget(textLabel(money(balance), 15, QFont::Bold, balance < kDebt ? theme::error : theme::onSurface,
                              "accountBalance"));
    line->addWidget(kit::iconLabel(lineIcon(LineIcon::chevronRight, theme::mutedText), 18));
    return card;
}

// The detail dialog passes itself as context so that the form opens over it; without a context the
// page is used.
QCoro::Task<> BankingPage::showAccountDialog(std::shared_ptr<FinancialAccount> account, QWidget *context) {
    co_await showFinancialAccountDialog(context ? context : this, store_, std::move(account));
}

QCoro::Task<> BankingPage::showTransferDialog(QWidget *context) {
    // The active accounts are read again because one may have been switched off since the last
    // build; the selection is then checked against the fresh list.
    active_ = activeFinancialAccounts(faceOf(store_));
    ensureSelection();
    // The leading :: picks the free function; without it the name would resolve to this method. An
    // empty selection is fine, as the dialog then chooses its own target.
    co_await ::showTransferDialog(context ? context : this, store_, selected_);
}

QCoro::Task<> BankingPage::showMovementHistory(std::shared_ptr<FinancialAccount> account, QWidget *context) {
    co_await showMovementHistoryDialog(context ? context : this, store_, areas_, std::move(account));
}

QCoro::Task<> BankingPage::showAccountDetailDialog(std::shared_ptr<FinancialAccount> account) {
    // The dialog stays open across a wait and its handlers may run after the page is gone, so they
    // hold this guarded pointer and test it first.
    QPointer<BankingPage> self = this;
    std::function<void(BankingPanel)> fill = [self, account](BankingPanel panel) {
        // Shared by the repeated calls of build, so each one can find the body the previous one
        // made. The inner pointer turns null if that body has been deleted.
        auto content = std::make_shared<QPointer<QWidget>>();
        // Captures by value, because the copy connected to stateChanged runs long after fill has
        // returned.
        auto build = [self, account, panel, content] {
            if (!self) return;
            BankingPage &page = *self;
            AppStore &store = page.store_;
            // Null on the first call. Later the old body is hidden at once and deleted from the
            // event loop, as the store change may come from a click on one of its buttons.
            if (*content) {
                (*content)->hide();
                (*content)->deleteLater();
            }
            auto *body = new QWidget;
            body->setObjectName(QStringLiteral("accountDetail"));
            *content = body;
            auto *layout = new QVBoxLayout(body);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(12);
            // Worked out from the store at this moment and not taken from the page's balances_,
            // which are renewed separately from this dialog.
            const double balance = financialAccountBalance(faceOf(store), account->id);
            auto *box = new kit::PaintedBox(theme::chipBackground, theme::outline, 1, "accountSummary", 8);
            auto *boxLayout = new QVBoxLayout(box);
            boxLayout->setContentsMargins(16, 14, 16, 14);
            boxLayout->setSpacing(4);
            boxLayout->addWidget(textLabel(account->name, 20, QFont::Bold, theme::onSurface, "detailName"));
            boxLayout->addWidget(textLabel(bankAndType(*account), 13, QFont::Normal, theme::mutedText, "detailBank"));
            boxLayout->addSpacing(4);
            boxLayout->addWidget(textLabel(QStringLiteral("Bakiye: ") + money(balance), 16, QFont::Bold,
                                           balance < kDebt ? theme::error : theme::onSurface, "detailBalance"));
            boxLayout->addWidget(textLabel(QStringLiteral("Başlangıç: ") + money(account->openingBalance), 13,
                                           QFont::Normal, theme::mutedText, "detailOpening"));
            // Without a limit there is no available amount to speak of, so the line is left out.
            if (account->creditLimit > 0)
                boxLayout->addWidget(textLabel(QStringLiteral("Kullanılabilir: ") +
                                                   money(financialAccountAvailable(faceOf(store), account->id)) +
                                                   QStringLiteral(" · Limit: ") + money(account->creditLimit),
                                               13, QFont::Normal, theme::mutedText, "detailAvailable"));
            layout->addWidget(box);
            // Checked at each build of the body. Without the permission the history button below
            // is the only one left.
            if (page.mayManage()) {
                auto *buttons = new QHBoxLayout;
                buttons->setSpacing(10);
                // The first button depends on the state: an active account offers a transfer, an
                // inactive one offers to be switched on.
                QPushButton *first = nullptr;
                if (account->isActive) {
                    first = kit::button(QStringLiteral("Para aktar"), "detailTransfer", ButtonKind::filled);
                    first->setIcon(lineIcon(LineIcon::swap, theme::onPrimary));
                    // Tied to body, so the connection ends when a rebuild deletes it. The tap on
                    // the card has already made this account the selected one, which offers it as
                    // the target.
                    QObject::connect(first, &QPushButton::clicked, body, [self, panel] {
                        if (self) self->showTransferDialog(panel.dialog);
                    });
                } else {
                    first = kit::button(QStringLiteral("Aktif et"), "detailActivate", ButtonKind::filled);
                    QObject::connect(first, &QPushButton::clicked, body, [self, account, panel] {
                        if (!self) return;
                        toggleFinancialAccountActive(self->store_, *account);
                        // The detail closes after the switch instead of staying open with the
                        // former state.
                        panel.dialog->accept();
                    });
                }
                auto *edit = kit::button(QStringLiteral("Hesabı düzenle"), "detailEdit", ButtonKind::outlined);
                edit->setIcon(lineIcon(LineIcon::edit, theme::primary));
                QObject::connect(edit, &QPushButton::clicked, body, [self, account, panel] {
                    if (self) self->showAccountDialog(account, panel.dialog);
                });
                for (QPushButton *b : {first, edit}) {
                    b->setMinimumHeight(40);
                    buttons->addWidget(b, 1);
                }
                layout->addLayout(buttons);
            }
            auto *history = kit::button(QStringLiteral("Hareket Geçmişi"), "detailHistory", ButtonKind::outlined);
            history->setIcon(lineIcon(LineIcon::history, theme::primary));
            history->setMinimumHeight(40);
            QObject::connect(history, &QPushButton::clicked, body, [self, account, panel] {
                if (self) self->showMovementHistory(account, panel.dialog);
            });
            layout->addWidget(history);
            panel.body->addWidget(body);
        };
        // The first body is in place before the dialog shows, since the frame calls fill ahead of
        // showing it.
        build();
        // The figures follow edits and transfers made while the detail is open.
        QObject::connect(&faceOf(self->store_), &StoreFace::stateChanged, panel.dialog, [build] { build(); });
    };
    // Arguments of a co_await are built first (GCC 12).
    const QString key = QStringLiteral("accountDetailDialog");
    // The header is made once, so this icon keeps the type the account had at opening, while the
    // body below is rebuilt.
    const QIcon icon = accountIcon(*account, theme::primary);
    const QString title = QStringLiteral("Hesap Detayı");
    // The empty subtitle leaves the title alone in the header; 720 and 640 are upper limits that a
    // smaller window reduces.
    co_await showBankingPanelDialog(this, key, icon, title, QString(), 720, 640, std::move(fill));
}
