/*
 * Shows the customer relations page: a tab bar over three scrolling tabs for membership plans,
 * loyalty points and appointment reminders. A tab draws its content from the store in build(),
 * which place() calls after recompute(); its kit::ListPage gets hooks and store-change filters for
 * deciding when to do so. The two customer tabs share one searched and paged list. Edits go
 * through dialogs that write to the store and leave the tab's widgets alone, so new values appear
 * with a later rebuild or row refresh. Button handlers hold their records by shared pointer,
 * because a record can leave the store while its row is still on screen.
 */
#include "modules/engagement/engagement_page.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/rules/customer_figures.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/rules/pagination.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_loyalty.h"
#include "core/store/app_store_reminders.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/flow_layout.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/url_opener.h"
#include "modules/engagement/engagement_widgets.h"
#include "shared/customer_avatar.h"
#include "shared/loyalty_movement_row.h"
#include "shared/pagination_bar.h"

using kit::textLabel;
using namespace engagementui;

namespace {

// In milliseconds, so a message stays for four seconds.
constexpr int kSnackMs = 4000;

// Makes a tab's content widget and hands its layout back through the pointer. The left and right
// margins of 24 are the 48 that contentWidth() takes off, so the two must change together. The
// widget has no parent until place() gives it to the scroll area.
QWidget *column(QVBoxLayout **layout, const char *objectName) {
    auto *content = new QWidget;
    content->setObjectName(QLatin1String(objectName));
    *layout = new QVBoxLayout(content);
    (*layout)->setContentsMargins(24, 20, 24, 24);
    (*layout)->setSpacing(12);
    return content;
}

// The icon takes the primary colour unless told otherwise; the filled buttons below pass onPrimary
// instead.
QPushButton *actionButton(const QString &text, ButtonKind kind, const char *objectName, LineIcon icon,
                          const QColor &iconColour = theme::primary) {
    return kit::button(text, objectName, kind, kit::EnterPress::dialogRule, lineIcon(icon, iconColour));
}

// A title over its explanation, with an optional action at the right.
QWidget *header(const QString &title, const QString &subtitle, QWidget *action) {
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(title, 20, QFont::Bold, theme::onSurface, "tabTitle"));
    if (!subtitle.isEmpty()) texts->addWidget(kit::paragraph(subtitle, 13, theme::mutedText));
    row->addLayout(texts, 1);
    // A null action is how a tab without the managing right leaves its button out. Aligning to the
    // top keeps the button level with the title when the subtitle wraps.
    if (action) row->addWidget(action, 0, Qt::AlignTop);
    return box;
}

// A customer row's leading part: the avatar, the name and one line under it.
QHBoxLayout *customerLine(const Customer &customer, const QString &subtitle, QWidget *row) {
    // The layout is installed on the row and also returned, so the caller can append its buttons.
    // They end up at the right edge because the texts take all the stretch.
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    layout->addWidget(new CustomerAvatar(customer, 40));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new kit::ElidedLabel(customer.name);
    name->setObjectName(QStringLiteral("customerName"));
    name->setFont(theme::font(14, QFont::Bold));
    texts->addWidget(name);
    auto *under = new kit::ElidedLabel(subtitle);
    under->setObjectName(QStringLiteral("customerSubtitle"));
    QPalette palette = under->palette();
    palette.setColor(QPalette::WindowText, theme::mutedText);
    under->setPalette(palette);
    texts->addWidget(under);
    layout->addLayout(texts, 1);
    return layout;
}

// Reads a whole number from the trimmed text.
std::optional<int> wholeNumber(const QString &text) {
    // toInt() fails on empty text, on "1.5" and on numbers too big for an int, and all of these
    // give nullopt. " 30 " gives 30. Negative numbers pass, so a caller that needs a lower limit
    // has to check it.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A decimal field's value: the stored one while its text is untouched, so a value the field cannot show
// exactly is never rounded by a save.
TypedNumber decimalOrKept(const QLineEdit *field, const QString &initial, double kept) {
    // Compares the text with what the field started with, not the numbers. If a stored 12.345 is
    // shown with two decimals, reading the field back would change it, while the untouched text
    // returns 12.345. Typing something and then restoring the first text also counts as untouched.
    if (field->text() == initial) return {.value = kept};
    return readTypedNumber(field->text());
}

// Takes the content width, not the tab's: a tab 650 wide leaves 650 - 60 = 590 and gets one
// column, and one 700 wide leaves 640 and gets two. The list page uses the same number as its
// width band.
int planColumns(int width) { return width >= 900 ? 3 : width >= 600 ? 2 : 1; }

// The width the column's content has: the tab's own (its viewport lags behind in resize events) less the margins
// and the scroll bar.
int contentWidth(const QWidget *tab) { return tab->width() - 48 - 12; }

}  // namespace

// ---- EngagementTab

EngagementTab::EngagementTab(AppStore &store, bool canManage, const char *objectName, QWidget *parent)
    : QScrollArea(parent), store_(store), canManage_(canManage) {
    setObjectName(QLatin1String(objectName));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Content whose minimum width is larger than the viewport is cut off without a bar to reach
    // it, so rows elide or wrap their text and plan cards are sized from contentWidth().
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Another user may hold other rights.
    connect(&faceOf(store_), &StoreFace::sessionChanged, this,
            [this] { canManage_ = faceOf(store_).hasPermission(UserPermission::engagementManage); });
    // The hooks are stored here but build() belongs to the derived tabs, so nothing may be built
    // in this constructor. The three concrete tabs call rebuild() at the end of their own
    // constructors instead.
    kit::ListPage::Hooks hooks;
    hooks.build = [this] { place(); };
    // The band changes only when the content width crosses 600 or 900. Widening a tab from 1000 to
    // 1100 leaves it at three columns, so the grid would come out with the same number of columns.
    hooks.band = [this] { return planColumns(contentWidth(this)); };
    hooks.recompute = [this] { recompute(); };
    hooks.shownRows = [this] { return shownRows(); };
    hooks.refreshFigures = [this] { refreshFigures(); };
    list_ = new kit::ListPage(this, faceOf(store_), std::move(hooks));
}

void EngagementTab::rebuild() { list_->buildNow(); }

// Replaces the whole content. recompute() has to come first because build() reads its results,
// such as the holder counts on the plan cards. The scroll position is read before the swap and set
// again afterwards, so a change in the store does not throw the reader back to the top; the scroll
// bar limits the value to its range if the new content is shorter.
void EngagementTab::place() {
    recompute();
    const int scrolled = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    // setWidget() alone would delete the old content at once. Taking it out first makes this code
    // its owner, and deleteLater() waits for the event loop, so a rebuild started by a signal from
    // inside the old content does not destroy its sender in the middle of the call.
    if (QWidget *old = takeWidget()) old->deleteLater();
    setWidget(build());
    verticalScrollBar()->setValue(scrolled);
}

// ---- CustomerListTab

CustomerListTab::CustomerListTab(AppStore &store, bool canManage, const char *objectName, QWidget *parent)
    : EngagementTab(store, canManage, objectName, parent) {
    // By name; the search keeps every customer whose name, phone or e-mail holds the text.
    RecordQuery<Customer> query{.collection = Collection::customers, .list = &StoreFace::customers};
    query.byText = &Customer::name;
    // The model holds the customers that pass the filter. setSearch() changes that filter, and
    // shownCustomers() cuts the current page out of the model's records.
    model_ = new RecordRowsModel<Customer>(faceOf(store_), std::move(query), this);
    list_->followModel(model_);
}

void CustomerListTab::setSearch(const QString &text) {
    // The text is kept just as typed, since the rebuilt search field is filled from it; only the
    // copy used for matching is trimmed and folded.
    search_ = text;
    // The folded query is made once and stored in the filter, while the customers' fields are
    // folded at each comparison. A search of nothing but spaces becomes empty and keeps every
    // customer.
    model_->setKeep([query = simpleLower(text.trimmed())](const Customer &customer) {
        return query.isEmpty() || simpleLower(customer.name).contains(query) ||
               simpleLower(customer.phone).contains(query) || simpleLower(customer.email).contains(query);
    });
    // The page number belongs to the former result: someone on page 3 may now have a single page
    // of matches. It is reset before the rebuild so that the first matches are the ones shown.
    list_->setPage(1);
    rebuild();
}

void CustomerListTab::setPage(int page) { list_->setPage(page); }

// The page is asked for with the filtered row count, not the number of customers in the store.
// Both the drawn rows and the shownRows() report come from here, so the list page hears about the
// same customers that are on screen.
std::vector<std::shared_ptr<Customer>> CustomerListTab::shownCustomers() const {
    return paginateItems(model_->records(), list_->shownPage(model_->rowCount()));
}

// Rows are known to the list page by record pointers. addCustomerList() passes the same
// customer.get() to placeRow(), so the two must keep using the same kind of key.
std::vector<const void *> CustomerListTab::shownRows() const { return kit::ListPage::rowsOf(shownCustomers()); }

// The lower part of both customer tabs: search field, rows and pager, with the tab supplying the
// function that makes one row. That function is copied into each placeRow() call to make a single
// row again later, long after build() has returned, so it must not capture build()'s locals by
// reference.
void CustomerListTab::addCustomerList(QVBoxLayout *layout,
                                      std::function<QWidget *(const std::shared_ptr<Customer> &)> row) {
    // setSearch() rebuilds the tab and with it this very field, so calling it directly would
    // replace the field while it is still inside its own callback. The zero timer runs it from the
    // event loop, and with the tab as context the call is dropped if the tab has gone by then.
    layout->addWidget(kit::labelled(QStringLiteral("Müşteri ara"),
                                    new CustomerSearchField(store_, search_, [this](const QString &text) {
                                        QTimer::singleShot(0, this, [this, text] { setSearch(text); });
                                    })));
    std::vector<QWidget *> rows;
    for (const auto &customer : shownCustomers()) {
        rows.push_back(row(customer));
        // The remake function holds the customer by shared pointer, so the record stays alive for
        // as long as the row can be made again.
        list_->placeRow(customer.get(), customer->id, rows.back(), [row, customer] { return row(customer); });
    }
    layout->addWidget(kit::rowsCard(rows, QStringLiteral("Müşteri bulunamadı."), "customerRows"));
    // Without matches the card already shows its empty text, and there are no pages to turn.
    if (model_->rowCount() == 0) return;
    layout->addWidget(list_->pager(model_->rowCount(), "customerPagination"));
}

// ---- MembershipTab

MembershipTab::MembershipTab(AppStore &store, bool canManage, QWidget *parent)
    : CustomerListTab(store, canManage, "membershipTab", parent) {
    // A plan's name and state show in the customers' rows too.
    list_->rebuildOn([](const StoreChange &change) { return change.touches(Collection::membershipPlans); });
    // The first build, which has to come last here: in the base constructors a virtual call would
    // not yet reach this class's build() and recompute().
    rebuild();
}

// Counts the customers with an active membership per plan. It goes through all customers, not just
// the page or search result shown, so the cards give totals. The counts are cleared first, since
// they would otherwise add up from one run to the next. Two customers on plan A and one on B give
// A 2 and B 1; a plan nobody holds has no entry and planCard() reads it as 0.
void MembershipTab::recompute() {
    holders_.clear();
    for (const auto &customer : faceOf(store_).customers)
        if (const auto active = activeMembershipForCustomer(faceOf(store_), *customer)) ++holders_[active->id];
}

// Swaps only the plan grid, so the search field and the customer rows stay as they are. plans_
// must therefore point at the grid now on screen, which is why build() sets it again each time.
void MembershipTab::refreshFigures() { kit::ListPage::replaceWidget(plans_, plansGrid()); }

QWidget *MembershipTab::planCard(const std::shared_ptr<MembershipPlan> &held, int width) {
    const MembershipPlan &plan = *held;
    auto *card = kit::cardBox("planCard");
    card->setProperty("planId", plan.id);
    // The width is 0 in a single column, where the floor of 200 applies and the layout gives the
    // card the rest.
    card->setMinimumWidth(std::max(200, width));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);
    auto *top = new QHBoxLayout;
    auto *name = new kit::ElidedLabel(plan.name);
    name->setObjectName(QStringLiteral("planName"));
    name->setFont(theme::font(17, QFont::Bold));
    top->addWidget(name, 1);
    top->addWidget(plan.isActive ? kit::toneChip(QStringLiteral("Aktif"), theme::success, "planState")
                                 : kit::toneChip(QStringLiteral("Pasif"), theme::mutedText, "planState"));
    layout->addLayout(top);
    layout->addWidget(kit::paragraph(
        plan.description.isEmpty() ? QStringLiteral("Açıklama eklenmedi.") : plan.description, 13, theme::mutedText));
    layout->addWidget(infoLine(QStringLiteral("Ücret"), money(plan.price), "planPrice"));
    layout->addWidget(
        infoLine(QStringLiteral("Süre"), QString::number(plan.durationDays) + QStringLiteral(" gün"), "planDuration"));
    // Turkish puts the sign before the number, so a discount of 10 reads %10. The card shows no
    // decimals, while the dialog fills its field from the stored value.
    layout->addWidget(infoLine(QStringLiteral("İndirim"), QStringLiteral("%") + formatDecimal(plan.discountPercent, 0),
                               "planDiscount"));
    layout->addWidget(infoLine(QStringLiteral("Başlangıç puanı"),
                               QString::number(plan.bonusPoints) + QStringLiteral(" puan"), "planBonus"));
    layout->addWidget(
        infoLine(QStringLiteral("Aktif müşteri"), QString::number(holders_.value(plan.id)), "planHolders"));
    if (canManage_) {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        auto *edit = actionButton(QStringLiteral("Düzenle"), ButtonKind::outlined, "planEdit", LineIcon::edit);
        auto *toggle = plan.isActive
                           ? actionButton(QStringLiteral("Pasife al"), ButtonKind::text, "planToggle", LineIcon::pause)
                           : actionButton(QStringLiteral("Aktif et"), ButtonKind::text, "planToggle", LineIcon::play);
        // The returned task is not awaited: QCoro starts it at once and it carries on after the
        // click handler has ended. The captured pointer keeps the plan alive until then, even if
        // this card is replaced.
        connect(edit, &QPushButton::clicked, this, [this, held] { showPlanDialog(held); });
        connect(toggle, &QPushButton::clicked, this, [this, held] {
            // The plan may have left the store since the card was built; it is then left alone
            // instead of being changed outside the list.
            if (StoreFace::isListed(faceOf(store_).membershipPlans, *held)) toggleMembershipPlan(store_, *held);
        });
        buttons->addWidget(edit);
        buttons->addWidget(toggle);
        buttons->addStretch(1);
        layout->addSpacing(4);
        layout->addLayout(buttons);
    }
    // Cards in the same grid row get the same height. The stretch takes up what a shorter card has
    // left over, so its lines stay together at the top.
    layout->addStretch(1);
    return card;
}

QWidget *MembershipTab::plansGrid() {
    const int available = contentWidth(this);
    const int columns = planColumns(available);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("planCards"));
    auto *plans = new QGridLayout(box);
    plans->setContentsMargins(0, 0, 0, 0);
    plans->setHorizontalSpacing(12);
    plans->setVerticalSpacing(12);
    // Between the columns lie gaps of 12, one fewer than there are columns. With 960 available and
    // three columns a card gets (960 - 24) / 3 = 312. Its minimum is set 20 lower, at 292, so the
    // minimum widths leave some slack and do not push the grid beyond the tab.
    const int cardWidth = (available - 12 * (columns - 1)) / columns;
    int index = 0;
    for (const auto &plan : faceOf(store_).membershipPlans) {
        // Fills row by row: with three columns the fifth plan has index 4 and lands in row 1,
        // column 1, both counted from 0.
        plans->addWidget(planCard(plan, columns == 1 ? 0 : cardWidth - 20), index / columns, index % columns);
        ++index;
    }
    // Columns without a card get their share too, so a single plan in a three-column grid does not
    // spread over the whole width.
    for (int c = 0; c < columns; ++c) plans->setColumnStretch(c, 1);
    return box;
}

QWidget *MembershipTab::build() {
    QVBoxLayout *layout = nullptr;
    QWidget *content = column(&layout, "membershipContent");
    // Stays null without the managing right, and header() then shows the texts alone.
    QPushButton *add = nullptr;
    if (canManage_) {
        add = actionButton(QStringLiteral("Plan ekle"), ButtonKind::filled, "planAdd", LineIcon::add, theme::onPrimary);
        connect(add, &QPushButton::clicked, this, [this] { showPlanDialog(); });
    }
    layout->addWidget(
        header(QStringLiteral("Üyelik planları"),
               QStringLiteral("Süre, ücret, indirim ve başlangıç puanı tanımlayın; müşteriye tek tıkla atayın."), add));
    plans_ = plansGrid();
    layout->addWidget(plans_);
    layout->addSpacing(8);
    layout->addWidget(
        textLabel(QStringLiteral("Müşteri üyelikleri"), 18, QFont::Bold, theme::onSurface, "customersTitle"));
    addCustomerList(layout, [this](const std::shared_ptr<Customer> &customer) -> QWidget * {
        // The end date in the subtitle is read only when a plan is active. This relies on
        // activeMembershipForCustomer() returning a plan only for a customer who has an end date,
        // so keep that in mind when changing either side.
        const auto active = activeMembershipForCustomer(faceOf(store_), *customer);
        const QString subtitle = active ? active->name + QStringLiteral(" · ") +
                                              formatDate(*customer->membershipValidUntil) +
                                              QStringLiteral(" tarihine kadar")
                                        : QStringLiteral("Aktif üyelik yok");
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("membershipRow"));
        row->setProperty("customerId", customer->id);
        QHBoxLayout *line = customerLine(*customer, subtitle, row);
        if (canManage_) {
            // The same button assigns and manages; only its label depends on the active plan,
            // because the dialog behind it handles both.
            auto *assign = kit::button(active ? QStringLiteral("Üyeliği yönet") : QStringLiteral("Üyelik ata"),
                                       "membershipAssign", ButtonKind::outlined, kit::EnterPress::dialogRule);
            connect(assign, &QPushButton::clicked, this, [this, customer] { showAssignDialog(customer); });
            line->addWidget(assign);
        }
        return row;
    });
    layout->addStretch(1);
    return content;
}

// Adds a plan when called without one and edits the given plan otherwise. As a coroutine it is
// suspended at showAlertDialog() while the dialog is open, with its own copy of the plan pointer.
// The writing is done in the Save handler and not after the wait, because only there can invalid
// input still keep the dialog open.
QCoro::Task<> MembershipTab::showPlanDialog(std::shared_ptr<MembershipPlan> plan) {
    // Rights can change with the session while an older button is still on screen, so they are
    // checked again at the moment of use.
    if (!canManage_) co_return;
    const bool editing = plan != nullptr;
    // A copy from the moment of opening. The fields are filled from it and untouched decimals are
    // saved from it, so later changes to the plan do not shift the values under an open dialog.
    const MembershipPlan shown = editing ? *plan : MembershipPlan{};
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("planForm"));
    // Follows the window between two limits: a window 500 wide gives 400, one 320 wide is held at
    // 260 and one 1200 wide at 620.
    content->setMinimumWidth(std::min(620, std::max(260, window()->width() - 100)));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto field = [](const char *name, const QString &text, const QString &suffix) {
        auto *edit = kit::lineField(name, {}, suffix);
        edit->setText(text);
        return edit;
    };
    // The starting texts are kept because decimalOrKept() compares the fields with them on saving.
    const QString feeText = amountFieldText(editing ? shown.price : 0.0);
    const QString discountText = quantityFieldText(editing ? shown.discountPercent : 0.0);
    auto *name = field("planNameField", editing ? shown.name : QString(), {});
    auto *duration = field("planDurationField", editing ? QString::number(shown.durationDays) : QStringLiteral("30"),
                           QStringLiteral("gün"));
    auto *fee = field("planFeeField", feeText, QStringLiteral("TL"));
    auto *discount = field("planDiscountField", discountText, QStringLiteral("%"));
    auto *bonus = field("planBonusField", editing ? QString::number(shown.bonusPoints) : QStringLiteral("0"), {});
    auto *description = new QPlainTextEdit(editing ? shown.description : QString());
    description->setObjectName(QStringLiteral("planDescriptionField"));
    // Tab moves on to the next control instead of typing a tab character, so the form can be
    // walked through by keyboard.
    description->setTabChangesFocus(true);
    description->setFixedHeight(3 * description->fontMetrics().lineSpacing() + 28);
    layout->addWidget(kit::labelled(QStringLiteral("Plan adı"), name));
    auto pair = [layout](QWidget *a, QWidget *b) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(a, 1);
        row->addWidget(b, 1);
        layout->addLayout(row);
    };
    pair(kit::labelled(QStringLiteral("Süre"), duration), kit::labelled(QStringLiteral("Ücret"), fee));
    pair(kit::labelled(QStringLiteral("Hizmet indirimi"), discount),
         kit::labelled(QStringLiteral("Başlangıç puanı"), bonus));
    layout->addWidget(kit::labelled(QStringLiteral("Açıklama"), description));

    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "planCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    auto *save = kit::button(QStringLiteral("Kaydet"), "planSave", ButtonKind::filled, kit::EnterPress::dialogRule);
    KeyboardStableAlertOptions options;
    options.title = editing ? QStringLiteral("Üyelik planını düzenle") : QStringLiteral("Yeni üyelik planı");
    options.content = content;
    options.actions = {cancel, save};
    options.scrollable = window()->width() < 700;
    // The handlers get the store itself and not the tab, so saving does not depend on any member
    // of the tab.
    AppStore &store = store_;
    // The buttons are connected once the dialog exists. The dialog is the context of both
    // connections, so they end with it, and the captured field pointers are used only while it is
    // there.
    auto wire = [&store, plan, shown, feeText, discountText, name, duration, fee, discount, bonus, description, cancel,
                 save](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(save, &QPushButton::clicked, dialog, [=, &store] {
            const auto days = wholeNumber(duration->text());
            const TypedNumber price = decimalOrKept(fee, feeText, shown.price);
            const TypedNumber percent = decimalOrKept(discount, discountText, shown.discountPercent);
            const auto points = wholeNumber(bonus->text());
            // A name of nothing but spaces counts as empty, and a duration has to be at least one
            // day. The check for a value comes before *days is read, so the order matters.
            // Returning without accept() leaves the dialog open with the user's input intact.
            if (name->text().trimmed().isEmpty() || !days || *days <= 0 || !price.value || !percent.value || !points) {
                showSnackBar(
                    dialog,
                    price.tooLarge ? kAmountTooLargeText : QStringLiteral("Plan bilgilerini geçerli biçimde doldurun."),
                    kSnackMs);
                return;
            }
            // A discount outside the range is not refused but brought to the nearest limit, so 150
            // is saved as 100. The name and the description are passed on as typed; the trimming
            // above served only the check.
            const MembershipPlanForm form{.name = name->text(),
                                          .durationDays = *days,
                                          .price = *price.value,
                                          .discountPercent = std::clamp(*percent.value, 0.0, 100.0),
                                          .bonusPoints = *points,
                                          .description = description->toPlainText()};
            // No plan means a new one. An edited plan that was removed while the dialog was open
            // is not written, and the dialog closes as usual.
            if (!plan)
                addMembershipPlan(store, form);
            else if (StoreFace::isListed(faceOf(store).membershipPlans, *plan))
                updateMembershipPlan(store, *plan, form);
            dialog->accept();
        });
        name->setFocus();
    };
    co_await kit::showAlertDialog(this, std::move(options), QStringLiteral("planDialog"), wire);
}

// Runs the same dialog that the area registration offers to the rest of the program; only the
// Opener value differs.
QCoro::Task<> MembershipTab::showAssignDialog(std::shared_ptr<Customer> customer) {
    if (!canManage_) co_return;
    co_await showMembershipDialog(this, store_, std::move(customer), Opener::tab);
}

// ---- LoyaltyTab

LoyaltyTab::LoyaltyTab(AppStore &store, bool canManage, QWidget *parent)
    : CustomerListTab(store, canManage, "loyaltyTab", parent) {
    // The point value shows in every row; movements come with their customer's change, unless alone.
    list_->rebuildOn([](const StoreChange &change) {
        // A change to both movements and customers does not force a full rebuild through this
        // filter; a settings change does, as it affects the amounts in all rows.
        return change.settings ||
               (change.touches(Collection::loyaltyTransactions) && !change.touches(Collection::customers));
    });
    rebuild();
}

// Draws the rules card and then the shared customer list. The settings are read from the store
// while building and are not kept in the tab, so the card is only as fresh as the last build; the
// settings filter in the constructor is what renews it.
QWidget *LoyaltyTab::build() {
    QVBoxLayout *layout = nullptr;
    QWidget *content = column(&layout, "loyaltyContent");
    auto *rules = kit::cardBox("loyaltyRules");
    auto *rulesLayout = new QVBoxLayout(rules);
    rulesLayout->setContentsMargins(18, 16, 18, 16);
    rulesLayout->setSpacing(12);
    QPushButton *edit = nullptr;
    if (canManage_) {
        edit =
            actionButton(QStringLiteral("Kuralları düzenle"), ButtonKind::outlined, "loyaltyRulesEdit", LineIcon::tune);
        connect(edit, &QPushButton::clicked, this, [this] { showSettingsDialog(); });
    }
    rulesLayout->addWidget(header(QStringLiteral("Sadakat kuralları"), {}, edit));
    auto *boxes = new QWidget;
    // The boxes have a fixed width of 220, so three with their gaps need 3 * 220 + 2 * 12 = 684.
    // In a narrower card the flow layout moves the rest to the next line.
    auto *flow = new FlowLayout(12, 12, false, boxes);
    flow->setContentsMargins(0, 0, 0, 0);
    const auto metric = [](const QString &label, const QString &value, const char *objectName) {
        auto *box = new QWidget;
        box->setObjectName(QLatin1String(objectName));
        box->setFixedWidth(220);
        theme::styleFrame(box, theme::chipBackground, theme::outlineVariant, 8);
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(12, 10, 12, 10);
        inner->setSpacing(4);
        inner->addWidget(textLabel(label, 12, QFont::Normal, theme::mutedText));
        inner->addWidget(textLabel(value, 16, QFont::Bold, theme::onSurface, "metricValue"));
        return box;
    };
    flow->addWidget(metric(QStringLiteral("Puan kazanımı"),
                           formatDecimal(faceOf(store_).loyaltySpendPerPoint, 0) + QStringLiteral(" TL = 1 puan"),
                           "metricSpend"));
    flow->addWidget(metric(QStringLiteral("Kullanım alt sınırı"),
                           QString::number(faceOf(store_).loyaltyRedeemThreshold) + QStringLiteral(" puan"),
                           "metricThreshold"));
    flow->addWidget(metric(QStringLiteral("Puan değeri"),
                           QStringLiteral("1 puan = ") + money(faceOf(store_).loyaltyPointValue), "metricPointValue"));
    rulesLayout->addWidget(boxes);
    rulesLayout->addWidget(kit::paragraph(QStringLiteral("Randevu tamamlandığında puan otomatik eklenir. Manuel ekleme "
                                                         "ve düşme işlemleri kayıt altına alınır."),
                                          13, theme::mutedText));
    layout->addWidget(rules);
    addCustomerList(layout, [this](const std::shared_ptr<Customer> &customer) -> QWidget * {
        const int balance = customer->loyaltyPoints;
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("loyaltyRow"));
        row->setProperty("customerId", customer->id);
        auto *rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(0);
        // The avatar line gets a widget of its own, because an open row also holds the movements,
        // which go underneath it in the same row.
        auto *top = new QWidget;
        // The value is the balance times the current point value and is worked out for display
        // only: 120 points at 0.50 TL come to 60 TL.
        QHBoxLayout *line =
            customerLine(*customer,
                         QString::number(balance) + QStringLiteral(" puan · Yaklaşık ") +
                             money(balance * faceOf(store_).loyaltyPointValue) + QStringLiteral(" değer"),
                         top);
        if (canManage_) {
            auto *adjust =
                actionButton(QStringLiteral("Puan işlemi"), ButtonKind::outlined, "loyaltyAdjust", LineIcon::addCard);
            connect(adjust, &QPushButton::clicked, this, [this, customer] { showAdjustmentDialog(customer); });
            line->addWidget(adjust);
        }
        // Whether a row is open is remembered by customer id in the tab and not in the widget,
        // since rebuilding makes new rows. That way a row stays open through searching, paging and
        // store changes.
        const bool open = expanded_.contains(customer->id);
        auto *expand = new QToolButton;
        expand->setObjectName(QStringLiteral("loyaltyExpand"));
        expand->setAutoRaise(true);
        expand->setArrowType(open ? Qt::UpArrow : Qt::DownArrow);
        expand->setToolTip(open ? QStringLiteral("Hareketleri gizle") : QStringLiteral("Hareketleri göster"));
        const QString id = customer->id;
        // remove() returns false when the id was not in the set, so this one line closes an open
        // row and opens a closed one. The rebuild is requested through schedule() and not run
        // here, as it would replace the row this button sits in.
        connect(expand, &QToolButton::clicked, this, [this, id] {
            if (!expanded_.remove(id)) expanded_.insert(id);
            list_->schedule();
        });
        line->addWidget(expand);
        rowColumn->addWidget(top);
        if (open) {
            auto *movements = new QWidget;
            movements->setObjectName(QStringLiteral("loyaltyMovements"));
            auto *list = new QVBoxLayout(movements);
            list->setContentsMargins(52, 0, 8, 8);
            list->setSpacing(0);
            // Movements are looked up for open rows only, so closed rows cost nothing extra.
            const auto transactions = loyaltyTransactionsFor(faceOf(store_), customer->id);
            if (transactions.empty())
                list->addWidget(textLabel(QStringLiteral("Henüz puan hareketi bulunmuyor."), 13, QFont::Normal,
                                          theme::mutedText, "movementsEmpty"));
            // Shows at most the first 8, in the order loyaltyTransactionsFor() gives them; the
            // loop adds nothing when there are none.
            for (std::size_t i = 0; i < transactions.size() && i < 8; ++i)
                list->addWidget(kit::loyaltyMovementRow(*transactions[i], true));
            rowColumn->addWidget(movements);
        }
        return row;
    });
    layout->addStretch(1);
    return content;
}

QCoro::Task<> LoyaltyTab::showSettingsDialog() {
    if (!canManage_) co_return;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("loyaltySettingsForm"));
    content->setMinimumWidth(std::min(560, std::max(260, window()->width() - 100)));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The numbers are kept beside their field texts from the moment of opening, so that saving
    // with only the threshold changed writes the other two back exactly as they were.
    const double spendValue = faceOf(store_).loyaltySpendPerPoint;
    const double pointValue = faceOf(store_).loyaltyPointValue;
    const QString spendText = amountFieldText(spendValue);
    const QString pointText = amountFieldText(pointValue);
    auto *spend = kit::lineField("loyaltySpendField", {}, QStringLiteral("TL"));
    spend->setText(spendText);
    auto *threshold = kit::lineField("loyaltyThresholdField", {}, QStringLiteral("puan"));
    threshold->setText(QString::number(faceOf(store_).loyaltyRedeemThreshold));
    auto *value = kit::lineField("loyaltyPointValueField", {}, QStringLiteral("TL"));
    value->setText(pointText);
    layout->addWidget(kit::labelled(QStringLiteral("Kaç TL harcamaya 1 puan?"), spend));
    layout->addWidget(kit::labelled(QStringLiteral("En az kaç puanda kullanılabilir?"), threshold));
    layout->addWidget(kit::labelled(QStringLiteral("1 puanın TL değeri"), value));
    auto *cancel =
        kit::button(QStringLiteral("Vazgeç"), "loyaltySettingsCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    auto *save =
        kit::button(QStringLiteral("Kaydet"), "loyaltySettingsSave", ButtonKind::filled, kit::EnterPress::dialogRule);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Sadakat kuralları");
    options.content = content;
    options.actions = {cancel, save};
    options.scrollable = window()->width() < 700;
    AppStore &store = store_;
    // Everything but the store is captured by value, and copied again into the Save handler,
    // because the click comes long after wire itself has returned.
    auto wire = [=, &store](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(save, &QPushButton::clicked, dialog, [=, &store] {
            const auto perPoint = decimalOrKept(spend, spendText, spendValue);
            const auto minimum = wholeNumber(threshold->text());
            const auto worth = decimalOrKept(value, pointText, pointValue);
            // The spend per point must be above zero, while the threshold and the point value may
            // be zero. As in the plan dialog, each optional is tested before its value is read.
            if (!perPoint.value || !isPositiveNumber(*perPoint.value) || !minimum || *minimum < 0 || !worth.value ||
                *worth.value < 0) {
                showSnackBar(dialog,
                             perPoint.tooLarge || worth.tooLarge ? kAmountTooLargeText
                                                                 : QStringLiteral("Geçerli değerler girin."),
                             kSnackMs);
                return;
            }
            // The store has the last word: it can turn down values that passed the checks above.
            // Its message is shown and the dialog stays open for another try.
            if (const auto refusal = updateLoyaltySettings(store, *perPoint.value, *minimum, *worth.value)) {
                showSnackBar(dialog, *refusal, kSnackMs);
                return;
            }
            dialog->accept();
        });
        spend->setFocus();
    };
    co_await kit::showAlertDialog(this, std::move(options), QStringLiteral("loyaltySettingsDialog"), wire);
}

// Checks the right again, as the row's button may be older than the last session change, then
// opens the shared points dialog.
QCoro::Task<> LoyaltyTab::showAdjustmentDialog(std::shared_ptr<Customer> customer) {
    if (!canManage_) co_return;
    co_await showLoyaltyAdjustmentDialog(this, store_, std::move(customer), Opener::tab);
}

// ---- ReminderTab

ReminderTab::ReminderTab(AppStore &store, bool canManage, QWidget *parent)
    : EngagementTab(store, canManage, "reminderTab", parent) {
    // A row is put together from several collections, so a change in any of them can make it
    // stale: renaming a service, for instance, alters the titles of its appointments. This tab has
    // no row remakes of its own and relies on full rebuilds.
    list_->rebuildOn([](const StoreChange &change) {
        return change.settings || change.touches(Collection::appointments) || change.touches(Collection::customers) ||
               change.touches(Collection::services) || change.touches(Collection::staff) ||
               change.touches(Collection::reminderLogs);
    });
    rebuild();
}

QWidget *ReminderTab::build() {
    QVBoxLayout *layout = nullptr;
    QWidget *content = column(&layout, "reminderContent");
    auto *templateCard = kit::cardBox("reminderTemplateCard");
    auto *templateLayout = new QVBoxLayout(templateCard);
    templateLayout->setContentsMargins(18, 16, 18, 16);
    templateLayout->setSpacing(10);
    QPushButton *edit = nullptr;
    if (canManage_) {
        edit = actionButton(QStringLiteral("Şablonu düzenle"), ButtonKind::outlined, "reminderTemplateEdit",
                            LineIcon::edit);
        connect(edit, &QPushButton::clicked, this, [this] { showTemplateDialog(); });
    }
    templateLayout->addWidget(header(QStringLiteral("WhatsApp mesaj şablonu"), {}, edit));
    // Shows the template as stored, with its placeholders in braces still in place; they are not
    // filled in here.
    auto *text = kit::paragraph(faceOf(store_).reminderTemplate, 14, theme::onSurface);
    text->setObjectName(QStringLiteral("reminderTemplateText"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    templateLayout->addWidget(text);
    templateLayout->addWidget(
        kit::paragraph(QStringLiteral("Kullanılabilir alanlar: {musteri}, {tarih}, {saat}, {hizmet}, {personel}"), 12,
                       theme::mutedText));
    layout->addWidget(templateCard);

    // The current time is read at each build, so the list and its count describe that moment. An
    // appointment that begins while the tab is open stays listed until the next build.
    const auto appointments = upcomingReminderAppointments(faceOf(store_), LocalDateTime::now());
    auto *heading = new QHBoxLayout;
    heading->addWidget(
        textLabel(QStringLiteral("Önümüzdeki 7 gün"), 18, QFont::Bold, theme::onSurface, "reminderHeading"));
    heading->addWidget(kit::toneChip(QString::number(appointments.size()) + QStringLiteral(" randevu"), theme::primary,
                                     "reminderCount"));
    heading->addStretch(1);
    layout->addLayout(heading);

    std::vector<QWidget *> rows;
    for (const auto &appointment : appointments) {
        // Any of the three lookups may find nothing. The appointment still gets its row, with the
        // missing name left empty.
        const auto customer = customerByIdOrNull(faceOf(store_), appointment->customerId);
        const auto service = serviceByIdOrNull(faceOf(store_), appointment->serviceId);
        const auto staff = staffByIdOrNull(faceOf(store_), appointment->staffId);
        // Both the WhatsApp consent and the customer's reminder switch must be on, and a customer
        // who cannot be found counts as off. The result picks the status text and decides whether
        // Send can be pressed.
        const bool consents = customer && customer->whatsAppConsent && customer->reminderEnabled;
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("reminderRow"));
        row->setProperty("appointmentId", appointment->id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 10, 16, 10);
        line->setSpacing(14);
        auto *time = textLabel(formatTime(appointment->startAt), 14, QFont::Bold, theme::primary, "reminderTime");
        time->setAlignment(Qt::AlignCenter);
        time->setFixedSize(58, 40);
        theme::styleFrame(time, theme::withAlpha(theme::primary, 0.05), theme::outlineVariant, 8);
        line->addWidget(time, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new kit::ElidedLabel((customer ? customer->name : QString()) + QStringLiteral(" · ") +
                                           (service ? service->name : QString()));
        title->setObjectName(QStringLiteral("reminderTitle"));
        title->setFont(theme::font(14, QFont::Bold));
        texts->addWidget(title);
        QString state = consents ? QStringLiteral("WhatsApp izni ve hatırlatma açık")
                                 : QStringLiteral("WhatsApp izni veya hatırlatma kapalı");
        // A reminder recorded earlier adds its time here and changes the button's label to sending
        // again; it does not prevent another one.
        if (appointment->reminderSentAt)
            state += QStringLiteral(" · Son gönderim ") + formatDateTime(*appointment->reminderSentAt);
        auto *subtitle = kit::paragraph(formatDate(appointment->startAt) + QStringLiteral(" · ") +
                                            (staff ? staff->name : QString()) + QStringLiteral("\n") + state,
                                        12, theme::mutedText);
        subtitle->setObjectName(QStringLiteral("reminderSubtitle"));
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        if (canManage_) {
            auto *send =
                actionButton(appointment->reminderSentAt ? QStringLiteral("Tekrar gönder") : QStringLiteral("Gönder"),
                             ButtonKind::filled, "reminderSend", LineIcon::send, theme::onPrimary);
            send->setEnabled(consents);
            connect(send, &QPushButton::clicked, this, [this, appointment] { sendReminder(appointment); });
            line->addWidget(send, 0, Qt::AlignVCenter);
        }
        rows.push_back(row);
    }
    layout->addWidget(
        kit::rowsCard(rows, QStringLiteral("Hatırlatma gönderilecek yaklaşan randevu yok."), "reminderRows"));
    layout->addStretch(1);
    return content;
}

// Works like the other dialogs here: the Save handler writes the template and closes the dialog,
// and nothing is left to do after the wait.
QCoro::Task<> ReminderTab::showTemplateDialog() {
    if (!canManage_) co_return;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("reminderTemplateForm"));
    content->setMinimumWidth(std::min(640, std::max(260, window()->width() - 100)));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *message = new QPlainTextEdit(faceOf(store_).reminderTemplate);
    message->setObjectName(QStringLiteral("reminderTemplateField"));
    message->setTabChangesFocus(true);
    message->setFixedHeight(6 * message->fontMetrics().lineSpacing() + 28);
    layout->addWidget(kit::labelled(QStringLiteral("Mesaj"), message,
                                    QStringLiteral("{musteri}, {tarih}, {saat}, {hizmet}, {personel}")));
    auto *cancel =
        kit::button(QStringLiteral("Vazgeç"), "reminderTemplateCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    auto *save =
        kit::button(QStringLiteral("Kaydet"), "reminderTemplateSave", ButtonKind::filled, kit::EnterPress::dialogRule);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Hatırlatma şablonu");
    options.content = content;
    options.actions = {cancel, save};
    options.scrollable = window()->width() < 700;
    AppStore &store = store_;
    auto wire = [&store, message, cancel, save](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(save, &QPushButton::clicked, dialog, [&store, message, dialog] {
            // A blank template is never stored: the dialog stays open.
            if (message->toPlainText().trimmed().isEmpty()) return;
            // The text is stored as typed, with its outer spaces and line breaks; trimming served
            // only the blank check.
            updateReminderTemplate(store, message->toPlainText());
            dialog->accept();
        });
        message->setFocus();
    };
    co_await kit::showAlertDialog(this, std::move(options), QStringLiteral("reminderTemplateDialog"), wire);
}

// Opens WhatsApp with the appointment's message and then asks whether it was really sent, because
// opening a link says nothing about what the user did there. Only a yes marks the reminder as
// sent, so backing out leaves the appointment as it was.
QCoro::Task<> ReminderTab::sendReminder(std::shared_ptr<Appointment> appointment) {
    if (!canManage_ || !appointment) co_return;
    // The tab may be deleted while this coroutine waits. self turns null in that case, and the
    // store is fetched now so that no member has to be read after the wait.
    QPointer<ReminderTab> self = this;
    AppStore &store = store_;
    const std::optional<QUrl> link = whatsAppUriForAppointment(faceOf(store), *appointment);
    if (!link) {
        showSnackBar(this, QStringLiteral("Müşterinin geçerli telefon numarası bulunmuyor."), kSnackMs);
        co_return;
    }
    const bool opened = openExternalUrl(*link);
    // The failure message below needs the tab, so its existence is checked first.
    if (!self) co_return;
    if (!opened) {
        showSnackBar(this, QStringLiteral("WhatsApp açılamadı."), kSnackMs);
        co_return;
    }
    const bool sent =
        co_await kit::confirm(this, QStringLiteral("reminderSentDialog"), QStringLiteral("Mesaj gönderildi mi?"),
                              QStringLiteral("WhatsApp açıldı. Mesajı kontrol edip gönderdiyseniz kaydı tamamlayın."),
                              QStringLiteral("Gönderdim"), QStringLiteral("Henüz göndermedim"));
    // The question can stay open for a long time. If the appointment has been removed from the
    // store in the meantime, even a yes records nothing.
    if (!sent || !StoreFace::isListed(faceOf(store).appointments, *appointment)) co_return;
    markReminderSent(store, *appointment);
    // Only the message depends on the tab; the mark above has been written either way.
    if (self) showSnackBar(self, QStringLiteral("WhatsApp hatırlatması gönderildi olarak kaydedildi."), kSnackMs);
}

// ---- EngagementPage

EngagementPage::EngagementPage(AppStore &store, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("engagementPage"));
    // Gives the tabs their starting value only. Each tab then follows sessionChanged by itself, so
    // the page does not need to pass on later changes.
    const bool canManage = faceOf(store).hasPermission(UserPermission::engagementManage);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *band = new QWidget;
    band->setObjectName(QStringLiteral("engagementTabBand"));
    band->setAttribute(Qt::WA_StyledBackground);
    theme::styleFrame(band, theme::surface);
    auto *bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(12, 0, 12, 0);
    tabBar_ = kit::underlineTabBar("engagementTabs");
    // The order of these tabs must match the order in which the pages are added to the stack
    // below, because the bar's index is used there unchanged. A new tab has to go to the same
    // position in both.
    tabBar_->addTab(lineIcon(LineIcon::creditCard, theme::primary), QStringLiteral("Üyelikler"));
    tabBar_->addTab(lineIcon(LineIcon::star, theme::primary), QStringLiteral("Sadakat puanı"));
    tabBar_->addTab(lineIcon(LineIcon::chat, theme::primary), QStringLiteral("WhatsApp hatırlatma"));
    bandLayout->addWidget(tabBar_, 1);
    layout->addWidget(band);
    layout->addWidget(kit::divider());
    stack_ = new QStackedWidget;
    // All three tabs are created at once and kept. Switching only changes which one is visible, so
    // search text, open rows and scroll position are still there on return.
    memberships_ = new MembershipTab(store, canManage);
    loyalty_ = new LoyaltyTab(store, canManage);
    reminders_ = new ReminderTab(store, canManage);
    stack_->addWidget(memberships_);
    stack_->addWidget(loyalty_);
    stack_->addWidget(reminders_);
    layout->addWidget(stack_, 1);
    // Both the bar and the stack start at index 0 when their first entry is added, so they agree
    // before this connection is made.
    connect(tabBar_, &QTabBar::currentChanged, stack_, &QStackedWidget::setCurrentIndex);
}
