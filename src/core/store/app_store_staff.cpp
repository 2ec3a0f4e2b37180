/*
 * Manages staff members, the program logins linked to them and the ledger of their earnings and
 * payments. Adding and editing a member run their checks first, then write member and login and
 * announce both in one change. Archiving or deleting a member with a cloud login is a coroutine:
 * the backend has to agree before the local records follow. Members named by appointments, ticket
 * lines or ledger entries cannot be deleted. Ledger entries are read by staff member, branch and a
 * period that includes its start and excludes its end.
 */
#include "core/store/app_store_staff.h"

#include <algorithm>
#include <cmath>

#include "core/records/business.h"
#include "core/records/edit_merge.h"
#include "core/records/finance.h"
#include "core/rules/number_input.h"
#include "core/rules/permissions.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_users.h"

namespace {

// The branch a new member gets when the form carries no branch list at all.
const QString kMainBranch = QStringLiteral("branch-main");
const QString kNameAndTitle = QStringLiteral("Ad soyad ve görev/uzmanlık zorunludur.");
const QString kNoBranch = QStringLiteral("Personel için en az bir aktif mağaza seçin.");
const QString kEmailTaken =
    QStringLiteral("Bu bulut e-postası başka bir kullanıcıda kayıtlı. Her çalışan için farklı e-posta kullanın.");

// Salary and rate are stored finite: anything else counts as 0.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }
// -500 becomes 0 and 12000 stays. Infinity becomes 0 too, because finiteOrZero runs first.
double clampedSalary(double value) { return std::max(0.0, finiteOrZero(value)); }
// 130 becomes 100 and -5 becomes 0; infinity becomes 0 and not 100, since it is replaced before
// the clamping.
double clampedPercent(double value) { return std::clamp(finiteOrZero(value), 0.0, 100.0); }
// The clamping above takes no salary beyond the bound.
bool salaryTooLarge(const StaffForm &form) { return finiteOrZero(form.monthlySalary) > kMaxAmount; }

// Equal size plus containment one way is enough for equality, as a set holds no duplicates.
bool sameSet(const UserPermissionSet &a, const UserPermissionSet &b) {
    return a.size() == b.size() && std::ranges::all_of(a, [&](UserPermission p) { return b.contains(p); });
}

// Permissions, e-mail and password of a login are the user manager's to change; he hands out only what he holds.
std::optional<QString> loginRightRefusal(const StoreFace &store, const AppUser *linked, const StaffForm &form,
                                         const QString &email, const UserPermissionSet &permissions) {
    // A form with the login off changes no login rights; switching an existing login off is judged
    // by loginOffRefusal.
    if (!form.loginEnabled) return std::nullopt;
    // The form's permissions count only for a new login or one with the staff role. Another role
    // keeps its own, so a difference there is no change.
    const bool permissionsApply = !linked || linked->role == roles::staff;
    // Lets a user without the user manager's right still edit, say, a member's phone or salary
    // while the login stays as it is.
    const bool changes = !linked || !form.password.trimmed().isEmpty() || email != linked->cloudEmail ||
                         (permissionsApply && !sameSet(permissions, linked->permissions));
    if (!changes) return std::nullopt;
    if (!store.hasPermission(UserPermission::usersManage)) return kStaffUsersRightMissing;
    if (!permissionsApply) return std::nullopt;
    // Rights the login already has may stay even if the editor lacks them; only a right that is
    // newly given must be held by the editor himself.
    for (UserPermission p : permissions)
        if ((!linked || !linked->permissions.contains(p)) && !store.hasPermission(p))
            return QStringLiteral("Kendinizde olmayan bir yetkiyi veremezsiniz.");
    return std::nullopt;
}

// Expects branch ids that have already been through _normalizeStaffBranchIds. Id, business and
// active flag are not touched, so an edit cannot revive an archived member.
void writeMember(StaffMember &member, const StaffForm &form, const QStringList &branchIds) {
    member.name = form.name.trimmed();
    member.title = form.title.trimmed();
    member.phone = form.phone.trimmed();
    member.notes = form.notes.trimmed();
    member.monthlySalary = clampedSalary(form.monthlySalary);
    member.serviceCommissionPercent = clampedPercent(form.commissionPercent);
    // The form has a single commission field, which sets both rates.
    member.productCommissionPercent = member.serviceCommissionPercent;
    member.serviceIds = form.serviceIds;
    member.branchIds = branchIds;
}

// Only builds the login; the caller adds it to store.users. The member must already have its id
// and name, since both are copied. The password was chosen by someone else, so it has to be
// changed.
std::shared_ptr<AppUser> newStaffLogin(AppStore &store, const StaffMember &member, const StaffForm &form,
                                       const QString &email, const UserPermissionSet &permissions) {
    return std::make_shared<AppUser>(_newUser({.id = store.nextId("user"),
                                               .mustChangePassword = true,
                                               .name = member.name,
                                               .password = form.password.trimmed(),
                                               .permissions = permissions,
                                               .role = roles::staff,
                                               .username = form.username.trimmed(),
                                               .cloudEmail = email,
                                               .linkedStaffId = member.id}));
}

// The one refusal to switch a login off: the owner's and one's own stay on.
std::optional<QString> loginOffRefusal(const StoreFace &store, const AppUser &user) {
    // A login that is already off passes, even the owner's, so that saving a form with the login
    // disabled is not blocked by a change that would not happen.
    if (!user.isActive) return std::nullopt;
    if (user.role == roles::owner) return QStringLiteral("İşletme sahibi hesabı pasife alınamaz.");
    if (user.id == store.currentUserId) return QStringLiteral("Aktif kullandığınız hesabı pasife alamazsınız.");
    return std::nullopt;
}

// A null user means no login was affected, and the change then names the member alone.
StoreChange memberAndLogin(const QString &memberId, const AppUser *user) {
    StoreChange change = StoreChange::record(Collection::staff, memberId);
    if (user) change.merge(StoreChange::record(Collection::users, user->id));
    return change;
}

}  // namespace

// Keeps only active branches the store knows, each once and in the store's order. With branches A,
// B and C, of which B is inactive, the input " C", "B", "A", "C" gives A, C. An empty result means
// no usable branch, which callers refuse.
QStringList _normalizeStaffBranchIds(const StoreFace &store, const QStringList &branchIds) {
    QStringList wanted;
    for (const QString &id : branchIds)
        if (!id.trimmed().isEmpty()) wanted << id.trimmed();
    QStringList result;
    for (const auto &branch : store.branches)
        if (branch->isActive && wanted.contains(branch->id) && !result.contains(branch->id)) result << branch->id;
    return result;
}

// isNew tells whether a login is being created, which also happens when an existing member gets
// one for the first time.
std::optional<QString> _validateStaffLogin(const StoreFace &store, bool isNew, const QString &password,
                                           const QString &username, const std::optional<QString> &ignoreUserId) {
    const QString name = username.trimmed();
    const QString secret = password.trimmed();
    if (name.isEmpty()) return QStringLiteral("Program girişi için kullanıcı adı zorunludur.");
    if (isNew && secret.size() < 8) return QStringLiteral("Yeni personel şifresi en az 8 karakter olmalıdır.");
    // A blank password on an existing login means "keep the present one" and passes; one of 1 to 7
    // characters is refused.
    if (!isNew && !secret.isEmpty() && secret.size() < 8)
        return QStringLiteral("Yeni şifre en az 8 karakter olmalıdır.");
    const QString wanted = simpleLower(name);
    // The login being edited is left out through ignoreUserId, or its own unchanged name would
    // count as taken.
    for (const auto &user : store.users)
        if ((!ignoreUserId || user->id != *ignoreUserId) && simpleLower(user->username) == wanted)
            return QStringLiteral("Bu kullanıcı adı zaten kullanılıyor.");
    return std::nullopt;
}

std::optional<QString> addStaff(AppStore &store, const StaffForm &form) {
    if (form.name.trimmed().isEmpty() || form.title.trimmed().isEmpty()) return kNameAndTitle;
    if (salaryTooLarge(form)) return kAmountTooLargeText;
    // Runs before the branch ids are matched, because that match accepts only what store.branches
    // holds.
    _ensureBranchFoundation(store);
    // A missing list stands for the main branch, while a list that is present but empty is refused
    // just below.
    const QStringList branchIds = _normalizeStaffBranchIds(store, form.branchIds.value_or(QStringList{kMainBranch}));
    if (branchIds.isEmpty()) return kNoBranch;
    const QString email = simpleLower(form.cloudEmail.trimmed());
    const UserPermissionSet permissions = AppStore::normalizePermissions(form.permissions, roles::staff);
    if (form.loginEnabled) {
        // The cloud e-mail is optional: without one the login is made with user name and password
        // only.
        if (!email.isEmpty()) {
            if (!email.contains(u'@') || form.password.trimmed().size() < 8)
                return QStringLiteral("Bulut girişi için geçerli e-posta ve en az 8 karakterli şifre gerekir.");
            if (_cloudEmailInUse(store, email)) return kEmailTaken;
        }
        if (auto refusal = _validateStaffLogin(store, true, form.password, form.username, std::nullopt)) return refusal;
        if (auto refusal = loginRightRefusal(store, nullptr, form, email, permissions)) return refusal;
    }

    // From here on nothing is refused, so a member is never left behind without the login that was
    // asked for.
    auto member = std::make_shared<StaffMember>();
    member->id = store.nextId("staff");
    member->businessId = AppStore::kBusinessId;
    // Has to come before newStaffLogin, which copies the member's name.
    writeMember(*member, form, branchIds);
    member->isActive = true;
    store.staff.push_back(member);
    std::shared_ptr<AppUser> user;
    if (form.loginEnabled) {
        user = newStaffLogin(store, *member, form, email, permissions);
        store.users.push_back(user);
    }
    store.notifyListeners(memberAndLogin(member->id, user.get()));
    return std::nullopt;
}

std::optional<QString> updateStaff(AppStore &store, StaffMember &member, const StaffForm &form,
                                   OpenedRecord<StaffMember> *edit) {
    if (!AppStore::isListed(store.staff, member)) return AppStore::kRecordNoLongerListed;
    if (form.name.trimmed().isEmpty() || form.title.trimmed().isEmpty()) return kNameAndTitle;
    if (salaryTooLarge(form)) return kAmountTooLargeText;
    _ensureBranchFoundation(store);
    // A form without a branch list keeps the member's branches, but they are filtered again: a
    // member whose only branch has become inactive cannot be saved until an active one is chosen.
    const QStringList branchIds = _normalizeStaffBranchIds(store, form.branchIds.value_or(member.branchIds));
    if (branchIds.isEmpty()) return kNoBranch;
    const std::shared_ptr<AppUser> linked = userForStaff(store, member.id);
    const QString email = simpleLower(form.cloudEmail.trimmed());
    const QString password = form.password.trimmed();
    const UserPermissionSet permissions = AppStore::normalizePermissions(form.permissions, roles::staff);
    if (form.loginEnabled) {
        // Decides what a blank password means. With a cloud account it keeps the present password;
        // without one, giving an e-mail requires a password of at least 8 characters.
        const bool provisioned = linked && linked->cloudProvisioned;
        if (provisioned && email.isEmpty()) return QStringLiteral("Bulut hesabı e-postası boş bırakılamaz.");
        if (!email.isEmpty()) {
            if (!email.contains(u'@')) return QStringLiteral("Bulut girişi için geçerli bir e-posta adresi gerekir.");
            if (!provisioned && password.size() < 8)
                return QStringLiteral("Yeni bulut hesabının şifresi en az 8 karakter olmalıdır.");
            if (provisioned && !password.isEmpty() && password.size() < 8)
                return QStringLiteral("Bulut giriş şifresi en az 8 karakter olmalıdır.");
            // The linked login's own id is passed along, so its unchanged e-mail is not reported
            // as taken.
            if (_cloudEmailInUse(store, email, linked ? std::optional(linked->id) : std::nullopt)) return kEmailTaken;
        }
        if (auto refusal = _validateStaffLogin(store, !linked, form.password, form.username,
                                               linked ? std::optional(linked->id) : std::nullopt))
            return refusal;
        if (auto refusal = loginRightRefusal(store, linked.get(), form, email, permissions)) return refusal;
    } else if (linked) {
        // Disabling the login in the form switches the linked account off, so the same limits
        // apply as when archiving.
        if (auto refusal = loginOffRefusal(store, *linked)) return refusal;
    }

    // writeMember sets both rates from one field, so they are handed to putEdit as a group and not
    // as two independent fields.
    static const editmerge::FieldGroups together = {{"serviceCommissionPercent", "productCommissionPercent"}};
    // Comes before any change to the login: if the edit is refused, member and login both stay as
    // they were.
    if (auto refusal = putEdit(
            member, edit, [&](StaffMember &written) { writeMember(written, form, branchIds); }, together))
        return refusal;
    std::shared_ptr<AppUser> user = linked;
    if (form.loginEnabled && !linked) {
        user = newStaffLogin(store, member, form, email, permissions);
        store.users.push_back(user);
    } else if (form.loginEnabled) {
        // Taken from the member and not from the form, because after putEdit the member holds the
        // name that was really stored.
        linked->name = member.name;
        linked->username = form.username.trimmed();
        linked->cloudEmail = email;
        linked->isActive = true;
        // Only a password typed into the form replaces the old one, and the user must then choose
        // a new one.
        if (!password.isEmpty()) {
            _setUserPassword(*linked, password);
            linked->mustChangePassword = true;
        }
        // An owner's or manager's account linked to the member keeps its role and rights.
        if (linked->role == roles::staff) linked->permissions = permissions;
    } else if (linked) {
        // The account stays in store.users, merely inactive, and can be enabled again from the
        // form.
        linked->isActive = false;
    }
    store.notifyListeners(memberAndLogin(member.id, user.get()));
    return std::nullopt;
}

// Archives an active member or brings an archived one back. The shared pointer is taken by value,
// so the record outlives the suspension even if it leaves the store meanwhile.
QCoro::Task<std::optional<QString>> toggleStaffActive(AppStore &store, std::shared_ptr<StaffMember> member) {
    const AppStore::OperationGuard guard(&store);
    if (!AppStore::isListed(store.staff, *member)) co_return AppStore::kRecordNoLongerListed;
    // Only archiving touches the login. Bringing a member back leaves it off, to be enabled
    // through the edit form.
    std::shared_ptr<AppUser> user = member->isActive ? userForStaff(store, member->id) : nullptr;
    // A login that is already off needs no backend call and is not named in the change.
    if (user && !user->isActive) user = nullptr;
    if (user) {
        if (auto refusal = loginOffRefusal(store, *user)) co_return refusal;
        // The cloud login goes first: switched off only here, it would come back with the next sync.
        if (user->cloudProvisioned) {
            if (!store.cloudConnected()) co_return kCloudUserOffline;
            const QString action = QString::fromUtf8("toggle");
            if (auto failure = co_await _tryManageCloudBusinessUser(store, action, user->cloudAuthUserId, false))
                co_return failure;
            // Checked again because the list may have changed while the backend was answering.
            if (!AppStore::isListed(store.staff, *member)) co_return AppStore::kRecordNoLongerListed;
        }
        user->isActive = false;
    }
    member->isActive = !member->isActive;
    store.notifyListeners(memberAndLogin(member->id, user.get()));
    co_return std::nullopt;
}

// The refusals go from history to one's own account to the owner's, all before the backend is
// asked. If the backend fails, member and login both stay in the store.
QCoro::Task<std::optional<QString>> deleteStaff(AppStore &store, std::shared_ptr<StaffMember> member) {
    const AppStore::OperationGuard guard(&store);
    if (!AppStore::isListed(store.staff, *member)) co_return AppStore::kRecordNoLongerListed;
    if (staffHasHistory(store, member->id))
        co_return QStringLiteral(
            "Bu personele bağlı geçmiş kayıtlar bulunduğu için kalıcı silinemez. Arşivleyebilirsiniz.");
    const std::shared_ptr<AppUser> user = userForStaff(store, member->id);
    if (user && user->id == store.currentUserId)
        co_return QStringLiteral("Aktif kullandığınız personel hesabı silinemez.");
    if (user && user->role == roles::owner) co_return QStringLiteral("İşletme sahibi hesabı silinemez.");
    if (user && user->cloudProvisioned) {
        if (!store.cloudConnected()) co_return kCloudUserOffline;
        const QString action = QString::fromUtf8("delete");
        if (auto failure = co_await _tryManageCloudBusinessUser(store, action, user->cloudAuthUserId, std::nullopt))
            co_return failure;
    }
    // Collects both removals, so listeners do not see the login gone while the member is still
    // there.
    StoreChange change;
    if (user) {
        std::erase(store.users, user);
        change.merge(StoreChange::record(Collection::users, user->id));
    }
    std::erase(store.staff, member);
    change.merge(StoreChange::record(Collection::staff, member->id));
    store.notifyListeners(change);
    co_return std::nullopt;
}

// Stops at the first hit among appointments, ticket lines and ledger entries. Ticket lines can
// lack a staff member, so the optional is tested before it is compared.
bool staffHasHistory(const StoreFace &store, const QString &staffId) {
    for (const auto &appointment : store.appointments)
        if (appointment->staffId == staffId) return true;
    for (const auto &ticket : store.salesTickets)
        for (const auto &line : ticket->lines)
            if (line.staffId && *line.staffId == staffId) return true;
    return std::ranges::any_of(store.staffLedgerEntries, [&](const auto &entry) { return entry->staffId == staffId; });
}

// Collects the ids for many members at once and must look at the same three sources as
// staffHasHistory, on which deleteStaff relies.
QSet<QString> staffWithHistory(const StoreFace &store) {
    QSet<QString> used;
    for (const auto &appointment : store.appointments) used.insert(appointment->staffId);
    for (const auto &ticket : store.salesTickets)
        for (const auto &line : ticket->lines)
            if (line.staffId) used.insert(*line.staffId);
    for (const auto &entry : store.staffLedgerEntries) used.insert(entry->staffId);
    return used;
}

QString staffLedgerTypeLabel(StaffLedgerType type) {
    // There is no default case, so a compiler that checks enum switches can point out a type added
    // without a label. The empty string is left for values outside the enum.
    switch (type) {
        case StaffLedgerType::commission:
            return QStringLiteral("Prim hakedişi");
        case StaffLedgerType::bonus:
            return QStringLiteral("Ek hakediş / bonus");
        case StaffLedgerType::advance:
            return QStringLiteral("Avans");
        case StaffLedgerType::deduction:
            return QStringLiteral("Kesinti");
        case StaffLedgerType::payment:
            return QStringLiteral("Hakediş ödemesi");
    }
    return {};
}

std::optional<QString> addStaffLedgerEntry(AppStore &store, const StaffMember &member, StaffLedgerType type,
                                           double amount, const LocalDateTime &date, const QString &description) {
    if (const auto refusal = amountRefusal(amount)) return refusal;
    // Zero and negative amounts are refused, since the type tells the direction of an entry, not
    // the sign. The negated form also catches NaN.
    if (!(amount > 0.0)) return kStaffLedgerAmountRefused;
    auto entry = std::make_shared<StaffLedgerEntry>();
    entry->id = store.nextId("ledger");
    entry->businessId = AppStore::kBusinessId;
    entry->branchId = store.currentBranchId.trimmed();
    entry->staffId = member.id;
    entry->type = type;
    entry->amount = amount;
    // A blank description is replaced by the type's label, so an advance entered without text
    // reads "Avans".
    entry->description = description.trimmed().isEmpty() ? staffLedgerTypeLabel(type) : description.trimmed();
    entry->createdAt = date;
    // Without a signed-in user the creator is left unset.
    if (store.isAuthenticated()) entry->createdByUserId = store.currentUserId;
    // Goes to the head, so among entries with the same date the last one added comes first, and
    // the stable sort in staffLedgerFor keeps it so.
    store.staffLedgerEntries.insert(store.staffLedgerEntries.begin(), entry);
    store.notifyListeners(StoreChange::record(Collection::staffLedgerEntries, entry->id));
    return std::nullopt;
}

std::optional<QString> deleteStaffLedgerEntry(AppStore &store, const StaffLedgerEntry &entry) {
    // Entries tied to a ticket, and commissions even without such a tie, come from sales and are
    // refused here.
    if (entry.ticketId || entry.ticketLineId || entry.type == StaffLedgerType::commission)
        return QStringLiteral("Adisyondan otomatik oluşan prim kaydı silinemez.");
    const QString id = entry.id;  // the entry may be one of those removed
    std::erase_if(store.staffLedgerEntries, [&](const auto &e) { return e->id == id; });
    store.notifyListeners(StoreChange::record(Collection::staffLedgerEntries, id));
    return std::nullopt;
}

std::vector<std::shared_ptr<StaffLedgerEntry>> staffLedgerFor(const StoreFace &store, const QString &staffId,
                                                              const LocalDateTime &start, const LocalDateTime &end,
                                                              const std::optional<QString> &branchId) {
    std::vector<std::shared_ptr<StaffLedgerEntry>> entries;
    // The end is excluded, so an entry dated exactly at midnight between two days counts for the
    // second day only. No branch id means all branches.
    for (const auto &entry : store.staffLedgerEntries)
        if (entry->staffId == staffId && entry->createdAt >= start && entry->createdAt < end &&
            (!branchId || entry->branchId == *branchId))
            entries.push_back(entry);
    std::ranges::stable_sort(entries, [](const auto &a, const auto &b) { return a->createdAt > b->createdAt; });
    return entries;
}

// Adds up the amounts as stored: bonuses of 200 and 50 give 250, and deductions or payments come
// out positive too, so the caller has to apply the sign.
double staffLedgerTypeTotal(const StoreFace &store, const QString &staffId, StaffLedgerType type,
                            const QString &branchId, const LocalDateTime &start, const LocalDateTime &end) {
    double total = 0;
    for (const auto &entry : staffLedgerFor(store, staffId, start, end, branchId))
        if (entry->type == type) total += entry->amount;
    return total;
}

// One pass over the ledger for all staff members, with the same period and branch limits as
// staffLedgerTypeTotal. A member without a matching entry is missing from the result and is not
// listed with zeros.
QHash<QString, std::array<double, 5>> staffLedgerTypeTotals(const StoreFace &store, const QString &branchId,
                                                            const LocalDateTime &start, const LocalDateTime &end) {
    QHash<QString, std::array<double, 5>> totals;
    for (const auto &entry : store.staffLedgerEntries)
        if (entry->branchId == branchId && entry->createdAt >= start && entry->createdAt < end) {
            // The first entry of a member inserts five zeros. The type's numeric value is then the
            // index, so the enum's values must stay within 0 to 4; another type needs a larger
            // array.
            auto found = totals.find(entry->staffId);
            if (found == totals.end()) found = totals.insert(entry->staffId, {});
            (*found)[std::size_t(entry->type)] += entry->amount;
        }
    return totals;
}
