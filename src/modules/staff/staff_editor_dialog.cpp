/*
 * Runs the dialog that creates or edits a staff member together with an optional login. The
 * coroutine builds the form from the member and the user's rights, then waits for the dialog while
 * its handlers work on the coroutine's own variables. Saving collects the fields into a StaffForm
 * and passes it to addStaff or updateStaff; a refusal keeps the dialog open, and an edit conflict
 * is put to the user before another attempt. Only a successful save fills the result and closes
 * the dialog.
 */
#include "modules/staff/staff_editor_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/account/cloud_user_logins.h"
#include "core/records/business.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/rules/permissions.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_staff.h"
#include "core/store/app_store_users.h"
#include "core/store/store_face.h"
#include "kit/account_fields.h"
#include "kit/alert_dialogs.h"
#include "kit/flow_layout.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/staff/staff_finance_dialogs.h"
#include "shared/edit_conflicts.h"
#include "shared/permission_checklist.h"

namespace {

QWidget *sectionTitle(const QString &title, const QString &line) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(kit::textLabel(title, 18, QFont::Black, theme::onSurface));
    column->addWidget(kit::paragraph(line, 12, theme::mutedText));
    return box;
}

QLineEdit *line(const QString &text, const char *name, const QString &placeholder = {}) {
    auto *edit = new QLineEdit(text);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Found by tests through the record id they carry.
QPushButton *chip(const QString &text, bool selected, const char *objectName, const QString &id) {
    auto *button = kit::filterChip(text, objectName);
    button->setProperty("recordId", id);
    // Set before the caller connects to toggled, so the initial selection does not run the
    // handler.
    button->setChecked(selected);
    return button;
}

// The editor's names of a staff member's fields.
QString staffFieldLabel(const QString &key) {
    // Built once and looked up by the field keys that a conflict reports. A key that is not listed
    // gives an empty string, so a newly compared field needs its label here.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("name"), QStringLiteral("Ad soyad")},
        {QStringLiteral("title"), QStringLiteral("Görev / uzmanlık")},
        {QStringLiteral("phone"), QStringLiteral("Telefon")},
        {QStringLiteral("notes"), QStringLiteral("Personel notu")},
        {QStringLiteral("monthlySalary"), QStringLiteral("Aylık maaş")},
        {QStringLiteral("serviceCommissionPercent"), QStringLiteral("Standart prim")},
        {QStringLiteral("serviceIds"), QStringLiteral("Verdiği hizmetler")},
        {QStringLiteral("branchIds"), QStringLiteral("Mağaza yetkileri")},
    };
    return labels.value(key);
}

}  // namespace

QCoro::Task<StaffEditorResult> showStaffEditorDialog(QWidget *context, AppStore &store,
                                                     std::shared_ptr<StaffMember> member) {
    // Filled only after a successful save; when the dialog is cancelled, the caller gets it as
    // constructed here.
    StaffEditorResult result;
    // The member as the form was filled: a save puts onto the member only what the form changed.
    const auto opened =
        member ? std::make_shared<OpenedRecord<StaffMember>>(OpenedRecord<StaffMember>{*member, {}, {}}) : nullptr;
    // The rights are read once when the dialog opens, so the fields on show and the checks on
    // saving agree with each other for as long as it is open.
    const bool financeEditable = faceOf(store).hasPermission(UserPermission::staffFinanceManage);
    // Only a user manager changes a login's e-mail, password and rights, and hands out only what he holds.
    const bool loginsEditable = faceOf(store).hasPermission(UserPermission::usersManage);
    const std::shared_ptr<AppUser> linked = member ? userForStaff(faceOf(store), member->id) : nullptr;
    // A member without a login counts as staff, since that is the role whose default rights the
    // form offers. False therefore means an existing login with another role.
    const bool staffLogin = !linked || linked->role == roles::staff;
    const int width = staffui::scrollingContentWidth(context, 700);
    // From 560 pixels the paired fields are laid out as wide; below that they take the narrow
    // form.
    const bool wide = width >= 560;

    // Working copies that the chips edit and the save handler reads. The member itself stays
    // untouched until the store accepts the form, so cancelling needs no undo.
    QStringList serviceIds = member ? member->serviceIds : QStringList{};
    // A new member, or one without any branch, starts with the main branch selected, so the form
    // does not open with an empty selection.
    QStringList branchIds =
        member && !member->branchIds.isEmpty() ? member->branchIds : QStringList{QStringLiteral("branch-main")};

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("staffEditor"));
    content->setFixedWidth(width);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    column->addWidget(sectionTitle(QStringLiteral("Personel bilgileri"),
                                   QStringLiteral("Görev bilgisi ve randevu alabileceği hizmetler.")));
    auto *name = line(member ? member->name : QString(), "staffName");
    auto *title = line(member ? member->title : QString(), "staffTitle",
                       QStringLiteral("Örn. Manikür uzmanı, renklendirme uzmanı"));
    column->addWidget(accountui::fieldPair(kit::labelled(QStringLiteral("Ad soyad"), name),
                                           kit::labelled(QStringLiteral("Görev / uzmanlık"), title), wide));
    auto *phone = line(member ? member->phone : QString(), "staffPhone");
    column->addWidget(kit::labelled(QStringLiteral("Telefon (isteğe bağlı)"), phone));

    // A salary of 0 is shown as a blank field, which saving reads as 0 again. The commission is
    // different: an existing 0 is written out, and a new member starts with 2.
    auto *salary =
        line(member && member->monthlySalary != 0 ? amountFieldText(member->monthlySalary) : QString(), "staffSalary");
    auto *commission =
        line(member ? quantityFieldText(member->serviceCommissionPercent) : QStringLiteral("2"), "staffCommission");
    // Without the finance right, a notice takes the place of the two fields, and saving does not
    // read them.
    if (financeEditable) {
        column->addWidget(accountui::fieldPair(
            accountui::helpedField(QStringLiteral("Aylık maaş"), kit::moneyField(salary),
                                   QStringLiteral("Yalnızca finans yetkisi olan kullanıcılar görebilir.")),
            accountui::helpedField(QStringLiteral("Standart prim"), kit::moneyField(commission, QStringLiteral("%")),
                                   QStringLiteral("Adisyon tamamen ödendiğinde personele otomatik yazılır.")),
            wide));
    } else {
        auto *notice = kit::toneBox("staffFinanceLocked", theme::neutralTone.fill, theme::neutralTone.border, 8);
        auto *row = new QHBoxLayout(notice);
        row->setContentsMargins(12, 10, 12, 10);
        row->addWidget(kit::iconLabel(appIcon(AppIcon::lock, theme::mutedText), 18));
        row->addWidget(kit::paragraph(QStringLiteral("Maaş ve prim oranını değiştirmek için Personel Finansını "
                                                     "Düzenleme yetkisi gerekir."),
                                      13, theme::neutralTone.text, QFont::Bold),
                       1);
        column->addWidget(notice);
    }

    column->addWidget(kit::textLabel(QStringLiteral("Verdiği hizmetler"), 14, QFont::Bold));
    auto *serviceChips = new QWidget;
    auto *serviceFlow = new FlowLayout(8, 8, false, serviceChips);
    for (const auto &service : faceOf(store).services) {
        // An inactive service gets no chip, but its id stays in serviceIds if the member had it.
        // Saving therefore keeps the assignment instead of dropping it unseen.
        if (!service->isActive) continue;
        auto *button = chip(service->name, serviceIds.contains(service->id), "staffServiceChip", service->id);
        // The list is captured by reference and belongs to the coroutine, which stays suspended
        // while the dialog is open; the id is copied, as the loop variable is gone by then. The
        // contains test keeps an id from being entered twice.
        QObject::connect(button, &QPushButton::toggled, button, [&serviceIds, id = service->id](bool on) {
            if (on && !serviceIds.contains(id)) serviceIds << id;
            if (!on) serviceIds.removeAll(id);
        });
        serviceFlow->addWidget(button);
    }
    column->addWidget(serviceChips);

    column->addWidget(kit::textLabel(QStringLiteral("Mağaza yetkileri"), 14, QFont::Bold));
    column->addWidget(
        kit::paragraph(QStringLiteral("Personel yalnız seçili mağazalarda işlem yapabilir."), 12, theme::mutedText));
    auto *branchChips = new QWidget;
    auto *branchFlow = new FlowLayout(8, 8, false, branchChips);
    // Only active branches get a chip. As with the services, the id of another branch that the
    // member already had stays in the list.
    for (const auto &branch : activeBranches(faceOf(store))) {
        auto *button = chip(branch->name, branchIds.contains(branch->id), "staffBranchChip", branch->id);
        QObject::connect(button, &QPushButton::toggled, button, [&branchIds, id = branch->id](bool on) {
            if (on && !branchIds.contains(id)) branchIds << id;
            if (!on) branchIds.removeAll(id);
        });
        branchFlow->addWidget(button);
    }
    column->addWidget(branchChips);

    auto *notes = new QPlainTextEdit(member ? member->notes : QString());
    notes->setObjectName(QStringLiteral("staffNotes"));
    notes->setTabChangesFocus(true);
    // Room for two lines of text plus 28 pixels for the frame and padding: a line spacing of 18
    // gives 2 * 18 + 28 = 64.
    notes->setFixedHeight(2 * notes->fontMetrics().lineSpacing() + 28);
    column->addWidget(kit::labelled(QStringLiteral("Personel notu"), notes));
    column->addWidget(kit::divider());

    column->addWidget(sectionTitle(QStringLiteral("Program girişi ve şifre"),
                                   QStringLiteral("Yönetici kullanıcı adı, geçici şifre ve personelin görebileceği "
                                                  "bölümleri burada belirler.")));
    auto *switchRow = new QWidget;
    auto *switchLine = new QHBoxLayout(switchRow);
    switchLine->setContentsMargins(0, 0, 0, 0);
    // On only for a login that exists and is active; a login that was switched off opens as off,
    // with its details still filled in below.
    auto *loginSwitch = new kit::SwitchButton(linked && linked->isActive);
    loginSwitch->setObjectName(QStringLiteral("staffLoginSwitch"));
    // Without the right, a login can be switched off but not made.
    loginSwitch->setEnabled(loginsEditable || linked);
    auto *switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(2);
    switchTexts->addWidget(kit::textLabel(QStringLiteral("Bu personele program girişi ver"), 14, QFont::DemiBold));
    auto *switchHelp = kit::paragraph(QString(), 12, theme::mutedText);
    switchHelp->setObjectName(QStringLiteral("staffLoginHelp"));
    switchTexts->addWidget(switchHelp);
    switchLine->addLayout(switchTexts, 1);
    switchLine->addWidget(loginSwitch, 0, Qt::AlignTop);
    column->addWidget(switchRow);

    auto *loginBox = new QWidget;
    loginBox->setObjectName(QStringLiteral("staffLoginFields"));
    auto *loginColumn = new QVBoxLayout(loginBox);
    loginColumn->setContentsMargins(0, 0, 0, 0);
    loginColumn->setSpacing(12);
    auto *username = line(linked ? linked->username : QString(), "staffUsername");
    username->addAction(appIcon(AppIcon::people, theme::mutedText), QLineEdit::LeadingPosition);
    auto *password = accountui::passwordField("staffPassword");
    password->addAction(appIcon(AppIcon::lock, theme::mutedText), QLineEdit::LeadingPosition);
    // Picks the help text under the password. An account already in the cloud can leave the field
    // blank, while one that is not there yet needs a password for its creation, even if the local
    // login exists.
    const bool provisioned = linked && linked->cloudProvisioned;
    loginColumn->addWidget(accountui::fieldPair(
        kit::labelled(QStringLiteral("Kullanıcı adı"), username),
        accountui::helpedField(
            linked ? QStringLiteral("Yeni şifre (isteğe bağlı)") : QStringLiteral("Geçici şifre"), password,
            provisioned ? QStringLiteral("Yeni şifre en az 8 karakter olmalı; boş bırakırsanız değişmez.")
                        : QStringLiteral("Bulut hesabını oluşturmak için en az 8 karakter girin.")),
        wide));
    auto *email = line(linked ? linked->cloudEmail : QString(), "staffEmail", QStringLiteral("ornek@klinik.com"));
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    email->addAction(appIcon(AppIcon::alternateEmail, theme::mutedText), QLineEdit::LeadingPosition);
    loginColumn->addWidget(accountui::helpedField(
        QStringLiteral("Bulut hesabı e-postası"), email,
        faceOf(store).cloudConnected()
            ? QStringLiteral("Mobil veya başka bilgisayardan giriş için her çalışan adına farklı bir e-posta gerekir.")
            : QStringLiteral("Bulut bağlandığında bu e-postayla ayrı kullanıcı hesabı oluşturulur.")));

    auto *permissionsHead = new QHBoxLayout;
    permissionsHead->addWidget(kit::textLabel(QStringLiteral("Personel yetkileri"), 14, QFont::Bold), 1);
    auto *defaults = new QPushButton(QStringLiteral("Varsayılan yetkiler"));
    defaults->setObjectName(QStringLiteral("staffDefaultPermissions"));
    setButtonKind(defaults, ButtonKind::text);
    permissionsHead->addWidget(defaults);
    loginColumn->addLayout(permissionsHead);
    // An existing login starts with its own rights, a new one with the defaults of the staff role.
    // The lock rule below refers back to this set.
    const UserPermissionSet initial = linked ? linked->permissions : StoreFace::defaultPermissionsForRole(roles::staff);
    auto *checklist = new PermissionChecklist(PermissionChecklist::Look::cards, roles::staff, initial);
    // Nobody hands out a right he lacks; an owner's or manager's account keeps its own rights here.
    checklist->setLocked([&store, initial, loginsEditable, staffLogin](UserPermission p) {
        // Three reasons lock a right: the user manages no logins, the account is not a staff
        // account, or the user lacks the right and the member did not have it at the start. A
        // right the member had can thus be taken away and given back in the same dialog, even by
        // someone who does not hold it.
        return !loginsEditable || !staffLogin || (!faceOf(store).hasPermission(p) && !initial.contains(p));
    });
    QObject::connect(defaults, &QPushButton::clicked, checklist,
                     [checklist] { checklist->setPermissions(StoreFace::defaultPermissionsForRole(roles::staff)); });
    // Follows the same two conditions as the locks, because this button replaces the whole set at
    // once.
    defaults->setEnabled(loginsEditable && staffLogin);
    loginColumn->addWidget(checklist);
    // The user name stays editable here; only the password and the e-mail are closed. Index 0 puts
    // the explanation above the fields it concerns.
    if (!loginsEditable) {
        password->setEnabled(false);
        email->setEnabled(false);
        loginColumn->insertWidget(0, kit::paragraph(QStringLiteral("Girişin e-postasını, şifresini ve yetkilerini "
                                                                   "yalnız kullanıcı yöneticisi değiştirebilir."),
                                                    12, theme::note, QFont::DemiBold));
    }
    column->addWidget(loginBox);

    auto *error = kit::toneBox("staffEditorError", theme::errorNotice.fill, theme::errorNotice.border, 8);
    auto *errorLayout = new QVBoxLayout(error);
    errorLayout->setContentsMargins(12, 10, 12, 10);
    auto *errorText = kit::paragraph(QString(), 13, theme::errorNotice.text, QFont::Bold);
    errorText->setObjectName(QStringLiteral("staffEditorErrorText"));
    errorLayout->addWidget(errorText);
    // Takes no room until a save is refused.
    error->hide();
    column->addWidget(error);

    // Captures the widget pointers by value, as the connection keeps its own copy of the lambda.
    // Hiding the fields does not clear them, so switching off and on again brings back what was
    // typed.
    auto showLogin = [loginSwitch, loginBox, switchHelp] {
        const bool on = loginSwitch->isChecked();
        loginBox->setVisible(on);
        switchHelp->setText(on ? QStringLiteral("Bu cihazda kullanıcı adıyla; mobil ve diğer cihazlarda bulut "
                                                "e-postasıyla giriş yapabilir.")
                               : QStringLiteral("Personel kaydı randevularda kullanılabilir; programa giriş yapamaz."));
    };
    // Called once by hand: toggled reports only later changes, and the fields and help text must
    // match the switch from the start.
    showLogin();
    QObject::connect(loginSwitch, &QAbstractButton::toggled, loginBox, showLogin);

    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "staffCancel", ButtonKind::text);
    auto *save = kit::button(QStringLiteral("Kaydet"), "staffSave", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = member ? QStringLiteral("Personeli düzenle") : QStringLiteral("Yeni personel ve giriş hesabı");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    options.scrollable = true;
    // Connects the form to the dialog, which does not exist until showAlertDialog makes it and
    // hands it in.
    auto wire = [&](QDialog *dialog) {
        kit::fitFormDialog(dialog, content);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        // The form's widgets and lists are captured by reference and live in the suspended
        // coroutine. dialog is a parameter of wire and ends with that call, so it has to be
        // copied.
        QObject::connect(save, &QPushButton::clicked, dialog, [&, dialog] {
            // Shows the text in the error box. Used with return, it leaves the handler before
            // anything is stored and keeps the dialog open with the user's input.
            const auto refuse = [&](const QString &text) { kit::showRefusal(errorText, text, error); };
            StaffForm form;
            form.name = name->text();
            form.title = title->text();
            form.phone = phone->text();
            form.notes = notes->toPlainText();
            // Both numbers are read before either is checked, but the salary's refusal comes
            // first. The commission may be anything from 0 to 100 inclusive: 100 passes, 100.5 is
            // refused.
            if (financeEditable) {
                // A blank field is 0; anything else unreadable or out of range is said, never stored as 0.
                const TypedNumber salaryValue = readTypedNumber(salary->text(), 0.0);
                const TypedNumber commissionValue = readTypedNumber(commission->text(), 0.0);
                if (!salaryValue.value || *salaryValue.value < 0.0)
                    return refuse(salaryValue.refusal(QStringLiteral("Aylık maaş için geçerli bir tutar girin.")));
                if (!commissionValue.value || *commissionValue.value < 0.0 || *commissionValue.value > 100.0)
                    return refuse(commissionValue.refusal(
                        QStringLiteral("Standart prim için 0 ile 100 arasında bir oran girin.")));
                form.monthlySalary = *salaryValue.value;
                form.commissionPercent = *commissionValue.value;
            } else if (member) {
                // Without the finance right the member's present values are sent back, so saving
                // other fields leaves salary and commission as they are.
                form.monthlySalary = member->monthlySalary;
                form.commissionPercent = member->serviceCommissionPercent;
            }
            form.serviceIds = serviceIds;
            form.branchIds = branchIds;
            form.loginEnabled = loginSwitch->isChecked();
            form.username = username->text();
            form.password = password->text();
            form.cloudEmail = email->text();
            // Normalized for the staff role before the store sees it, whatever the checklist
            // holds.
            form.permissions = StoreFace::normalizePermissions(checklist->permissions(), roles::staff);
            // Both functions return an empty optional on success and a text on refusal. An update
            // also gets the opened record, which lets the store tell this form's changes from
            // those made elsewhere.
            const auto refusal = member ? updateStaff(store, *member, form, opened.get()) : addStaff(store, form);
            if (refusal == kEditConflictText) {
                // The user is shown the fields in conflict by their form labels. On agreement, the
                // callback adds them to agreed, and the save button is handed over for the next
                // attempt, which passes the same opened record to updateStaff. The callback holds
                // that record by shared pointer, as it runs after this handler has returned.
                auto task = replaceOtherDeskAndSaveAgain(
                    dialog, QStringLiteral("“%1” personel kartı").arg(opened->opened.name),
                    toldFields(opened->conflicts, staffFieldLabel), [opened] { opened->agreed += opened->conflicts; },
                    save);
                return;
            }
            if (refusal) return refuse(*refusal);
            // addStaff does not return the new record, so it is taken from the end of the store's
            // list. This relies on new members being appended and on nothing else adding one
            // between the two calls.
            const auto saved = member ? member : faceOf(store).staff.back();
            result.saved = true;
            // Looked up again after the save instead of using linked, since the save may have just
            // created the login. It can still be null for a member without one.
            result.user = userForStaff(faceOf(store), saved->id);
            // Taken before the dialog closes and passed on in the result, so there is no gap
            // between the save and the caller's next step.
            if (result.user) result.cloudHold = holdUserForCloudStep(store, result.user->id);
            result.loginEnabled = form.loginEnabled;
            // The e-mail is trimmed, but the password is passed on exactly as typed, as spaces may
            // be part of it.
            result.email = email->text().trimmed();
            result.password = password->text();
            // Comes last, because it ends the wait below and the caller then reads the result.
            dialog->accept();
        });
        name->setFocus();
    };
    const QString dialogKey = QStringLiteral("staffEditorDialog");
    // The coroutine is suspended here until the dialog closes, which keeps the variables captured
    // by reference alive for the handlers above.
    co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
    co_return result;
}
