/*
 * Checks how staff cards, their logins, their money ledger and their performance figures behave.
 * The staff cases run against an in-memory store with three branches and a signed-in owner who
 * holds all permissions; a case that needs fewer rights signs in as someone else, because the
 * store judges changes by its current user. Adding and updating return nothing on success or the
 * refusal text shown to the user, so a test can tell which check stopped a change, and it then
 * looks at the store for leftovers. The figures are tested apart from the store, on hand-built
 * appointments and tickets whose sums can be followed on paper.
 */
#include <gtest/gtest.h>

#include <limits>
#include <tuple>
#include <utility>

#include "access_support.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/rules/permissions.h"
#include "core/rules/staff_figures.h"
#include "core/store/app_store.h"
#include "core/store/app_store_staff.h"
#include "core/store/app_store_users.h"
#include "support/test_environment.h"

namespace {

using P = UserPermission;

// The hour defaults to midnight, so at(4, 1) serves as the excluded end of March as well as the
// start of April.
LocalDateTime at(int month, int day, int hour = 0) { return LocalDateTime(2026, month, day, hour); }

// GoogleTest builds a new fixture for each test, so staff, users and ledger entries made in one
// test are not there in the next.
class Staff : public ::testing::Test {
protected:
    // Declared before the store so that it is constructed first and destroyed last: the store
    // lives wholly inside the test environment.
    TestEnvironment env;
    AppStore store;
    std::shared_ptr<AppUser> owner;

    // The branches and the owner must exist before sign-in. branch-closed is the inactive one and
    // is there to be refused or dropped from a member's branches.
    void SetUp() override {
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true);
        accesstest::addBranch(store, QStringLiteral("branch-2"));
        accesstest::addBranch(store, QStringLiteral("branch-closed"), false);
        owner = accesstest::addUser(store, QStringLiteral("user-owner"), roles::owner, UserPermissionSet::all());
        accesstest::signIn(store, owner->id);
    }

    // A card with no login and no branches. Leaving the branches out is valid: the member then
    // gets branch-main.
    static StaffForm form(const char *name = "Ayşe Kaya", const char *title = "Hekim") {
        return {.name = QString::fromUtf8(name), .title = QString::fromUtf8(title), .commissionPercent = 2};
    }
    // On adding, the password must have eight characters; on updating, an empty one means the old
    // password stays. The single permission keeps the form small enough to compare with what is
    // stored.
    static StaffForm withLogin(const char *username, const char *password, const char *email = "") {
        StaffForm f = form();
        f.loginEnabled = true;
        f.username = QString::fromUtf8(username);
        f.password = QString::fromUtf8(password);
        f.cloudEmail = QString::fromUtf8(email);
        f.permissions = {P::dashboardView};
        return f;
    }
    // Uses EXPECT because the fatal ASSERT macros need a function returning void. Taking back()
    // relies on addStaff appending the new member at the end of the list.
    std::shared_ptr<StaffMember> add(const StaffForm &f) {
        EXPECT_EQ(addStaff(store, f), std::nullopt);
        return store.staff.back();
    }
};

}  // namespace

// Each form is sound except for one thing, so the text that comes back identifies the check. For
// instance " 1234567 " has nine characters as typed but seven once trimmed, and is refused as too
// short.
TEST_F(Staff, AddingRefusesInTheOrderOfItsChecksAndChangesNothing) {
    // This user is inactive on purpose: the username and cloud e-mail still count as taken, also
    // when typed in capitals or with blanks around them.
    auto taken = accesstest::addUser(store, QStringLiteral("user-x"), roles::reception);
    taken->username = QStringLiteral("ali");
    taken->isActive = false;
    taken->cloudEmail = QStringLiteral("var@example.test");
    StaffForm onlyClosed = form();
    // One inactive branch and one id that no branch has. A list that names only such branches is
    // refused, unlike an empty list, which falls back to branch-main.
    onlyClosed.branchIds = QStringList{QStringLiteral("branch-closed"), QStringLiteral("yok")};
    const struct {
        const char *what;
        StaffForm form;
        QString refusal;
    } cases[] = {
        {"no title", form("Ayşe", "  "), QStringLiteral("Ad soyad ve görev/uzmanlık zorunludur.")},
        {"only inactive or unknown branches", onlyClosed,
         QStringLiteral("Personel için en az bir aktif mağaza seçin.")},
        {"e-mail without @", withLogin("veli", "Sifre-123", "veli.example"),
         QStringLiteral("Bulut girişi için geçerli e-posta ve en az 8 karakterli şifre gerekir.")},
        {"e-mail with a short password", withLogin("veli", "1234567", "veli@example.test"),
         QStringLiteral("Bulut girişi için geçerli e-posta ve en az 8 karakterli şifre gerekir.")},
        {"e-mail of another user", withLogin("veli", "Sifre-123", " VAR@example.test "),
         QStringLiteral("Bu bulut e-postası başka bir kullanıcıda kayıtlı. Her çalışan için farklı e-posta kullanın.")},
        {"no username", withLogin("  ", "Sifre-123"), QStringLiteral("Program girişi için kullanıcı adı zorunludur.")},
        {"seven characters padded with blanks", withLogin("veli", " 1234567 "),
         QStringLiteral("Yeni personel şifresi en az 8 karakter olmalıdır.")},
        {"username of an inactive user in capitals", withLogin("ALI", "Sifre-123"),
         QStringLiteral("Bu kullanıcı adı zaten kullanılıyor.")},
    };
    // The two users are the owner and the one made above; a third would mean that a refused form
    // had left a login behind.
    for (const auto &c : cases) {
        EXPECT_EQ(addStaff(store, c.form), c.refusal) << c.what;
        EXPECT_TRUE(store.staff.empty()) << c.what;
        EXPECT_EQ(store.users.size(), 2u) << c.what;
    }
}

// Input that can be repaired is corrected and not refused: text is trimmed, a salary of -100
// becomes 0 and a commission of 150 becomes 100.
TEST_F(Staff, AddingStoresTrimmedClampedValuesAndAStaffLogin) {
    StaffForm f = withLogin(" veli ", " Sifre-123 ", " Veli@Example.test ");
    f.name = QStringLiteral("  Veli Can ");
    f.monthlySalary = -100;
    // The form has one commission figure, and adding copies it to both the service and the product
    // commission, so both are checked below.
    f.commissionPercent = 150;
    f.serviceIds = {QStringLiteral("service-2"), QStringLiteral("service-1")};
    // The stored list is branch-main, branch-2: ids are trimmed, the inactive branch is dropped
    // without a refusal, and the order typed here is not kept. The service ids above do keep
    // theirs.
    f.branchIds =
        QStringList{QStringLiteral(" branch-2 "), QStringLiteral("branch-closed"), QStringLiteral("branch-main")};
    const auto member = add(f);
    EXPECT_EQ(member->name, QStringLiteral("Veli Can"));
    EXPECT_EQ(member->monthlySalary, 0.0);
    EXPECT_EQ(member->serviceCommissionPercent, 100.0);
    EXPECT_EQ(member->productCommissionPercent, 100.0);
    EXPECT_EQ(member->serviceIds, f.serviceIds);
    EXPECT_EQ(member->branchIds, (QStringList{QStringLiteral("branch-main"), QStringLiteral("branch-2")}));
    const auto user = userForStaff(store, member->id);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->role, roles::staff);
    EXPECT_EQ(user->username, QStringLiteral("veli"));
    EXPECT_EQ(user->name, QStringLiteral("Veli Can"));
    EXPECT_EQ(user->cloudEmail, QStringLiteral("veli@example.test"));
    // The password is trimmed before hashing, so the match is made without the blanks that the
    // form carried.
    EXPECT_TRUE(_passwordMatches(*user, QStringLiteral("Sifre-123")));
    EXPECT_TRUE(user->mustChangePassword);
    // Compared with the normalised set and not the form's own, because a login's permissions are
    // normalised for its role before they are stored.
    EXPECT_EQ(user->permissions, AppStore::normalizePermissions({P::dashboardView}, roles::staff));

    StaffForm negative = form("Deniz", "Asistan");
    negative.commissionPercent = -5;
    // NaN compares false with every number, so a check for "less than zero" alone would let it
    // through; the stored salary must still be 0.
    negative.monthlySalary = std::numeric_limits<double>::quiet_NaN();
    const auto second = add(negative);
    EXPECT_EQ(second->serviceCommissionPercent, 0.0);
    EXPECT_EQ(second->monthlySalary, 0.0);
    EXPECT_EQ(second->branchIds, QStringList{QStringLiteral("branch-main")});
    // No user record is made for a card without a login, not even an inactive one.
    EXPECT_FALSE(userForStaff(store, second->id));
}

// An empty branch list depends on branch-main. It is created when the store has no branches at
// all, but an inactive one is not replaced.
TEST_F(Staff, AddingWithoutBranchesFirstMakesTheMainBranch) {
    store.branches.clear();
    EXPECT_EQ(add(form())->branchIds, QStringList{QStringLiteral("branch-main")});
    // With branch-main inactive, branch-2 is both active and current, yet adding is refused: the
    // default does not move to another branch.
    store.branches.front()->isActive = false;
    accesstest::addBranch(store, QStringLiteral("branch-2"));
    store.currentBranchId = QStringLiteral("branch-2");
    EXPECT_EQ(addStaff(store, form()), QStringLiteral("Personel için en az bir aktif mağaza seçin."));
}

// Updating has its own refusal texts, chosen by three things: whether the login already has a
// cloud account, whether the form has an e-mail, and whether it has a new password.
TEST_F(Staff, UpdatingChecksTheCloudLoginAndKeepsAnUntouchedPassword) {
    const auto member = add(withLogin("veli", "Sifre-123"));
    const auto user = userForStaff(store, member->id);
    auto other = accesstest::addUser(store, QStringLiteral("user-y"), roles::reception);
    other->cloudEmail = QStringLiteral("var@example.test");
    // Comparing the hash itself is stricter than trying the password again, since it also shows
    // that the login was not hashed anew.
    const QString hash = user->passwordHash;
    // Adding set this flag. It is cleared by hand so that the next updates show which of them sets
    // it again: an empty password must not, a new one must.
    user->mustChangePassword = false;

    StaffForm f = withLogin("veli", "");
    ASSERT_EQ(updateStaff(store, *member, f), std::nullopt);
    EXPECT_EQ(user->passwordHash, hash);
    EXPECT_FALSE(user->mustChangePassword);

    const struct {
        const char *what;
        bool provisioned;
        const char *password;
        const char *email;
        QString refusal;
    } cases[] = {
        {"provisioned login, empty e-mail", true, "", "", QStringLiteral("Bulut hesabı e-postası boş bırakılamaz.")},
        {"no @", false, "Sifre-123", "veli", QStringLiteral("Bulut girişi için geçerli bir e-posta adresi gerekir.")},
        {"new cloud account, short password", false, "", "veli@example.test",
         QStringLiteral("Yeni bulut hesabının şifresi en az 8 karakter olmalıdır.")},
        {"provisioned, short new password", true, "kisa", "veli@example.test",
         QStringLiteral("Bulut giriş şifresi en az 8 karakter olmalıdır.")},
        {"e-mail of another user", false, "Sifre-123", "var@example.test",
         QStringLiteral("Bu bulut e-postası başka bir kullanıcıda kayıtlı. Her çalışan için farklı e-posta kullanın.")},
        {"short new local password", false, "kisa", "", QStringLiteral("Yeni şifre en az 8 karakter olmalıdır.")},
    };
    // The same four-letter "kisa" gets the cloud text for a provisioned login and the local text
    // for one with no e-mail. The name is changed in each form and must stay as it was, which
    // shows that the login checks come before the card is written.
    for (const auto &c : cases) {
        user->cloudProvisioned = c.provisioned;
        StaffForm edit = withLogin("veli", c.password, c.email);
        edit.name = QStringLiteral("Değişmez");
        EXPECT_EQ(updateStaff(store, *member, edit), c.refusal) << c.what;
        EXPECT_EQ(member->name, QStringLiteral("Ayşe Kaya")) << c.what;
    }
    // The next form has an empty e-mail, which a provisioned login would refuse.
    user->cloudProvisioned = false;

    StaffForm newPassword = withLogin("veli2", " Yeni-sifre ");
    ASSERT_EQ(updateStaff(store, *member, newPassword), std::nullopt);
    EXPECT_TRUE(_passwordMatches(*user, QStringLiteral("Yeni-sifre")));
    EXPECT_TRUE(user->mustChangePassword);
    EXPECT_EQ(user->username, QStringLiteral("veli2"));

    // Turning the login off makes the user inactive but keeps the record: the username remains
    // although this form leaves it empty.
    StaffForm off = form();
    ASSERT_EQ(updateStaff(store, *member, off), std::nullopt);
    EXPECT_FALSE(user->isActive);
    EXPECT_EQ(user->username, QStringLiteral("veli2"));
}

// Saving a card normally writes the form's permissions to the linked login. For a manager or an
// owner it must leave role and rights alone, or editing a phone-book detail could strip an owner
// of his access.
TEST_F(Staff, ALinkedOwnerOrManagerKeepsRoleAndRightsWhenTheCardIsSaved) {
    // Added without a login; the account is linked below by passing the member's id, as the add
    // form itself makes staff logins only.
    const auto member = add(form());
    for (const QString &role : {roles::manager, roles::owner}) {
        auto account = accesstest::addUser(store, QStringLiteral("user-") + role, role,
                                           AppStore::defaultPermissionsForRole(role), member->id);
        const UserPermissionSet before = account->permissions;
        StaffForm f = withLogin("hesap", "");
        // The account's own username replaces the placeholder, so the update asks for no rename
        // and the permissions are the one difference.
        f.username = account->username;
        f.permissions = {P::dashboardView};
        ASSERT_EQ(updateStaff(store, *member, f), std::nullopt);
        EXPECT_EQ(account->role, role);
        EXPECT_EQ(account->permissions, before);
        // Without this the second round would find two accounts linked to the same member, and the
        // lookup could settle on the manager's.
        std::erase(store.users, account);
    }
}

// Two separate rules are tested: changing a login needs the usersManage right, and even with it
// nobody can grant a permission he lacks.
TEST_F(Staff, OnlyAUserManagerChangesALoginsRightsAndGrantsNoMoreThanHeHolds) {
    const auto member = add(withLogin("veli", "Sifre-123"));
    // May manage staff cards but not users, which is the gap that the first half of the test
    // depends on.
    auto manager = accesstest::addUser(store, QStringLiteral("user-m"), roles::manager,
                                       {P::staffView, P::staffManage, P::dashboardView});
    accesstest::signIn(store, manager->id);
    const auto user = userForStaff(store, member->id);
    const UserPermissionSet before = user->permissions;

    // Sends the login's current permissions and an empty password, so nothing about the login
    // changes and staffManage is enough to rename the member.
    StaffForm unchanged = withLogin("veli", "");
    unchanged.name = QStringLiteral("Ayşe Demir");
    unchanged.permissions = before;
    EXPECT_EQ(updateStaff(store, *member, unchanged), std::nullopt);
    EXPECT_EQ(member->name, QStringLiteral("Ayşe Demir"));

    // Three copies that each touch the login in another way. The e-mail one also carries a
    // password, since a new cloud account needs one of at least eight characters.
    StaffForm more = unchanged;
    more.permissions.insert(P::cashView);
    StaffForm password = unchanged;
    password.password = QStringLiteral("Baska-1234");
    StaffForm email = unchanged;
    email.cloudEmail = QStringLiteral("veli@example.test");
    email.password = QStringLiteral("Baska-1234");
    for (const StaffForm &f : {more, password, email}) {
        EXPECT_EQ(updateStaff(store, *member, f), kStaffUsersRightMissing);
        EXPECT_EQ(user->permissions, before);
        EXPECT_TRUE(user->cloudEmail.isEmpty());
    }
    EXPECT_EQ(addStaff(store, withLogin("yeni", "Sifre-123")), kStaffUsersRightMissing);

    // Takes effect at once because the store shares this user object. The same form now passes the
    // first rule and fails the second: the manager has no cashView.
    manager->permissions.insert(P::usersManage);
    EXPECT_EQ(updateStaff(store, *member, more), QStringLiteral("Kendinizde olmayan bir yetkiyi veremezsiniz."));
    // staffView is a permission the manager holds, so granting it succeeds.
    StaffForm held = unchanged;
    held.permissions.insert(P::staffView);
    EXPECT_EQ(updateStaff(store, *member, held), std::nullopt);
    EXPECT_TRUE(user->permissions.contains(P::staffView));
}

// Archiving and restoring are not mirror images: the first takes the login away, the second does
// not give it back, so access has to be switched on again deliberately.
TEST_F(Staff, ArchivingSwitchesTheLoginOffButRestoringDoesNotAndOwnersAndCloudLoginsAreGuarded) {
    const auto member = add(withLogin("veli", "Sifre-123"));
    const auto user = userForStaff(store, member->id);
    EXPECT_EQ(runTask(toggleStaffActive(store, member)), std::nullopt);
    EXPECT_FALSE(member->isActive);
    EXPECT_FALSE(user->isActive);
    EXPECT_EQ(runTask(toggleStaffActive(store, member)), std::nullopt);
    EXPECT_TRUE(member->isActive);
    EXPECT_FALSE(user->isActive);

    // A cloud login cannot be switched off here alone, and an owner's or one's own never.
    user->isActive = true;
    user->cloudProvisioned = true;
    EXPECT_EQ(runTask(toggleStaffActive(store, member)), kCloudUserOffline);
    EXPECT_EQ(runTask(deleteStaff(store, member)), kCloudUserOffline);
    // Each guard is met alone: the flag or role behind the previous refusal is put back before the
    // next is set up, so one refusal cannot hide another.
    user->cloudProvisioned = false;
    user->role = roles::owner;
    EXPECT_EQ(runTask(toggleStaffActive(store, member)), QStringLiteral("İşletme sahibi hesabı pasife alınamaz."));
    EXPECT_EQ(runTask(deleteStaff(store, member)), QStringLiteral("İşletme sahibi hesabı silinemez."));
    user->role = roles::staff;
    // Signs in as the member's own login to reach the check on the account in use.
    accesstest::signIn(store, user->id);
    EXPECT_EQ(runTask(toggleStaffActive(store, member)),
              QStringLiteral("Aktif kullandığınız hesabı pasife alamazsınız."));
    EXPECT_EQ(runTask(deleteStaff(store, member)), QStringLiteral("Aktif kullandığınız personel hesabı silinemez."));
    // Six refusals later the member, the login and the list are as before, so none of the guards
    // came after a partial change.
    EXPECT_TRUE(member->isActive);
    EXPECT_TRUE(user->isActive);
    EXPECT_EQ(store.staff.size(), 1u);

    // The owner has to return first, as a signed-in member cannot delete himself. Deleting then
    // removes the link to the login along with the card.
    accesstest::signIn(store, owner->id);
    EXPECT_EQ(runTask(deleteStaff(store, member)), std::nullopt);
    EXPECT_TRUE(store.staff.empty());
    EXPECT_FALSE(userForStaff(store, member->id));
}

// An appointment, a ticket line or a ledger entry is each enough on its own to block deletion.
TEST_F(Staff, HistoryKeepsAMemberFromDeletion) {
    const QString refusal =
        QStringLiteral("Bu personele bağlı geçmiş kayıtlar bulunduğu için kalıcı silinemez. Arşivleyebilirsiniz.");
    const std::function<void(const QString &)> histories[] = {
        [&](const QString &id) {
            auto appointment = std::make_shared<Appointment>();
            appointment->staffId = id;
            store.appointments.push_back(appointment);
        },
        [&](const QString &id) {
            auto ticket = std::make_shared<SalesTicket>();
            // Cancelled on purpose: such a ticket adds nothing to the figures but still counts as
            // history.
            ticket->status = TicketStatus::cancelled;
            TicketLine line;
            line.staffId = id;
            ticket->lines.push_back(line);
            store.salesTickets.push_back(ticket);
        },
        [&](const QString &id) {
            Q_UNUSED(id);
            // Finds the member through the end of the list instead of the id, which works because
            // the loop below has just appended him.
            addStaffLedgerEntry(store, *store.staff.back(), StaffLedgerType::bonus, 5, at(3, 1), {});
        },
    };
    // A new member in each round keeps earlier histories from counting. The single lookup and the
    // set for the whole staff must agree both before and after the record is made.
    for (const auto &history : histories) {
        const auto member = add(form());
        EXPECT_FALSE(staffHasHistory(store, member->id));
        EXPECT_FALSE(staffWithHistory(store).contains(member->id));
        history(member->id);
        EXPECT_TRUE(staffHasHistory(store, member->id));
        EXPECT_TRUE(staffWithHistory(store).contains(member->id));
        EXPECT_EQ(runTask(deleteStaff(store, member)), refusal);
    }
}

// An amount that is not above zero is ignored without an error, so callers get no sign of it
// except that nothing is stored and nobody is notified.
TEST_F(Staff, TheLedgerBooksPositiveAmountsWithDefaultTextsAndKeepsTicketCommissions) {
    const auto member = add(form());
    int notified = 0;
    // Without a context object the lambda runs directly inside the signal, so the count is up to
    // date as soon as each call returns.
    QObject::connect(&store, &AppStore::stateChanged, [&] { ++notified; });
    for (double amount : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()})
        addStaffLedgerEntry(store, *member, StaffLedgerType::bonus, amount, at(3, 2), {});
    EXPECT_TRUE(store.staffLedgerEntries.empty());
    EXPECT_EQ(notified, 0);

    const struct {
        StaffLedgerType type;
        const char *text;
    } defaults[] = {{StaffLedgerType::bonus, "Ek hakediş / bonus"},
                    {StaffLedgerType::advance, "Avans"},
                    {StaffLedgerType::deduction, "Kesinti"}};
    // A blank description is treated as missing and replaced by the type's own text. New entries
    // go to the front of the list, which is why front() is the one just booked.
    for (const auto &d : defaults) {
        addStaffLedgerEntry(store, *member, d.type, 12.5, at(3, 2), QStringLiteral("  "));
        const auto entry = store.staffLedgerEntries.front();
        EXPECT_EQ(entry->description, QString::fromUtf8(d.text));
        EXPECT_EQ(entry->amount, 12.5);
        // Branch and author are not passed in; they come from the store's current branch and
        // signed-in user.
        EXPECT_EQ(entry->branchId, QStringLiteral("branch-main"));
        EXPECT_EQ(entry->createdByUserId, owner->id);
    }
    EXPECT_EQ(notified, 3);

    const QString refusal = QStringLiteral("Adisyondan otomatik oluşan prim kaydı silinemez.");
    // Both are copies of a deduction with one field changed. Either mark alone, the commission
    // type or a ticket id, is enough to refuse deletion.
    StaffLedgerEntry commission = *store.staffLedgerEntries.front();
    commission.type = StaffLedgerType::commission;
    StaffLedgerEntry fromTicket = *store.staffLedgerEntries.front();
    fromTicket.ticketId = QStringLiteral("ticket-1");
    EXPECT_EQ(deleteStaffLedgerEntry(store, commission), refusal);
    EXPECT_EQ(deleteStaffLedgerEntry(store, fromTicket), refusal);
    EXPECT_EQ(store.staffLedgerEntries.size(), 3u);
    EXPECT_EQ(deleteStaffLedgerEntry(store, *store.staffLedgerEntries.back()), std::nullopt);
    EXPECT_EQ(store.staffLedgerEntries.size(), 2u);
}

// The amounts double from 10 to 160, so a sum can be made in one way only: 30 means the entries of
// 10 and 20.
TEST_F(Staff, PeriodQueriesIncludeTheStartExcludeTheEndAndFilterTheBranch) {
    const auto member = add(form());
    addStaffLedgerEntry(store, *member, StaffLedgerType::advance, 10, at(3, 1), {});
    addStaffLedgerEntry(store, *member, StaffLedgerType::advance, 20, at(3, 20, 9), {});
    addStaffLedgerEntry(store, *member, StaffLedgerType::advance, 40, at(4, 1), {});
    // Entries take the current branch when they are booked, so the last two belong to branch-2.
    store.currentBranchId = QStringLiteral("branch-2");
    addStaffLedgerEntry(store, *member, StaffLedgerType::advance, 80, at(3, 10), {});
    addStaffLedgerEntry(store, *member, StaffLedgerType::bonus, 160, at(3, 10), {});

    // Without a branch the query covers them all. The entry at midnight on 1 March is in and the
    // one at midnight on 1 April is out, leaving 10, 20, 80 and 160.
    const auto all = staffLedgerFor(store, member->id, at(3, 1), at(4, 1));
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all.front()->amount, 20.0);  // newest first
    EXPECT_EQ(all.back()->amount, 10.0);
    EXPECT_EQ(staffLedgerFor(store, member->id, at(3, 1), at(4, 1), QStringLiteral("branch-main")).size(), 2u);
    const QString main = QStringLiteral("branch-main");
    EXPECT_EQ(staffLedgerTypeTotal(store, member->id, StaffLedgerType::advance, main, at(3, 1), at(4, 1)), 30.0);
    EXPECT_EQ(staffLedgerTypeTotal(store, member->id, StaffLedgerType::advance, QStringLiteral("branch-2"), at(3, 1),
                                   at(4, 1)),
              80.0);
    EXPECT_EQ(staffLedgerTypeTotal(store, member->id, StaffLedgerType::bonus, main, at(3, 1), at(4, 1)), 0.0);
    // Every member's totals at once: the same bounds and branch.
    const auto mainTotals = staffLedgerTypeTotals(store, main, at(3, 1), at(4, 1)).value(member->id);
    const auto otherTotals =
        staffLedgerTypeTotals(store, QStringLiteral("branch-2"), at(3, 1), at(4, 1)).value(member->id);
    // The totals are indexed by the numeric value of the ledger type, so reordering that enum
    // changes which slot holds what.
    EXPECT_EQ(mainTotals[std::size_t(StaffLedgerType::advance)], 30.0);
    EXPECT_EQ(mainTotals[std::size_t(StaffLedgerType::bonus)], 0.0);
    EXPECT_EQ(otherTotals[std::size_t(StaffLedgerType::advance)], 80.0);
    EXPECT_EQ(otherTotals[std::size_t(StaffLedgerType::bonus)], 160.0);
}

TEST(PermissionCatalogue, TwelveGroupsInOrderWithEveryPermissionOnce) {
    const auto groups = permissionGroups();
    QStringList titles;
    std::size_t count = 0;
    for (const auto &group : groups) {
        titles << group.title;
        count += group.permissions.size();
    }
    // Joining the titles checks wording, number and order in a single comparison; the index-based
    // checks below rely on that order.
    EXPECT_EQ(titles.join(u'|'),
              QStringLiteral("Genel|Randevu|Müşteri|İşletme|Finans|Yönetim|Müşteri ilişkileri|Stok|Maliyet|Adisyon|"
                             "Personel|Toptancı hesapları"));
    EXPECT_EQ(count, 30u);
    EXPECT_EQ(groups[0].permissions, std::vector<UserPermission>{P::dashboardView});
    EXPECT_EQ(groups[1].permissions.size(), 4u);
    EXPECT_EQ(groups[9].permissions.size(), 4u);
    EXPECT_EQ(groups[3].permissions,
              (std::vector<UserPermission>{P::servicesView, P::servicesManage, P::staffView, P::staffManage}));
    EXPECT_EQ(groups[10].permissions, (std::vector<UserPermission>{P::staffFinanceView, P::staffFinanceManage}));
    EXPECT_EQ(permissionLabel(P::ticketsClosedDelete), QStringLiteral("Tahsilat yapılmış / kapanmış adisyonu sil"));
    // Each call hands out its own groups: emptying this copy must not show in the next call.
    auto copy = permissionGroups();
    copy.front().permissions.clear();
    EXPECT_EQ(permissionGroups().front().permissions.size(), 1u);
}

namespace {

// One time is used for creation and closing, even for an open ticket, so a ticket falls in the
// same period whichever of the two is read. With nothing paid it has no payment at all, not one of
// zero.
std::shared_ptr<SalesTicket> ticket(const QString &branch, TicketStatus status, LocalDateTime closed,
                                    std::vector<TicketLine> lines, double paid = 0, double discount = 0) {
    auto t = std::make_shared<SalesTicket>();
    t->branchId = branch;
    t->status = status;
    t->createdAt = closed;
    t->closedAt = closed;
    t->lines = std::move(lines);
    t->discountAmount = discount;
    if (paid > 0) {
        TicketPayment payment;
        payment.amount = paid;
        t->payments.push_back(payment);
    }
    return t;
}

// The default id and name make lines from different tickets the same service, which the report is
// expected to merge.
TicketLine line(const char *staff, TicketLineType type, double quantity, double price, const char *ref = "s-1",
                const char *name = "Muayene") {
    TicketLine l;
    l.type = type;
    l.staffId = QString::fromUtf8(staff);
    l.quantity = quantity;
    l.unitPrice = price;
    l.referenceId = QString::fromUtf8(ref);
    l.name = QString::fromUtf8(name);
    return l;
}

// The branch stays at the record's default, and the figures for branch-main are expected to count
// it.
std::shared_ptr<Appointment> appointment(const char *staff, AppointmentStatus status, int day) {
    auto a = std::make_shared<Appointment>();
    a->staffId = QString::fromUtf8(staff);
    a->status = status;
    a->startAt = at(3, day, 10);
    return a;
}

}  // namespace

// A score compares a member with the best of the group passed in, so the same raw figures can
// score differently in another group.
TEST(StaffFigures, ScoreWeighsTheGroupsBestAndClampsOnlyTheSum) {
    const StaffPeriod march{QStringLiteral("branch-main"), at(3, 1), at(4, 1)};
    const auto S = TicketLineType::service;
    const auto Pr = TicketLineType::product;
    std::vector<std::shared_ptr<Appointment>> appointments = {
        appointment("a", AppointmentStatus::completed, 2), appointment("a", AppointmentStatus::completed, 3),
        appointment("b", AppointmentStatus::completed, 4), appointment("b", AppointmentStatus::noShow, 5),
        appointment("b", AppointmentStatus::pending, 6),   appointment("a", AppointmentStatus::completed, 31)};
    // The helper makes March dates only, so this one is moved by hand to the very end of the
    // period, where it no longer counts.
    appointments.back()->startAt = at(4, 1);  // outside
    std::vector<std::shared_ptr<SalesTicket>> tickets = {
        ticket(QStringLiteral("branch-main"), TicketStatus::paid, at(3, 2),
               {line("a", S, 1, 300), line("a", Pr, 1, 50)}),
        ticket(QStringLiteral("branch-main"), TicketStatus::open, at(3, 4), {line("b", S, 1, 150)}),
        ticket(QStringLiteral("branch-main"), TicketStatus::cancelled, at(3, 4), {line("b", S, 1, 900)}),
        ticket(QStringLiteral("branch-2"), TicketStatus::paid, at(3, 4), {line("b", S, 1, 900)}),
        ticket(QStringLiteral("branch-main"), TicketStatus::paid, at(3, 4), {line("c", S, 1, 100)})};
    // Member a has 2 completed, 300 in services and 50 in products. Member b has 1 completed and 1
    // missed visit, and the pending one is not closed. Member c has 100 in services and no
    // appointment.
    const auto a = staffRawPerformance(appointments, tickets, QStringLiteral("a"), march);
    const auto b = staffRawPerformance(appointments, tickets, QStringLiteral("b"), march);
    const auto c = staffRawPerformance(appointments, tickets, QStringLiteral("c"), march);
    EXPECT_EQ(a.completed, 2);
    EXPECT_EQ(b.closed, 2);
    EXPECT_EQ(b.noShow, 1);
    EXPECT_EQ(b.serviceRevenue, 150.0);  // the open ticket counts, the cancelled one and the other branch do not
    // Everyone's figures in one pass are each member's own.
    const auto everyone = staffRawPerformances(appointments, tickets, march);
    for (const auto &[id, one] : {std::pair{"a", a}, std::pair{"b", b}, std::pair{"c", c}}) {
        const StaffPerformanceRaw got = everyone.value(QString::fromLatin1(id));
        EXPECT_EQ(
            std::tuple(got.completed, got.closed, got.noShow, got.cancelled, got.serviceRevenue, got.productRevenue),
            std::tuple(one.completed, one.closed, one.noShow, one.cancelled, one.serviceRevenue, one.productRevenue))
            << id;
    }
    EXPECT_EQ(staffPerformanceScore(a, {a, b, c}), 100.0);
    // 30 × 1/2 + 35 × 150/300 + 20 × 1/2
    EXPECT_DOUBLE_EQ(staffPerformanceScore(b, {a, b, c}), 15 + 17.5 + 10);
    EXPECT_EQ(staffPerformanceScore(c, {a, b, c}), 0.0);  // revenue but nothing closed and no product
    // Nobody completed anything: no division by zero; an outsider above the group is held at 100.
    StaffPerformanceRaw noShowOnly{
        .completed = 0, .closed = 1, .noShow = 1, .cancelled = 0, .serviceRevenue = 0, .productRevenue = 0};
    EXPECT_EQ(staffPerformanceScore(noShowOnly, {noShowOnly}), 0.0);
    // Measured against b alone, who has 1 completed visit and 150 in services. Completed visits
    // give 30 × 2/1 and services 35 × 600/150, already 200 together, and the sum is cut to 100. No
    // one in the group sold a product, so that part has no best to divide by.
    StaffPerformanceRaw archived = a;
    archived.serviceRevenue = 600;
    archived.productRevenue = 500;
    EXPECT_EQ(staffPerformanceScore(archived, {b}), 100.0);
}

// A ticket's discount is spread over its lines in proportion, and a line's collected share follows
// how much of the ticket was paid, never more than the whole.
TEST(StaffFigures, TheReportDiscountsLinesSplitsWhatWasCollectedAndGroupsSales) {
    const StaffPeriod march{QStringLiteral("branch-main"), at(3, 1), at(4, 1)};
    const auto S = TicketLineType::service;
    const auto Pr = TicketLineType::product;
    std::vector<std::shared_ptr<SalesTicket>> tickets = {
        // 10 % off; paid in full
        ticket(QStringLiteral("branch-main"), TicketStatus::paid, at(3, 2),
               {line("a", S, 1, 100), line("b", S, 1, 100)}, 180, 20),
        // open, a quarter paid
        ticket(QStringLiteral("branch-main"), TicketStatus::open, at(3, 3), {line("a", S, 2, 50)}, 25),
        // paid more than its total
        ticket(QStringLiteral("branch-main"), TicketStatus::paid, at(3, 4), {line("a", Pr, 2.5, 10, "p-1", "Mama")},
               90),
        // a line without an id is keyed by its name
        ticket(QStringLiteral("branch-main"), TicketStatus::paid, at(3, 5), {line("a", S, 1, 40, "", "Kontrol")}),
        // discounted to zero
        ticket(QStringLiteral("branch-main"), TicketStatus::paid, at(3, 6), {line("a", S, 1, 70)}, 0, 70),
        ticket(QStringLiteral("branch-main"), TicketStatus::cancelled, at(3, 7), {line("a", S, 1, 999)}, 999)};
    // Only this ticket is a direct sale; its 25 appears in both the product and the direct-sale
    // revenue.
    tickets[2]->origin = TicketOrigin::directSale;
    const auto report = staffSalesReport(tickets, QStringLiteral("a"), march);
    // The first ticket totals 200 less 20, so a's line of 100 becomes 90. The line discounted to
    // zero adds no revenue, but its quantity still counts.
    EXPECT_DOUBLE_EQ(report.serviceRevenue, 90 + 100 + 40 + 0);
    EXPECT_DOUBLE_EQ(report.serviceQuantity, 1 + 2 + 1 + 1);
    EXPECT_DOUBLE_EQ(report.productRevenue, 25);
    EXPECT_DOUBLE_EQ(report.directSaleRevenue, 25);
    // 90 from the ticket paid in full, 25 for a quarter of 100, and 25 from the overpaid one
    // although 90 came in. The unpaid and the zero-total ticket add nothing.
    EXPECT_DOUBLE_EQ(report.collectedShare, 90 + 25 + 25);
    // Three tickets share the id s-1 and merge into one row: quantity 1 + 2 + 1 and amount 90 +
    // 100 + 0. The product is not among the service rows.
    ASSERT_EQ(report.serviceLines.size(), 2u);
    EXPECT_EQ(report.serviceLines[0].name, QStringLiteral("Muayene"));
    EXPECT_DOUBLE_EQ(report.serviceLines[0].quantity, 4);
    EXPECT_DOUBLE_EQ(report.serviceLines[0].amount, 190);
    EXPECT_EQ(report.serviceLines[1].name, QStringLiteral("Kontrol"));
    EXPECT_DOUBLE_EQ(staffSalesReport(tickets, QStringLiteral("b"), march).collectedShare, 90);

    const struct {
        double quantity;
        const char *text;
    } quantities[] = {{3, "3"}, {2.99999, "3"}, {2.5, "2,5"}, {1.25, "1,25"}};
    // Quantities are rounded, use a decimal comma and drop trailing zeros, so 2.99999 reads as a
    // whole 3.
    for (const auto &q : quantities) EXPECT_EQ(staffQuantityText(q.quantity), QString::fromUtf8(q.text));
    // A full month runs from the first of one month to the first of the next, also across the turn
    // of the year.
    EXPECT_TRUE(isFullMonth(at(4, 1), at(5, 1)));
    EXPECT_FALSE(isFullMonth(at(4, 2), at(5, 1)));
    EXPECT_TRUE(isFullMonth(LocalDateTime(2026, 12, 1), LocalDateTime(2027, 1, 1)));
    // The end is excluded, so 5 to 6 March is the single day 5 March. The extra flag writes both
    // ends even when they are the same day.
    EXPECT_EQ(staffPeriodText(at(3, 5), at(3, 6)), QStringLiteral("05.03.2026"));
    EXPECT_EQ(staffPeriodText(at(3, 5), at(3, 6), true), QStringLiteral("05.03.2026 – 05.03.2026"));
}
