/*
 * Decides what a set of permissions amounts to for a role, and supplies the titles and groups
 * under which permissions are shown. One table of implications serves both the test of a single
 * permission and the switching off of dependants, while normalisation spells out the same
 * implications as ordered steps, so a new implication has to go into both. A switch in an editor
 * edits a copy of the set and then normalises it for the role, which means the role has the last
 * word. The texts come from a second table, indexed by the permission's numeric value.
 */
#include "core/rules/permissions.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "core/records/business.h"

namespace {

using P = UserPermission;

// One row of the table. The list names indirect holders too: appointmentsCompletedEdit stands
// under both appointmentsManage and appointmentsView, because readers of the table follow a single
// row and never chain.
struct Implication {
    P permission;
    std::initializer_list<P> others;  // the permissions that imply it, or that depend on it
};

// Read in both directions: holding one of `others` grants `permission`, and switching `permission`
// off takes `others` with it.
const Implication kImplications[] = {
    {P::appointmentsView, {P::appointmentsManage, P::appointmentsAllStaff, P::appointmentsCompletedEdit}},
    {P::appointmentsManage, {P::appointmentsCompletedEdit}},
    {P::customersView, {P::customersManage}},
    {P::servicesView, {P::servicesManage}},
    {P::staffView, {P::staffManage, P::staffFinanceView, P::staffFinanceManage}},
    {P::cashView, {P::cashManage}},
    {P::engagementView, {P::engagementManage}},
    {P::stockView, {P::stockManage}},
    {P::costView, {P::costManage}},
    {P::ticketsView, {P::ticketsManage, P::ticketsClosedEdit, P::ticketsClosedDelete}},
    {P::ticketsManage, {P::ticketsClosedEdit, P::ticketsClosedDelete}},
    {P::staffFinanceView, {P::staffFinanceManage}},
    {P::suppliersView, {P::suppliersManage}},
};

// Returns the first matching row, so a permission's holders must all stand in one row. Null means
// nothing else implies the permission, as with dashboardView.
const Implication *implicationOf(P permission) {
    for (const Implication &entry : kImplications)
        if (entry.permission == permission) return &entry;
    return nullptr;
}

bool holdsAny(const UserPermissionSet &set, std::initializer_list<P> permissions) {
    for (P p : permissions)
        if (set.contains(p)) return true;
    return false;
}

}  // namespace

// Works on a set that was never normalised: one holding just ticketsClosedDelete still grants
// ticketsView, since that row lists it directly.
bool permissionGranted(const UserPermissionSet &set, UserPermission permission) {
    if (set.contains(permission)) return true;
    const Implication *entry = implicationOf(permission);
    return entry && holdsAny(set, entry->others);
}

// An owner gets the full set whatever was passed in. For other roles the steps only add, so
// nothing the caller's set holds is lost.
UserPermissionSet normalizePermissions(const UserPermissionSet &set, const QString &role) {
    if (role == roles::owner) return UserPermissionSet::all();
    UserPermissionSet result = set;
    // The order of the steps fixes the order of what is appended.
    auto addWhen = [&result](std::initializer_list<P> anyOf, P added) {
        // Tests the growing result and not the argument, so a later step sees what an earlier one
        // added.
        if (holdsAny(result, anyOf)) result.insert(added);
    };
    // Has to run before the next step: appointmentsCompletedEdit alone brings appointmentsManage
    // here, which then brings appointmentsView. The two ticket steps below form the same kind of
    // chain.
    addWhen({P::appointmentsCompletedEdit}, P::appointmentsManage);
    addWhen({P::appointmentsManage, P::appointmentsAllStaff}, P::appointmentsView);
    addWhen({P::customersManage}, P::customersView);
    addWhen({P::servicesManage}, P::servicesView);
    addWhen({P::staffManage, P::staffFinanceView, P::staffFinanceManage}, P::staffView);
    addWhen({P::cashManage}, P::cashView);
    addWhen({P::engagementManage}, P::engagementView);
    addWhen({P::stockManage}, P::stockView);
    addWhen({P::costManage}, P::costView);
    addWhen({P::ticketsClosedEdit, P::ticketsClosedDelete}, P::ticketsManage);
    addWhen({P::ticketsManage}, P::ticketsView);
    if (role == roles::manager) {
        // These five are inserted unconditionally, so a manager holds them even when the set
        // passed in lacks them.
        for (P p : {P::appointmentsCompletedEdit, P::ticketsClosedEdit, P::ticketsClosedDelete, P::ticketsManage,
                    P::ticketsView})
            result.insert(p);
        // What the role adds implies more; without this a second normalisation would add it.
        addWhen({P::appointmentsCompletedEdit}, P::appointmentsManage);
        addWhen({P::appointmentsManage, P::appointmentsAllStaff}, P::appointmentsView);
    }
    // The staffView step above has already seen staffFinanceManage; what this block newly brings
    // is staffFinanceView.
    if (result.contains(P::staffFinanceManage)) {
        result.insert(P::staffFinanceView);
        result.insert(P::staffView);
    }
    addWhen({P::suppliersManage}, P::suppliersView);
    return result;
}

UserPermissionSet defaultPermissionsForRole(const QString &role) {
    if (role == roles::owner) return UserPermissionSet::all();
    if (role == roles::manager) {
        UserPermissionSet set = UserPermissionSet::all();
        // No step of normalizePermissions adds usersManage or settingsView, so a manager's set
        // stays without them unless they are switched on.
        set.erase(P::usersManage);
        set.erase(P::settingsView);
        return set;
    }
    if (role == roles::reception) {
        return {P::dashboardView, P::appointmentsView, P::appointmentsManage, P::appointmentsAllStaff,
                P::customersView, P::customersManage,  P::cashView,           P::cashManage,
                P::stockView,     P::ticketsView,      P::ticketsManage,      P::suppliersView};
    }
    return {P::dashboardView, P::appointmentsView, P::appointmentsManage, P::customersView};
}

// Normalising last can undo a switch: an owner's set comes back full, and a manager who switches
// ticketsView off gets it back along with the other fixed additions.
UserPermissionSet permissionsAfterToggle(const UserPermissionSet &set, UserPermission permission, bool enabled,
                                         const QString &role) {
    UserPermissionSet result = set;
    if (enabled) {
        result.insert(permission);
    } else {
        result.erase(permission);
        // Without removing the dependants, normalising would restore what was just switched off: a
        // remaining appointmentsCompletedEdit would bring appointmentsManage back. One row is
        // enough, as it lists indirect dependants as well.
        if (const Implication *entry = implicationOf(permission))
            for (P dependant : entry->others) result.erase(dependant);
    }
    return normalizePermissions(result, role);
}

std::optional<UserPermission> permissionByName(const QString &name) {
    return enumFromName<UserPermission>(name.trimmed().toStdString());
}

namespace {

struct CatalogueEntry {
    const char *group;
    const char *label;
};

// Indexed by the permission's declaration order.
constexpr CatalogueEntry kCatalogue[] = {
    {"Genel", "Ana sayfayı görüntüle"},
    {"Randevu", "Randevuları görüntüle"},
    {"Randevu", "Randevu ekle ve düzenle"},
    {"Randevu", "Tüm personelin randevularına eriş"},
    {"Randevu", "Tamamlanmış randevunun durumunu değiştir"},
    {"Müşteri", "Müşterileri görüntüle"},
    {"Müşteri", "Müşteri kartlarını düzenle"},
    {"İşletme", "Hizmetleri ve fiyatları görüntüle"},
    {"İşletme", "Hizmet ve fiyatları yönet"},
    {"İşletme", "Personel kartlarını görüntüle"},
    {"İşletme", "Personeli yönet"},
    {"Finans", "Kasayı görüntüle"},
    {"Finans", "Kasa kaydı ekle"},
    {"Finans", "Raporları görüntüle"},
    {"Yönetim", "Kullanıcı ve yetkileri yönet"},
    {"Yönetim", "Ayarları görüntüle"},
    {"Müşteri ilişkileri", "Üyelik, sadakat ve hatırlatmaları görüntüle"},
    {"Müşteri ilişkileri", "Üyelik, sadakat ve hatırlatmaları yönet"},
    {"Stok", "Stokları görüntüle"},
    {"Stok", "Stok kartı ve hareketlerini yönet"},
    {"Maliyet", "Maliyet ve kârlılığı görüntüle"},
    {"Maliyet", "Hizmet reçetesi ve maliyetleri yönet"},
    {"Adisyon", "Adisyon ve satışları görüntüle"},
    {"Adisyon", "Adisyon oluştur, ürün/hizmet ekle ve tahsil et"},
    {"Adisyon", "Tahsilat yapılmış / kapanmış adisyonu düzenle"},
    {"Adisyon", "Tahsilat yapılmış / kapanmış adisyonu sil"},
    {"Personel", "Personel finansını görüntüle (maaş, prim, avans)"},
    {"Personel", "Personel finansını düzenle (maaş, prim, avans)"},
    {"Toptancı hesapları", "Toptancı hesaplarını görüntüle"},
    {"Toptancı hesapları", "Toptancı alış ve ödeme işlemlerini yönet"},
};
// Guards the number of rows but not their order: a new permission needs its row at the position of
// its declaration, and this number raised with it.
static_assert(std::size(kCatalogue) == 30);

}  // namespace

// The value is used as an index without a range check, so it must be a declared permission that
// has a row.
QString permissionLabel(UserPermission permission) {
    return QString::fromUtf8(kCatalogue[static_cast<std::size_t>(permission)].label);
}

std::vector<PermissionGroup> permissionGroups() {
    std::vector<PermissionGroup> groups;
    for (UserPermission permission : UserPermissionSet::all()) {
        const QString title = QString::fromUtf8(kCatalogue[static_cast<std::size_t>(permission)].group);
        // Searches all groups so far by title, so rows of one group need not be adjacent, but
        // their titles must match exactly.
        auto group = std::ranges::find(groups, title, &PermissionGroup::title);
        // The iterator is taken from insert because growing the vector can invalidate the old one.
        if (group == groups.end()) group = groups.insert(groups.end(), PermissionGroup{title, {}});
        group->permissions.push_back(permission);
    }
    return groups;
}
