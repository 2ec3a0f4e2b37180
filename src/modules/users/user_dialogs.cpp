/*
 * Two modal forms, one that adds or edits a user and one that resets a password, each written as a
 * coroutine. Each builds its widgets, connects its buttons in a `wire` callback, awaits the alert
 * dialog and returns a result that the save handler alone fills, so a cancelled dialog returns it
 * as first constructed. The handlers hold the coroutine's locals by reference and share their
 * state through them. A refused save shows its text in the form and leaves the dialog open; the
 * result is written just before the dialog is accepted.
 */
#include "modules/users/user_dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/account/cloud_user_logins.h"
#include "core/records/business.h"
#include "core/rules/permissions.h"
#include "core/store/app_store_users.h"
#include "core/store/store_face.h"
#include "kit/account_fields.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "shared/edit_conflicts.h"
#include "shared/permission_checklist.h"

namespace {

// The editor's own names of a user's fields; the role stands for its rights and linked staff member.
QString userFieldLabel(const QString &key) {
    static const QHash<QString, QString> labels = {
        {QStringLiteral("name"), QStringLiteral("Ad soyad")},
        {QStringLiteral("username"), QStringLiteral("Kullanıcı adı")},
        {QStringLiteral("role"), QStringLiteral("Rol şablonu")},
        {QStringLiteral("cloudEmail"), QStringLiteral("Bulut e-postası")},
    };
    // An unlisted key gives an empty string, so a field newly compared between desks needs an
    // entry here to be named.
    return labels.value(key);
}

}  // namespace

QCoro::Task<UserDialogResult> showUserDialog(QWidget *context, AppStore &store, std::shared_ptr<AppUser> user) {
    UserDialogResult result;
    // The user as the form was filled: a save puts on only what the form changed.
    const auto opened = user ? std::make_shared<OpenedRecord<AppUser>>(OpenedRecord<AppUser>{*user, {}, {}}) : nullptr;
    // Sizes are taken once from the window as it is at opening. A window 700 wide gives 700 - 84 =
    // 616, one 300 wide gives the floor of 280, and from 824 up the width is 760. A height of 800
    // gives 610. The two-column rows need a width of 560, so a window of at least 644.
    const QSize window = context->window()->size();
    const int width = window.width() < 824 ? std::max(280, window.width() - 84) : 760;
    const int height = window.height() < 860 ? std::max(300, window.height() - 190) : 690;
    const bool wide = width >= 560;
    // `role` and `linkedStaffId` are the working values of the form. The combo box handlers write
    // them, and the staff list, the rights and the save read them instead of the boxes.
    QString role = user ? user->role : roles::staff;
    std::optional<QString> linkedStaffId = user ? user->linkedStaffId : std::nullopt;

    // Has no parent while the form is being built, so an early return before it is put into
    // `options` would leak it together with the widgets laid out in it.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("userForm"));
    content->setFixedSize(width, height);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *name = new QLineEdit(user ? user->name : QString());
    name->setObjectName(QStringLiteral("userName"));
    auto *username = new QLineEdit(user ? user->username : QString());
    username->setObjectName(QStringLiteral("userUsername"));
    username->setPlaceholderText(QStringLiteral("Örn. hekim veya resepsiyon"));
    column->addWidget(accountui::fieldPair(kit::labelled(QStringLiteral("Ad soyad"), name),
                                           kit::labelled(QStringLiteral("Kullanıcı adı"), username), wide));
    auto *password = accountui::passwordField("userPassword");
    // True for a new user and for one whose cloud account has not been made yet. It picks the help
    // text here; the save handler tests the same condition and adds that an e-mail has been
    // entered.
    const bool needsCloudAccount = !user || !user->cloudProvisioned;
    const QString passwordHelp = needsCloudAccount
                                     ? QStringLiteral("Bulut hesabını oluşturmak için en az 8 karakter girin.")
                                     : QStringLiteral("En az 8 karakter; boş bırakırsanız mevcut şifre değişmez.");
    auto *email = new QLineEdit(user ? user->cloudEmail : QString());
    email->setObjectName(QStringLiteral("userEmail"));
    email->setPlaceholderText(QStringLiteral("ornek@klinik.com"));
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    email->addAction(appIcon(AppIcon::alternateEmail, theme::mutedText), QLineEdit::LeadingPosition);
    const QString emailHelp =
        faceOf(store).cloudConnected()
            ? QStringLiteral("Mobil veya başka bilgisayardan giriş için her kullanıcıya farklı bir e-posta gerekir.")
            : QStringLiteral("Bulut bağlandıktan sonra bu e-postayla ayrı hesap oluşturulur.");
    // The password and the e-mail each on a row of their own.
    column->addWidget(
        accountui::helpedField(user ? QStringLiteral("Yeni şifre (isteğe bağlı)") : QStringLiteral("İlk giriş şifresi"),
                               password, passwordHelp));
    column->addWidget(accountui::helpedField(QStringLiteral("Bulut hesabı e-postası"), email, emailHelp));

    auto *roleChoice = new QComboBox;
    roleChoice->setObjectName(QStringLiteral("userRole"));
    for (const QString &r : {roles::owner, roles::manager, roles::reception, roles::staff}) roleChoice->addItem(r, r);
    // Selected before `wire` connects the change signal. Were it connected already, opening a user
    // could replace their own permissions with the template of the role.
    roleChoice->setCurrentIndex(std::max(0, roleChoice->findData(role)));
    // An existing owner cannot be given another role here, while a user of another role can still
    // be made owner.
    roleChoice->setEnabled(!(user && user->role == roles::owner));
    auto *staffChoice = new QComboBox;
    staffChoice->setObjectName(QStringLiteral("userStaff"));
    auto *staffLabel = kit::textLabel(QString(), 12, QFont::Medium, theme::mutedText, "userStaffLabel");
    auto *staffHelp = kit::paragraph(
        QStringLiteral("Bu bağlantı, personelin kendi randevularını görmesi için kullanılır."), 11, theme::mutedText);
    auto *staffBox = new QWidget;
    auto *staffColumn = new QVBoxLayout(staffBox);
    staffColumn->setContentsMargins(0, 0, 0, 0);
    staffColumn->setSpacing(4);
    staffColumn->addWidget(staffLabel);
    staffColumn->addWidget(staffChoice);
    staffColumn->addWidget(staffHelp);
    // Refills the staff box for the current `role` and `linkedStaffId`; it runs once at the start
    // and again after each role change.
    auto fillStaff = [&] {
        // Without the blocker, `clear` and the first `addItem` would fire the change handler,
        // which would empty `linkedStaffId` before it is used below to select the linked member
        // again.
        const QSignalBlocker block(staffChoice);
        staffChoice->clear();
        staffChoice->addItem(QStringLiteral("Bağlantı yok"), QString());
        const QFontMetrics metrics(staffChoice->font());
        // Names are shortened to the box: a form 760 wide leaves 760 / 2 - 60 = 320 pixels, and a
        // narrow one keeps at least 160. The id travels as item data, so a shortened or duplicate
        // name still leads to the right member.
        for (const auto &member : faceOf(store).staff)
            staffChoice->addItem(metrics.elidedText(member->name + QStringLiteral(" · ") + member->title,
                                                    Qt::ElideRight, std::max(160, width / 2 - 60)),
                                 member->id);
        staffChoice->setCurrentIndex(linkedStaffId ? std::max(0, staffChoice->findData(*linkedStaffId)) : 0);
        staffLabel->setText(role == roles::staff ? QStringLiteral("Bağlı personel (zorunlu)")
                                                 : QStringLiteral("Bağlı personel"));
        staffHelp->setVisible(role == roles::staff);
    };
    fillStaff();
    column->addWidget(accountui::fieldPair(kit::labelled(QStringLiteral("Rol şablonu"), roleChoice), staffBox, wide));

    auto *head = new QHBoxLayout;
    auto *headTexts = new QVBoxLayout;
    headTexts->setSpacing(2);
    headTexts->addWidget(kit::textLabel(QStringLiteral("İzin verilen bölümler"), 14, QFont::Bold));
    auto *headLine = kit::paragraph(QString(), 12, theme::mutedText);
    headTexts->addWidget(headLine);
    head->addLayout(headTexts, 1);
    auto *counter = kit::toneChip(QString(), theme::primary, "userPermissionCount");
    head->addWidget(counter, 0, Qt::AlignTop);
    column->addLayout(head);
    // A new user starts with the permissions of the staff template, matching the role the form
    // starts with.
    auto *checklist =
        new PermissionChecklist(PermissionChecklist::Look::list, role,
                                user ? user->permissions : StoreFace::defaultPermissionsForRole(roles::staff));
    auto *listFrame = kit::cardBox("userPermissionList");
    auto *frameLayout = new QVBoxLayout(listFrame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    auto *scroll = kit::plainScroll("userPermissionScroll");
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(12, 10, 12, 10);
    innerLayout->addWidget(checklist);
    scroll->setWidget(inner);
    frameLayout->addWidget(scroll);
    // The one stretched row of the column. As the form has a fixed height, this list gives up room
    // when the error box appears and scrolls instead.
    column->addWidget(listFrame, 1);

    auto *error = kit::toneBox("userError", theme::errorNotice.fill, theme::errorNotice.border, 8);
    auto *errorLayout = new QVBoxLayout(error);
    errorLayout->setContentsMargins(12, 8, 12, 8);
    auto *errorText = kit::paragraph(QString(), 13, theme::errorNotice.text, QFont::Bold);
    errorText->setObjectName(QStringLiteral("userErrorText"));
    errorLayout->addWidget(errorText);
    error->hide();
    column->addWidget(error);

    // Brings the checklist, its locks, the heading line and the counter in line with `role`. It
    // has to run after every change of role or ticks, since none of them reads `role` by itself.
    auto refreshRights = [&] {
        checklist->setRole(role);
        // The lock test holds `role` by reference and sees later changes. For an owner every
        // permission is locked; for a manager just the two on editing and deleting closed tickets;
        // for other roles none.
        checklist->setLocked([&role](UserPermission p) {
            if (role == roles::owner) return true;
            return role == roles::manager &&
                   (p == UserPermission::ticketsClosedEdit || p == UserPermission::ticketsClosedDelete);
        });
        headLine->setText(role == roles::owner
                              ? QStringLiteral("İşletme sahibi tüm bölümlere erişir.")
                              : QStringLiteral("Rol şablonunu seçin, ardından izinleri tek tek özelleştirin."));
        // Twelve ticked permissions read "12/30 seçili". The 30 is fixed text, not counted from
        // the checklist.
        counter->setText(QStringLiteral("%1/30 seçili").arg(checklist->permissions().size()));
    };
    refreshRights();
    checklist->onChanged = refreshRights;

    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "userCancel", ButtonKind::text);
    auto *save = kit::button(QStringLiteral("Kaydet"), "userSave", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = user ? QStringLiteral("Kullanıcıyı düzenle") : QStringLiteral("Yeni kullanıcı");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    // Connections use the dialog as context and end with it. `dialog` is a parameter of this
    // callback and is gone once it returns, so handlers that need it capture it by value, while
    // the form's locals live on in the suspended coroutine.
    auto wire = [&](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        // `role` is set first because the calls below read it. The ticks are replaced by the new
        // role's template, so earlier custom choices are lost. Going from staff to manager and
        // back also drops the linked member, who must be chosen again.
        QObject::connect(roleChoice, &QComboBox::currentIndexChanged, dialog, [&] {
            role = roleChoice->currentData().toString();
            checklist->setPermissions(StoreFace::defaultPermissionsForRole(role));
            if (role != roles::staff) linkedStaffId.reset();
            fillStaff();
            refreshRights();
        });
        // The "no link" entry carries no id and becomes `nullopt`, which the save handler refuses
        // for the staff role.
        QObject::connect(staffChoice, &QComboBox::currentIndexChanged, dialog, [&] {
            const QString id = staffChoice->currentData().toString();
            linkedStaffId = id.isEmpty() ? std::nullopt : std::optional(id);
        });
        // Checks run before anything is stored, and the first failure ends the save. The store
        // functions may still refuse after that.
        QObject::connect(save, &QPushButton::clicked, dialog, [&, dialog] {
            auto fail = [&](const QString &text) { kit::showRefusal(errorText, text, error); };
            if (role == roles::owner) checklist->setPermissions(UserPermissionSet::all());
            const QString typed = password->text();
            // Length is counted without outer spaces, so " abc1234 " counts as 7 and is refused.
            const QString secret = typed.trimmed();
            const QString address = email->text().trimmed();
            // An e-mail on a user without a cloud account makes the password compulsory: a blank
            // one has length 0 and fails here.
            if (!address.isEmpty() && (!user || !user->cloudProvisioned) && secret.size() < 8)
                return fail(QStringLiteral("Bulut hesabını oluşturmak için en az 8 karakterli şifre girin."));
            // A blank password passes this check. For an existing user it means no password
            // change; for a new user without an e-mail, `addUser` decides.
            if (!secret.isEmpty() && secret.size() < 8)
                return fail(QStringLiteral("Yeni şifre en az 8 karakter olmalıdır."));
            // The normalized set goes back into the checklist, so the ticks and counter match what
            // is about to be saved, and the empty check below looks at that set.
            checklist->setPermissions(StoreFace::normalizePermissions(checklist->permissions(), role));
            refreshRights();
            if (role == roles::staff && !linkedStaffId)
                return fail(QStringLiteral("Personel rolü için bağlı personel seçilmelidir."));
            if (checklist->permissions().empty()) return fail(QStringLiteral("En az bir yetki seçilmelidir."));
            const UserForm form{.cloudEmail = email->text(),
                                .linkedStaffId = linkedStaffId,
                                .name = name->text(),
                                .permissions = checklist->permissions(),
                                .role = role,
                                .username = username->text()};
            std::shared_ptr<AppUser> saved = user;
            std::optional<QString> refusal;
            if (user) {
                // A conflict is not shown in the error box. The opened record, the field names and
                // the save button go to the conflict helper, and this handler returns before the
                // password or the result is touched.
                refusal = updateUser(store, *user, form, opened.get());
                if (refusal == kEditConflictText)
                    return askAboutOtherDeskAndSaveAgain(dialog, opened,
                                                         QStringLiteral("“%1” kullanıcısı").arg(opened->opened.name),
                                                         userFieldLabel, save);
                // Reached only after the edit was accepted, so a refused edit leaves the password
                // as it was.
                if (!refusal && !secret.isEmpty()) refusal = resetUserPassword(store, *user, secret);
            } else {
                // `addUser` hands back a refusal but no record, so the new user is looked up by
                // username, trimmed and ignoring case: " Hekim " finds "hekim". If nothing
                // matches, `saved` stays null and no cloud hold is taken.
                refusal = addUser(store, form, typed);
                if (!refusal)
                    for (const auto &candidate : faceOf(store).users)
                        if (candidate->username.compare(username->text().trimmed(), Qt::CaseInsensitive) == 0) {
                            saved = candidate;
                            break;
                        }
            }
            if (refusal) return fail(*refusal);
            // Carries the trimmed e-mail and the typed password on to the caller, with the hold
            // for the cloud step. The result must be complete before `accept` ends the dialog.
            result = {.saved = true,
                      .user = saved,
                      .email = address,
                      .password = typed,
                      .cloudHold = saved ? holdUserForCloudStep(store, saved->id) : nullptr};
            dialog->accept();
        });
        name->setFocus();
    };
    const QString dialogKey = QStringLiteral("userDialog");
    // While this waits, the coroutine keeps the locals the handlers refer to. `store` is itself a
    // reference, so the caller must keep it alive until the task completes.
    co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
    co_return result;
}

// Needs an existing user, since `user` is dereferenced without a null check. It follows the same
// pattern as the user dialog with a single field.
QCoro::Task<UserDialogResult> showPasswordResetDialog(QWidget *context, AppStore &store,
                                                      std::shared_ptr<AppUser> user) {
    UserDialogResult result;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("passwordResetForm"));
    content->setFixedWidth(kit::dialogWidth(context, 480));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(kit::paragraph(user->name + QStringLiteral(" için yeni geçici şifre oluşturun."), 14));
    auto *password = accountui::passwordField("resetPassword");
    column->addWidget(kit::labelled(QStringLiteral("Yeni şifre"), password));
    column->addWidget(kit::paragraph(QStringLiteral("En az 8 karakter"), 11, theme::mutedText));
    auto *error = kit::errorLine("resetError");
    column->addWidget(error);
    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "resetCancel", ButtonKind::text);
    auto *save = kit::button(QStringLiteral("Şifreyi kaydet"), "resetSave", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Şifreyi sıfırla");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    auto wire = [&](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(save, &QPushButton::clicked, dialog, [&, dialog] {
            const QString typed = password->text();
            // Eight spaces count as 0 and are refused. The trimmed text serves the count alone;
            // the store and the result get the password as typed.
            if (typed.trimmed().size() < 8) {
                kit::setError(error, QStringLiteral("Şifre en az 8 karakter olmalıdır."));
                return;
            }
            // A refusal from the store appears in the same error line as the length check, and the
            // dialog stays open for another try.
            if (const auto refusal = resetUserPassword(store, *user, typed)) {
                kit::setError(error, refusal);
                return;
            }
            // No e-mail and no cloud hold are given here, unlike after a save in the user dialog,
            // so a caller handling both results must accept a null hold.
            result = {.saved = true, .user = user, .email = {}, .password = typed, .cloudHold = nullptr};
            dialog->accept();
        });
        password->setFocus();
    };
    const QString dialogKey = QStringLiteral("passwordResetDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
    co_return result;
}
