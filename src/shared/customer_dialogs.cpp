/*
 * Lets the user pick a customer or supplier from a searchable list, or type in a guest's name and
 * phone with an optional ticket date. Each dialog function is a coroutine that builds its content,
 * shows it, waits for it to close and then reads the answer out of the content widget. The two
 * pickers keep their records, list rows and search texts in parallel, so one row number addresses
 * all three. An empty result means that the user backed out or the dialog was destroyed during the
 * wait.
 */
#include "shared/customer_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/records/customer.h"
#include "core/records/stock.h"
#include "core/rules/compact_dates.h"
#include "core/rules/record_search.h"
#include "kit/dialog_text_controllers.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/page_kit.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "shared/compact_date_picker.h"
#include "shared/customer_avatar.h"

namespace {

constexpr int kPickerMaxWidth = 640;
constexpr int kListBottomPadding = 12;  // below the last row; the on-screen keyboard adds nothing here
constexpr int kGuestContentWidth = 480;

// Title with its close button, a divider, then the body with the search field and the count line.
QVBoxLayout *pickerFrame(QWidget *panel, const QString &title, const std::function<void()> &onClose) {
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pickerHeader(title, onClose));
    layout->addWidget(kit::divider("divider"));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(18, 14, 18, 8);
    body->setSpacing(10);
    layout->addLayout(body);
    // Callers add the search field and count line here, but put the list in the outer layout, so
    // it runs the full width without the 18px side margins.
    return body;
}

QIcon searchIcon(const QWidget *widget) {
    return pickerGlyph(PickerGlyph::search, widget->palette().color(QPalette::Text), 20);
}

}  // namespace

CustomerPickerPanel::CustomerPickerPanel(std::vector<std::shared_ptr<Customer>> customers, const QString &title,
                                         QLineEdit *searchField, QWidget *parent)
    : QWidget(parent), customers_(std::move(customers)), field_(searchField) {
    // Rows and search texts are built in the order of customers_, and the row numbers coming back
    // from the list index that vector directly. Reordering or shrinking customers_ later would
    // pick the wrong customer.
    setObjectName(QStringLiteral("customerPickerPanel"));
    std::vector<PickerRow> rows;
    rows.reserve(customers_.size());
    folded_.reserve(static_cast<qsizetype>(customers_.size()));
    for (const auto &customer : customers_) {
        rows.push_back({customer->name, customerPickerSubtitle(*customer), {}});
        folded_ << customerPickerSearchText(*customer);
    }

    // The callback is looked up at the moment of the click, because the dialog function assigns
    // onClose after the panel is constructed.
    QVBoxLayout *body = pickerFrame(this, title, [this] {
        if (onClose) onClose();
    });
    // The search field is handed in from outside, unlike in the supplier panel, which creates its
    // own.
    field_->setObjectName(QStringLiteral("searchField"));
    body->addWidget(labelledField(QStringLiteral("Müşteri ara"), field_, searchIcon(this),
                                  QStringLiteral("Ad, telefon veya müşteri grubu")));
    count_ = pickerCountLine();
    body->addWidget(count_);

    PickerList::Look look;
    look.leading = PickerLeading::picture;
    look.leadingSize = 42;
    look.titleLines = 1;
    look.subtitleLines = 1;
    list_ = new PickerList(std::move(rows), look, QStringLiteral("Aramaya uygun müşteri bulunamadı."));
    list_->setBottomPadding(kListBottomPadding);
    // Avatars are drawn once per row, when the row first shows.
    list_->setPictureSource([customers = customers_](int row) {
        // The avatar is a temporary widget that is never shown; grab() renders it into a pixmap.
        // The lambda holds its own copy of the shared pointers, so the customers stay alive for as
        // long as the list may ask for pictures.
        CustomerAvatar avatar(*customers[static_cast<std::size_t>(row)], 42, 2);
        return avatar.grab();
    });
    list_->onPicked = [this](int row) {
        // Stored before the callback runs, since the callback accepts the dialog and the waiting
        // coroutine then reads picked().
        picked_ = customers_[static_cast<std::size_t>(row)];
        if (onPicked) onPicked();
    };
    // The cast relies on pickerFrame having installed a QVBoxLayout on this panel. Stretch 1 gives
    // the list the spare height.
    static_cast<QVBoxLayout *>(layout())->addWidget(list_, 1);

    connect(field_, &QLineEdit::textChanged, this, [this] { applyQuery(); });
    // Fills the list and the count line once before any typing.
    applyQuery();
}

// Filters by row position: the matching indexes of folded_ become the list's shown rows. The count
// is read back from the list, so it has to come after setShownRows. The second argument tells the
// count text whether a search is active.
void CustomerPickerPanel::applyQuery() {
    const QString query = normalizeCustomerPickerQuery(field_->text());
    list_->setShownRows(matchingPositions(folded_, query));
    count_->setText(customerPickerCountText(static_cast<int>(list_->shownRows().size()), query.isEmpty()));
}

SupplierPickerPanel::SupplierPickerPanel(std::vector<std::shared_ptr<SupplierAccount>> suppliers, const QString &title,
                                         QWidget *parent)
    : QWidget(parent), suppliers_(std::move(suppliers)), field_(new QLineEdit) {
    // Follows the same index rule as the customer panel: suppliers_, the rows and folded_ must
    // keep one common order.
    setObjectName(QStringLiteral("supplierPickerPanel"));
    std::vector<PickerRow> rows;
    rows.reserve(suppliers_.size());
    folded_.reserve(static_cast<qsizetype>(suppliers_.size()));
    for (const auto &supplier : suppliers_) {
        rows.push_back({supplier->name, supplierPickerSubtitle(*supplier), {}});
        folded_ << supplierPickerSearchText(*supplier);
    }

    QVBoxLayout *body = pickerFrame(this, title, [this] {
        if (onClose) onClose();
    });
    field_->setObjectName(QStringLiteral("searchField"));
    body->addWidget(labelledField(QStringLiteral("Toptancı ara"), field_, searchIcon(this),
                                  QStringLiteral("Firma, telefon, vergi veya adres")));
    count_ = pickerCountLine();
    body->addWidget(count_);

    PickerList::Look look;
    look.leading = PickerLeading::circledIcon;
    look.leadingSize = 36;
    look.titleLines = 1;
    look.subtitleLines = 2;
    look.dense = true;
    list_ = new PickerList(std::move(rows), look, QStringLiteral("Aramaya uygun toptancı bulunamadı."));
    list_->setIcon(pickerGlyph(PickerGlyph::truck, theme::onPrimaryContainer, 24));
    list_->setBottomPadding(kListBottomPadding);
    list_->onPicked = [this](int row) {
        // Must precede onPicked, which closes the dialog and leads to picked() being read.
        picked_ = suppliers_[static_cast<std::size_t>(row)];
        if (onPicked) onPicked();
    };
    static_cast<QVBoxLayout *>(layout())->addWidget(list_, 1);

    connect(field_, &QLineEdit::textChanged, this, [this] { applyQuery(); });
    applyQuery();
}

void SupplierPickerPanel::applyQuery() {
    // Shares the customer picker's query normalisation, so a change there alters both searches.
    const QString query = normalizeCustomerPickerQuery(field_->text());
    list_->setShownRows(matchingPositions(folded_, query));
    count_->setText(supplierPickerCountText(static_cast<int>(list_->shownRows().size()), query.isEmpty()));
}

// Takes the day from the pick and the time from the previous value: 5 March 14:32:10 with 2 March
// picked gives 2 March 14:32:10. Without this the ticket would land at midnight, the time the date
// picker answers with.
LocalDateTime guestTicketDate(const LocalDateTime &previous, const LocalDateTime &pickedDay) {
    return LocalDateTime(pickedDay.year(), pickedDay.month(), pickedDay.day(), previous.hour(), previous.minute(),
                         previous.second());
}

GuestIdentityForm::GuestIdentityForm(const QString &message, bool allowDateSelection, QWidget *parent)
    : QWidget(parent), message_(message), allowDateSelection_(allowDateSelection), chosenDate_(LocalDateTime::now()) {
    setObjectName(QStringLiteral("guestIdentityForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    controllers_ = new DialogTextControllers(2, [this](QWidget *, const QList<QLineEdit *> &fields) {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto *text = new kit::PlainLabel(message_);
        text->setObjectName(QStringLiteral("message"));
        text->setWordWrap(true);
        column->addWidget(text);

        const QColor iconColour = palette().color(QPalette::Text);
        // The positions matter: nameField() and phoneField() look the fields up again as 0 and 1.
        QLineEdit *name = fields.at(0);
        name->setObjectName(QStringLiteral("nameField"));
        column->addWidget(labelledField(QStringLiteral("İsim *"), name,
                                        pickerGlyph(PickerGlyph::person, iconColour, 20), QStringLiteral("Örn. Ayşe")));
        QLineEdit *phone = fields.at(1);
        phone->setObjectName(QStringLiteral("phoneField"));
        phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        column->addWidget(labelledField(QStringLiteral("Telefon (isteğe bağlı)"), phone,
                                        pickerGlyph(PickerGlyph::phone, iconColour, 20)));
        // The name field's "next" key moves on to the phone.
        connect(name, &QLineEdit::returnPressed, phone, [phone] { phone->setFocus(); });

        if (allowDateSelection_) {
            dateButton_ = new QPushButton(pickerGlyph(PickerGlyph::calendar, iconColour, 20), QString());
            dateButton_->setObjectName(QStringLiteral("dateButton"));
            // Keeps Enter in a text field from pressing this button, which QDialog would otherwise
            // allow.
            dateButton_->setAutoDefault(false);
            setButtonKind(dateButton_, ButtonKind::outlined);
            dateButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // The returned task is dropped here, so pickDate has to check for itself that the form
            // still exists when it resumes.
            connect(dateButton_, &QPushButton::clicked, this, [this] { pickDate(); });
            column->addWidget(dateButton_);
        }

        error_ = new kit::PlainLabel;
        error_->setObjectName(QStringLiteral("errorText"));
        error_->setWordWrap(true);
        QFont bold = error_->font();
        bold.setBold(true);
        error_->setFont(bold);
        QPalette errorPalette = error_->palette();
        errorPalette.setColor(QPalette::WindowText, theme::error);
        error_->setPalette(errorPalette);
        error_->hide();
        column->addWidget(error_);
        return content;
    });
    layout->addWidget(controllers_);
    // The date button is created with an empty label and gets its text here.
    showChosenDate();
}

QLineEdit *GuestIdentityForm::nameField() const { return controllers_->controllers().at(0); }

QLineEdit *GuestIdentityForm::phoneField() const { return controllers_->controllers().at(1); }

void GuestIdentityForm::showChosenDate() {
    if (dateButton_) dateButton_->setText(QStringLiteral("Adisyon tarihi: ") + compactDateText(chosenDate_));
}

// Validates and stores the answer. A blank name shows the refusal, returns focus to the name and
// yields nothing, which keeps the dialog open; the phone may be empty. The result is also kept in
// answer_, because the dialog function reads it only after the dialog has closed.
std::optional<GuestIdentity> GuestIdentityForm::submit() {
    const QString name = nameField()->text().trimmed();
    if (name.isEmpty()) {
        kit::showRefusal(error_, QStringLiteral("İsim yazın."));
        nameField()->setFocus();
        return std::nullopt;
    }
    error_->hide();
    GuestIdentity identity{name, phoneField()->text().trimmed(), std::nullopt};
    // Without date selection the date stays unset, so the caller can tell "not asked" from a
    // chosen date.
    if (allowDateSelection_) identity.date = chosenDate_;
    answer_ = identity;
    return identity;
}

void GuestIdentityForm::takePickedDay(const LocalDateTime &day) {
    // Starts from the current chosenDate_, so the time of day survives repeated picks.
    chosenDate_ = guestTicketDate(chosenDate_, day);
    showChosenDate();
}

QCoro::Task<> GuestIdentityForm::pickDate() {
    // The form can be deleted while the coroutine is suspended; the guarded pointer turns null
    // then, whereas `this` would dangle.
    QPointer<GuestIdentityForm> self(this);
    const std::optional<LocalDateTime> day =
        co_await showCompactDatePicker(this, LocalDateTime(2000, 1, 1), chosenDate_, LocalDateTime::now());
    // The guest dialog may have closed meanwhile.
    if (!day || !self || !self->isVisible()) co_return;
    takePickedDay(*day);
}

QCoro::Task<std::shared_ptr<Customer>> showCustomerPickerDialog(QWidget *context,
                                                                std::vector<std::shared_ptr<Customer>> customers,
                                                                QString title) {
    // The vector was passed by value, so sorting leaves the caller's order alone. It must happen
    // before the panel is built, as the panel fixes its row numbers then.
    sortCustomersByName(customers);
    auto *root = new DialogTextControllers(1, [customers, title](QWidget *, const QList<QLineEdit *> &fields) {
        return new CustomerPickerPanel(customers, title, fields.at(0));
    });
    // The cast holds because the builder above returns a CustomerPickerPanel.
    auto *panel = static_cast<CustomerPickerPanel *>(root->content());
    QPointer<KeyboardSafeDialog> dialog =
        new KeyboardSafeDialog(root, kPickerMaxWidth, std::nullopt, Qt::AlignCenter, context);
    dialog->setObjectName(QStringLiteral("customer-picker-dialog"));
    dialog->setWindowTitle(title);
    // Both handlers end the wait below: closing gives a rejected result, picking a row an accepted
    // one.
    panel->onClose = [target = dialog.data()] { target->reject(); };
    panel->onPicked = [target = dialog.data()] { target->accept(); };
    panel->searchField()->setFocus();

    const int result = co_await showDialogAndWait(dialog.data());
    // If the dialog was destroyed during the wait, the panel inside it is gone too and must not be
    // read.
    if (!dialog) co_return std::shared_ptr<Customer>();
    // Copied out before the dialog is scheduled for deletion; the shared pointer keeps the
    // customer alive afterwards.
    std::shared_ptr<Customer> picked = result == QDialog::Accepted ? panel->picked() : nullptr;
    dialog->deleteLater();
    co_return picked;
}

QCoro::Task<std::shared_ptr<SupplierAccount>> showSupplierPickerDialog(
    QWidget *context, std::vector<std::shared_ptr<SupplierAccount>> suppliers, QString title) {
    sortSuppliersByName(suppliers);
    auto *panel = new SupplierPickerPanel(std::move(suppliers), title);
    QPointer<KeyboardSafeDialog> dialog =
        new KeyboardSafeDialog(new CompactFormScope(panel), kPickerMaxWidth, std::nullopt, Qt::AlignCenter, context);
    dialog->setObjectName(QStringLiteral("supplier-picker-dialog"));
    dialog->setWindowTitle(title);
    panel->onClose = [target = dialog.data()] { target->reject(); };
    panel->onPicked = [target = dialog.data()] { target->accept(); };
    panel->searchField()->setFocus();

    const int result = co_await showDialogAndWait(dialog.data());
    std::shared_ptr<SupplierAccount> picked;
    if (dialog) {
        // Has to be read before the wait below, during which the deferred deletion may remove the
        // dialog and its panel.
        if (result == QDialog::Accepted) picked = panel->picked();
        dialog->deleteLater();
    }
    // The search field goes with the dialog once its closing has settled.
    co_await waitForDialogRouteToSettle();
    co_return picked;
}

QCoro::Task<std::optional<GuestIdentity>> showGuestIdentityDialog(QWidget *context, QString message, QString title,
                                                                  bool allowDateSelection) {
    auto *form = new GuestIdentityForm(message, allowDateSelection);
    const QSize window = dialogWindowSize(context);
    // Leaves 64px beside the form but stays between 200 and 480: a 400px window gives 336, a
    // 1000px one 480, and a 220px one 200 rather than 156.
    form->setFixedWidth(std::min(kGuestContentWidth, std::max(200, window.width() - 64)));
    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"));
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    setButtonKind(cancel, ButtonKind::text);
    auto *confirm = new QPushButton(pickerGlyph(PickerGlyph::check, theme::onPrimary, 18), QStringLiteral("Devam et"));
    confirm->setObjectName(QStringLiteral("confirm"));
    // With auto-default off, Enter in the name field just moves on to the phone instead of also
    // confirming.
    confirm->setAutoDefault(false);
    setButtonKind(confirm, ButtonKind::filled);

    KeyboardStableAlertOptions options;
    options.title = title;
    options.content = form;
    options.actions = {cancel, confirm};
    options.scrollable = false;
    QPointer<KeyboardStableAlertDialog> dialog = new KeyboardStableAlertDialog(options, context);
    dialog->setObjectName(QStringLiteral("guest-identity-dialog"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [form, target = dialog.data()] {
        // Accepts only when submit() returns an identity, so an accepted result implies that
        // answer() is filled.
        if (form->submit()) target->accept();
    });
    form->nameField()->setFocus();

    const int result = co_await showDialogAndWait(dialog.data());
    // The form went with the dialog, so its answer can't be read any more.
    if (!dialog) co_return std::nullopt;
    std::optional<GuestIdentity> answer = result == QDialog::Accepted ? form->answer() : std::nullopt;
    dialog->deleteLater();
    co_return answer;
}
