/*
 * Builds two coroutine dialogs, one that assigns or cancels a customer's membership and one that
 * changes loyalty points by hand, plus a customer search field and a label-value line. Both
 * dialogs take the same path: the form is created first, then goes to kit::showAlertDialog with a
 * wire callback that connects the buttons to the QDialog, and the click handler writes to the
 * store. Data needed after a suspension is held by shared pointers or watched by QPointer, because
 * widgets can vanish while a coroutine waits. The store is kept by reference, so it must outlive
 * open dialogs and the field.
 */
#include "modules/engagement/engagement_widgets.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/records/appointment.h"
#include "core/records/customer.h"
#include "core/rules/formatters.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store_loyalty.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "shared/compact_date_picker.h"
#include "shared/customer_dialogs.h"

namespace engagementui {

namespace {

// Shown for text that is no whole number as well as for zero and negative numbers.
const QString kInvalidPoints = QStringLiteral("Geçerli bir puan girin.");

// The object name is also the selector of the button's own style sheet, so it must be a valid
// style sheet id. The checked rule is what makes the chosen mode visible.
QPushButton *modeButton(const QString &text, LineIcon icon, const char *objectName) {
    auto *button = new QPushButton(lineIcon(icon, theme::primary), text);
    button->setObjectName(QLatin1String(objectName));
    button->setCheckable(true);
    button->setMinimumHeight(36);
    button->setStyleSheet(QStringLiteral("QPushButton#%1 { background: %2; border: 1px solid %3; padding: 0 14px;"
                                         " color: %4; }"
                                         " QPushButton#%1:checked { background: %5; font-weight: 600; }")
                              .arg(QLatin1String(objectName), theme::rgba(theme::surface), theme::rgba(theme::outline),
                                   theme::rgba(theme::onSurface), theme::rgba(theme::secondaryContainer)));
    return button;
}

// The start date of the membership dialog: a chosen day replaces it, a closed picker keeps it.
QCoro::Task<> pickMembershipStart(QWidget *context, std::shared_ptr<LocalDateTime> start,
                                  QPointer<QPushButton> button) {
    // The current start is the preselected day, and the two outer dates bound the choice. The
    // parameters are taken by value, so the coroutine frame keeps its own copies while the picker
    // is open.
    const std::optional<LocalDateTime> picked =
        co_await showCompactDatePicker(context, LocalDateTime(2024, 1, 1), *start, LocalDateTime(2035, 1, 1));
    co_await waitForDialogRouteToSettle();
    // Checked after both waits, since the membership dialog and its button may be gone by then.
    // The picked value is rebuilt from year, month and day, which drops any time of day.
    if (!picked || !button) co_return;
    *start = LocalDateTime(picked->year(), picked->month(), picked->day());
    button->setText(formatDate(*start));
}

}  // namespace

// Runs until the dialog closes. The customer is held by shared pointer, so the record stays alive
// even if the store drops it meanwhile; the save handler therefore checks that it is still listed
// before writing.
QCoro::Task<> showMembershipDialog(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                                   Opener opener) {
    if (!customer) co_return;
    const auto current = activeMembershipForCustomer(faceOf(store), *customer);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("membershipForm"));
    // The window width less 100, but at least 260 and at most 520 or 540. From a tab, a window of
    // 500 gives 400, one of 300 gives 260 and one of 1200 gives 520.
    content->setMinimumWidth(
        std::min(opener == Opener::tab ? 520 : 540, std::max(260, context->window()->width() - 100)));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *plans = new QComboBox;
    plans->setObjectName(QStringLiteral("membershipPlanField"));
    // Entry 0 carries an empty id and stays selected unless the loop below finds the customer's
    // current plan.
    plans->addItem(QStringLiteral("Üyelik yok"), QString());
    for (const auto &plan : faceOf(store).membershipPlans) {
        if (!plan->isActive) continue;
        const QString text = opener == Opener::tab ? plan->name + QStringLiteral(" · ") +
                                                         QString::number(plan->durationDays) + QStringLiteral(" gün")
                                                   : plan->name;
        plans->addItem(text, plan->id);
        // The plan was just appended, so its index is count - 1: the second active plan sits at
        // index 2, behind the entry without a plan.
        if (current && current->id == plan->id) plans->setCurrentIndex(plans->count() - 1);
    }
    layout->addWidget(kit::labelled(QStringLiteral("Üyelik planı"), plans));
    // Shared between the date picker and the save handler, so a day picked later is the one that
    // gets saved. Until then it holds the present moment.
    auto start = std::make_shared<LocalDateTime>(LocalDateTime::now());
    auto *date = new QPushButton(lineIcon(LineIcon::calendar, theme::primary), formatDate(*start));
    date->setObjectName(QStringLiteral("membershipStartField"));
    // Mirrors the button so that the calendar icon stands to the right of the date.
    date->setLayoutDirection(Qt::RightToLeft);
    setButtonKind(date, ButtonKind::outlined);
    auto *dateLine = new QHBoxLayout;
    dateLine->addWidget(kit::textLabel(QStringLiteral("Başlangıç tarihi"), 14, QFont::Medium), 1);
    dateLine->addWidget(date);
    layout->addLayout(dateLine);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on by itself.
    // The picker gets a QPointer because the button may be destroyed before a day is chosen.
    QObject::connect(date, &QPushButton::clicked, date,
                     [context, start, date] { pickMembershipStart(context, start, QPointer<QPushButton>(date)); });

    auto *cancel =
        kit::button(QStringLiteral("Vazgeç"), "membershipCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    auto *save =
        kit::button(QStringLiteral("Kaydet"), "membershipSave", ButtonKind::filled, kit::EnterPress::dialogRule);
    KeyboardStableAlertOptions options;
    options.title =
        opener == Opener::tab ? customer->name + QStringLiteral(" · üyelik") : QStringLiteral("Müşteri üyeliği");
    options.content = content;
    options.actions = {cancel, save};
    // Connections can only be made here, where the dialog is known. With the dialog as their
    // context they end when it is destroyed.
    auto wire = [&store, customer, plans, start, cancel, save](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(save, &QPushButton::clicked, dialog, [&store, customer, plans, start, dialog] {
            // The customer may have left the store while the dialog was open; then nothing is
            // written and the dialog closes as if cancelled.
            if (!StoreFace::isListed(faceOf(store).customers, *customer)) return dialog->reject();
            const QString planId = plans->currentData().toString();
            // The plan is looked up again by id at saving time, not remembered from when the list
            // was filled. It stays null when no listed plan has the chosen id, and a null plan
            // cancels the membership.
            std::shared_ptr<MembershipPlan> plan;
            for (const auto &candidate : faceOf(store).membershipPlans)
                if (candidate->id == planId) plan = candidate;
            if (plan)
                assignMembership(store, *customer, *plan, *start);
            else
                cancelMembership(store, *customer);
            dialog->accept();
        });
    };
    co_await kit::showAlertDialog(context, std::move(options), QStringLiteral("membershipDialog"), wire);
}

// Collects a positive number and a mode, and turns them into a signed change on applying. Each
// refusal returns before accept(), so the form keeps what was typed and the user can correct it.
QCoro::Task<> showLoyaltyAdjustmentDialog(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                                          Opener opener) {
    if (!customer) co_return;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("loyaltyAdjustmentForm"));
    content->setMinimumWidth(std::min(520, std::max(260, context->window()->width() - 100)));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *add = modeButton(QStringLiteral("Puan ekle"), LineIcon::add, "loyaltyAddMode");
    auto *redeem =
        modeButton(opener == Opener::tab ? QStringLiteral("Puan kullan / düş") : QStringLiteral("Puan kullan"),
                   LineIcon::minus, "loyaltyRedeemMode");
    // The group makes the two modes exclude each other, so the apply handler needs to ask only the
    // redeem button. It does not own the buttons; the content widget owns the group.
    auto *modes = new QButtonGroup(content);
    modes->setExclusive(true);
    modes->addButton(add);
    modes->addButton(redeem);
    add->setChecked(true);
    auto *modeLine = new QHBoxLayout;
    modeLine->setSpacing(0);
    modeLine->addWidget(add, 1);
    modeLine->addWidget(redeem, 1);
    layout->addLayout(modeLine);
    auto *points = kit::lineField("loyaltyPointsField");
    // Only a hint for on-screen keyboards. Other characters can still be typed or pasted, so the
    // apply handler parses and checks the text itself.
    points->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(kit::labelled(QStringLiteral("Puan"), points));
    auto *description = new QPlainTextEdit;
    description->setObjectName(QStringLiteral("loyaltyDescriptionField"));
    // Tab moves on to the next field instead of inserting a tab character.
    description->setTabChangesFocus(true);
    // Room for two lines of text plus 28 pixels for frame and margins; a line spacing of 18 gives
    // 64.
    description->setFixedHeight(2 * description->fontMetrics().lineSpacing() + 28);
    layout->addWidget(kit::labelled(QStringLiteral("Açıklama"), description));
    QLabel *error = kit::errorLine("loyaltyError");
    layout->addWidget(error);

    auto *cancel =
        kit::button(QStringLiteral("Vazgeç"), "loyaltyCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    auto *apply =
        kit::button(QStringLiteral("Uygula"), "loyaltyApply", ButtonKind::filled, kit::EnterPress::dialogRule);
    KeyboardStableAlertOptions options;
    options.title = opener == Opener::tab ? customer->name + QStringLiteral(" · puan işlemi")
                                          : QStringLiteral("Sadakat puanı işlemi");
    options.content = content;
    options.actions = {cancel, apply};
    // The form scrolls in windows narrower than 700 pixels: 699 scrolls, 700 does not.
    options.scrollable = context->window()->width() < 700;
    auto wire = [&store, customer, opener, redeem, points, description, error, cancel, apply](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(apply, &QPushButton::clicked, dialog,
                         [&store, customer, opener, redeem, points, description, error, dialog] {
                             // Card dialogs show the reason in the form's error line, tab dialogs
                             // in a snack bar. Capturing by reference is fine because the lambda
                             // is called only while the click handler runs.
                             const auto refuse = [&](const QString &text) {
                                 if (opener == Opener::card)
                                     kit::setError(error, text);
                                 else
                                     showSnackBar(dialog, text);
                             };
                             if (!StoreFace::isListed(faceOf(store).customers, *customer))
                                 return refuse(StoreFace::kRecordNoLongerListed);
                             bool ok = false;
                             // toInt clears ok for empty text, for "12a" or "12.5" and for numbers
                             // beyond the int range, so those are refused together with zero and
                             // negatives.
                             const int n = points->text().trimmed().toInt(&ok);
                             if (!ok || n <= 0) return refuse(kInvalidPoints);
                             const bool taking = redeem->isChecked();
                             // The sign carries the direction and the type records the mode: 50
                             // typed while redeeming is passed as -50 with redeem, otherwise as 50
                             // with adjustment. Since n is at least 1 here, negating it cannot
                             // overflow.
                             const auto refusal = adjustLoyaltyPoints(
                                 store, *customer, taking ? -n : n, description->toPlainText(),
                                 taking ? LoyaltyTransactionType::redeem : LoyaltyTransactionType::adjustment);
                             // A returned text means the store's rules turned the change down, and
                             // it is shown as it is. An empty result lets the dialog close.
                             if (refusal) return refuse(*refusal);
                             dialog->accept();
                         });
        // Puts the cursor in the points field during wiring, so typing can start without a click.
        points->setFocus();
    };
    co_await kit::showAlertDialog(context, std::move(options), QStringLiteral("loyaltyAdjustmentDialog"), wire);
}

// The trailing icon is chosen once from the text given here, so a field for another text has to be
// built anew. The callback must not be empty, as it is called without a check.
CustomerSearchField::CustomerSearchField(AppStore &store, const QString &text,
                                         std::function<void(const QString &)> onChanged, QWidget *parent)
    : QLineEdit(text, parent), store_(store), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("customerSearchField"));
    setReadOnly(true);
    setCursor(Qt::PointingHandCursor);
    setPlaceholderText(QStringLiteral("Dokunup listeden müşteri seçin"));
    setMinimumHeight(40);
    addAction(lineIcon(LineIcon::search, theme::mutedText), QLineEdit::LeadingPosition);
    // Text of spaces alone counts as no search and gets the arrow, not the clear button.
    if (!text.trimmed().isEmpty()) {
        QAction *clear = addAction(appIcon(AppIcon::close, theme::mutedText), QLineEdit::TrailingPosition);
        clear->setObjectName(QStringLiteral("clearSearch"));
        clear->setToolTip(QStringLiteral("Aramayı temizle"));
        // Clearing only reports an empty search; the field does not change its own text.
        connect(clear, &QAction::triggered, this, [this] { onChanged_(QString()); });
    } else {
        addAction(appIcon(AppIcon::arrowDropDown, theme::mutedText), QLineEdit::TrailingPosition);
    }
    // No blinking cursor in a field that is only tapped.
    setStyleSheet(QStringLiteral("QLineEdit#customerSearchField { selection-background-color: transparent; }"));
}

// The base handler is not called, so a press neither places a cursor nor starts a selection. Other
// buttons are swallowed without opening the picker.
void CustomerSearchField::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) pick();
    event->accept();
}

// A member coroutine does not keep its object alive, so self is taken before the first wait and
// tested before any member is used again.
QCoro::Task<> CustomerSearchField::pick() {
    QPointer<CustomerSearchField> self = this;
    std::vector<std::shared_ptr<Customer>> customers;
    // Archived customers are left out of the choice; the list is a copy made when the picker
    // opens.
    for (const auto &customer : faceOf(store_).customers)
        if (!customer->isArchived) customers.push_back(customer);
    const std::shared_ptr<Customer> picked =
        co_await showCustomerPickerDialog(this, std::move(customers), QStringLiteral("Müşteri ara"));
    co_await waitForDialogRouteToSettle();
    if (!self || !picked) co_return;
    // Hands over the name alone, not the record. Showing it in a field is up to the receiver of
    // the callback.
    onChanged_(picked->name);
}

// The line is returned without a parent, so the caller must place it in a layout or delete it.
// Each value label is named infoValue, so look it up within its own line.
QWidget *infoLine(const QString &label, const QString &value, const char *objectName) {
    auto *line = new QWidget;
    line->setObjectName(QLatin1String(objectName));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(kit::textLabel(label, 13, QFont::Normal, theme::mutedText), 1);
    layout->addWidget(kit::textLabel(value, 13, QFont::Black, theme::onSurface, "infoValue"));
    return line;
}

}  // namespace engagementui
