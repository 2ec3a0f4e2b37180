/*
 * Exercises the rules for user accounts, from password hashing and look-alike login checks to
 * adding, editing, blocking, deleting and loading users. Hash tests compare with fixed digests,
 * while the account tests share a fixture that signs in an owner, counts change signals and calls
 * the store operations directly. Those operations report through an optional text: empty means
 * done, a Turkish sentence means refused. Refusal tests therefore check both the exact sentence
 * and that the store stayed as it was. Operations that return a task are run to their end through
 * runTask before the result is compared.
 */
#include <gtest/gtest.h>

#include "core/access_support.h"
#include "core/cloud/supabase_client.h"
#include "core/platform/app_error.h"
#include "core/platform/platform.h"
#include "core/records/business.h"
#include "core/rules/look_alike_texts.h"
#include "core/rules/password_hash.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_users.h"
#include "support/test_environment.h"

using P = UserPermission;

// Computed independently: URL-safe Base64 of SHA-256 applied 30,000 times to salt + "::" + password.
TEST(PasswordHash, MatchesFixedVectors) {
    const QString salt = QStringLiteral("6Onq6-zt7u_w8fLz9PX29_j5");  // the bytes 0xe8..0xf9
    // The password holds a non-ASCII letter, so this vector also pins the text encoding that goes
    // into the digest. A change of encoding, separator or number of rounds would make every stored
    // hash unusable.
    EXPECT_EQ(passwordhash::hash(QStringLiteral("Gizli şifre 1"), salt),
              QStringLiteral("m1ZR6_s6ozdUX_z5-z3xauQ6qhKRszV5lcK0brUjWfY="));
    EXPECT_EQ(passwordhash::hash(QStringLiteral("1234"), salt),
              QStringLiteral("lPqhQgmkkiAvqeR0qQQf1iYxgKCGl3LFQqL-AErlBd6="));
    // The salt goes into the digest as text and is not decoded first, as the formula above says.
    EXPECT_EQ(_hashPassword(QStringLiteral("1234"), QStringLiteral("3t7e3t7e3t7e3t7e3t7e3t7e")),
              QStringLiteral("2UbDhcypuGvgJXRoCkQtLd15H2NTm9JPx6B8ORQOFS4="));
}

// Replaces the random source with a counter so that the salt becomes predictable. The bytes 0xe8
// to 0xf9 are 18 draws, and 18 bytes give 24 Base64 characters without padding.
TEST(PasswordHash, SaltComesFromTheSecureSourceAndNewUserUsesIt) {
    TestEnvironment env;
    std::uint32_t next = 0xe8;
    platform::setRandomForTesting([&next](std::uint32_t bound) {
        // Each draw must ask for a value below 256, that is, one whole byte. Another bound would
        // skew or shrink the salt even if the text still had 24 characters.
        EXPECT_EQ(bound, 256u);
        return next++;
    });
    EXPECT_EQ(_newPasswordSalt(), QStringLiteral("6Onq6-zt7u_w8fLz9PX29_j5"));

    // The first salt has moved the counter on by 18. Setting it back makes the new user receive
    // the same salt, so its hash must equal the fixed vector for "1234" above.
    next = 0xe8;
    const AppUser user = _newUser({.id = QStringLiteral("user-1"),
                                   .mustChangePassword = true,
                                   .name = QStringLiteral("Ayşe"),
                                   .password = QStringLiteral("1234"),
                                   .permissions = {P::cashView},
                                   .role = QStringLiteral("Personel"),
                                   .username = QStringLiteral("ayse"),
                                   .linkedStaffId = QStringLiteral("staff-1")});
    EXPECT_EQ(user.passwordSalt, QStringLiteral("6Onq6-zt7u_w8fLz9PX29_j5"));
    EXPECT_EQ(user.passwordHash, QStringLiteral("lPqhQgmkkiAvqeR0qQQf1iYxgKCGl3LFQqL-AErlBd6="));
    EXPECT_EQ(user.businessId, QStringLiteral("vudi-vevev"));
    EXPECT_TRUE(user.mustChangePassword);
    EXPECT_FALSE(user.lastLoginAt.has_value());
    EXPECT_FALSE(user.cloudProvisioned);
    EXPECT_TRUE(user.isActive);
    EXPECT_EQ(user.linkedStaffId, QStringLiteral("staff-1"));
}

// Checks that the salt changes the digest and that matching reads the salt stored with the user.
TEST(PasswordHash, MatchesOnlyWithTheStoredSalt) {
    AppUser user;
    user.passwordSalt = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA");
    user.passwordHash = _hashPassword(QStringLiteral("parola12"), user.passwordSalt);
    EXPECT_NE(user.passwordHash, _hashPassword(QStringLiteral("parola12"), QStringLiteral("BBBBBBBB")));
    EXPECT_TRUE(_passwordMatches(user, QStringLiteral("parola12")));
    // The matching itself does not trim: one trailing blank makes another password. Trimming is
    // left to the operations that take typed input, such as resetting or changing a password.
    EXPECT_FALSE(_passwordMatches(user, QStringLiteral("parola12 ")));
    // A SHA-256 digest has 32 bytes, which padded Base64 writes as 44 characters including one
    // equals sign.
    EXPECT_EQ(user.passwordHash.size(), 44);
}

// Common ground for the account tests. GoogleTest builds a new object for each test, so users, the
// session and the counter do not carry over from one test to the next.
class UserAccounts : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter is connected before the owner is created and signed in. A test that expects
        // zero signals therefore also relies on those helpers emitting none.
        QObject::connect(&store, &AppStore::changed, [this] { ++notifications; });
        owner = accesstest::addUser(store, QStringLiteral("user-owner"), roles::owner, UserPermissionSet::all());
        // The owner gets a known password because the password change test must be able to give
        // the current one.
        _setUserPassword(*owner, QStringLiteral("sahip-sifre"));
        accesstest::signIn(store, owner->id);
    }
    // Builds a form with no cloud e-mail, no staff link and no permissions, so that a test has to
    // state only what matters to it. The missing link is what makes the staff role fail unless the
    // test sets one.
    UserForm form(const QString &username, const QString &role = QStringLiteral("Resepsiyon")) {
        return {.cloudEmail = {},
                .linkedStaffId = {},
                .name = QStringLiteral("Yeni Kişi"),
                .permissions = {},
                .role = role,
                .username = username};
    }
    std::shared_ptr<AppUser> cloudUser(const QString &id) {
        auto user = accesstest::addUser(store, id, roles::reception);
        user->cloudProvisioned = true;
        user->cloudEmail = id + QStringLiteral("@klinik.com");
        user->cloudAuthUserId = QStringLiteral("auth-") + id;
        return user;
    }

    TestEnvironment env;
    AppStore store;
    std::shared_ptr<AppUser> owner;
    int notifications = 0;
};

// Two logins that differ only where nothing shows, or in a letter of another alphabet drawn alike, are told apart.
TEST(LookAlikeTexts, InvisibleCharactersAreShownAndMixedAlphabetsFound) {
    // The hidden character is replaced by its code point in brackets, so the reader sees a
    // difference that the plain text would not show. Ordinary Turkish letters pass through
    // unchanged.
    EXPECT_EQ(withInvisiblesShown(QStringLiteral("sahip\u200b@klinik.com")),
              QStringLiteral("sahip⟨U+200B⟩@klinik.com"));
    EXPECT_EQ(withInvisiblesShown(QStringLiteral("Ayşe Işık")), QStringLiteral("Ayşe Işık"));
    // An ordinary blank counts as invisible here too, not just zero-width characters.
    EXPECT_TRUE(holdsInvisibleCharacter(QStringLiteral("a b@klinik.com")));
    EXPECT_TRUE(holdsInvisibleCharacter(QStringLiteral("ab@klinik.com\ufeff")));
    EXPECT_FALSE(holdsInvisibleCharacter(QStringLiteral("şükrü@klinik.com")));
    // One Cyrillic letter among Latin ones is enough for a mix, and so is the Greek capital in the
    // next case.
    EXPECT_TRUE(mixesLookAlikeScripts(QStringLiteral("user-\u043ewner")));
    EXPECT_TRUE(mixesLookAlikeScripts(QStringLiteral("\u0391dmin")));
    // Turkish letters are Latin, and digits and hyphens belong to no alphabet, so none of them
    // makes a mix. The next case shows that a name wholly in Cyrillic is accepted: the rule is
    // against mixing, not against other alphabets.
    EXPECT_FALSE(mixesLookAlikeScripts(QStringLiteral("İlker-Şahin-2")));
    EXPECT_FALSE(mixesLookAlikeScripts(QStringLiteral("\u0412\u0430\u0441\u044f-1")));
}

TEST_F(UserAccounts, AddUserRefusals) {
    auto existing = accesstest::addUser(store, QStringLiteral("user-2"), roles::reception);
    // The stored values are deliberately untidy, so the duplicate checks must normalise both
    // sides. The username is the harder case: default Unicode lower-casing turns İ into an i plus
    // a combining dot, which would not equal the plain "ilker" used below.
    existing->username = QStringLiteral("İLKER");
    existing->cloudEmail = QStringLiteral(" Ayse@Klinik.com ");
    // Exactly eight characters, the shortest password accepted, so rows using it are refused for
    // some other reason.
    const QString okPassword = QStringLiteral("abcdefgh");
    const QString required = QStringLiteral("Ad, kullanıcı adı ve en az 8 karakterli şifre zorunludur.");
    const QString badEmail =
        QStringLiteral("Bulut hesabı için geçerli e-posta ve en az 8 karakterli geçici şifre gerekir.");
    const QString emailTaken =
        QStringLiteral("Bu bulut e-postası başka bir kullanıcıda kayıtlı. Her kullanıcı için farklı e-posta kullanın.");
    // Each call starts from a fresh form and spoils one field, so no row is affected by the change
    // made for another.
    auto with = [this](auto change) {
        UserForm f = form(QStringLiteral("yeni"));
        change(f);
        return f;
    };
    // Each row names the first refusal expected. The password in the first row has 11 characters
    // as typed but only 7 once the blanks are cut off, which shows that the length is measured
    // after trimming. The e-mail without an at sign comes with a long password, because the same
    // message also covers a short one.
    const struct {
        const char *label;
        UserForm form;
        QString password;
        QString expected;
    } cases[] = {
        {"seven characters inside blanks", form(QStringLiteral("yeni")), QStringLiteral("  abcdefg  "), required},
        {"blank name", with([](auto &f) { f.name = QStringLiteral("  "); }), okPassword, required},
        {"blank username", form(QStringLiteral(" ")), okPassword, required},
        {"e-mail without at sign", with([](auto &f) { f.cloudEmail = QStringLiteral("ayse.klinik.com"); }),
         QStringLiteral("uzun-bir-sifre"), badEmail},
        {"e-mail of another user", with([](auto &f) { f.cloudEmail = QStringLiteral("ayse@klinik.com"); }), okPassword,
         emailTaken},
        {"staff role without link", form(QStringLiteral("yeni"), QStringLiteral(" Personel ")), okPassword,
         QStringLiteral("Personel rolü için bağlı personel seçilmelidir.")},
        {"username in other letter case", form(QStringLiteral(" ilker ")), okPassword,
         QStringLiteral("Bu kullanıcı adı zaten kullanılıyor.")},
        // Logins that pass for another: an invisible character in the e-mail or the user name, mixed alphabets.
        {"zero-width space before the at sign",
         with([](auto &f) { f.cloudEmail = QStringLiteral("sahip\u200b@klinik.com"); }), okPassword,
         QStringLiteral("E-posta adresi boşluk veya görünmez karakter içeremez.")},
        {"right-to-left mark in the e-mail",
         with([](auto &f) { f.cloudEmail = QStringLiteral("sahip@klinik.com\u200f"); }), okPassword,
         QStringLiteral("E-posta adresi boşluk veya görünmez karakter içeremez.")},
        {"user name with a Cyrillic o", form(QStringLiteral("user-\u043ewner")), okPassword,
         QStringLiteral("Kullanıcı adı görünmez karakter ya da farklı alfabelerin harflerini bir arada içeremez.")},
        {"user name with a soft hyphen", form(QStringLiteral("yeni\u00adkullanici")), okPassword,
         QStringLiteral("Kullanıcı adı görünmez karakter ya da farklı alfabelerin harflerini bir arada içeremez.")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(addUser(store, c.form, c.password), c.expected) << c.label;
        // The two users are the owner and the existing one; a refused form must not leave a partly
        // filled user behind.
        EXPECT_EQ(store.users.size(), 2u) << c.label;
    }
    EXPECT_EQ(notifications, 0);
}

TEST_F(UserAccounts, AddUserStoresTrimmedValuesAndNormalisedSet) {
    UserForm f = form(QStringLiteral("  Ayse "), QStringLiteral(" Yönetici "));
    f.name = QStringLiteral(" Ayşe Kaya ");
    f.cloudEmail = QStringLiteral("  AYSE@Klinik.COM ");
    f.linkedStaffId = QStringLiteral("staff-1");
    // Taken before the call to show that adding one user uses exactly one sequence step.
    const std::int64_t sequence = store.sequence();
    EXPECT_EQ(addUser(store, f, QStringLiteral("  abcdefgh  ")), std::nullopt);
    ASSERT_EQ(store.users.size(), 2u);
    const AppUser &user = *store.users.back();
    EXPECT_TRUE(user.id.startsWith(QStringLiteral("user-")));
    EXPECT_EQ(store.sequence(), sequence + 1);
    EXPECT_EQ(user.name, QStringLiteral("Ayşe Kaya"));
    EXPECT_EQ(user.username, QStringLiteral("Ayse"));
    EXPECT_EQ(user.role, QStringLiteral("Yönetici"));
    EXPECT_EQ(user.cloudEmail, QStringLiteral("ayse@klinik.com"));
    EXPECT_EQ(user.linkedStaffId, QStringLiteral("staff-1"));
    // The form asked for no permissions, yet what is stored is the normalised set for the role.
    // The role must be trimmed before that lookup, since it was typed with blanks around it.
    EXPECT_EQ(user.permissions, normalizePermissions({}, roles::manager));
    // The password was typed with blanks around it. It has to be trimmed before hashing, or the
    // login would fail with the eight characters the length check counted.
    EXPECT_TRUE(_passwordMatches(user, QStringLiteral("abcdefgh")));
    EXPECT_TRUE(user.mustChangePassword);
    // Entering an e-mail does not by itself make a cloud account; the mark and the auth id stay
    // unset.
    EXPECT_FALSE(user.cloudProvisioned);
    EXPECT_TRUE(user.cloudAuthUserId.isEmpty());
    EXPECT_TRUE(user.isActive);
    EXPECT_EQ(notifications, 0);  // the users page notifies
}

TEST_F(UserAccounts, UpdateUserChecksAndEffect) {
    auto other = accesstest::addUser(store, QStringLiteral("user-2"), roles::reception);
    other->username = QStringLiteral("mehmet");
    other->cloudEmail = QStringLiteral("mehmet@klinik.com");
    auto user = cloudUser(QStringLiteral("user-3"));
    user->username = QStringLiteral("ayse");
    const QString hash = user->passwordHash;

    // The starting form carries the user's own username and e-mail, so a refusal can come only
    // from the field that the row changes.
    auto edit = [this](auto change) {
        UserForm f = form(QStringLiteral("ayse"));
        f.cloudEmail = QStringLiteral("user-3@klinik.com");
        change(f);
        return f;
    };
    const struct {
        const char *label;
        UserForm form;
        QString expected;
    } refusals[] = {
        {"blank name", edit([](auto &f) { f.name = QStringLiteral(" "); }),
         QStringLiteral("Ad ve kullanıcı adı zorunludur.")},
        {"another user's username", edit([](auto &f) { f.username = QStringLiteral("MEHMET"); }),
         QStringLiteral("Bu kullanıcı adı başka bir hesapta kullanılıyor.")},
        {"staff role without link", edit([](auto &f) { f.role = QStringLiteral("Personel"); }),
         QStringLiteral("Personel rolü için bağlı personel seçilmelidir.")},
        {"cloud user without e-mail", edit([](auto &f) { f.cloudEmail = QStringLiteral("  "); }),
         QStringLiteral("Bulut hesabı e-postası boş bırakılamaz.")},
        {"e-mail without at sign", edit([](auto &f) { f.cloudEmail = QStringLiteral("ayse"); }),
         QStringLiteral("Geçerli bir bulut e-posta adresi girin.")},
        {"another user's e-mail", edit([](auto &f) { f.cloudEmail = QStringLiteral(" Mehmet@Klinik.com"); }),
         QStringLiteral("Bu bulut e-postası başka bir kullanıcıda kayıtlı. Her kullanıcı için farklı e-posta "
                        "kullanın.")},
    };
    for (const auto &c : refusals) {
        EXPECT_EQ(updateUser(store, *user, c.form), c.expected) << c.label;
        // The form also asks for other values, so finding the old username and role shows that the
        // checks finish before anything is written.
        EXPECT_EQ(user->username, QStringLiteral("ayse")) << c.label;
        EXPECT_EQ(user->role, roles::reception) << c.label;
    }

    // Its own username in other letter case, its own e-mail, the manager role with an empty set.
    EXPECT_EQ(updateUser(store, *user, edit([](auto &f) {
                             // The duplicate checks must leave out the edited user, or no one
                             // could save a form with an unchanged username or e-mail. The new
                             // spelling is stored trimmed but keeps its capitals, while the e-mail
                             // is stored in lower case.
                             f.username = QStringLiteral(" AYSE ");
                             f.role = QStringLiteral(" Yönetici ");
                             f.cloudEmail = QStringLiteral(" User-3@Klinik.com ");
                         })),
              std::nullopt);
    EXPECT_EQ(user->username, QStringLiteral("AYSE"));
    EXPECT_EQ(user->role, roles::manager);
    EXPECT_EQ(user->cloudEmail, QStringLiteral("user-3@klinik.com"));
    EXPECT_EQ(user->permissions, normalizePermissions({}, roles::manager));
    // Editing the form must not touch the password or the link to the cloud account.
    EXPECT_EQ(user->passwordHash, hash);
    EXPECT_TRUE(user->cloudProvisioned);
    EXPECT_EQ(user->cloudAuthUserId, QStringLiteral("auth-user-3"));

    // A user without a cloud account may clear the e-mail; its own set may be passed in.
    UserForm f = form(QStringLiteral("mehmet"), roles::staff);
    f.linkedStaffId = QStringLiteral("staff-1");
    // The assignment runs from right to left, so the user and the form hold the same set. Saving
    // adds the right to view cash, because managing it implies viewing it: one right goes in and
    // two are stored.
    f.permissions = other->permissions = {P::cashManage};
    EXPECT_EQ(updateUser(store, *other, f), std::nullopt);
    EXPECT_TRUE(other->cloudEmail.isEmpty());
    EXPECT_EQ(other->permissions, (UserPermissionSet{P::cashManage, P::cashView}));
    EXPECT_EQ(notifications, 0);
}

TEST_F(UserAccounts, ResetPasswordTrimsAndNeedsEight) {
    auto user = accesstest::addUser(store, QStringLiteral("user-2"), roles::reception);
    _setUserPassword(*user, QStringLiteral("eski-sifre"));
    // Seven characters remain after trimming, so the reset is refused, and neither the old
    // password nor the change flag may be touched. The second call has eight and succeeds.
    EXPECT_EQ(resetUserPassword(store, *user, QStringLiteral(" abcdefg ")),
              QStringLiteral("Şifre en az 8 karakter olmalıdır."));
    EXPECT_TRUE(_passwordMatches(*user, QStringLiteral("eski-sifre")));
    EXPECT_FALSE(user->mustChangePassword);
    EXPECT_EQ(resetUserPassword(store, *user, QStringLiteral(" abcdefgh ")), std::nullopt);
    EXPECT_TRUE(_passwordMatches(*user, QStringLiteral("abcdefgh")));
    // A reset always forces a new choice at the user's side, unlike a change made by the user,
    // which clears the flag.
    EXPECT_TRUE(user->mustChangePassword);
}

TEST_F(UserAccounts, ToggleActive) {
    EXPECT_EQ(toggleUserActive(store, *owner), QStringLiteral("Aktif kullandığınız hesabı pasife alamazsınız."));
    EXPECT_TRUE(owner->isActive);
    owner->isActive = false;
    EXPECT_EQ(toggleUserActive(store, *owner), std::nullopt);  // the signed-in user may be activated
    EXPECT_TRUE(owner->isActive);
    // One signal for two calls: the refusal emitted none, the activation one.
    EXPECT_EQ(notifications, 1);

    auto user = accesstest::addUser(store, QStringLiteral("user-2"), roles::reception);
    // For a user without a cloud account the task works with no connection. The rule against
    // blocking one's own account holds on this path as well.
    EXPECT_EQ(runTask(toggleUserActiveSecure(store, user)), std::nullopt);
    EXPECT_FALSE(user->isActive);
    EXPECT_EQ(runTask(toggleUserActiveSecure(store, owner)),
              QStringLiteral("Aktif kullandığınız hesabı pasife alamazsınız."));
}

// Changing only the local copy of a cloud user would leave the cloud account's access as it was.
TEST_F(UserAccounts, CloudUsersAreNotChangedWhileTheCloudIsNotConnected) {
    // The refusals below depend on this state, so the test stops here if the store is connected.
    ASSERT_FALSE(store.cloudConnected());
    const QString offline =
        QStringLiteral("Bulut hesabı bağlı değil. Bulut kullanıcısı yalnızca bağlantı varken değiştirilebilir.");
    auto user = cloudUser(QStringLiteral("user-2"));
    EXPECT_EQ(runTask(toggleUserActiveSecure(store, user)), offline);
    EXPECT_TRUE(user->isActive);
    EXPECT_EQ(runTask(deleteUserSecure(store, user)), offline);
    EXPECT_EQ(store.users.size(), 2u);
    EXPECT_EQ(notifications, 0);
}

TEST_F(UserAccounts, DeleteUser) {
    auto staffMember = accesstest::addStaff(store, QStringLiteral("staff-1"), {QStringLiteral("branch-main")});
    auto secondOwner = accesstest::addUser(store, QStringLiteral("user-2"), roles::owner);
    auto user = accesstest::addUser(store, QStringLiteral("user-3"), roles::staff, {}, staffMember->id);
    // The owner is both signed in and an owner, so this message shows that the check for one's own
    // account comes before the one for the role. The second owner, who is not signed in, reaches
    // the role check.
    EXPECT_EQ(runTask(deleteUserSecure(store, owner)), QStringLiteral("Aktif kullandığınız hesabı silemezsiniz."));
    EXPECT_EQ(runTask(deleteUserSecure(store, secondOwner)), QStringLiteral("İşletme sahibi hesabı silinemez."));
    EXPECT_EQ(store.users.size(), 3u);
    EXPECT_EQ(runTask(deleteUserSecure(store, user)), std::nullopt);
    ASSERT_EQ(store.users.size(), 2u);
    // The remaining users keep their order, and the staff record linked to the deleted login stays
    // in place.
    EXPECT_EQ(store.users[1], secondOwner);
    EXPECT_EQ(store.staff.size(), 1u);
    // Only the successful deletion signals a change; the two refusals before it do not.
    EXPECT_EQ(notifications, 1);
}

// A login with the users right changes another login only when it holds every right of it and of what it would
// become; the owner's account and role are the owner's alone; a login never gives itself a right it lacks. Every
// operation that changes a login refuses alike, and the owner is held by none of it.
TEST_F(UserAccounts, ALoginChangesOnlyLoginsWithNoRightItLacks) {
    const UserPermissionSet held{P::usersManage, P::customersView, P::customersManage, P::cashView};
    auto manager = accesstest::addUser(store, QStringLiteral("user-manager"), roles::reception, held);
    auto richer = accesstest::addUser(store, QStringLiteral("user-richer"), roles::manager,
                                      AppStore::defaultPermissionsForRole(roles::manager));
    auto poorer = accesstest::addUser(store, QStringLiteral("user-poorer"), roles::reception, {P::customersView});
    accesstest::signIn(store, manager->id);

    const QString outranked = QStringLiteral(
        "Bu hesabın sizde olmayan yetkileri var; onu yalnızca bu yetkilerin tümüne sahip bir kullanıcı "
        "değiştirebilir.");
    const QString ownerOnly = QStringLiteral("İşletme sahibinin hesabını yalnızca kendisi değiştirebilir.");
    const QString notHeld = QStringLiteral("Sizde olmayan bir yetkiyi hiçbir hesaba veremezsiniz.");
    // An empty "after" stands for a change that leaves the rights alone, such as a new password.
    // Otherwise it holds the role and permissions the user would end up with. For example, giving
    // the poorer login the cash view right passes because the manager holds it, while stock
    // management is not in the manager's set and is refused.
    struct Case {
        const char *name;
        std::shared_ptr<AppUser> user;
        std::optional<UserRightsAfter> after;
        std::optional<QString> refusal;
    };
    for (const Case &c : std::vector<Case>{
             {"a poorer login", poorer, std::nullopt, std::nullopt},
             {"a poorer login given held rights", poorer, UserRightsAfter{roles::reception, {P::cashView}},
              std::nullopt},
             {"a poorer login given a right not held", poorer, UserRightsAfter{roles::reception, {P::stockManage}},
              notHeld},
             {"a poorer login made owner", poorer, UserRightsAfter{roles::owner, {}},
              QStringLiteral("İşletme sahibi rolünü yalnızca işletme sahibi verebilir.")},
             {"a richer login", richer, std::nullopt, outranked},
             {"the owner", owner, std::nullopt, ownerOnly},
             {"itself", manager, std::nullopt, std::nullopt},
             {"itself to more rights", manager, UserRightsAfter{roles::reception, {P::usersManage, P::staffManage}},
              notHeld},
         })
        EXPECT_EQ(userChangeRefusal(store, *c.user, c.after), c.refusal) << c.name;

    // Each operation on the richer login refuses, and nothing of it changes.
    const QString hashBefore = richer->passwordHash;
    EXPECT_EQ(resetUserPassword(store, *richer, QStringLiteral("yeni-sifre-1")), outranked);
    EXPECT_EQ(runTask(toggleUserActiveSecure(store, richer)), outranked);
    EXPECT_EQ(runTask(deleteUserSecure(store, richer)), outranked);
    // The form repeats the richer login's name, role and permissions, so it grants nothing new.
    // The refusal must therefore come from the rights that login already has.
    UserForm relink = form(richer->username, roles::manager);
    relink.name = richer->name;
    relink.permissions = richer->permissions;
    EXPECT_EQ(updateUser(store, *richer, relink), outranked);
    EXPECT_EQ(richer->passwordHash, hashBefore);
    EXPECT_TRUE(richer->isActive);
    EXPECT_EQ(store.users.size(), 4u);
    UserForm grant = form(QStringLiteral("yeni"));
    // Adding a user follows the same rule as editing one: the signed-in manager lacks this right
    // and cannot create a login that has it.
    grant.permissions = {P::staffFinanceManage};
    EXPECT_EQ(addUser(store, grant, QStringLiteral("ilk-sifre-1")), notHeld);
    EXPECT_EQ(store.users.size(), 4u);

    // The owner changes any of them.
    accesstest::signIn(store, owner->id);
    EXPECT_EQ(userChangeRefusal(store, *richer, UserRightsAfter{roles::owner, {}}), std::nullopt);
    EXPECT_EQ(resetUserPassword(store, *richer, QStringLiteral("yeni-sifre-1")), std::nullopt);
}

TEST_F(UserAccounts, ChangeCurrentPassword) {
    // The rows follow the order of the checks. The second gives the current password with blanks
    // around it and still gets past that check, then fails because " abc " trims to three
    // characters. In the last, the new password differs from the current one only by a trailing
    // blank, so it counts as the same. The minimum here is four, not the eight used when a
    // password is set for someone else.
    const struct {
        const char *label;
        QString current, next, repeated, expected;
    } refusals[] = {
        {"wrong current", QStringLiteral("yanlis"), QStringLiteral("abcd"), QStringLiteral("abcd"),
         QStringLiteral("Mevcut şifre hatalı.")},
        {"too short", QStringLiteral(" sahip-sifre "), QStringLiteral(" abc "), QStringLiteral("abc"),
         QStringLiteral("Yeni şifre en az 4 karakter olmalıdır.")},
        {"repetition differs", QStringLiteral("sahip-sifre"), QStringLiteral("abcd"), QStringLiteral("abce"),
         QStringLiteral("Yeni şifreler birbiriyle aynı değil.")},
        {"same as current", QStringLiteral("sahip-sifre"), QStringLiteral("sahip-sifre "),
         QStringLiteral("sahip-sifre"), QStringLiteral("Yeni şifre mevcut şifreden farklı olmalıdır.")},
    };
    for (const auto &c : refusals)
        EXPECT_EQ(runTask(changeCurrentPassword(store, c.current, c.next, c.repeated)), c.expected) << c.label;
    EXPECT_TRUE(_passwordMatches(*owner, QStringLiteral("sahip-sifre")));

    // Set by hand so that the successful change can be seen to clear it.
    owner->mustChangePassword = true;
    EXPECT_EQ(runTask(changeCurrentPassword(store, QStringLiteral("sahip-sifre"), QStringLiteral(" abcd "),
                                            QStringLiteral("abcd"))),
              std::nullopt);
    EXPECT_TRUE(_passwordMatches(*owner, QStringLiteral("abcd")));
    EXPECT_FALSE(owner->mustChangePassword);
    EXPECT_EQ(notifications, 0);

    // A cloud user needs eight characters and an open cloud session.
    owner->cloudProvisioned = true;
    // Seven characters would be enough for a local user but not for a cloud one. The next call has
    // eight and gets as far as the missing cloud session, so the length is checked first.
    EXPECT_EQ(runTask(changeCurrentPassword(store, QStringLiteral("abcd"), QStringLiteral("abcdefg"),
                                            QStringLiteral("abcdefg"))),
              QStringLiteral("Yeni şifre en az 8 karakter olmalıdır."));
    EXPECT_EQ(runTask(changeCurrentPassword(store, QStringLiteral("abcd"), QStringLiteral("abcdefgh"),
                                            QStringLiteral("abcdefgh"))),
              QStringLiteral("Bulut şifresini değiştirmek için internet bağlantısı ve açık bulut oturumu gerekir."));
    // When the cloud password cannot be changed, the local one must stay too, or the two would
    // differ.
    EXPECT_TRUE(_passwordMatches(*owner, QStringLiteral("abcd")));

    store.signedIn = false;
    EXPECT_EQ(runTask(changeCurrentPassword(store, QStringLiteral("abcd"), QStringLiteral("abcdefgh"),
                                            QStringLiteral("abcdefgh"))),
              QStringLiteral("Oturum bulunamadı."));
    // The session flag is restored so that the next refusal comes only from an id that matches no
    // user.
    store.signedIn = true;
    store.currentUserId = QStringLiteral("user-removed");
    EXPECT_EQ(runTask(changeCurrentPassword(store, QStringLiteral("abcd"), QStringLiteral("abcdefgh"),
                                            QStringLiteral("abcdefgh"))),
              QStringLiteral("Oturum bulunamadı."));
}

TEST_F(UserAccounts, UserForStaffIsTheFirstLinked) {
    auto first = accesstest::addUser(store, QStringLiteral("user-2"), roles::staff, {}, QStringLiteral("staff-1"));
    accesstest::addUser(store, QStringLiteral("user-3"), roles::staff, {}, QStringLiteral("staff-1"));
    // Two users are linked to the same staff member, and the one added first wins. With no link
    // the result is a null pointer, which callers have to expect.
    EXPECT_EQ(userForStaff(store, QStringLiteral("staff-1")), first);
    EXPECT_EQ(userForStaff(store, QStringLiteral("staff-2")), nullptr);
}

TEST_F(UserAccounts, CloudEmailInUseAndFriendlyErrors) {
    cloudUser(QStringLiteral("user-2"));
    EXPECT_TRUE(_cloudEmailInUse(store, QStringLiteral(" USER-2@klinik.com ")));
    // The last argument is the id of a user to leave out, which lets an edited user keep its own
    // address. A blank address is never in use, so users without one do not clash.
    EXPECT_FALSE(_cloudEmailInUse(store, QStringLiteral("user-2@klinik.com"), QStringLiteral("user-2")));
    EXPECT_FALSE(_cloudEmailInUse(store, QStringLiteral("  ")));

    auto friendly = [](const QString &text) { return friendlyCloudError(std::make_exception_ptr(AppError(text))); };
    const QString offline =
        QStringLiteral("İnternet bağlantısı yok. Kayıtlar cihazda güvende; bağlantı gelince tekrar denenecek.");
    // Technical prefixes are removed one after another, but only at the front; the same word later
    // in the message stays.
    EXPECT_EQ(friendly(QStringLiteral("Exception: Bad state: Yetki yok. Exception: x")),
              QStringLiteral("Yetki yok. Exception: x"));
    // Three differently worded network failures lead to one offline message.
    EXPECT_EQ(friendly(QStringLiteral("SocketException: reset")), offline);
    EXPECT_EQ(friendly(QStringLiteral("Failed host lookup: 'x'")), offline);
    EXPECT_EQ(friendly(QStringLiteral("Network is unreachable")), offline);
}

TEST(UsersOnLoad, LegacyUsersGetAHashOfTheirStoredPassword) {
    TestEnvironment env;
    AppStore store;
    // The first user has a plain password and a hash but no salt, the second has empty hash fields
    // and a number as password, and the third has both hash and salt.
    store._loadStateJson(R"({"schemaVersion": 24, "users": [
        {"id": "user-a", "businessId": "another", "name": "Eski", "username": "eski", "password": "eski-sifre",
         "passwordHash": "kept-hash", "role": "Resepsiyon", "linkedStaffId": "staff-1", "cloudEmail": "a@b.c",
         "lastLoginAt": "2025-01-01T10:00:00.000", "permissions": ["cashView"], "isActive": false},
        {"id": "user-b", "username": "ikinci", "passwordHash": "", "passwordSalt": "", "password": 5},
        {"id": "user-c", "username": "yeni", "passwordHash": "h", "passwordSalt": "s", "mustChangePassword": false}
    ]})");
    ASSERT_EQ(store.users.size(), 3u);
    const AppUser &a = *store.users[0];
    // A hash without its salt cannot be checked, so it is replaced by one computed from the stored
    // password with a new salt of 24 characters.
    EXPECT_TRUE(_passwordMatches(a, QStringLiteral("eski-sifre")));
    EXPECT_EQ(a.passwordSalt.size(), 24);
    EXPECT_EQ(a.id, QStringLiteral("user-a"));
    // The business id in the file is overruled by the fixed one, whereas the name, role, staff
    // link and e-mail are kept.
    EXPECT_EQ(a.businessId, QStringLiteral("vudi-vevev"));
    EXPECT_EQ(a.name, QStringLiteral("Eski"));
    EXPECT_EQ(a.role, roles::reception);
    EXPECT_EQ(a.linkedStaffId, QStringLiteral("staff-1"));
    EXPECT_EQ(a.cloudEmail, QStringLiteral("a@b.c"));
    EXPECT_TRUE(a.permissions.contains(P::cashView));
    EXPECT_FALSE(a.isActive);
    EXPECT_TRUE(a.mustChangePassword);
    // The file does hold a last login for this user, but it is not carried over.
    EXPECT_FALSE(a.lastLoginAt.has_value());
    // A password that is not a text falls back to the initial local password.
    EXPECT_TRUE(_passwordMatches(*store.users[1], initialLocalPassword()));
    EXPECT_TRUE(store.users[1]->mustChangePassword);
    // With hash and salt both present nothing is recomputed, and the change flag keeps its stored
    // value.
    EXPECT_EQ(store.users[2]->passwordHash, QStringLiteral("h"));
    EXPECT_FALSE(store.users[2]->mustChangePassword);
    // The closing quote belongs to the search: without it the text would also match the keys for
    // the hash and the salt. Once loaded, the plain password must not be written out again.
    EXPECT_EQ(store._stateJson().find("\"password\""), std::string::npos);
}

TEST(UsersOnLoad, DefaultOwnerOnlyWhenNoUserExists) {
    TestEnvironment env;
    AppStore store;
    _ensureDefaultOwner(store);
    ASSERT_EQ(store.users.size(), 1u);
    const AppUser &owner = *store.users[0];
    EXPECT_EQ(owner.id, QStringLiteral("user-owner"));
    EXPECT_EQ(owner.name, QStringLiteral("İşletme Sahibi"));
    EXPECT_EQ(owner.username, QStringLiteral("yonetici"));
    EXPECT_EQ(owner.role, roles::owner);
    EXPECT_EQ(owner.permissions, UserPermissionSet::all());
    EXPECT_TRUE(_passwordMatches(owner, initialLocalPassword()));
    // The initial password is fixed at build time through a macro, so the test compares with that
    // macro and not with a literal.
    EXPECT_EQ(initialLocalPassword(), QStringLiteral(VORLA_INITIAL_LOCAL_PASSWORD));
    EXPECT_TRUE(owner.mustChangePassword);
    EXPECT_FALSE(owner.cloudProvisioned);
    EXPECT_TRUE(owner.cloudEmail.isEmpty() && owner.cloudAuthUserId.isEmpty());
    EXPECT_FALSE(owner.linkedStaffId.has_value());
    EXPECT_TRUE(owner.isActive);
    EXPECT_EQ(owner.businessId, QStringLiteral("vudi-vevev"));
    // A second call finds a user and adds nothing, so the function can be called again on a filled
    // store.
    _ensureDefaultOwner(store);
    EXPECT_EQ(store.users.size(), 1u);
}
