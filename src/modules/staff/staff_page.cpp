/*
 * Shows the staff of the current branch as a grid of cards under a header with search and filter
 * chips, and opens the editor, report and finance dialogs from them. A build runs in one order:
 * computeFigures sums the month once, then rebuildHeader and rebuildBody read those sums, and
 * layoutCards fits the cards to the page width. Filter and search only change the model's keep
 * rule, and the list page kit calls back through hooks when rows or figures need renewing. The
 * dialog actions are coroutines that check after a wait whether the page still exists before
 * touching it again.
 */
#include "modules/staff/staff_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/account/cloud_user_logins.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/rules/compact_dates.h"
#include "core/rules/formatters.h"
#include "core/rules/staff_figures.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_staff.h"
#include "core/store/app_store_users.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/staff/staff_editor_dialog.h"
#include "modules/staff/staff_finance_dialogs.h"
#include "modules/staff/staff_report_dialog.h"

namespace {

// Serves both as the grid's spacing and in the column arithmetic of layoutCards, so the two stay
// in step.
constexpr int kCardGap = 12;
constexpr int kCardMaxWidth = 480;

// A small bordered label of at most 250 wide.
QLabel *statusTag(const QString &text, const theme::Tone &tone, const char *name) {
    // The chip takes only the text colour of the tone; its fill and border are not used here.
    auto *tag = kit::toneChip(text, tone.text, name);
    tag->setMaximumWidth(250);
    return tag;
}

// One of the two month figures on a card: icon and label on the first line, the amount below. The
// value arrives already formatted, so the box does no arithmetic.
QWidget *financeValueBox(const QString &label, const QString &value, LineIcon icon, const theme::Tone &tone,
                         const char *name) {
    auto *box = kit::toneBox(name, tone.fill, tone.border, 10);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(kit::iconLabel(lineIcon(icon, tone.text), 16));
    top->addWidget(kit::textLabel(label, 12, QFont::DemiBold, tone.text), 1);
    column->addLayout(top);
    auto *figure = kit::textLabel(value, 16, QFont::Bold, tone.text, "financeValue");
    column->addWidget(figure);
    return box;
}

// A filter value other than "active" or "archived" lets both kinds through, which is how "all"
// works. The query must already be lowercased, as applyFilter does, because only the member's side
// is folded here. Name, phone and title are joined by spaces, so a query may run across fields:
// "kaya 0555" finds a member named Kaya whose phone starts with 0555.
bool passesFilter(const StaffMember &member, const QString &filter, const QString &query) {
    if (filter == QStringLiteral("active") && !member.isActive) return false;
    if (filter == QStringLiteral("archived") && member.isActive) return false;
    if (query.isEmpty()) return true;
    return simpleLower(member.name + u' ' + member.phone + u' ' + member.title).contains(query);
}

}  // namespace

// The month is taken once, here, and no method moves it later. Header, cards and dialogs therefore
// all speak of the month in which the page was made.
StaffPage::StaffPage(AppStore &store, QWidget *parent)
    : QWidget(parent), store_(store), month_(monthOf(LocalDateTime::now()).dateOnly()) {
    setObjectName(QStringLiteral("staffPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(14);
    headerSlot_ = new QVBoxLayout;
    column->addLayout(headerSlot_);
    searchField_ = new QLineEdit;
    searchField_->setObjectName(QStringLiteral("staffSearch"));
    searchField_->setPlaceholderText(QStringLiteral("Personel ara"));
    searchField_->setClearButtonEnabled(true);
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString &text) {
        search_ = text;
        applyFilter();  // the header keeps the field and its focus while its figures stay
    });
    scroll_ = kit::plainScroll("staffScroll");
    scroll_->setWidgetResizable(true);
    column->addWidget(scroll_, 1);
    // The model must exist before applyFilter, which hands it the keep rule, and before the list
    // page, which follows it. The requery condition matters because the keep rule depends on the
    // current branch, not just on the member's own record.
    model_ = new RecordRowsModel<StaffMember>(faceOf(store_),
                                              {.collection = Collection::staff, .list = &StoreFace::staff}, this);
    model_->requeryOn(
        [](const StoreChange &change) { return change.currentBranch || change.touches(Collection::branches); });
    // Sets the keep rule before the list page starts to follow the model.
    applyFilter();
    // The hooks let the list page kit drive this page: a full build, the width band of the header,
    // the sums alone, the rows to show, and the renewal of figures after a change.
    kit::ListPage::Hooks hooks;
    hooks.build = [this] { build(); };
    hooks.band = [this] { return headerModeFor(width()); };
    hooks.recompute = [this] { computeFigures(); };
    hooks.shownRows = [this] { return kit::ListPage::rowsOf(model_->records()); };
    // A score is relative to the group, so a new best figure can alter cards whose own member did
    // not change. In that case everything is built again; otherwise the header's counts are
    // enough.
    hooks.refreshFigures = [this] {
        // Another member's score moves with the group's best figures.
        if (bests_ != builtBests_) return list_->buildNow();
        rebuildHeader();
    };
    // Has to come before rebuild, which calls buildNow on it, and after the hooks are filled,
    // since they are moved into it.
    list_ = new kit::ListPage(this, faceOf(store_), std::move(hooks));
    list_->followModel(model_);
    // The cards show logins, service names, the month's work and the ledger.
    list_->rebuildOn([](const StoreChange &change) {
        return change.touchesAny({Collection::users, Collection::services, Collection::appointments,
                                  Collection::salesTickets, Collection::staffLedgerEntries});
    });
    rebuild();
}

// 2 puts title, search and chips on one line, 1 puts the search field and a row of chips under the
// title, and 0 stacks everything. A width of 1040 gives 2, 1039 gives 1 and 619 gives 0.
int StaffPage::headerModeFor(int width) { return width >= 1040 ? 2 : width >= 620 ? 1 : 0; }

// The rule holds copies of the filter and of the trimmed, lowercased query, so a change to filter_
// or search_ has no effect until this runs again. The store is held by pointer instead, so the
// branch is read afresh whenever the rule is applied.
void StaffPage::applyFilter() {
    model_->setKeep([store = &store_, filter = filter_, query = simpleLower(search_.trimmed())](const StaffMember &m) {
        return staffAssignedToBranch(faceOf(*store), m) && passesFilter(m, filter, query);
    });
}

// The cleared key forces a new header, whose chips then show the new choice as checked.
void StaffPage::setFilter(const QString &filter) {
    filter_ = filter;
    applyFilter();
    headerKey_.clear();
    list_->schedule();
}

// Goes through the field, so the textChanged handler stores the text and filters, just as if it
// had been typed.
void StaffPage::setSearchText(const QString &text) { searchField_->setText(text); }

void StaffPage::rebuild() {
    // The branch may have moved without a word to the store's listeners.
    applyFilter();
    headerKey_.clear();
    list_->buildNow();
}

// Resizing moves and widens the existing cards without making new ones. While the empty notice is
// shown there is no grid, and layoutCards returns at once.
void StaffPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutCards();  // the cards' width follows the page's; a new header waits for the list page kit
}

void StaffPage::computeFigures() {
    const bool financeVisible = faceOf(store_).hasPermission(UserPermission::staffFinanceView);
    // The right to see finance brings the reports with it; rebuildHeader and card derive the same
    // flag and must keep to the same rule.
    const bool reportsVisible = faceOf(store_).hasPermission(UserPermission::reportsView) || financeVisible;
    // 40 days after the first of a month is always within the next month, whatever the month's
    // length: 1 January leads to 10 February and 1 February to 12 or 13 March. Taking the month of
    // that day gives the exclusive end of the period.
    const LocalDateTime monthEnd = monthOf(month_.addDays(40));
    const StaffPeriod period{faceOf(store_).currentBranchId, month_, monthEnd};
    // The comparison group: every active member of any branch, counted in the current branch.
    performance_ = reportsVisible
                       ? staffRawPerformances(faceOf(store_).appointments, faceOf(store_).salesTickets, period)
                       : QHash<QString, StaffPerformanceRaw>{};
    // Active members without any work this month enter the group with zero figures, since value()
    // returns a default entry for an unknown id. Without the reports permission the group stays
    // empty.
    group_.clear();
    if (reportsVisible)
        for (const auto &member : faceOf(store_).staff)
            if (member->isActive) group_.push_back(performance_.value(member->id));
    // The best of each figure is taken separately and may come from different members: (12, 900,
    // 0) and (8, 1500, 200) give {12, 1500, 200}. These values only serve to notice a change; the
    // scores themselves are worked out from group_.
    bests_ = {};
    for (const StaffPerformanceRaw &raw : group_)
        bests_ = {std::max(bests_[0], double(raw.completed)), std::max(bests_[1], raw.serviceRevenue),
                  std::max(bests_[2], raw.productRevenue)};
    // For each member id, five sums indexed by the numeric value of StaffLedgerType. The card
    // relies on that order when it reads them.
    ledger_ = financeVisible ? staffLedgerTypeTotals(faceOf(store_), faceOf(store_).currentBranchId, month_, monthEnd)
                             : QHash<QString, std::array<double, 5>>{};
    // Members in this set get no permanent delete in their menu. It is gathered only for users who
    // may manage staff, as the menu exists only for them.
    history_ =
        faceOf(store_).hasPermission(UserPermission::staffManage) ? staffWithHistory(faceOf(store_)) : QSet<QString>{};
    // Counted over the whole branch, regardless of filter and search, so the chips keep their
    // totals while the user types. The archived count is the difference: 7 members with 5 active
    // leave 2.
    branchCount_ = 0;
    activeCount_ = 0;
    for (const auto &member : faceOf(store_).staff)
        if (staffAssignedToBranch(faceOf(store_), *member)) {
            ++branchCount_;
            activeCount_ += member->isActive ? 1 : 0;
        }
}

// The sums come first because the header shows the counts and the cards read performance_, ledger_
// and history_. builtBests_ records the best figures these cards were scored against, for the
// comparison in the refreshFigures hook.
void StaffPage::build() {
    computeFigures();
    builtBests_ = bests_;
    rebuildHeader();
    rebuildBody();
}

void StaffPage::rebuildHeader() {
    const bool financeVisible = faceOf(store_).hasPermission(UserPermission::staffFinanceView);
    const bool reportsVisible = faceOf(store_).hasPermission(UserPermission::reportsView) || financeVisible;
    const bool manage = faceOf(store_).hasPermission(UserPermission::staffManage);
    const int mode = headerModeFor(width());
    // Made again only when something it shows changed: the search field keeps its focus.
    const QString key =
        QStringList{QString::number(mode), QString::number(activeCount_), QString::number(branchCount_), filter_,
                    QString::number(int(financeVisible) + 2 * int(reportsVisible) + 4 * int(manage))}
            .join(QLatin1Char('|'));
    // With mode 2, 5 active of 7 members, the active filter and all three rights, the key is
    // "2|5|7|active|7", the last number being 1 + 2 + 4. Anything new that the header shows and
    // that can change has to join the key, or the old header stays. The month is left out because
    // it is set only in the constructor.
    if (key == headerKey_ && header_) return;
    headerKey_ = key;
    headerMode_ = mode;
    // The field is a child of the old header and would be deleted with it, leaving searchField_
    // dangling. Taken out first, it is adopted by the new header when it is added to the layout
    // below.
    searchField_->setParent(nullptr);
    if (header_) {
        header_->hide();
        // Deletion waits for the event loop, since a chip or button inside this header may still
        // be handling its own click. Hiding it first keeps the old header from showing beside the
        // new one.
        header_->deleteLater();
    }
    header_ = new QWidget;
    header_->setObjectName(QStringLiteral("staffHeader"));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(
        kit::textLabel(QStringLiteral("Personel kartları"), 22, QFont::Bold, theme::onSurface, "staffTitle"));
    titles->addWidget(kit::paragraph(financeVisible || reportsVisible
                                         ? QStringLiteral("%1 %2 personel finansı ve performans sonuçları gösterilir.")
                                               .arg(turkishMonthName(month_.month()))
                                               .arg(month_.year())
                                         : QStringLiteral("Personel bilgileri, hizmetleri ve program giriş hesapları."),
                                     13, theme::mutedText));
    std::vector<QWidget *> chips;
    const std::pair<const char *, QString> filters[] = {
        {"active", QStringLiteral("Aktif (%1)").arg(activeCount_)},
        {"archived", QStringLiteral("Arşiv (%1)").arg(branchCount_ - activeCount_)},
        {"all", QStringLiteral("Tümü (%1)").arg(branchCount_)}};
    for (const auto &[key, text] : filters) {
        auto *chip = kit::filterChip(text, "staffFilterChip");
        chip->setProperty("filter", QString::fromLatin1(key));
        chip->setChecked(filter_ == QLatin1String(key));
        // The key is copied into the lambda as a string, because the filters array ends with this
        // method.
        connect(chip, &QPushButton::clicked, this, [this, k = QString::fromLatin1(key)] { setFilter(k); });
        chips.push_back(chip);
    }
    // Stays null without the right to manage staff, and both layouts below test for that.
    QPushButton *add = nullptr;
    if (manage) {
        add = kit::button(QStringLiteral("Personel ekle"), "staffAdd", ButtonKind::filled);
        add->setIcon(lineIcon(LineIcon::add, theme::onPrimary));
        // Called without a member, the dialog has no existing record to edit. The returned task
        // can be dropped: a QCoro task starts at once and runs on without its handle.
        connect(add, &QPushButton::clicked, this, [this] { showStaffDialog(); });
    }
    // The same field passes from header to header, so both limits are set each time. Going from a
    // wide to a stacked header must lift the cap of 260 again.
    searchField_->setMinimumWidth(headerMode_ >= 1 ? 260 : 0);
    searchField_->setMaximumWidth(headerMode_ >= 1 ? 260 : QWIDGETSIZE_MAX);
    QBoxLayout *outer =
        headerMode_ == 2 ? static_cast<QBoxLayout *>(new QHBoxLayout(header_)) : new QVBoxLayout(header_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(headerMode_ == 2 ? 12 : 10);
    outer->addLayout(titles, headerMode_ == 2 ? 1 : 0);
    outer->addWidget(searchField_, 0, headerMode_ == 1 ? Qt::AlignLeft : Qt::Alignment());
    if (headerMode_ == 0) {
        // Everything one under the other.
        for (QWidget *chip : chips) outer->addWidget(chip);
        if (add) outer->addWidget(add);
    } else {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        for (QWidget *chip : chips) row->addWidget(chip);
        if (headerMode_ == 1) row->addStretch();
        if (add) row->addWidget(add);
        outer->addLayout(row);
    }
    headerSlot_->addWidget(header_);
}

void StaffPage::rebuildBody() {
    const auto &visible = model_->records();
    // These pointers and the grid belong to the old body, which the scroll area deletes in
    // setWidget below. They are dropped before the new cards are made.
    cards_.clear();
    grid_ = nullptr;
    // Zero never equals a real column count, so layoutCards is certain to place the new cards in
    // the grid.
    columns_ = 0;
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("staffBody"));
    if (visible.empty()) {
        auto *column = new QVBoxLayout(body_);
        column->setContentsMargins(0, 0, 0, 0);
        QString text = QStringLiteral("Seçili mağazada personel kaydı bulunmuyor.");
        // Members exist in the branch but none passes filter and search, so the text names the
        // filter instead of saying the branch has no staff.
        if (branchCount_ > 0)
            text = filter_ == QStringLiteral("active")     ? QStringLiteral("Aktif personel bulunmuyor.")
                   : filter_ == QStringLiteral("archived") ? QStringLiteral("Arşivlenmiş personel bulunmuyor.")
                                                           : QStringLiteral("Bu filtrede personel bulunmuyor.");
        column->addWidget(kit::emptyCard(text, "staffEmpty", "staffEmptyText", 20));
        column->addStretch();
    } else {
        grid_ = new QGridLayout(body_);
        grid_->setContentsMargins(0, 0, 0, 0);
        grid_->setSpacing(kCardGap);
        for (std::size_t i = 0; i < visible.size(); ++i) {
            const auto &member = visible[i];
            cards_.push_back(card(member));
            // A card made again takes the place and the width of the one it replaces.
            list_->placeRow(member.get(), member->id, cards_.back(), [this, member, i] {
                QWidget *made = card(member);
                // The index dates from this build and addresses the same slot as long as cards_ is
                // not filled anew. Storing the new card there keeps later resizes from touching
                // the replaced widget.
                if (i < cards_.size()) {
                    made->setFixedWidth(cards_[i]->width());
                    cards_[i] = made;
                }
                return made;
            });
        }
    }
    // The scroll area takes ownership of the new body and deletes the previous one together with
    // its cards.
    scroll_->setWidget(body_);
    layoutCards();
}

void StaffPage::layoutCards() {
    if (!grid_ || cards_.empty()) return;
    // From the page's own width: the scroll area may not have taken its new size yet.
    const int available = std::max(200, width() - 40 - scroll_->verticalScrollBar()->sizeHint().width() - 2);
    // This is the available width divided by card plus gap (492), rounded up, so cards shrink
    // below 480 rather than leave a wide gap. With 1144 available, 1635 / 492 gives 3 columns, and
    // each card is (1144 - 24) / 3 = 373 wide. With 492 there is a single column, and the card
    // stops at 480.
    const int columns = std::max(1, (available + kCardGap + kCardMaxWidth - 1) / (kCardMaxWidth + kCardGap));
    const int cardWidth = std::min(kCardMaxWidth, (available - kCardGap * (columns - 1)) / columns);
    for (QWidget *c : cards_) c->setFixedWidth(cardWidth);
    // The widths are already set at this point; the cards need placing again only when the number
    // of columns changes.
    if (columns == columns_) return;
    columns_ = columns;
    for (QWidget *c : cards_) grid_->removeWidget(c);
    for (int i = 0; i < int(cards_.size()); ++i)
        grid_->addWidget(cards_[i], i / columns, i % columns, Qt::AlignTop | Qt::AlignLeft);
    for (int c = 0; c < 8; ++c) grid_->setColumnStretch(c, 0);
    grid_->setColumnStretch(columns, 1);  // the cards keep to the left
    // The first row below the cards takes the spare height, which keeps them at the top. With 7
    // cards in 3 columns, (7 + 2) / 3 = 3, and rows 0 to 2 hold the cards.
    grid_->setRowStretch(int(cards_.size() + columns - 1) / columns, 1);
}

// Builds one card from the sums made by computeFigures, so those must be current when it is
// called. The permissions are read afresh and decide which sections appear.
QWidget *StaffPage::card(const std::shared_ptr<StaffMember> &member) {
    const bool manage = faceOf(store_).hasPermission(UserPermission::staffManage);
    const bool loginsVisible = manage || faceOf(store_).hasPermission(UserPermission::usersManage);
    const bool financeVisible = faceOf(store_).hasPermission(UserPermission::staffFinanceView);
    const bool financeManage = financeVisible && faceOf(store_).hasPermission(UserPermission::staffFinanceManage);
    const bool reportsVisible = faceOf(store_).hasPermission(UserPermission::reportsView) || financeVisible;
    const LocalDateTime monthEnd = monthOf(month_.addDays(40));
    const QString monthName = turkishMonthName(month_.month());
    // May be empty for a member without a login; each use below tests it first.
    const auto user = userForStaff(faceOf(store_), member->id);

    auto *box = kit::cardBox("staffCard");
    box->setProperty("staffId", member->id);
    box->setMaximumWidth(kCardMaxWidth);
    // 336 is the height without optional sections, and performance and finance add 90 each: 426
    // with one, 516 with both. The same rights apply to every card, so all cards of a build are
    // equally high. A new section or a taller one needs these numbers adjusted.
    box->setFixedHeight(financeVisible && reportsVisible ? 516 : financeVisible || reportsVisible ? 426 : 336);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    const theme::Tone headTone = member->isActive ? theme::successNotice : theme::neutralTone;
    auto *head = kit::toneBox("staffCardHead", headTone.fill, headTone.border, 10);
    auto *headLine = new QHBoxLayout(head);
    headLine->setContentsMargins(10, 10, 6, 10);
    headLine->setSpacing(10);
    auto *initial = kit::textLabel(member->name.isEmpty() ? QStringLiteral("?") : member->name.left(1).toUpper(), 20,
                                   QFont::Bold, theme::onPrimary, "staffInitial");
    initial->setFixedSize(46, 46);
    initial->setAlignment(Qt::AlignCenter);
    theme::styleFrame(initial, member->isActive ? theme::primary : theme::mutedText, {}, 10);
    headLine->addWidget(initial);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *nameLabel = new kit::ElidedLabel(member->name);
    nameLabel->setObjectName(QStringLiteral("staffName"));
    nameLabel->setFont(theme::font(16, QFont::Bold));
    names->addWidget(nameLabel);
    names->addWidget(kit::textLabel(member->title.isEmpty() ? QStringLiteral("Görev belirtilmedi") : member->title, 13,
                                    QFont::Normal, theme::mutedText, "staffRole"));
    headLine->addLayout(names, 1);
    if (manage) {
        auto *menuButton = kit::moreButton(QStringLiteral("Personel işlemleri"), "staffActions");
        // As a child of the button, the menu goes away with the card.
        auto *menu = new QMenu(menuButton);
        menu->setObjectName(QStringLiteral("staffActionsMenu"));
        // The action is captured as a bare pointer, which holds only because callers pass string
        // literals. The names must match those handleAction compares with.
        auto addAction = [this, menu, member](const QString &text, const char *action) {
            QAction *item = menu->addAction(text);
            item->setData(QString::fromLatin1(action));
            connect(item, &QAction::triggered, this,
                    [this, member, action] { handleAction(member, QString::fromLatin1(action)); });
        };
        addAction(QStringLiteral("Düzenle"), "edit");
        addAction(member->isActive ? QStringLiteral("Arşivle / listeden kaldır") : QStringLiteral("Aktif et"),
                  "toggle");
        if (!history_.contains(member->id)) {
            menu->addSeparator();
            addAction(QStringLiteral("Kalıcı sil"), "delete");
        }
        menuButton->setMenu(menu);
        headLine->addWidget(menuButton, 0, Qt::AlignTop);
    }
    column->addWidget(head);

    auto *tags = new QHBoxLayout;
    tags->setSpacing(6);
    tags->addWidget(
        statusTag(member->isActive ? QStringLiteral("Aktif personel") : QStringLiteral("Arşivlenmiş personel"),
                  member->isActive ? theme::successTone : theme::neutralTone, "staffStatusTag"));
    if (loginsVisible)
        tags->addWidget(statusTag(user && user->isActive ? QStringLiteral("Giriş: ") + user->username
                                                         : QStringLiteral("Program girişi kapalı"),
                                  user && user->isActive ? theme::infoTone : theme::neutralTone, "staffLoginTag"));
    tags->addStretch();
    column->addLayout(tags);
    if (!member->phone.isEmpty()) {
        auto *phoneLine = new QHBoxLayout;
        phoneLine->addWidget(kit::iconLabel(appIcon(AppIcon::phone, theme::mutedText), 16));
        phoneLine->addWidget(kit::textLabel(member->phone, 13, QFont::Normal, theme::onSurface, "staffPhone"), 1);
        column->addLayout(phoneLine);
    }

    // Names follow the order of the member's own list, and an id without a matching service is
    // left out silently. If none matches, the text reads as if no service had been assigned.
    QStringList serviceNames;
    for (const QString &id : member->serviceIds)
        for (const auto &service : faceOf(store_).services)
            if (service->id == id) serviceNames << service->name;
    column->addWidget(kit::textLabel(QStringLiteral("Verdiği hizmetler"), 12, QFont::DemiBold, theme::mutedText));
    auto *services = kit::paragraph(
        serviceNames.isEmpty() ? QStringLiteral("Henüz hizmet atanmadı.") : serviceNames.join(QStringLiteral(", ")), 13,
        theme::onSurface);
    services->setObjectName(QStringLiteral("staffServices"));
    // Limits the list to two lines, so that many services cannot push the other sections out of
    // the fixed card height.
    services->setMaximumHeight(2 * services->fontMetrics().lineSpacing() + 2);
    column->addWidget(services);

    if (reportsVisible) {
        const StaffPerformanceRaw raw = performance_.value(member->id);
        // The score depends on the whole group as well as on this member, so the same work can
        // score differently when others do more or less.
        const double score = staffPerformanceScore(raw, group_);
        const int completed = raw.completed;
        const double serviceRevenue = raw.serviceRevenue;
        auto *preview = new QPushButton;
        preview->setObjectName(QStringLiteral("staffPerformance"));
        preview->setCursor(Qt::PointingHandCursor);
        preview->setFlat(true);
        // A push button sizes itself by its own text and icon, not by a layout placed inside it,
        // so the height has to be given.
        preview->setMinimumHeight(64);
        theme::styleFrame(preview, theme::surfaceHighest, theme::outline, 10);
        auto *line = new QHBoxLayout(preview);
        line->setContentsMargins(10, 8, 10, 8);
        line->setSpacing(10);
        // The colour goes by the rounded number, so it always agrees with the figure shown: 74.5
        // becomes 75 and counts as success, while 49.4 becomes 49 and counts as danger.
        const int rounded = int(std::lround(score));
        const theme::Tone tone = rounded >= 75   ? theme::successTone
                                 : rounded >= 50 ? theme::warningTone
                                                 : theme::dangerTone;
        auto *circle = kit::textLabel(QString::number(rounded), 15, QFont::Black, tone.text, "staffScore");
        circle->setFixedSize(44, 44);
        circle->setAlignment(Qt::AlignCenter);
        theme::styleFrame(circle, tone.fill, tone.border, 22);
        line->addWidget(circle);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kit::textLabel(monthName + QStringLiteral(" performansı"), 13, QFont::Bold));
        texts->addWidget(kit::textLabel(QStringLiteral("%1 işlem • %2 gelir").arg(completed).arg(money(serviceRevenue)),
                                        12, QFont::Normal, theme::mutedText, "staffPerformanceLine"));
        line->addLayout(texts, 1);
        line->addWidget(kit::iconLabel(lineIcon(LineIcon::chevronRight, theme::mutedText), 18));
        connect(preview, &QPushButton::clicked, this,
                [this, member, monthEnd] { showStaffReportDialog(this, store_, member, month_, monthEnd); });
        column->addWidget(preview);
    }

    if (financeVisible) {
        // A member without ledger entries gets five zeros, so both boxes show a zero amount.
        const std::array<double, 5> sums = ledger_.value(member->id);
        auto total = [&sums](StaffLedgerType type) { return sums[std::size_t(type)]; };
        auto *boxes = new QHBoxLayout;
        boxes->setSpacing(8);
        // Commission and bonus are shown as one sum: 1200 and 300 appear as 1500. Advances have a
        // box of their own, and the totals of other types are not shown on the card.
        boxes->addWidget(financeValueBox(monthName + QStringLiteral(" prim"),
                                         money(total(StaffLedgerType::commission) + total(StaffLedgerType::bonus)),
                                         LineIcon::wallet, theme::successTone, "staffBonusBox"),
                         1);
        boxes->addWidget(financeValueBox(monthName + QStringLiteral(" avans"), money(total(StaffLedgerType::advance)),
                                         LineIcon::arrowOut, theme::warningTone, "staffAdvanceBox"),
                         1);
        column->addLayout(boxes);
        auto *actions = new QHBoxLayout;
        actions->setSpacing(6);
        auto *details = kit::button(QStringLiteral("Finans detayı"), "staffFinanceDetails", ButtonKind::outlined);
        connect(details, &QPushButton::clicked, this, [this, member, monthEnd, financeManage] {
            showFinanceDetails(this, store_, member, month_, monthEnd, financeManage);
        });
        actions->addWidget(details, 1);
        // Booking needs the manage right on top of the view right. The details button passes the
        // same flag on, so the dialog knows whether the user may manage.
        if (financeManage) {
            auto *bonus = kit::iconButton(LineIcon::add, theme::success, QStringLiteral("Prim ekle"), "staffAddBonus");
            connect(bonus, &QToolButton::clicked, this,
                    [this, member] { showLedgerEntryDialog(this, store_, member, StaffLedgerType::bonus); });
            auto *advance =
                kit::iconButton(LineIcon::minus, theme::note, QStringLiteral("Avans ekle"), "staffAddAdvance");
            connect(advance, &QToolButton::clicked, this,
                    [this, member] { showLedgerEntryDialog(this, store_, member, StaffLedgerType::advance); });
            actions->addWidget(bonus);
            actions->addWidget(advance);
        }
        column->addLayout(actions);
    }
    column->addStretch();
    if (loginsVisible && user) {
        column->addWidget(
            kit::textLabel(QStringLiteral("%1 yetki · %2")
                               .arg(user->permissions.size())
                               .arg(user->mustChangePassword ? QStringLiteral("İlk girişte şifre değişmeli")
                                                             : QStringLiteral("Şifre aktif")),
                           12, QFont::Normal, theme::mutedText, "staffLoginFoot"));
    }
    return box;
}

// The member is taken by value: the coroutine outlives its caller, and its own shared pointer
// keeps the record alive across the waits.
QCoro::Task<> StaffPage::showStaffDialog(std::shared_ptr<StaffMember> member) {
    // The page can be destroyed while a dialog is open. This guarded pointer then turns null, and
    // it is tested after a wait before any member, store_ included, is used again.
    QPointer<StaffPage> self(this);
    co_await waitForDialogRouteToSettle();
    if (!self) co_return;
    const StaffEditorResult result = co_await showStaffEditorDialog(this, store_, member);
    if (!self || !result.saved) co_return;
    // The store announced the save; the cloud login follows while connected.
    if (!result.user || result.email.isEmpty() || !faceOf(store_).cloudConnected()) co_return;
    // An empty result means success; otherwise it holds the text to show to the user.
    const std::optional<QString> failure =
        co_await syncStaffCloudLogin(store_, result.user, result.email, result.password, result.loginEnabled);
    if (!self) co_return;
    // A failure goes first, then the notice that the login was renewed when a password was
    // entered. A password of blanks alone counts as none and gives the general message.
    QString text;
    if (failure)
        text = *failure;
    else if (!result.password.trimmed().isEmpty())
        text = QStringLiteral("Personel bulut girişi güncellendi: ") + result.email;
    else
        text = QStringLiteral("Personel ve bulut hesap bilgileri güncellendi.");
    showSnackBar(this, text);
}

QCoro::Task<> StaffPage::handleAction(std::shared_ptr<StaffMember> member, QString action) {
    QPointer<StaffPage> self(this);
    if (action == QStringLiteral("edit")) {
        // Nothing of the page is used after this wait, so this branch needs no check of self.
        co_await showStaffDialog(member);
    } else if (action == QStringLiteral("toggle")) {
        // Read before the switch, because the record is shared and its state may differ
        // afterwards. The message has to tell what was done, not what the state is now.
        const bool wasActive = member->isActive;
        const std::optional<QString> refusal = co_await toggleStaffActive(store_, member);
        if (!self) co_return;
        if (refusal)
            showSnackBar(this, *refusal);
        else
            showSnackBar(
                this, wasActive ? member->name + QStringLiteral(" arşivlendi ve aktif personel listesinden kaldırıldı.")
                                : member->name + QStringLiteral(" yeniden aktif edildi."));
    } else if (action == QStringLiteral("delete")) {
        const QString key = QStringLiteral("staffDeleteConfirm");
        const QString title = QStringLiteral("Personel kalıcı olarak silinsin mi?");
        const QString text =
            member->name +
            QStringLiteral(" kaydı ve bağlı kullanıcı hesabı kalıcı olarak silinecek. Bu işlem geri alınamaz.");
        const QString yes = QStringLiteral("Kalıcı sil");
        const bool sure = co_await kit::confirm(this, key, title, text, yes);
        // self must be tested before deleteStaff, since store_ is reached through the page. A
        // declined question ends here with nothing changed.
        if (!sure || !self) co_return;
        const std::optional<QString> refusal = co_await deleteStaff(store_, member);
        // Only a refusal is reported here; a successful deletion shows no message.
        if (refusal && self) showSnackBar(this, *refusal);
    }
}
