/*
 * Collects the data for a new business account and passes it to a registration function that the
 * dialog is given. build() creates the widgets, arrangeFields() places them in one or two columns
 * by the width of the parent's window, and render() brings them in line with the busy, password
 * and error state. _submit() checks the terms and the repeated password, locks the form and waits
 * for the answer. No answer means success, an answer with the confirmation marker means success
 * after a further note, and any other text is a refusal shown beside the field it concerns.
 */
#include "modules/auth/business_registration_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/account/cloud_accounts.h"
#include "core/records/customer.h"
#include "core/store/store_face.h"
#include "kit/page_kit.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"

namespace {

// Marks an answer that is text but no refusal. It has to match the start of what the registration
// function returns; the rest of the answer is shown to the user, so "KAYIT_TAMAMLANDI|abc" shows
// "abc".
const QString kConfirmationMarker = QStringLiteral("KAYIT_TAMAMLANDI|");

// The note that the account waits for the e-mail confirmation; "Tamam" or Escape closes it.
QDialog *confirmationDialog(const QString &message, QWidget *parent) {
    // The dialog does not delete itself on closing. It belongs to `parent`, and _submit() releases
    // it earlier once the note is closed.
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("registrationCompleted"));
    dialog->setWindowTitle(QStringLiteral("Kayıt tamamlandı"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    auto *title = new kit::PlainLabel(dialog->windowTitle(), dialog);
    theme::applyTextStyle(title, theme::TextStyle::dialogTitle);
    layout->addWidget(title);
    auto *text = new kit::PlainLabel(message, dialog);
    text->setObjectName(QStringLiteral("registrationMessage"));
    text->setWordWrap(true);
    theme::applyTextStyle(text, theme::TextStyle::bodyLarge);
    layout->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *ok = new QPushButton(QStringLiteral("Tamam"), dialog);
    ok->setObjectName(QStringLiteral("registrationOk"));
    setButtonKind(ok, ButtonKind::filled);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(ok);
    layout->addLayout(row);
    dialog->setMinimumWidth(440);
    dialog->setMaximumWidth(560);
    return dialog;
}

}  // namespace

// Binds the registration to the store, which is kept by reference and must outlive the dialog. The
// argument order differs from the order of the fields on the form, and six of the seven are
// strings, so the compiler would not notice two of them swapped.
BusinessRegistrationDialog::BusinessRegistrationDialog(AppStore &store, QWidget *parent)
    : BusinessRegistrationDialog(
          [&store](QString businessName, QString city, CustomerProfileSector sector, QString email, QString ownerName,
                   QString password, QString phone) {
              return registerCloudBusiness(store, businessName, city, sector, email, ownerName, password, phone);
          },
          parent) {}

// Order matters: render() and arrangeFields() use widgets that build() creates, and the fit needs
// the fields in place.
BusinessRegistrationDialog::BusinessRegistrationDialog(Register registerBusiness, QWidget *parent)
    : QDialog(parent), register_(std::move(registerBusiness)) {
    setObjectName(QStringLiteral("businessRegistrationDialog"));
    setWindowTitle(QStringLiteral("İşletme bulut hesabı oluştur"));
    build();
    render();
    arrangeFields();
    // Watches the parent's window because its width, not the dialog's, decides the number of
    // columns. Qt drops the filter when the dialog is destroyed.
    if (parent) parent->window()->installEventFilter(this);
    fitToWindow();
}

void BusinessRegistrationDialog::build() {
    const kit::FormDialogFrame frame = kit::formDialogFrame(this, "registrationBody", 16, 10);
    scroll_ = frame.scroll;
    QWidget *body = frame.body;
    QVBoxLayout *column = frame.column;

    auto field = [&](const QString &label, AppIcon icon, const char *name) {
        const TextField f = makeTextField(label, appIcon(icon, theme::mutedText), body);
        f.edit->setObjectName(QLatin1String(name));
        return f;
    };
    const TextField business = field(QStringLiteral("İşletme adı"), AppIcon::storefront, "businessName");
    const TextField owner = field(QStringLiteral("Yetkili adı soyadı"), AppIcon::badge, "ownerName");
    const TextField mail = field(QStringLiteral("E-posta adresi"), AppIcon::alternateEmail, "email");
    const TextField phone = field(QStringLiteral("Telefon"), AppIcon::phone, "phone");
    const TextField city = field(QStringLiteral("Şehir"), AppIcon::city, "city");
    const TextField password = field(QStringLiteral("Şifre (en az 8 karakter)"), AppIcon::lock, "password");
    const TextField repeat = field(QStringLiteral("Şifre tekrarı"), AppIcon::lockReset, "passwordRepeat");
    businessName_ = business.edit;
    ownerName_ = owner.edit;
    email_ = mail.edit;
    // Input hints choose a suitable on-screen keyboard. They do not check what is typed, so a
    // malformed address still reaches the registration function.
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    phone_ = phone.edit;
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    city_ = city.edit;
    password_ = password.edit;
    passwordRepeat_ = repeat.edit;
    makePasswordField(password_);
    makePasswordField(passwordRepeat_);
    eye_ = password_->addAction(appIcon(AppIcon::visibility, theme::mutedText), QLineEdit::TrailingPosition);
    eye_->setObjectName(QStringLiteral("passwordEye"));
    // One eye serves both password fields: render() applies passwordHidden_ to the two of them.
    connect(eye_, &QAction::triggered, this, [this] {
        passwordHidden_ = !passwordHidden_;
        render();
    });
    // The keyboard's next action walks the fields; the last one starts the registration.
    const QList<QLineEdit *> order{businessName_, ownerName_, email_, phone_, city_, password_, passwordRepeat_};
    // Seven fields give six links, from index 0 to 5. The last field has no successor and is
    // connected to _submit() below.
    for (int i = 0; i + 1 < order.size(); ++i) {
        QLineEdit *next = order[i + 1];
        connect(order[i], &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
    }
    // The task object ends with the handler while the coroutine runs on. A second Enter or a click
    // in the meantime is stopped by busy_.
    connect(passwordRepeat_, &QLineEdit::returnPressed, this, [this] { auto task = _submit(); });
    // textEdited reports typing, not text set by code. It clears the mark of the edited field
    // alone; the error text stays until _submit() changes it.
    for (QLineEdit *edit : order) connect(edit, &QLineEdit::textEdited, edit, [edit] { markFieldError(edit, false); });

    // arrangeFields() takes these boxes in pairs by index: 0 and 1, 2 and 3, 4 and 5. A new or
    // moved entry changes who stands beside whom. City and sector are kept apart because they take
    // a full row.
    fieldBoxes_ = {business.container, owner.container,    mail.container,
                   phone.container,    password.container, repeat.container};
    cityBox_ = city.container;

    sectorBox_ = new QWidget(body);
    auto *sectorColumn = new QVBoxLayout(sectorBox_);
    sectorColumn->setContentsMargins(0, 0, 0, 0);
    sectorColumn->setSpacing(6);
    auto *sectorLabel = new kit::PlainLabel(QStringLiteral("İşletme türü"), sectorBox_);
    sectorLabel->setProperty("fieldLabel", true);
    sectorColumn->addWidget(sectorLabel);
    // Shows the sector without choosing it: _submit() sends sector_ and does not read this box.
    sectorChoice_ = new QComboBox(sectorBox_);
    sectorChoice_->setObjectName(QStringLiteral("sector"));
    sectorChoice_->addItem(appIcon(AppIcon::category, theme::mutedText), QStringLiteral("Ridudizud"));
    // The clinic's sector is fixed.
    sectorChoice_->setEnabled(false);
    sectorColumn->addWidget(sectorChoice_);
    auto *sectorNote = new kit::PlainLabel(QStringLiteral("Müşteri kartı bu seçime göre hazırlanır."), sectorBox_);
    theme::applyTextStyle(sectorNote, theme::TextStyle::bodySmall);
    sectorColumn->addWidget(sectorNote);

    // The grid stays empty here; arrangeFields() puts the boxes into it once the window width is
    // known.
    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(14);
    grid_->setVerticalSpacing(16);
    column->addLayout(grid_);

    terms_ = new QCheckBox(QStringLiteral("Kullanım koşullarını ve gizlilik metnini okudum, kabul ediyorum."), body);
    terms_->setObjectName(QStringLiteral("terms"));
    connect(terms_, &QCheckBox::toggled, this, [this](bool on) { termsAccepted_ = on; });
    column->addWidget(terms_);

    errorBox_ = makeNoticeBox(NoticeKind::error, body);
    errorBox_->setObjectName(QStringLiteral("registrationError"));
    column->addWidget(errorBox_);
    column->addStretch();

    QHBoxLayout *actions = frame.actions;
    cancel_ = new QPushButton(QStringLiteral("Vazgeç"), this);
    cancel_->setObjectName(QStringLiteral("registrationCancel"));
    setButtonKind(cancel_, ButtonKind::text);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    submit_ = new BusyButton(QStringLiteral("Bulut hesabını oluştur"), ButtonKind::filled, this);
    submit_->setObjectName(QStringLiteral("registrationSubmit"));
    submit_->setNormalIcon(appIcon(AppIcon::rocket, theme::onPrimary));
    connect(submit_, &QPushButton::clicked, this, [this] { auto task = _submit(); });
    actions->addWidget(cancel_);
    actions->addWidget(submit_);
}

// Without a parent there is no window to measure, and the fields stand side by side.
void BusinessRegistrationDialog::arrangeFields() {
    const QWidget *window = parentWidget() ? parentWidget()->window() : nullptr;
    const bool sideBySide = !window || window->width() >= kSideBySideWidth;
    // Resize events come in quick succession, so nothing moves unless the number of columns
    // changes. arranged_ lets the first call through, when sideBySide_ does not yet describe a
    // real layout.
    if (arranged_ && sideBySide == sideBySide_) return;
    arranged_ = true;
    sideBySide_ = sideBySide;
    // The boxes leave the grid before they get new cells. They remain children of the body and
    // keep their text; on the first call there is nothing to remove.
    for (QWidget *box : fieldBoxes_) grid_->removeWidget(box);
    grid_->removeWidget(cityBox_);
    grid_->removeWidget(sectorBox_);
    int row = 0;
    auto pair = [&](int first) {
        if (sideBySide_) {
            grid_->addWidget(fieldBoxes_[first], row, 0);
            grid_->addWidget(fieldBoxes_[first + 1], row, 1);
            ++row;
        } else {
            grid_->addWidget(fieldBoxes_[first], row++, 0, 1, 2);
            grid_->addWidget(fieldBoxes_[first + 1], row++, 0, 1, 2);
        }
    };
    // Side by side this makes five rows: two pairs, city, sector and the passwords. Stacked it
    // makes eight, since each pair then takes two rows and each box spans both columns.
    pair(0);
    pair(2);
    grid_->addWidget(cityBox_, row++, 0, 1, 2);
    grid_->addWidget(sectorBox_, row++, 0, 1, 2);
    pair(4);
    grid_->setColumnStretch(0, 1);
    grid_->setColumnStretch(1, 1);
}

void BusinessRegistrationDialog::fitToWindow() { fitScrollingDialog(this, scroll_->widget(), 680 + 48); }

// Sets the widgets from busy_, passwordHidden_ and errorText_ and leaves the typed text alone, so
// it can be called after any change to those three.
void BusinessRegistrationDialog::render() {
    for (QLineEdit *edit : {businessName_, ownerName_, email_, phone_, city_, password_, passwordRepeat_})
        edit->setEnabled(!busy_);
    password_->setEchoMode(passwordHidden_ ? QLineEdit::Password : QLineEdit::Normal);
    passwordRepeat_->setEchoMode(passwordHidden_ ? QLineEdit::Password : QLineEdit::Normal);
    // The icon shows what a click will do, not the present state: the open eye while the password
    // is hidden.
    eye_->setIcon(appIcon(passwordHidden_ ? AppIcon::visibility : AppIcon::visibilityOff, theme::mutedText));
    eye_->setToolTip(passwordHidden_ ? QStringLiteral("Şifreyi göster") : QStringLiteral("Şifreyi gizle"));
    eye_->setEnabled(!busy_);
    terms_->setEnabled(!busy_);
    cancel_->setEnabled(!busy_);
    submit_->setEnabled(!busy_);
    submit_->setBusy(busy_, QStringLiteral("Hesap hazırlanıyor…"), 17);
    // Read before showRefusal(), which makes the box visible. isHidden() is used because
    // isVisible() would also be false while the dialog itself is not shown. The dialog is fitted
    // again when the box appears, not when one message replaces another.
    const bool grew = errorText_.has_value() && errorBox_->isHidden();
    kit::showRefusal(errorBox_, errorText_);
    if (grew) fitToWindow();
}

// Enter in the last field and the button both lead here, so busy_ turns a second start away. Terms
// and password repeat are checked locally; the remaining rules, such as the password length, are
// left to the registration function, whose refusals fieldOf() can place.
QCoro::Task<> BusinessRegistrationDialog::_submit() {
    if (busy_) co_return;
    if (!termsAccepted_) {
        errorText_ = QStringLiteral("Kullanım koşulları ve gizlilik metnini onaylamalısınız.");
        render();
        co_return;
    }
    if (password_->text() != passwordRepeat_->text()) {
        errorText_ = QStringLiteral("Şifreler birbiriyle aynı değil.");
        render();
        pointAtField(passwordRepeat_);
        co_return;
    }
    // Locks the form and removes the old message before the wait, so the data cannot be edited
    // while it is being sent.
    busy_ = true;
    errorText_.reset();
    render();
    QPointer<BusinessRegistrationDialog> self(this);
    const std::optional<QString> answer =
        co_await register_(businessName_->text(), city_->text(), sector_, email_->text(), ownerName_->text(),
                           password_->text(), phone_->text());
    // During the wait the dialog may have been destroyed or closed. `self` is tested first because
    // isVisible() is a call on the dialog itself.
    if (!self || !isVisible()) co_return;
    busy_ = false;
    // Enables the fields again before a refusal is handled: pointAtField() has to focus one of
    // them, and a disabled widget takes no focus.
    render();
    if (!answer) {
        done(QDialog::Accepted);
        co_return;
    }
    if (answer->startsWith(kConfirmationMarker)) {
        // The note is a child of this dialog and can vanish with it, hence the guarded pointer.
        // mid() cuts the marker off. However the note is closed, the registration counts as done
        // and this dialog is accepted.
        QPointer<QDialog> note = confirmationDialog(answer->mid(kConfirmationMarker.size()), this);
        co_await showDialogAndWait(note);
        co_await waitForDialogRouteToSettle();
        if (note) note->deleteLater();
        if (self && isVisible()) done(QDialog::Accepted);
        co_return;
    }
    errorText_ = answer;
    render();
    pointAtField(fieldOf(*answer));
}

// Returns the first field whose words occur in the refusal, or null if none do. If the store's
// wording changes, the message is still shown but no field is marked. A refusal about the password
// length points at the first password field, not the repeat.
QLineEdit *BusinessRegistrationDialog::fieldOf(const QString &refusal) const {
    // The store's refusals of a single field, by their wording.
    const std::pair<const char *, QLineEdit *> fields[] = {
        {"İşletme adını", businessName_}, {"Yetkili adını", ownerName_}, {"e-posta adresi girin", email_},
        {"telefon numarası", phone_},     {"Şehir bilgisini", city_},    {"Şifre en az", password_},
    };
    for (const auto &[words, edit] : fields)
        if (refusal.contains(QString::fromUtf8(words))) return edit;
    return nullptr;
}

// Marks `field` and clears the mark on the others; with null it clears them all and leaves focus
// and scrolling alone.
void BusinessRegistrationDialog::pointAtField(QLineEdit *field) {
    for (QLineEdit *edit : {businessName_, ownerName_, email_, phone_, city_, password_, passwordRepeat_})
        markFieldError(edit, edit == field);
    if (!field) return;
    field->setFocus();
    scroll_->ensureWidgetVisible(field);
}

void BusinessRegistrationDialog::keyPressEvent(QKeyEvent *event) {
    // Escape cancels like "Vazgeç", which is disabled while the account is being made.
    if (event->key() == Qt::Key_Escape && busy_) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool BusinessRegistrationDialog::eventFilter(QObject *watched, QEvent *event) {
    // The parent is compared on each event because it decides which window counts. The columns
    // change only across the width limit, while the fit runs on each resize. The event is passed
    // on, so the window still handles it.
    if (event->type() == QEvent::Resize && parentWidget() && watched == parentWidget()->window()) {
        arrangeFields();
        fitToWindow();
    }
    return QDialog::eventFilter(watched, event);
}

// Checks the columns again for the width at the moment of showing, and puts the cursor in the
// first field each time the dialog appears.
void BusinessRegistrationDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    arrangeFields();
    businessName_->setFocus();
}
