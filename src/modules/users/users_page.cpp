/*
 * Builds the accounts page and runs the changes started from it. The page hands a ListPage its
 * hooks: build makes the header and the rows, recompute refreshes the active count and the staff
 * names they show, and refreshFigures swaps the header alone. A row's edit button and menu start
 * coroutines that wait for a dialog or a confirmation, let the store code act, and show a refusal
 * or cloud failure in a snack bar. The page can be deleted while they wait, so they keep a
 * QPointer to it and test it before showing anything on it.
 */
#include "modules/users/users_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/account/cloud_user_logins.h"
#include "core/records/business.h"
#include "core/rules/formatters.h"
#include "core/rules/look_alike_texts.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_users.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/users/user_dialogs.h"

namespace {

// Compared with the window's width, not the page's; at exactly 900 the rows already take the table
// form.
constexpr int kWideRows = 900;
// Compared with the page's width less 40 and 32, which match the side margins of column_ (20 + 20)
// and of the header card (16 + 16), so the header goes on one line from a page width of 832.
constexpr int kWideHeader = 760;
// The title line and the wide rows both fix their last two columns to these widths, so a change
// here moves titles and cells together.
constexpr int kStatusWidth = 110;
constexpr int kActionsWidth = 130;

QLabel *smallLabel(const QString &text, bool positive, const char *name) {
    return kit::toneChip(text, positive ? theme::successTone.text : theme::dangerText, name);
}

// A blank name has no first letter to take, so it gets a question mark instead of an empty square.
QLabel *avatar(const AppUser &user) {
    auto *label =
        kit::textLabel(user.name.trimmed().isEmpty() ? QStringLiteral("?") : user.name.trimmed().left(1).toUpper(), 17,
                       QFont::Black, theme::onPrimary, "userAvatar");
    label->setFixedSize(40, 40);
    label->setAlignment(Qt::AlignCenter);
    theme::styleFrame(label, theme::primary, {}, 8);
    return label;
}

QString lastLoginText(const AppUser &user) {
    if (!user.lastLoginAt) return QStringLiteral("Henüz giriş yapmadı");
    return formatDate(*user.lastLoginAt) + QStringLiteral(" · ") + formatTime(*user.lastLoginAt);
}

// A link to a staff id that recompute did not find in the store reads the same as no link at all,
// so the row does not show a bare id.
QString staffLinkText(const QHash<QString, QString> &staffNames, const AppUser &user) {
    if (user.linkedStaffId)
        if (const auto found = staffNames.constFind(*user.linkedStaffId); found != staffNames.cend()) return *found;
    return QStringLiteral("Personel bağlantısı yok");
}

}  // namespace

// The order matters: shownRows and build read model_, and rebuild goes through list_, so the
// model, the hooks and the list must exist before the first rebuild at the end.
UsersPage::UsersPage(AppStore &store, QWidget *parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("usersPage"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(20, 18, 20, 20);
    model_ = new RecordRowsModel<AppUser>(store_, {.collection = Collection::users, .list = &AppStore::users}, this);
    kit::ListPage::Hooks hooks;
    hooks.build = [this] { build(); };
    // Packs the two layout tests into one number from 0 to 3. A window 1000 wide with a page 820
    // wide gives 1: the rows are wide, but the header is stacked because 820 - 72 = 748 is below
    // 760. The tests must stay equal to those in build, or the band no longer tells which form is
    // on screen.
    hooks.band = [this] { return int(window()->width() >= kWideRows) + 2 * int(width() - 40 - 32 >= kWideHeader); };
    hooks.recompute = [this] { recompute(); };
    hooks.shownRows = [this] { return kit::ListPage::rowsOf(model_->records()); };
    hooks.refreshFigures = [this] { kit::ListPage::replaceWidget(header_, header()); };
    list_ = new kit::ListPage(this, store_, std::move(hooks));
    list_->followModel(model_);
    // The rows show the linked staff member's name.
    list_->rebuildOn([](const StoreChange &change) { return change.touches(Collection::staff); });
    rebuild();
}

void UsersPage::rebuild() { list_->buildNow(); }

// Counts over the store's users, not the model's records, and refills the name map from nothing,
// so removed or renamed staff leave no stale entry. The header and the rows read the results, so
// this has to run before either is made.
void UsersPage::recompute() {
    activeCount_ = int(std::ranges::count_if(store_.users, [](const auto &u) { return u->isActive; }));
    staffNames_.clear();
    for (const auto &member : store_.staff) staffNames_.insert(member->id, member->name);
}

void UsersPage::build() {
    // Both answers are kept in members because header also runs alone, through refreshFigures, and
    // must then follow the form of the last build.
    builtWide_ = window()->width() >= kWideRows;
    builtHeaderWide_ = width() - 40 - 32 >= kWideHeader;
    recompute();
    // The old content is hidden at once, so it takes no room beside the new one, but is deleted
    // only from the event loop, since a signal of a widget inside it may have led to this rebuild.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    header_ = header();
    column->addWidget(header_);

    auto *list = kit::cardBox("usersList");
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(1, 1, 1, 1);
    listColumn->setSpacing(0);
    if (builtWide_) {
        auto *titles = new QWidget;
        titles->setObjectName(QStringLiteral("userTableHeader"));
        auto *line = new QHBoxLayout(titles);
        line->setContentsMargins(16, 10, 16, 10);
        auto title = [](const char *text) {
            return kit::textLabel(QString::fromUtf8(text), 11, QFont::Bold, theme::mutedText);
        };
        // The stretches 3, 2 and 2 are repeated by the cells in row; change them in both places or
        // the titles drift away from their columns.
        line->addWidget(title("KULLANICI"), 3);
        line->addWidget(title("ROL / PERSONEL"), 2);
        line->addWidget(title("SON GİRİŞ"), 2);
        auto *status = title("DURUM");
        status->setFixedWidth(kStatusWidth);
        line->addWidget(status);
        auto *acts = title("İŞLEMLER");
        acts->setFixedWidth(kActionsWidth);
        line->addWidget(acts);
        listColumn->addWidget(titles);
        listColumn->addWidget(kit::divider());
    }
    auto *scroll = kit::plainScroll("usersScroll");
    scroll->setWidgetResizable(true);
    auto *rows = new QWidget;
    auto *rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    bool first = true;
    for (const auto &user : model_->records()) {
        // The divider goes before each row but the first, so none trails the last one.
        if (!first) rowsColumn->addWidget(kit::divider());
        first = false;
        QWidget *made = row(user, builtWide_);
        // The factory lets the list remake this one row later. It captures wide by value, so a
        // remade row takes the form of the rows around it, and it shares ownership of the user.
        list_->placeRow(user.get(), user->id, made, [this, user, wide = builtWide_] { return row(user, wide); });
        rowsColumn->addWidget(made);
    }
    rowsColumn->addStretch();
    scroll->setWidget(rows);
    listColumn->addWidget(scroll, 1);
    column->addWidget(list, 1);
    column_->addWidget(content_);
}

QWidget *UsersPage::header() {
    auto *card = kit::cardBox("usersHeader");
    auto *badge =
        kit::textLabel(QString::number(activeCount_), 20, QFont::Black, theme::onPrimaryContainer, "usersBadge");
    badge->setFixedSize(52, 52);
    badge->setAlignment(Qt::AlignCenter);
    theme::styleFrame(badge, theme::primaryContainer, theme::outline, 12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kit::textLabel(QStringLiteral("Kullanıcı ve yetki yönetimi"), 20, QFont::Bold, theme::onSurface));
    texts->addWidget(kit::paragraph(QStringLiteral("Her kullanıcı kendi şifresi ve izinleriyle giriş yapar."), 13,
                                    theme::mutedText));
    auto *chip = kit::toneChip(QStringLiteral("Rol + özel izin"), theme::successTone.text, "usersRoleChip");
    auto *chipBox = new QWidget;
    auto *chipLine = new QHBoxLayout(chipBox);
    chipLine->setContentsMargins(0, 0, 0, 0);
    chipLine->setSpacing(4);
    chipLine->addWidget(kit::iconLabel(lineIcon(LineIcon::security, theme::successTone.text), 16));
    chipLine->addWidget(chip, 0, Qt::AlignVCenter);
    auto *add = kit::button(QStringLiteral("Kullanıcı ekle"), "usersAdd", ButtonKind::filled);
    add->setIcon(appIcon(AppIcon::manageAccounts, theme::onPrimary));
    // The returned task is dropped: a QCoro task starts at once and runs on without its Task
    // object, so the click handler returns while the dialog is still open.
    connect(add, &QPushButton::clicked, this, [this] { showUserDialog(); });

    auto *lead = new QHBoxLayout;
    lead->setSpacing(12);
    lead->addWidget(badge, 0, Qt::AlignTop);
    lead->addLayout(texts, 1);
    // Exactly one branch sets the card's layout, since a widget takes only one; the pieces made
    // above get their parent when that layout adopts them.
    if (builtHeaderWide_) {
        auto *line = new QHBoxLayout(card);
        line->setContentsMargins(16, 14, 16, 14);
        line->setSpacing(12);
        line->addLayout(lead, 1);
        line->addWidget(chipBox, 0, Qt::AlignVCenter);
        line->addWidget(add, 0, Qt::AlignVCenter);
    } else {
        auto *stack = new QVBoxLayout(card);
        stack->setContentsMargins(16, 14, 16, 14);
        stack->setSpacing(10);
        stack->addLayout(lead);
        auto *tools = new QHBoxLayout;
        tools->addStretch();
        tools->addWidget(chipBox, 0, Qt::AlignVCenter);
        tools->addWidget(add, 0, Qt::AlignVCenter);
        stack->addLayout(tools);
    }
    return card;
}

// Builds one account's row in one of two forms. The wide one spreads the data over the titled
// columns; the narrow one stacks it beside the avatar, puts the role after the login and leaves
// out the permission count, the staff link and the status chip.
QWidget *UsersPage::row(const std::shared_ptr<AppUser> &user, bool wide) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("userRow"));
    box->setProperty("userId", user->id);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(12);
    const bool current = user->id == store_.currentUserId;
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(8);
    nameLine->addWidget(kit::textLabel(user->name, 14, QFont::Bold, theme::onSurface, "userRowName"));
    if (current)
        nameLine->addWidget(smallLabel(QStringLiteral("Şu an aktif"), true, "userCurrent"), 0, Qt::AlignVCenter);
    nameLine->addStretch();
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    who->addLayout(nameLine);
    if (wide) {
        who->addWidget(kit::textLabel(
            QStringLiteral("@%1 · %2 yetki").arg(withInvisiblesShown(user->username)).arg(user->permissions.size()), 12,
            QFont::Normal, theme::mutedText, "userLogin"));
        who->addWidget(user->cloudProvisioned ? kit::textLabel(withInvisiblesShown(user->cloudEmail), 11, QFont::Normal,
                                                               theme::success, "userCloud")
                                              : kit::textLabel(QStringLiteral("Bulut hesabı oluşturulmadı"), 11,
                                                               QFont::Normal, theme::mutedText, "userCloud"));
        auto *userCell = new QHBoxLayout;
        userCell->setSpacing(10);
        userCell->addWidget(avatar(*user), 0, Qt::AlignTop);
        userCell->addLayout(who, 1);
        line->addLayout(userCell, 3);
        auto *roleCell = new QVBoxLayout;
        roleCell->setSpacing(2);
        roleCell->addWidget(kit::textLabel(user->role, 13, QFont::Bold, theme::onSurface, "userRole"));
        roleCell->addWidget(
            kit::textLabel(staffLinkText(staffNames_, *user), 12, QFont::Normal, theme::mutedText, "userStaff"));
        line->addLayout(roleCell, 2);
        line->addWidget(kit::textLabel(lastLoginText(*user), 12, QFont::Normal, theme::onSurface, "userLastLogin"), 2);
        auto *status = new QWidget;
        status->setFixedWidth(kStatusWidth);
        auto *statusLine = new QHBoxLayout(status);
        statusLine->setContentsMargins(0, 0, 0, 0);
        statusLine->addWidget(smallLabel(user->isActive ? QStringLiteral("Aktif") : QStringLiteral("Pasif"),
                                         user->isActive, "userStatus"),
                              0, Qt::AlignVCenter);
        statusLine->addStretch();
        line->addWidget(status);
        auto *acts = actions(user);
        acts->setFixedWidth(kActionsWidth);
        line->addWidget(acts);
    } else {
        who->addWidget(kit::textLabel(QStringLiteral("@%1 · %2").arg(withInvisiblesShown(user->username), user->role),
                                      12, QFont::Normal, theme::mutedText, "userLogin"));
        who->addWidget(kit::textLabel(
            user->cloudProvisioned ? withInvisiblesShown(user->cloudEmail) : QStringLiteral("Bulut hesabı bekliyor"),
            12, QFont::Normal, user->cloudProvisioned ? theme::success : theme::mutedText, "userCloud"));
        who->addWidget(kit::textLabel(lastLoginText(*user), 12, QFont::Normal, theme::mutedText, "userLastLogin"));
        line->addWidget(avatar(*user), 0, Qt::AlignTop);
        line->addLayout(who, 1);
        line->addWidget(actions(user), 0, Qt::AlignTop);
    }
    return box;
}

QWidget *UsersPage::actions(const std::shared_ptr<AppUser> &user) {
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    // Only what the store would allow is offered: a login more entitled than the signed-in one, or the owner's,
    // is not his to change; his own and an owner's account are never deleted, his own never deactivated.
    if (userChangeRefusal(store_, *user)) {
        // The empty box is still returned, so the wide row can give it the column's width and its
        // other cells stay in line.
        line->addStretch();
        return box;
    }
    const bool own = user->id == store_.currentUserId;
    auto *edit = kit::iconButton(LineIcon::edit, theme::primary, QStringLiteral("Düzenle"), "userEdit");
    connect(edit, &QToolButton::clicked, this, [this, user] { showUserDialog(user); });
    line->addWidget(edit);
    auto *more = kit::moreButton(QStringLiteral("Diğer işlemler"), "userMore");
    auto *menu = new QMenu(more);
    menu->setObjectName(QStringLiteral("userMenu"));
    // value is captured as a bare pointer and read when the entry fires, long after this method
    // has returned, which holds only because the calls below pass string literals. The user is
    // captured by shared pointer, so the record lives as long as the entry.
    auto item = [&](const QIcon &icon, const QString &text, const char *value) {
        QAction *a = menu->addAction(icon, text);
        a->setData(QString::fromLatin1(value));
        connect(a, &QAction::triggered, this, [this, user, value] {
            if (QLatin1String(value) == QLatin1String("reset"))
                showPasswordReset(user);
            else
                handleAction(user, QString::fromLatin1(value));
        });
    };
    item(appIcon(AppIcon::lockReset, theme::onSurface), QStringLiteral("Şifreyi sıfırla"), "reset");
    // For the signed-in account the entry appears only while it is inactive; for another account
    // it offers the opposite of the present state.
    if (!own || !user->isActive)
        item(lineIcon(user->isActive ? LineIcon::hourglass : LineIcon::checkCircle, theme::onSurface),
             user->isActive ? QStringLiteral("Pasife al") : QStringLiteral("Aktif et"), "toggle");
    if (!own && user->role != roles::owner) {
        menu->addSeparator();
        item(lineIcon(LineIcon::remove, theme::error), QStringLiteral("Sil"), "delete");
    }
    more->setMenu(menu);
    line->addWidget(more);
    line->addStretch();
    return box;
}

// Adds an account when user is null, else edits it. The local save is announced first; the cloud
// step follows only with a user, an e-mail and a connection. An account without a cloud login is
// provisioned; one that has it gets its profile updated and then, if a password was typed, that
// password. A failure text takes the place of the success message.
QCoro::Task<> UsersPage::showUserDialog(std::shared_ptr<AppUser> user) {
    QPointer<UsersPage> self(this);
    // The leading :: picks the free dialog function; without it the name would mean this method.
    // The whole result stays in the coroutine's frame, so its cloudHold lasts until the cloud
    // calls below are over.
    const UserDialogResult result = co_await ::showUserDialog(this, store_, user);
    if (!self || !result.saved) co_return;
    store_.notifyListeners(StoreChange::record(Collection::users, result.user ? result.user->id : QString()));
    if (!result.user || result.email.isEmpty() || !store_.cloudConnected()) co_return;
    // For an existing cloud login, a password of nothing but spaces counts as none: the old one
    // stays and the message speaks of the details alone.
    const QString trimmed = result.password.trimmed();
    std::optional<QString> failure;
    if (!result.user->cloudProvisioned) {
        failure = co_await provisionCloudUser(store_, result.user, result.email, result.password);
    } else {
        failure = co_await updateCloudUserProfile(store_, result.user);
        if (!failure && !trimmed.isEmpty()) failure = co_await resetCloudUserPassword(store_, result.user, trimmed);
    }
    if (!self) co_return;
    showSnackBar(this, failure             ? *failure
                       : trimmed.isEmpty() ? QStringLiteral("Kullanıcı ve bulut hesap bilgileri güncellendi.")
                                           : QStringLiteral("Kullanıcı bilgileri ve bulut giriş şifresi güncellendi."));
}

// user must not be null, as its id and cloud flag are read once the dialog has saved. The local
// change is announced before the cloud call, so the listeners need not wait for the network.
QCoro::Task<> UsersPage::showPasswordReset(std::shared_ptr<AppUser> user) {
    QPointer<UsersPage> self(this);
    const UserDialogResult result = co_await showPasswordResetDialog(this, store_, user);
    if (!self || !result.saved) co_return;
    store_.notifyListeners(StoreChange::record(Collection::users, user->id));
    std::optional<QString> failure;
    if (user->cloudProvisioned) failure = co_await resetCloudUserPassword(store_, user, result.password);
    if (!self) co_return;
    showSnackBar(this, failure.value_or(QStringLiteral("Yerel ve bulut geçici şifresi kaydedildi.")));
}

// Runs the menu's toggle and delete by their text value; another value does nothing. Success shows
// no message here, while a refusal is shown if the page still exists.
QCoro::Task<> UsersPage::handleAction(std::shared_ptr<AppUser> user, QString action) {
    QPointer<UsersPage> self(this);
    std::optional<QString> refusal;
    if (action == QStringLiteral("toggle")) {
        refusal = co_await toggleUserActiveSecure(store_, user);
    } else if (action == QStringLiteral("delete")) {
        const QString key = QStringLiteral("userDeleteConfirm");
        const QString title = QStringLiteral("Kullanıcı silinsin mi?");
        const QString text = user->name + QStringLiteral(" hesabı kalıcı olarak silinecek.");
        const QString yes = QStringLiteral("Sil");
        const bool sure = co_await kit::confirm(this, key, title, text, yes);
        // The page may have been closed while the question was open, and store_ is a member of it,
        // so self is tested before the deletion reads it.
        if (!sure || !self) co_return;
        refusal = co_await deleteUserSecure(store_, user);
    }
    if (refusal && self) showSnackBar(this, *refusal);
}
