/*
 * Lists the current branch's customers page by page, with search, group and archive filters, a
 * menu of actions on the rows and an export. A filter setter changes its member, gives the model a
 * new test through applyFilter() and returns to page one; the list page reaches build(),
 * computeFigures() and refreshCount() through its hooks. The model holds the records, while
 * figures_ holds numbers for the shown page alone and must be filled before buildRow() reads it.
 * openSearch() and handleCustomerAction() can outlast the page while a dialog is open, so they
 * hold a QPointer to it.
 */
#include "modules/customers/customers_page.h"

#include <QAction>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/rules/customer_figures.h"
#include "core/rules/formatters.h"
#include "core/rules/pagination.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_customers.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/flow_layout.h"
#include "kit/form_pieces.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/picker_list.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/customers/customer_add_dialogs.h"
#include "modules/customers/customer_widgets.h"
#include "shared/customer_avatar.h"
#include "shared/customer_badges.h"
#include "shared/customer_dialogs.h"
#include "shared/export_menu_button.h"
#include "shared/pagination_bar.h"

using kit::textLabel;

namespace {

// Expects a query already trimmed and put through simpleLower(), as filterKeep() does; here only
// the customer's side is folded. An empty query keeps everyone. Otherwise one field or one tag
// containing the text is enough, so "555" finds the phone "0555 12" but "55512" does not, because
// spaces in the stored number count.
bool matchesQuery(const Customer &customer, const QString &query) {
    if (query.isEmpty()) return true;
    if (simpleLower(customer.name).contains(query) || simpleLower(customer.phone).contains(query) ||
        simpleLower(customer.email).contains(query))
        return true;
    return std::any_of(customer.tags.begin(), customer.tags.end(),
                       [&query](const QString &tag) { return simpleLower(tag).contains(query); });
}

QString groupFilterLabel(std::optional<CustomerGroup> group) {
    return group ? customerGroupLabel(*group) : QStringLiteral("Tümü");
}

// The figures that change the rows: the customer's own record aside.
bool touchesFigures(const StoreChange &change) {
    return change.touches(Collection::appointments) || change.touches(Collection::salesTickets) ||
           change.touches(Collection::membershipPlans) || change.touches(Collection::services);
}

// Changes that decide whether the user may see the current branch.
bool touchesAccess(const StoreChange &change) {
    return change.touches(Collection::branches) || change.touches(Collection::users) ||
           change.touches(Collection::staff);
}

}  // namespace

CustomersPage::CustomersPage(AppStore &store, AreaRegistry &areas, QWidget *parent)
    : QWidget(parent), store_(store), areas_(areas), open_(std::make_shared<bool>(branchOpen())) {
    setObjectName(QStringLiteral("customersPage"));
    // Connected before the model, so it reads the fresh answer.
    connect(&faceOf(store_), &StoreFace::stateChanged, this, [this](const StoreChange &change) {
        // The model's filter shares this bool, so writing through the pointer changes its answer
        // without a new setKeep().
        if (change.currentBranch || touchesAccess(change)) *open_ = branchOpen();
    });
    connect(&faceOf(store_), &StoreFace::sessionChanged, this, [this] {
        *open_ = branchOpen();
        // Neither 0 nor 1 equals -1, so the next build() makes the header again even at an
        // unchanged width.
        builtHeaderWide_ = -1;  // the add button follows the signed-in user's rights
    });
    RecordQuery<Customer> query{
        .collection = Collection::customers, .list = &StoreFace::customers, .branch = &Customer::branchId};
    query.byText = &Customer::name;
    // Listed once, already filtered: the first show sorts the branch's customers a single time.
    query.keep = filterKeep();
    model_ = new RecordRowsModel<Customer>(faceOf(store_), std::move(query), this);
    // The filter reads *open_, which depends on branches, users and staff and not on the customer
    // records, so those changes have to run the query again. The figures take no part in the
    // filter: a new ticket alters what a row says, not which rows are listed, and a repaint is
    // enough.
    model_->requeryOn(touchesAccess);
    model_->repaintOn(touchesFigures);
    kit::ListPage::Hooks hooks;
    hooks.build = [this] { build(); };
    // Packs two independent breakpoints into one number from 0 to 3: the header goes by the page's
    // own width, the rows by the window's. A wide header with narrow rows gives 2, both wide give
    // 3, so crossing either limit changes the value.
    hooks.band = [this] { return int(width() >= kWideHeader) * 2 + int(window()->width() >= kWideRows); };
    hooks.recompute = [this] { computeFigures(); };
    hooks.shownRows = [this] { return kit::ListPage::rowsOf(shownCustomers()); };
    hooks.refreshFigures = [this] { refreshCount(); };
    list_ = new kit::ListPage(this, faceOf(store_), std::move(hooks));
    list_->followModel(model_);

    const kit::ScrollBody body = kit::scrollingBody(this, "customersScroll", "customersContent", {20, 18, 20, 24}, 12);
    scroll_ = body.scroll;
    QVBoxLayout *column = body.column;
    headerSlot_ = new QVBoxLayout;
    chipSlot_ = new QVBoxLayout;
    rowsSlot_ = new QVBoxLayout;
    column->addLayout(headerSlot_);
    column->addLayout(chipSlot_);
    column->addLayout(rowsSlot_);
    column->addStretch(1);
    // Made in its place: the host's size now, so the first build picks the band it is shown at and the layout
    // does not ask for a second one.
    if (parent) resize(parent->size());
    // Has to come last: build() puts its widgets into the scroll area and the three slots, and
    // reads both the model and the list page.
    rebuild();
}

bool CustomersPage::mayManage() const { return faceOf(store_).hasPermission(UserPermission::customersManage); }

// Without a signed-in user the branch counts as open; the check against the current branch applies
// once someone is signed in.
bool CustomersPage::branchOpen() const {
    return !faceOf(store_).isAuthenticated() ||
           branchAvailableToCurrentUser(faceOf(store_), faceOf(store_).currentBranchId);
}

// The query, group and archive choice are copied into the returned function, so changing those
// members has no effect until applyFilter() hands over a new one. The branch answer is different:
// it is shared through open_ and read afresh for each customer. Nothing refers to the page itself,
// so the model can keep the function without depending on the page's members. The query is folded
// once here instead of once per customer.
std::function<bool(const Customer &)> CustomersPage::filterKeep() const {
    const QString query = simpleLower(searchText_.trimmed());
    return [open = open_, query, group = groupFilter_, archived = showArchived_](const Customer &c) {
        return *open && c.isArchived == archived && (!group || c.group == *group) && matchesQuery(c, query);
    };
}

void CustomersPage::applyFilter() { model_->setKeep(filterKeep()); }

void CustomersPage::setSearchText(const QString &text) {
    searchText_ = text;
    applyFilter();
    // A narrower result may have fewer pages than the one being viewed, so a changed filter starts
    // again at the first page. The group and archive setters do the same.
    list_->setPage(1);
}

void CustomersPage::setGroupFilter(std::optional<CustomerGroup> group) {
    groupFilter_ = group;
    applyFilter();
    list_->setPage(1);
}

void CustomersPage::setShowArchived(bool archived) {
    showArchived_ = archived;
    applyFilter();
    list_->setPage(1);
}

void CustomersPage::setPage(int page) { list_->setPage(page); }

int CustomersPage::shownPage() const { return list_->shownPage(model_->rowCount()); }

// The records are already filtered by the model; this cuts out the current page. Rows and their
// figures both start from this slice, which keeps them about the same customers.
std::vector<std::shared_ptr<Customer>> CustomersPage::shownCustomers() const {
    return paginateItems(model_->records(), list_->page());
}

bool CustomersPage::eventFilter(QObject *watched, QEvent *event) {
    // The field is read-only and serves as a button for the picker. Returning true keeps the
    // release from the line edit. The icons inside the field are buttons of their own and get
    // their own events, so a tap on the clear icon does not come through here. After a header
    // rebuild search_ points to the new field, and the old one no longer matches.
    if (watched == search_ && event->type() == QEvent::MouseButtonRelease) {
        openSearch();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CustomersPage::rebuild() { list_->buildNow(); }

// The shown page's figures in one pass over the appointments and the tickets.
void CustomersPage::computeFigures() {
    QSet<QString> ids;
    for (const auto &customer : shownCustomers()) ids.insert(customer->id);
    // The id set limits the result to the shown page. A customer missing from the map gets default
    // figures through value(), so reading figures_ for an unknown id does no harm.
    figures_ = customerFiguresByCustomer(faceOf(store_).appointments, faceOf(store_).salesTickets, &ids);
}

// Counts the whole filtered list, not the shown page: "12 aktif müşteri" in the wide header, "12
// aktif" or "12 arşiv" in the narrow one. The label is looked up by name because the header, and
// the label with it, is replaced now and then. header_ must exist by the time this runs.
void CustomersPage::refreshCount() {
    const int count = model_->rowCount();
    if (auto *label = header_->findChild<QLabel *>(QStringLiteral("customerCount"))) {
        const QString view = showArchived_ ? QStringLiteral("arşivlenmiş") : QStringLiteral("aktif");
        label->setText(width() >= kWideHeader ? QStringLiteral("%1 %2 müşteri").arg(count).arg(view)
                                              : QStringLiteral("%1 %2").arg(count).arg(
                                                    showArchived_ ? QStringLiteral("arşiv") : QStringLiteral("aktif")));
    }
}

void CustomersPage::build() {
    const int headerWide = width() >= kWideHeader;
    // The header is kept between builds and made again only when its width band changes or the
    // session handler has reset the marker. It comes first because the count label and the search
    // field used below live in it.
    if (!header_ || headerWide != builtHeaderWide_) rebuildHeader();
    rebuildChips();
    refreshCount();
    search_->setText(searchText_);
    // With a search text only the clear icon shows; with a blank one the magnifier and the arrow
    // show instead. The clear action is told apart by its object name, so that name has to match
    // the one set in rebuildHeader().
    for (QAction *action : search_->actions())
        action->setVisible(action->objectName() == QLatin1String("searchClear") ? !searchText_.trimmed().isEmpty()
                                                                                : searchText_.trimmed().isEmpty());

    const bool wide = window()->width() >= kWideRows;
    if (rows_) {
        // Hidden at once so the old rows do not stand beside the new ones, but deleted later,
        // since a build can be started by a signal from a widget inside them.
        rows_->hide();
        rows_->deleteLater();
    }
    // Made inside the page before its rows: each widget takes the page's style once, when it is put in, instead of
    // again with every level its branch is put into later.
    rows_ = new QWidget(scroll_->widget());
    rows_->setObjectName(QStringLiteral("customerRows"));
    auto *layout = new QVBoxLayout(rows_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const int count = model_->rowCount();
    if (count == 0) {
        layout->addWidget(kit::emptyCard(
            showArchived_ ? QStringLiteral("Arşivde müşteri bulunmuyor.") : QStringLiteral("Aktif müşteri bulunamadı."),
            "customersEmpty", "customersEmptyText"));
    } else {
        const bool manage = mayManage();
        // Must run before the loop, because buildRow() only looks numbers up in figures_ and does
        // not compute them.
        computeFigures();
        if (!customerFiguresCoverTheBusiness(faceOf(store_))) {
            auto *scope = kit::paragraph(customerui::kPartialFiguresNote, 12, theme::mutedText);
            scope->setObjectName(QStringLiteral("customerFiguresScope"));
            layout->addWidget(scope);
        }
        for (const auto &customer : shownCustomers()) {
            // The list page receives the row together with the function that made it, so a single
            // row can be made anew. The customer, the width choice and the rights are fixed copies
            // from this build, while figures_ is read when the function runs and so gives the
            // latest numbers.
            auto make = [this, customer, wide, manage] { return buildRow(customer, wide, manage, rows_); };
            QWidget *row = make();
            layout->addWidget(row);
            list_->placeRow(customer.get(), customer->id, row, make);
        }
        layout->addWidget(list_->pager(count, "customersPager", rows_));
    }
    rowsSlot_->addWidget(rows_);
}

void CustomersPage::rebuildHeader() {
    const bool wide = width() >= kWideHeader;
    // Remembered for build(), which compares it with the current width to decide whether this
    // header still fits.
    builtHeaderWide_ = wide;
    if (header_) {
        header_->hide();
        header_->deleteLater();
    }
    header_ = new QWidget(scroll_->widget());
    header_->setObjectName(QStringLiteral("customersHeader"));

    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("customerSearch"));
    // Text cannot be typed here; it arrives through setText() in build(), which works on a
    // read-only field too.
    search_->setReadOnly(true);
    search_->setCursor(Qt::PointingHandCursor);
    search_->setPlaceholderText(QStringLiteral("Dokunup listeden müşteri seçin"));
    search_->setMinimumHeight(40);
    search_->addAction(pickerGlyph(PickerGlyph::search, theme::mutedText), QLineEdit::LeadingPosition);
    QAction *clear = search_->addAction(pickerGlyph(PickerGlyph::close, theme::mutedText), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("searchClear"));
    clear->setToolTip(QStringLiteral("Aramayı temizle"));
    // Clears the search text alone; the group and archive choices stay as they are.
    connect(clear, &QAction::triggered, this, [this] { setSearchText(QString()); });
    QAction *arrow = search_->addAction(appIcon(AppIcon::arrowDropDown, theme::mutedText), QLineEdit::TrailingPosition);
    arrow->setObjectName(QStringLiteral("searchArrow"));
    connect(arrow, &QAction::triggered, this, [this] { openSearch(); });
    search_->installEventFilter(this);
    auto *searchBox = new QWidget;
    auto *searchLayout = new QVBoxLayout(searchBox);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(4);
    searchLayout->addWidget(textLabel(QStringLiteral("Müşteri ara"), 12, QFont::Medium, theme::mutedText));
    searchLayout->addWidget(search_);

    auto *countBox = new QWidget;
    countBox->setObjectName(QStringLiteral("customerCountBox"));
    theme::styleFrame(countBox, theme::chipBackground, theme::outline, 8);
    countBox->setFixedHeight(40);
    auto *countLayout = new QHBoxLayout(countBox);
    countLayout->setContentsMargins(10, 0, 12, 0);
    countLayout->setSpacing(6);
    countLayout->addWidget(kit::iconLabel(appIcon(AppIcon::people, theme::primary), 18));
    // Starts empty and is filled by refreshCount(), which finds it by this name right after the
    // header is built.
    countLayout->addWidget(textLabel(QString(), 13, QFont::DemiBold, theme::onSurface, "customerCount"));

    // The document is put together when the button asks for it, so it follows the filters of that
    // moment and not those in force when the header was built.
    auto *exportButton =
        new ExportMenuButton([this] { return exportDocument(); }, QStringLiteral("Dışa aktar"), true, true);
    exportButton->setObjectName(QStringLiteral("customersExport"));

    // Stays null without the right to manage customers, so both layouts below test it before
    // adding it.
    QPushButton *add = nullptr;
    if (mayManage()) {
        add = new QPushButton(appIcon(AppIcon::people, theme::onPrimary), QStringLiteral("Müşteri ekle"));
        add->setObjectName(QStringLiteral("addCustomer"));
        setButtonKind(add, ButtonKind::filled);
        add->setFixedHeight(40);
        connect(add, &QPushButton::clicked, this, [this] { showAddCustomer(); });
    }

    auto *layout = new QVBoxLayout(header_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    if (wide) {
        line->addWidget(searchBox, 1);
        // The search box is taller than its neighbours by the caption above the field. Aligning
        // the others to the bottom puts them level with the field itself.
        line->addWidget(countBox, 0, Qt::AlignBottom);
        line->addWidget(exportButton, 0, Qt::AlignBottom);
        if (add) line->addWidget(add, 0, Qt::AlignBottom);
        layout->addLayout(line);
    } else {
        layout->addWidget(searchBox);
        line->addWidget(countBox);
        line->addStretch(1);
        line->addWidget(exportButton);
        if (add) line->addWidget(add);
        layout->addLayout(line);
    }
    headerSlot_->addWidget(header_);
}

void CustomersPage::rebuildChips() {
    // The chips are created on the first call; later calls only set which of them are on.
    if (!chips_) {
        chips_ = new QWidget(scroll_->widget());
        chips_->setObjectName(QStringLiteral("customerChips"));
        auto *flow = new FlowLayout(8, 8, false, chips_);
        flow->setContentsMargins(0, 0, 0, 0);
        auto add = [&](const QString &text, const char *name, std::function<void()> choose) {
            auto *chip = kit::filterChip(text, name);
            // A checkable button flips itself when clicked, so tapping the chip that is already on
            // would switch it off although the filter is unchanged. Calling rebuildChips() after
            // the choice sets every chip from the filters again.
            connect(chip, &QPushButton::clicked, this, [this, choose] {
                choose();
                rebuildChips();
            });
            flow->addWidget(chip);
        };
        // The row mixes two separate choices. "Tümü" and the group chips set the group, "Aktif
        // müşteriler" and "Arşiv" set the archive view, and neither touches the other: "Arşiv"
        // followed by "VIP" lists archived VIP customers.
        add(QStringLiteral("Tümü"), "chipAll", [this] { setGroupFilter(std::nullopt); });
        add(QStringLiteral("Aktif müşteriler"), "chipActive", [this] { setShowArchived(false); });
        add(QStringLiteral("Arşiv"), "chipArchive", [this] { setShowArchived(true); });
        add(QStringLiteral("Standart"), "chipStandard", [this] { setGroupFilter(CustomerGroup::standard); });
        add(QStringLiteral("Devamlı"), "chipLoyal", [this] { setGroupFilter(CustomerGroup::loyal); });
        add(QStringLiteral("VIP"), "chipVip", [this] { setGroupFilter(CustomerGroup::vip); });
        chipSlot_->addWidget(chips_);
    }
    // An empty groupFilter_ equals no group, so "Tümü" is then the only group chip that is on.
    auto set = [this](const char *name, bool on) {
        if (auto *chip = chips_->findChild<QPushButton *>(QLatin1String(name))) chip->setChecked(on);
    };
    set("chipAll", !groupFilter_);
    set("chipActive", !showArchived_);
    set("chipArchive", showArchived_);
    set("chipStandard", groupFilter_ == CustomerGroup::standard);
    set("chipLoyal", groupFilter_ == CustomerGroup::loyal);
    set("chipVip", groupFilter_ == CustomerGroup::vip);
}

// Builds one card from the customer and the figures computed beforehand. The wide form puts
// visits, balance and last visit in a column on the right; the narrow form folds the same values
// into a line at the bottom. Both use the object names visitsValue and lastVisit, so a lookup by
// name works in either form. The menu is added only when manage is true.
QWidget *CustomersPage::buildRow(const std::shared_ptr<Customer> &customer, bool wide, bool manage, QWidget *parent) {
    const CustomerFigures figures = figures_.value(customer->id);
    const CustomerNote *alert = nullptr;
    // Only the first note marked as a staff alert is shown, in the order the notes are stored. The
    // pointer goes into the customer's own list and is used within this call only.
    for (const auto &note : customer->timelineNotes)
        if (note.isStaffAlert) {
            alert = &note;
            break;
        }

    auto *card = kit::cardBox("customerRow");
    // In its parent before its pieces, and each layout in its place before it is filled: a piece takes the
    // style once.
    card->setParent(parent);
    card->setProperty("customerRow", true);
    card->setProperty("customerId", customer->id);
    // Keeps the id and not the record, and looks it up at the tap, so the card opens with the
    // object the model holds at that time. If the customer has left the list meanwhile, the tap
    // does nothing.
    kit::onTap(card, [this, id = customer->id] {
        for (const auto &customer : model_->records())
            if (customer->id == id) {
                openProfile(customer);
                break;
            }
    });
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(14, 12, 10, 12);
    outer->setSpacing(8);
    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    outer->addLayout(line);
    line->addWidget(new CustomerAvatar(*customer, 48, 2), 0, Qt::AlignTop);

    auto *info = new QVBoxLayout;
    info->setSpacing(4);
    line->addLayout(info, 1);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(8);
    info->addLayout(nameLine);
    auto *name = new kit::ElidedLabel(customer->name);
    name->setObjectName(QStringLiteral("customerName"));
    name->setFont(theme::font(15, QFont::Bold));
    nameLine->addWidget(name, 1);
    if (customer->isArchived)
        nameLine->addWidget(kit::pill(QStringLiteral("Arşivde"), theme::mutedText, "archivedChip"));
    auto *badges = new CustomerBadges(faceOf(store_), *customer, true, 4, card);
    // Whether there is a badge to show is known only after construction. An empty widget is
    // deleted, as it would otherwise remain a child of the card without a place in the layout.
    if (!badges->texts().isEmpty())
        info->addWidget(badges);
    else
        delete badges;
    QString contact = customer->phone;
    if (!customer->email.isEmpty()) contact += QStringLiteral(" · ") + customer->email;
    auto *contactLabel = new kit::ElidedLabel(contact);
    contactLabel->setObjectName(QStringLiteral("customerContact"));
    QPalette muted = contactLabel->palette();
    muted.setColor(QPalette::WindowText, theme::mutedText);
    contactLabel->setPalette(muted);
    info->addWidget(contactLabel);
    if (alert) {
        auto *box = kit::toneBox("staffAlert", theme::errorNotice.fill, theme::errorNotice.border, 6);
        box->setParent(card);
        auto *boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(8, 5, 8, 5);
        boxLayout->setSpacing(6);
        boxLayout->addWidget(kit::iconLabel(lineIcon(LineIcon::warning, theme::errorNotice.text), 16), 0, Qt::AlignTop);
        auto *text = kit::paragraph(alert->text, 12, theme::errorNotice.text, QFont::DemiBold);
        text->setObjectName(QStringLiteral("staffAlertText"));
        boxLayout->addWidget(text, 1);
        info->addWidget(box);
    }
    if (!customer->tags.isEmpty()) {
        auto *tags = new QWidget(card);
        tags->setObjectName(QStringLiteral("customerTags"));
        auto *flow = new FlowLayout(6, 6, true, tags);
        flow->setContentsMargins(0, 0, 0, 0);
        // At most four tags are shown, so a customer with six shows the first four.
        for (const QString &tag : customer->tags.mid(0, 4))
            flow->addWidget(kit::toneChip(tag, theme::primary, "tagChip"));
        info->addWidget(tags);
    }

    // Decides which balance text the row gets. Debt and credit get one in either form; a settled
    // account gets none, so its row carries no balance at all.
    const customerui::BalanceFigure balance = customerui::balanceFigure(figures.balance);
    const QString visitsValue = QStringLiteral("%1 ziyaret · %2").arg(figures.visits).arg(money(figures.lifetimeValue));
    if (wide) {
        auto *column = new QWidget(card);
        column->setObjectName(QStringLiteral("customerFigures"));
        column->setFixedWidth(220);
        auto *figuresLayout = new QVBoxLayout(column);
        figuresLayout->setContentsMargins(0, 0, 0, 0);
        figuresLayout->setSpacing(3);
        auto addRight = [figuresLayout](QLabel *label) {
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            figuresLayout->addWidget(label);
        };
        addRight(textLabel(visitsValue, 13, QFont::Bold, theme::onSurface, "visitsValue"));
        if (balance.kind == customerui::BalanceFigure::Kind::debt)
            addRight(
                textLabel(QStringLiteral("Borç: ") + balance.value, 12, QFont::DemiBold, theme::error, "balanceLine"));
        else if (balance.kind == customerui::BalanceFigure::Kind::credit)
            addRight(textLabel(QStringLiteral("Alacak: ") + balance.value, 12, QFont::DemiBold, theme::successTone.text,
                               "balanceLine"));
        // lastVisit is optional and is read only when set; a customer without one gets a sentence
        // in place of the date.
        addRight(textLabel(figures.lastVisit ? QStringLiteral("Son ziyaret: ") + formatDate(*figures.lastVisit)
                                             : QStringLiteral("Tamamlanan ziyaret yok"),
                           12, QFont::Normal, theme::mutedText, "lastVisit"));
        figuresLayout->addStretch(1);
        line->addWidget(column, 0, Qt::AlignTop);
    }
    if (manage) {
        auto *menuButton = kit::moreButton(QStringLiteral("Müşteri işlemleri"), "customerActions");
        menuButton->setParent(card);
        // Given the button as parent because setMenu() does not take ownership; this way the menu
        // goes when the row is deleted.
        auto *menu = new QMenu(menuButton);
        menu->setObjectName(QStringLiteral("customerActionsMenu"));
        // The inner handler keeps the bare pointer to the action code. That holds because the
        // callers below pass string literals, which live as long as the program; a temporary
        // string would dangle by the time the menu is used. The customer is held by shared pointer
        // and so stays alive as long as the menu entry.
        auto addAction = [this, menu, customer](const QString &text, const char *action) {
            QAction *item = menu->addAction(text);
            item->setData(QString::fromLatin1(action));
            connect(item, &QAction::triggered, this,
                    [this, customer, action] { handleCustomerAction(customer, QString::fromLatin1(action)); });
        };
        // Archive and restore exclude each other, chosen by the state at the time the row is
        // built. The codes must match those handleCustomerAction() compares with.
        if (customer->isArchived)
            addAction(QStringLiteral("Arşivden çıkar"), "restore");
        else
            addAction(QStringLiteral("Arşivle (geçmiş korunur)"), "archive");
        addAction(QStringLiteral("Kalıcı sil (yalnızca geçmişsiz)"), "delete");
        menuButton->setMenu(menu);
        line->addWidget(menuButton, 0, Qt::AlignTop);
    }
    if (!wide) {
        QString summary = visitsValue;
        if (balance.kind == customerui::BalanceFigure::Kind::debt)
            summary += QStringLiteral(" · Borç ") + balance.value;
        else if (balance.kind == customerui::BalanceFigure::Kind::credit)
            summary += QStringLiteral(" · Alacak ") + balance.value;
        auto *bottom = new QHBoxLayout;
        outer->addLayout(bottom);
        bottom->addWidget(textLabel(summary, 12, QFont::DemiBold, theme::onSurface, "visitsValue"), 1);
        bottom->addWidget(textLabel(figures.lastVisit ? formatDate(*figures.lastVisit) : QStringLiteral("Ziyaret yok"),
                                    12, QFont::Normal, theme::mutedText, "lastVisit"));
    }
    if (customer->isArchived) {
        // The effect applies to the card with everything in it, and the card takes ownership. It
        // changes only the look: an archived row can still be opened and its menu used.
        auto *fade = new QGraphicsOpacityEffect(card);
        fade->setOpacity(0.68);
        card->setGraphicsEffect(fade);
    }
    return card;
}

// Offers the branch's customers from the active or the archived side, whichever is shown, and
// leaves the group filter out of the choice. The picked customer then becomes the page's search
// text.
QCoro::Task<> CustomersPage::openSearch() {
    QPointer<CustomersPage> self = this;
    std::vector<std::shared_ptr<Customer>> choices;
    for (const auto &customer : customersForBranch(faceOf(store_)))
        if (customer->isArchived == showArchived_) choices.push_back(customer);
    const QString title = showArchived_ ? QStringLiteral("Arşivde müşteri ara") : QStringLiteral("Müşteri ara");
    std::shared_ptr<Customer> picked = co_await showCustomerPickerDialog(this, std::move(choices), title);
    co_await waitForDialogRouteToSettle();
    // The page may have been closed while the picker was open, so its members are touched only
    // after this check. A cancelled picker leaves the filters as they were.
    if (!self || !picked) co_return;
    // The list is narrowed by name and not by id, so namesakes appear beside the picked customer.
    searchText_ = picked->name;
    // The picker ignored the group, so a filter left on "VIP" could hide the standard customer who
    // was just picked.
    groupFilter_.reset();
    applyFilter();
    list_->setPage(1);
}

// The customer and the action code are taken by value because the coroutine goes on after its
// caller has returned, when references to the caller's objects could be gone. Restoring happens at
// once; archiving and deleting ask first. A code other than these three ends without effect.
QCoro::Task<> CustomersPage::handleCustomerAction(std::shared_ptr<Customer> customer, QString action) {
    QPointer<CustomersPage> self = this;
    if (action == QLatin1String("restore")) {
        restoreCustomer(store_, *customer);
        co_return;
    }
    if (action == QLatin1String("archive")) {
        const QString text =
            QStringLiteral("%1 aktif listeden kaldırılacak; geçmiş kayıtları korunacak.").arg(customer->name);
        const bool yes =
            co_await kit::confirm(this, QStringLiteral("archiveCustomerDialog"),
                                  QStringLiteral("Müşteri arşive alınsın mı?"), text, QStringLiteral("Arşive al"));
        if (!yes) co_return;
        archiveCustomer(store_, *customer);
        if (self)
            showSnackBar(this, QStringLiteral("%1 arşivlendi. Müşteriler ekranındaki “Arşiv” filtresinden "
                                              "ulaşabilirsiniz.")
                                   .arg(customer->name));
        co_return;
    }
    if (action != QLatin1String("delete")) co_return;
    const QString text = QStringLiteral(
                             "%1 yalnızca randevu, adisyon veya sadakat geçmişi yoksa kalıcı silinebilir. "
                             "Geçmişi varsa arşive almanız gerekir.")
                             .arg(customer->name);
    const bool yes =
        co_await kit::confirm(this, QStringLiteral("deleteCustomerDialog"),
                              QStringLiteral("Müşteri kalıcı olarak silinsin mi?"), text, QStringLiteral("Kalıcı sil"));
    // store_ is reached through the page, so a page closed during the question ends the deletion
    // here even after a yes.
    if (!yes || !self) co_return;
    const std::optional<QString> refusal = deleteCustomerPermanently(store_, *customer);
    // No refusal means the customer was deleted and nothing more is said. Otherwise the returned
    // text explains why not, provided the page is still there to show it.
    if (!refusal || !self) co_return;
    co_await kit::tell(this, QStringLiteral("customerNotDeletedDialog"), QStringLiteral("Müşteri silinemedi"),
                       *refusal);
}

QCoro::Task<> CustomersPage::showAddCustomer() { co_await showAddCustomerDialog(this, store_); }

void CustomersPage::openProfile(const std::shared_ptr<Customer> &customer) {
    // Goes through the registry's action, so this page does not need the card's header; with no
    // action registered a tap has no effect. The empty last argument says that the card is not
    // opened from an appointment.
    if (areas_.actions.showCustomerProfile) areas_.actions.showCustomerProfile(this, mayManage(), customer, store_, {});
}

// Covers the whole filtered list on all its pages, in the model's order.
ExportDocumentData CustomersPage::exportDocument() const {
    const auto &listed = model_->records();
    // Computed afresh without an id set, because figures_ knows only the shown page and would
    // leave the other customers with default figures.
    const auto figures = customerFiguresByCustomer(faceOf(store_).appointments, faceOf(store_).salesTickets);
    const int n = int(listed.size());
    ExportDocumentData document;
    document.title = QStringLiteral("Vorla • Müşteriler");
    document.fileName =
        QStringLiteral("Vorla_Musteriler_") + (showArchived_ ? QStringLiteral("Arsiv") : QStringLiteral("Aktif"));
    document.subtitle = QStringLiteral("%1 %2 müşteri")
                            .arg(n)
                            .arg(showArchived_ ? QStringLiteral("arşivlenmiş") : QStringLiteral("aktif"));
    document.summary = {
        {QStringLiteral("Gösterilen müşteri"), QString::number(n)},
        {QStringLiteral("Liste"), showArchived_ ? QStringLiteral("Arşiv") : QStringLiteral("Aktif müşteriler")},
        {QStringLiteral("Grup filtresi"), groupFilterLabel(groupFilter_)}};
    ExportSection section;
    section.title = QStringLiteral("Müşteri listesi");
    section.headers = {QStringLiteral("Müşteri"), QStringLiteral("Telefon"), QStringLiteral("E-posta"),
                       QStringLiteral("Grup"),    QStringLiteral("Ziyaret"), QStringLiteral("Toplam harcama"),
                       QStringLiteral("Hesap"),   QStringLiteral("Durum")};
    for (const auto &customer : listed) {
        const CustomerFigures f = figures.value(customer->id);
        // The cells must follow the order of the headers above. The balance is written with its
        // sign here, so a credit of 50 is passed on as -50, whereas the row on the page words it
        // as "Alacak" with a positive amount.
        section.rows.append({customer->name, customer->phone, customer->email, customerGroupLabel(customer->group),
                             QString::number(f.visits), money(f.lifetimeValue), money(f.balance),
                             customer->isArchived ? QStringLiteral("Arşiv") : QStringLiteral("Aktif")});
    }
    document.sections = {section};
    return document;
}
