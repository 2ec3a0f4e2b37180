/*
 * Books one appointment through a form, after checking that the signed-in user has staff and
 * services to book for. showNewAppointmentDialog filters both lists, opens the dialog and hands
 * back the day that was saved. Inside, a choice of customer, service, staff member, day or slot
 * changes a few member ids and times and then calls refresh(), which derives duration, performers,
 * slots, price and labels from them again. The pickers are coroutines that wait for another dialog
 * and pass its answer to the choose methods. save() builds the form from the same members, and a
 * refusal is shown through refresh() as well.
 */
#include "modules/appointments/new_appointment_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/rules/formatters.h"
#include "core/rules/permissions.h"
#include "core/store/app_store_appointments.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_dashboard.h"
#include "core/store/app_store_lookups.h"
#include "core/store/store_face.h"
#include "kit/flow_layout.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "shared/area_registry.h"
#include "shared/compact_date_picker.h"
#include "shared/customer_dialogs.h"

namespace {

// Builds a notice with no text yet; the caller fills it. The style rule selects by object name, so
// the name set on the label and the one in the rule have to be the same, otherwise fill and border
// do not apply.
QLabel *noticeLabel(const char *objectName, const theme::Tone &tone) {
    auto *label = kit::paragraph(QString(), 12.5, tone.text, QFont::DemiBold);
    label->setObjectName(QLatin1String(objectName));
    label->setStyleSheet(QStringLiteral("QLabel#%1 { background: %2; border: 1px solid %3; border-radius: 2px; "
                                        "padding: 8px 10px; }")
                             .arg(QLatin1String(objectName), theme::rgba(tone.fill), theme::rgba(tone.border)));
    return label;
}

QLabel *sectionTitle(const QString &text) { return kit::textLabel(text, 13.5, QFont::Bold, theme::onSurface); }

}  // namespace

// The two lists arrive already filtered and are not checked again here. The form opens on the date
// of `day` at 9:00: a `day` of 14 May 16:20 gives day_ 14 May and time_ 14 May 9:00. That hour is
// a proposal, which refresh() moves when the staff member is not available then.
NewAppointmentDialog::NewAppointmentDialog(AppStore &store, AreaRegistry &areas, LocalDateTime day,
                                           std::vector<std::shared_ptr<StaffMember>> staff,
                                           std::vector<std::shared_ptr<ServiceItem>> services, QWidget *parent)
    : QDialog(parent),
      store_(store),
      areas_(areas),
      staff_(std::move(staff)),
      services_(std::move(services)),
      day_(day.dateOnly()),
      time_(day.year(), day.month(), day.day(), 9, 0) {
    setObjectName(QStringLiteral("newAppointmentDialog"));
    setWindowTitle(QStringLiteral("Yeni randevu"));
    // Runs before the customer button is built, because customers_ decides whether that button is
    // enabled and gets its arrow.
    loadCustomers();
    // The first service is the default. Without services the id stays empty and refresh() works
    // with a duration of 30 minutes.
    if (!services_.empty()) serviceId_ = services_.front()->id;

    const kit::FormDialogFrame frame = kit::formDialogFrame(this, "newAppointmentBody", 10, 10);
    QVBoxLayout *column = frame.column;

    customerButton_ = new QPushButton;
    customerButton_->setObjectName(QStringLiteral("customerPickerButton"));
    setButtonKind(customerButton_, ButtonKind::outlined);
    customerButton_->setMinimumHeight(50);
    auto *customerRow = new QHBoxLayout(customerButton_);
    customerRow->setContentsMargins(12, 4, 12, 4);
    customerRow->setSpacing(10);
    customerRow->addWidget(kit::iconLabel(appIcon(AppIcon::people, theme::primary), 20));
    auto *customerTexts = new QVBoxLayout;
    customerTexts->setSpacing(0);
    customerTitle_ = kit::textLabel(QString(), 13.5, QFont::Bold, theme::onSurface, "customerPickerTitle");
    customerDetail_ = kit::textLabel(QString(), 11.5, QFont::Normal, theme::mutedText, "customerPickerDetail");
    customerTexts->addWidget(customerTitle_);
    customerTexts->addWidget(customerDetail_);
    customerRow->addLayout(customerTexts, 1);
    if (!customers_.empty())
        customerRow->addWidget(kit::textLabel(QStringLiteral("›"), 20, QFont::Bold, theme::mutedText));
    customerButton_->setEnabled(!customers_.empty());
    column->addWidget(customerButton_);
    // The returned task is dropped here and in the handlers below. A QCoro coroutine starts at
    // once and runs on after its Task object is gone, so the click handler returns while the
    // picker is still open.
    connect(customerButton_, &QPushButton::clicked, this, [this] { pickCustomer(); });

    // The customers area offers the quick card through the registry.
    if (faceOf(store_).hasPermission(UserPermission::customersManage) && areas_.actions.addQuickCustomer) {
        // This button is the one way into addQuickCustomer(), which calls the registry's function
        // without testing it. The condition above therefore also keeps an empty function from
        // being called.
        auto *quickCustomer =
            new QPushButton(appIcon(AppIcon::people, theme::warningTone.text), QStringLiteral("Yeni müşteri"));
        quickCustomer->setObjectName(QStringLiteral("quickCustomerButton"));
        quickCustomer->setStyleSheet(
            QStringLiteral("QPushButton#quickCustomerButton { background: %1; color: %2; border: 1px solid %3; "
                           "border-radius: 10px; padding: 9px 14px; font-weight: 700; }")
                .arg(theme::rgba(theme::warningTone.fill), theme::rgba(theme::warningTone.text),
                     theme::rgba(theme::warningTone.border)));
        column->addWidget(quickCustomer);
        connect(quickCustomer, &QPushButton::clicked, this, [this] { addQuickCustomer(); });
    }

    guestButton_ = new QPushButton;
    guestButton_->setObjectName(QStringLiteral("guestButton"));
    setButtonKind(guestButton_, ButtonKind::outlined);
    guestButton_->setStyleSheet(QStringLiteral("QPushButton#guestButton { background: %1; color: %2; }")
                                    .arg(theme::rgba(theme::infoTone.fill), theme::rgba(theme::infoTone.text)));
    column->addWidget(guestButton_);
    connect(guestButton_, &QPushButton::clicked, this, [this] { pickGuest(); });

    dayButton_ = new QPushButton(lineIcon(LineIcon::calendarDay, theme::primary), QString());
    dayButton_->setObjectName(QStringLiteral("dayButton"));
    setButtonKind(dayButton_, ButtonKind::outlined);
    column->addWidget(dayButton_);
    connect(dayButton_, &QPushButton::clicked, this, [this] { pickDay(); });

    column->addWidget(kit::textLabel(QStringLiteral("Hizmet"), 12, QFont::Normal, theme::mutedText));
    serviceBox_ = new QComboBox;
    serviceBox_->setObjectName(QStringLiteral("serviceBox"));
    // Keeps a long service name from widening the dialog: the box sizes itself by its minimum
    // contents length instead of its longest entry.
    serviceBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Each entry carries the service id as its data. refresh() finds the entry by that id, so the
    // order of the list has no meaning beyond the default choice.
    for (const auto &service : services_) serviceBox_->addItem(service->name, service->id);
    column->addWidget(serviceBox_);
    // `activated` fires when the user picks an entry, not when code sets the index. refresh() can
    // therefore call setCurrentIndex() without landing here again.
    connect(serviceBox_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) chooseService(serviceBox_->itemData(index).toString());
    });

    column->addWidget(kit::textLabel(QStringLiteral("Personel"), 12, QFont::Normal, theme::mutedText));
    staffBox_ = new QComboBox;
    staffBox_->setObjectName(QStringLiteral("staffBox"));
    column->addWidget(staffBox_);
    connect(staffBox_, &QComboBox::activated, this, [this](int index) {
        // refresh() empties and refills this box, so a signal during that time would carry an
        // index into a half-built list. A negative index has no id behind it.
        if (index < 0 || refreshing_) return;
        staffId_ = staffBox_->itemData(index).toString();
        // time_ is kept if the new staff member is available then; otherwise refresh() looks for
        // another slot.
        refresh();
    });
    noPerformer_ = noticeLabel("noPerformerBox", theme::errorNotice);
    noPerformer_->setText(QStringLiteral("Bu hizmet için erişebileceğiniz aktif personel bulunmuyor."));
    column->addWidget(noPerformer_);

    auto *slotsHead = new QHBoxLayout;
    auto *slotsTitles = new QVBoxLayout;
    slotsTitles->setSpacing(2);
    slotsTitles->addWidget(sectionTitle(QStringLiteral("Uygun saatler")));
    slotsTitles->addWidget(kit::textLabel(QStringLiteral("Dolu saatler kapalı görünür. Saate tıklayarak seçin."), 12,
                                          QFont::Normal, theme::mutedText));
    slotsHead->addLayout(slotsTitles, 1);
    dayChip_ = kit::toneChip(QString(), theme::primary, "slotDayChip");
    slotsHead->addWidget(dayChip_, 0, Qt::AlignTop);
    column->addLayout(slotsHead);
    noStaff_ =
        kit::textLabel(QStringLiteral("Önce personel seçin."), 13, QFont::Normal, theme::mutedText, "noStaffText");
    column->addWidget(noStaff_);
    slots_ = new QWidget;
    slots_->setObjectName(QStringLiteral("slotGrid"));
    // The flow layout stays empty here. refresh() fills it with one tile per slot and replaces the
    // tiles on each call.
    slotFlow_ = new FlowLayout(8, 8, false, slots_);
    column->addWidget(slots_);

    summaryBox_ = new QFrame;
    summaryBox_->setObjectName(QStringLiteral("slotSummary"));
    auto *summaryRow = new QHBoxLayout(summaryBox_);
    summaryRow->setContentsMargins(12, 9, 12, 9);
    summary_ = kit::textLabel(QString(), 13, QFont::DemiBold, theme::onSurface, "slotSummaryText");
    summaryState_ = kit::textLabel(QString(), 13, QFont::Bold, theme::onSurface, "slotSummaryState");
    summaryRow->addWidget(summary_, 1);
    summaryRow->addWidget(summaryState_);
    column->addWidget(summaryBox_);

    column->addWidget(kit::textLabel(QStringLiteral("Randevu notu"), 12, QFont::Normal, theme::mutedText));
    note_ = new QPlainTextEdit;
    note_->setObjectName(QStringLiteral("appointmentNote"));
    note_->setPlaceholderText(QStringLiteral("Bu not randevu satırında görünür."));
    // Tab moves on to the next field instead of writing a tab character into the note.
    note_->setTabChangesFocus(true);
    // Room for three lines of text, the document margin above and below, and 6 pixels more. With a
    // line spacing of 16 and a margin of 4 that is 48 + 8 + 6 = 62.
    note_->setFixedHeight(3 * note_->fontMetrics().lineSpacing() + 2 * int(note_->document()->documentMargin()) + 6);
    column->addWidget(note_);

    auto *priceBox = new QFrame;
    priceBox->setObjectName(QStringLiteral("priceBox"));
    theme::styleFrame(priceBox, theme::chipBackground, theme::outlineVariant, 2);
    auto *priceRow = new QHBoxLayout(priceBox);
    priceRow->setContentsMargins(12, 9, 12, 9);
    priceRow->addWidget(kit::iconLabel(lineIcon(LineIcon::payments, theme::primary), 18));
    priceLabel_ = kit::textLabel(QString(), 13, QFont::Normal, theme::onSurface, "priceLabel");
    priceAmount_ = kit::textLabel(QString(), 14, QFont::Bold, theme::onSurface, "priceAmount");
    priceRow->addWidget(priceLabel_, 1);
    priceRow->addWidget(priceAmount_);
    column->addWidget(priceBox);

    errorBox_ = noticeLabel("newAppointmentError", theme::errorNotice);
    column->addWidget(errorBox_);
    column->addStretch();

    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"));
    cancel->setObjectName(QStringLiteral("newAppointmentCancel"));
    setButtonKind(cancel, ButtonKind::text);
    saveButton_ = new QPushButton(QStringLiteral("Randevuyu kaydet"));
    saveButton_->setObjectName(QStringLiteral("newAppointmentSave"));
    setButtonKind(saveButton_, ButtonKind::filled);
    frame.actions->addWidget(cancel);
    frame.actions->addWidget(saveButton_);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });

    // Has to come after all widgets are created: refresh() writes to nearly all of them, and their
    // pointers have no value before the code above sets them. The fit follows it, when the texts
    // and slot tiles exist.
    refresh();
    fitScrollingDialog(this, frame.body, 560);
}

// Starts from an empty list, so it can run again after a customer is added without doubling
// entries. Customers of other branches and archived ones are left out.
void NewAppointmentDialog::loadCustomers() {
    customers_.clear();
    for (const auto &customer : faceOf(store_).customers)
        if (customer->branchId == faceOf(store_).currentBranchId && !customer->isArchived)
            customers_.push_back(customer);
}

// Takes the id of a customer card or the id that pickGuest() builds for a guest; refresh() tells
// them apart. An earlier message, such as the one asking for a customer, is dropped with the new
// choice.
void NewAppointmentDialog::chooseCustomer(const QString &customerId) {
    customerId_ = customerId;
    error_.reset();
    refresh();
}

// Clearing staffId_ sends the choice back to the first performer even if the current staff member
// also performs the new service. time_ stays if that performer is available then for the new
// duration.
void NewAppointmentDialog::chooseService(const QString &serviceId) {
    serviceId_ = serviceId;
    staffId_.clear();  // the first performer of the new service
    refresh();
}

void NewAppointmentDialog::chooseDay(const LocalDateTime &day) {
    day_ = day.dateOnly();
    // Moves the chosen hour to the new date: 14:30 on 10 May becomes 14:30 on 12 May. time_ must
    // follow day_, because refresh() marks the selected tile by hour and minute alone. With the
    // old date left in time_, the tile would look right while save() booked the earlier day.
    time_ = LocalDateTime(day_.year(), day_.month(), day_.day(), time_.hour(), time_.minute());
    error_.reset();
    refresh();
}

// Derives all that the form shows from the ids, day_ and time_, and may correct staffId_ and time_
// on the way. The order matters: the service gives the duration and the performers, the performers
// settle the staff member, and only then can slots and availability be worked out.
void NewAppointmentDialog::refresh() {
    refreshing_ = true;
    // A guest id goes through the same lookup as a card id. The guest texts below depend on it
    // giving back a customer with the guest's name.
    const auto customer = customerId_.isEmpty() ? nullptr : customerByIdOrNull(faceOf(store_), customerId_);
    const auto service = serviceByIdOrNull(faceOf(store_), serviceId_);
    // An unknown service still gets a length, so the slots and the end time can be calculated.
    const int duration = service ? service->durationMinutes : 30;
    std::optional<PriceResult> price;
    // The price depends on the customer as well as the service, so it stays empty until both are
    // found.
    if (customer && service) price = calculatePrice(faceOf(store_), *customer, *service);
    std::vector<std::shared_ptr<StaffMember>> performers;
    for (const auto &member : staff_)
        if (member->serviceIds.contains(serviceId_)) performers.push_back(member);
    const bool known = std::any_of(performers.begin(), performers.end(),
                                   [this](const auto &member) { return member->id == staffId_; });
    // Keeps the staff member if they perform the service, otherwise takes the first performer. If
    // nobody performs it the id becomes empty, which leaves `slots` empty, shows the notices and
    // disables saving.
    if (!known) staffId_ = performers.empty() ? QString() : performers.front()->id;
    std::vector<LocalDateTime> slots;
    if (!staffId_.isEmpty()) {
        slots = appointmentSlots(day_, duration);
        // Keeps the chosen time while it is available and otherwise takes the first slot without a
        // conflicting appointment. If 9:00 and 9:30 are taken and 10:00 is not, time_ becomes
        // 10:00. If every slot conflicts, time_ stays where it was and the summary reports it as
        // taken.
        if (!slotIsAvailable(faceOf(store_), duration, staffId_, time_))
            for (const LocalDateTime &slot : slots)
                if (!appointmentConflict(faceOf(store_), staffId_, slot, duration)) {
                    time_ = slot;
                    break;
                }
    }
    // Asked after the search above, since time_ may have moved. The summary and the save button
    // both follow this answer.
    const bool available = !staffId_.isEmpty() && slotIsAvailable(faceOf(store_), duration, staffId_, time_);

    // Customer block
    const bool guest = customer && isAnonymousAppointmentCustomerId(customerId_);
    if (customer) {
        customerTitle_->setText(customer->name);
        // A guest gets the remark that no customer record is made. For a card, a phone of blanks
        // counts as missing, and the customer group follows in both cases.
        customerDetail_->setText(
            guest ? QStringLiteral("Müşteri kaydı oluşturulmaz")
                  : (customer->phone.trimmed().isEmpty() ? QStringLiteral("Telefon yok") : customer->phone.trimmed()) +
                        QStringLiteral(" · ") + customerGroupLabel(customer->group));
    } else {
        customerTitle_->setText(customers_.empty() ? QStringLiteral("Kayıtlı müşteri yok")
                                                   : QStringLiteral("Müşteri seç"));
        customerDetail_->setText(customers_.empty() ? QString()
                                                    : QStringLiteral("Arama penceresini açmak için dokunun"));
    }
    // Hidden when empty, which happens when the branch has no customers and no one is chosen, so
    // the title does not sit above a blank line.
    customerDetail_->setVisible(!customerDetail_->text().isEmpty());
    guestButton_->setIcon(guest ? appIcon(AppIcon::check, theme::infoTone.text)
                                : lineIcon(LineIcon::personOff, theme::infoTone.text));
    guestButton_->setText(guest ? customer->name + QStringLiteral(" seçildi")
                                : QStringLiteral("Kayıtsız hızlı randevu"));
    dayButton_->setText(QStringLiteral("Randevu tarihi: ") + formatDate(day_));

    // Service and staff
    const int serviceIndex = serviceBox_->findData(serviceId_);
    // findData() gives -1 for an id that is not in the box; the box then keeps its present entry.
    if (serviceIndex >= 0) serviceBox_->setCurrentIndex(serviceIndex);
    // Filled anew on each refresh because the performers change with the service. Clearing also
    // loses the current entry, so the index is set again from staffId_ afterwards; an empty
    // staffId_ gives -1, which means no selection.
    staffBox_->clear();
    for (const auto &member : performers)
        staffBox_->addItem(
            member->title.isEmpty() ? member->name : member->name + QStringLiteral(" · ") + member->title, member->id);
    staffBox_->setCurrentIndex(staffBox_->findData(staffId_));
    staffBox_->setVisible(!performers.empty());
    noPerformer_->setVisible(performers.empty());

    // Slots
    dayChip_->setText(formatDate(day_));
    noStaff_->setVisible(staffId_.isEmpty());
    slots_->setVisible(!staffId_.isEmpty());
    // A tile may be the sender of this refresh: it goes once its click has returned.
    while (QLayoutItem *item = slotFlow_->takeAt(0)) {
        if (QWidget *tile = item->widget()) {
            // deleteLater() takes effect only once control is back in the event loop. Without
            // hiding them, the old tiles would stay on screen beside the new ones until then.
            tile->hide();
            tile->deleteLater();
        }
        // takeAt() hands the layout item to the caller, and deleting the item does not delete its
        // widget. That is why tile and item are released separately.
        delete item;
    }
    // Tiles are sized by the window behind the dialog, not by the dialog itself: a width of 650
    // gives tiles of 84, and 700 gives 94. Without a parent the width counts as 1000. A resize of
    // that window takes effect on the tiles with the next refresh.
    const int windowWidth = parentWidget() ? parentWidget()->window()->width() : 1000;
    const int tileWidth = windowWidth >= 700 ? 94 : windowWidth >= 430 ? 84 : 80;
    for (const LocalDateTime &slot : slots) {
        const bool free = slotIsAvailable(faceOf(store_), duration, staffId_, slot);
        // Hour and minute are enough to compare, because the constructor, chooseDay() and the slot
        // search all keep time_ on the date of day_.
        const bool selected = slot.hour() == time_.hour() && slot.minute() == time_.minute();
        auto *tile = new QPushButton(formatTime(slot));
        tile->setObjectName(QStringLiteral("slotTile"));
        tile->setProperty("free", free);
        tile->setProperty("selected", selected);
        setButtonKind(tile, selected ? ButtonKind::filled : ButtonKind::outlined);
        tile->setFixedWidth(tileWidth);
        tile->setEnabled(free);
        // A slot can be selected and taken at once when the day has no free start. It then keeps
        // the filled look without the strike-through; the disabled tile and the summary show that
        // it cannot be booked.
        if (!selected) {
            QFont font = tile->font();
            font.setBold(true);
            font.setStrikeOut(!free);
            tile->setFont(font);
            if (!free)
                tile->setStyleSheet(QStringLiteral("QPushButton#slotTile { background: %1; color: %2; }")
                                        .arg(theme::rgba(theme::chipBackground), theme::rgba(theme::hintText)));
        }
        // `slot` is captured by value, since the vector it comes from is gone when refresh()
        // returns. The click rebuilds the grid, this tile included.
        connect(tile, &QPushButton::clicked, this, [this, slot] {
            time_ = slot;
            refresh();
        });
        slotFlow_->addWidget(tile);
    }

    // Summary, price, error
    const bool refused = error_ && refusedChoice_ == std::make_tuple(time_, staffId_, serviceId_);
    const theme::Tone &tone = available && !refused ? theme::successNotice : theme::errorNotice;
    theme::styleFrame(summaryBox_, tone.fill, tone.border, 2);
    // Shows the whole span, not just the start: 14:30 with a 45-minute service ends at 15:15.
    summary_->setText(formatDate(time_) + QStringLiteral(" · ") + formatTime(time_) + QStringLiteral("–") +
                      formatTime(appointmentrules::endOf(time_, duration)) + QStringLiteral(" · ") +
                      QString::number(duration) + QStringLiteral(" dakika"));
    // A refused choice gets no word here, because the error box already gives the reason.
    summaryState_->setText(refused ? QString() : available ? QStringLiteral("Uygun") : QStringLiteral("Dolu"));
    QPalette statePalette = summaryState_->palette();
    statePalette.setColor(QPalette::WindowText, tone.text);
    summaryState_->setPalette(statePalette);
    if (price) {
        priceLabel_->setText(price->label);
        priceAmount_->setText(money(price->price));
    } else {
        priceLabel_->setText(QStringLiteral("Müşteri seçildiğinde fiyat hesaplanır."));
        priceAmount_->clear();
    }
    priceAmount_->setVisible(price.has_value());
    kit::showRefusal(errorBox_, error_);
    // Depends on the slot alone. A missing customer leaves the button on so that save() can say
    // what is missing, and a refused slot can be sent again. This line also switches the button
    // back on after save() has turned it off.
    saveButton_->setEnabled(available);
    refreshing_ = false;
}

// The dialog can be destroyed during either wait, so `alive` is tested after both of them and
// before any member is touched. No chosen customer leaves the form as it was.
QCoro::Task<> NewAppointmentDialog::pickCustomer() {
    const QPointer<NewAppointmentDialog> alive(this);
    const QString title = QStringLiteral("Randevu için müşteri seç");
    const std::shared_ptr<Customer> chosen = co_await showCustomerPickerDialog(this, customers_, title);
    co_await waitForDialogRouteToSettle();
    if (chosen && alive) chooseCustomer(chosen->id);
}

// Reads the customers again before choosing the new one. Both steps use members, so they come
// after the test that the dialog still exists; without a new customer nothing changes.
QCoro::Task<> NewAppointmentDialog::addQuickCustomer() {
    const QPointer<NewAppointmentDialog> alive(this);
    QCoro::Task<std::shared_ptr<Customer>> adding = areas_.actions.addQuickCustomer(this, store_);
    const std::shared_ptr<Customer> added = co_await std::move(adding);
    co_await waitForDialogRouteToSettle();
    if (!added || !alive) co_return;
    loadCustomers();  // the new card is one of the branch's customers now: the picker offers it too
    // The first customer of a branch turns on a picker button that was disabled for lack of
    // entries.
    customerButton_->setEnabled(!customers_.empty());
    chooseCustomer(added->id);
}

// A guest leaves no customer card: name and phone go into a built id, which is kept in customerId_
// like any other. refresh() and save() recognise the guest by that id.
QCoro::Task<> NewAppointmentDialog::pickGuest() {
    const QPointer<NewAppointmentDialog> alive(this);
    const QString message = QStringLiteral("Müşteri kartı oluşturmadan randevu açın. Telefon isteğe bağlıdır.");
    const QString title = QStringLiteral("Kayıtsız hızlı randevu");
    const std::optional<GuestIdentity> guest = co_await showGuestIdentityDialog(this, message, title);
    co_await waitForDialogRouteToSettle();
    if (guest && alive) chooseCustomer(buildAnonymousAppointmentCustomerId(guest->name, guest->phone));
}

// The picker opens on day_, with 1 January 2024 and 1 January 2035 passed as its bounds. Leaving
// it without a day keeps the current one.
QCoro::Task<> NewAppointmentDialog::pickDay() {
    const QPointer<NewAppointmentDialog> alive(this);
    const QString help = QStringLiteral("Randevu tarihini seçin");
    const QString cancel = QStringLiteral("Vazgeç");
    const QString confirm = QStringLiteral("Seç");
    const LocalDateTime first(2024, 1, 1);
    const LocalDateTime last(2035, 1, 1);
    const std::optional<LocalDateTime> day =
        co_await showCompactDatePicker(this, first, day_, last, help, cancel, confirm);
    co_await waitForDialogRouteToSettle();
    if (day && alive) chooseDay(*day);
}

// Checks the customer itself but not the slot: the button is enabled only while refresh() finds
// the slot available, and the add may still refuse it.
QCoro::Task<> NewAppointmentDialog::save() {
    if (customerId_.isEmpty()) {
        error_ = QStringLiteral("Müşteri seçin veya Kayıtsız hızlı randevu seçeneğini kullanın.");
        refresh();
        co_return;
    }
    const QPointer<NewAppointmentDialog> alive(this);
    // A guest is entered as already arrived, a customer with a card as pending. The form holds
    // copies of the choices and the note as they are when saving starts.
    AppointmentForm form{.customerId = customerId_,
                         .status = isAnonymousAppointmentCustomerId(customerId_) ? AppointmentStatus::arrived
                                                                                 : AppointmentStatus::pending,
                         .notes = note_->toPlainText(),
                         .serviceId = serviceId_,
                         .staffId = staffId_,
                         .startAt = time_};
    // Turned off before the wait so that a double click sends one add.
    saveButton_->setEnabled(false);
    const std::optional<QString> refusal = co_await addAppointmentSafely(store_, std::move(form));
    if (!alive) co_return;
    if (refusal) {
        // Both members are set before refresh(), which reads them together to show the message and
        // mark this choice as refused.
        error_ = *refusal;
        refusedChoice_ = std::make_tuple(time_, staffId_, serviceId_);
        refresh();
        co_return;
    }
    // Set before accept(), because showNewAppointmentDialog reads it as soon as the dialog has
    // finished. A cancelled dialog leaves it empty, and the caller gets no day.
    savedDay_ = time_.dateOnly();
    accept();
}

namespace {

// What to do when nobody can take the appointment: a new business has no staff yet; a login that sees only
// its own appointments needs its own staff member.
QString noStaffGuidance(const StoreFace &store) {
    // Asks about the whole branch, not just the staff this login may book. The caller comes here
    // when the user's own list is empty, so active staff found here means that the account lacks
    // the link to them. In both cases the text tells users with the permission what to do and
    // sends the others to the owner.
    const bool branchHasStaff = std::any_of(store.staff.begin(), store.staff.end(), [&store](const auto &member) {
        return member->isActive && staffAssignedToBranch(store, *member);
    });
    if (!branchHasStaff)
        return store.hasPermission(UserPermission::staffManage)
                   ? QStringLiteral(
                         "Önce Personel sayfasından bir personel ekleyip bu şubeye ve verdiği hizmetlere "
                         "atayın.")
                   : QStringLiteral("İşletme sahibinden bu şube için personel eklemesini isteyin.");
    return store.hasPermission(UserPermission::usersManage)
               ? QStringLiteral(
                     "Kullanıcılar sayfasından hesabınızı bir personele bağlayın ya da hesaba "
                     "“Tüm personelin randevularına eriş” yetkisini verin.")
               : QStringLiteral("İşletme sahibinden hesabınızı bir personel kaydına bağlamasını isteyin.");
}

}  // namespace

// `store` and `areas` are held by reference across the waits, so they must outlive the dialog.
// `day` is a copy and lives in the coroutine.
QCoro::Task<std::optional<LocalDateTime>> showNewAppointmentDialog(QWidget *context, AppStore &store,
                                                                   AreaRegistry &areas, LocalDateTime day) {
    std::vector<std::shared_ptr<StaffMember>> staff;
    for (const auto &member : faceOf(store).staff)
        if (member->isActive && staffAvailableToCurrentUser(faceOf(store), *member)) staff.push_back(member);
    // Tested before the services are gathered: without staff no service would count as performed,
    // and the user would read the message about services instead.
    if (staff.empty()) {
        showSnackBar(context,
                     QStringLiteral("Bu kullanıcıya randevu alabilecek aktif personel bağlantısı bulunmuyor. ") +
                         noStaffGuidance(faceOf(store)),
                     8000);
        co_return std::nullopt;
    }
    std::vector<std::shared_ptr<ServiceItem>> services;
    for (const auto &service : faceOf(store).services) {
        if (!service->isActive) continue;
        // Offers a service only if someone in the filtered list performs it. A service performed
        // solely by staff this user cannot book is left out, even though it is active.
        const bool performed = std::any_of(staff.begin(), staff.end(), [&service](const auto &member) {
            return member->serviceIds.contains(service->id);
        });
        if (performed) services.push_back(service);
    }
    if (services.empty()) {
        showSnackBar(context,
                     QStringLiteral("Erişebildiğiniz personele atanmış aktif hizmet bulunmuyor. Hizmetler sayfasından "
                                    "hizmet ekleyin ve Personel sayfasında personelin verdiği hizmetleri işaretleyin."),
                     8000);
        co_return std::nullopt;
    }
    // The parent is the whole window of `context`, whose width refresh() uses to size the slot
    // tiles. Both lists are moved in and must not be used after this.
    auto *dialog =
        new NewAppointmentDialog(store, areas, day, std::move(staff), std::move(services), context->window());
    co_await showDialogAndWait(dialog);
    // Copied before the deletion is scheduled: savedDay() returns a reference into the dialog,
    // which may be gone after the wait below.
    const std::optional<LocalDateTime> saved = dialog->savedDay();
    dialog->deleteLater();
    co_await waitForDialogRouteToSettle();
    co_return saved;
}
