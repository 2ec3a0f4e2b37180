#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

#include "core/records/field_rules.h"
#include "core/records/local_date_time.h"
#include "core/records/tax.h"

enum class UserPermission {
    dashboardView,
    appointmentsView,
    appointmentsManage,
    appointmentsAllStaff,
    appointmentsCompletedEdit,
    customersView,
    customersManage,
    servicesView,
    servicesManage,
    staffView,
    staffManage,
    cashView,
    cashManage,
    reportsView,
    usersManage,
    settingsView,
    engagementView,
    engagementManage,
    stockView,
    stockManage,
    costView,
    costManage,
    ticketsView,
    ticketsManage,
    ticketsClosedEdit,
    ticketsClosedDelete,
    staffFinanceView,
    staffFinanceManage,
    suppliersView,
    suppliersManage,
};
VORLA_ENUM_NAMES(UserPermission, "dashboardView", "appointmentsView", "appointmentsManage", "appointmentsAllStaff",
                 "appointmentsCompletedEdit", "customersView", "customersManage", "servicesView", "servicesManage",
                 "staffView", "staffManage", "cashView", "cashManage", "reportsView", "usersManage", "settingsView",
                 "engagementView", "engagementManage", "stockView", "stockManage", "costView", "costManage",
                 "ticketsView", "ticketsManage", "ticketsClosedEdit", "ticketsClosedDelete", "staffFinanceView",
                 "staffFinanceManage", "suppliersView", "suppliersManage");

inline constexpr int kUserPermissionCount = 30;

// A set of permissions that keeps the order in which they were added; the stored list has that order.
class UserPermissionSet {
public:
    UserPermissionSet() = default;
    UserPermissionSet(std::initializer_list<UserPermission> permissions) {
        for (UserPermission p : permissions) insert(p);
    }
    // All 30 in declaration order.
    static UserPermissionSet all();

    bool contains(UserPermission p) const { return std::find(items_.begin(), items_.end(), p) != items_.end(); }
    // Appends when not held yet; answers whether it was added.
    bool insert(UserPermission p) {
        if (contains(p)) return false;
        items_.push_back(p);
        return true;
    }
    bool erase(UserPermission p) {
        const auto it = std::find(items_.begin(), items_.end(), p);
        if (it == items_.end()) return false;
        items_.erase(it);
        return true;
    }
    void clear() { items_.clear(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    // Same permissions in the same order.
    bool operator==(const UserPermissionSet &) const = default;

private:
    std::vector<UserPermission> items_;
};

namespace businessfields {

// Each element's text form; an empty or missing list is "branch-main" alone.
void readBranchIds(QStringList &member, const JsonValue &value, recordjson::ReadContext &ctx);
// The known permission names of a list, compared exactly; unknown names are skipped, repeats collapse.
void readPermissions(UserPermissionSet &member, const JsonValue &value, recordjson::ReadContext &ctx);

}  // namespace businessfields

struct BusinessBranch {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString name;
    QString address;
    QString phone;
    bool isActive = true;
    bool isDefault = false;
    LocalDateTime createdAt;
    LocalDateTime updatedAt;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::FixedId{"branch-main"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("name", name, rule::Text{"Mağaza"});
        v("address", address, rule::Text{});
        v("phone", phone, rule::Text{});
        v("isActive", isActive, rule::Bool{true});
        v("isDefault", isDefault, rule::Bool{false});
        v("createdAt", createdAt, rule::DateOrNow{});
        v("updatedAt", updatedAt, rule::DateOrNow{});
    }
};

// Stock consumed by one performance of a service.
struct ServiceStockUsage {
    QString stockItemId;
    double quantity = 0;

    // A recipe entry without a stock item is dropped on reading.
    bool keepAfterRead() const { return !stockItemId.isEmpty(); }

    template <class V>
    void visit(V &v) {
        v("stockItemId", stockItemId, rule::Text{});
        v("quantity", quantity, rule::Real{0.0});
    }
};

struct ServiceItem {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString name;
    int durationMinutes = 30;
    double standardPrice = 0;
    double loyalPrice = 0;
    double vipPrice = 0;
    TaxSpec taxSpec;
    double laborCost = 0;
    std::vector<ServiceStockUsage> recipe;
    bool isActive = true;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"service"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("name", name, rule::Text{"Hizmet"});
        v("durationMinutes", durationMinutes, rule::Int{30});
        v("standardPrice", standardPrice, rule::Real{0.0});
        // The group prices fall back to the standard price just read.
        v("loyalPrice", loyalPrice, rule::Real{standardPrice});
        v("vipPrice", vipPrice, rule::Real{standardPrice});
        v("taxSpec", taxSpec, rule::Default{});
        v("laborCost", laborCost, rule::Real{0.0});
        v("recipe", recipe, rule::Default{});
        v("isActive", isActive, rule::Bool{true});
    }
};

struct StaffMember {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString name;
    QString title;
    QString phone;
    QString notes;
    double monthlySalary = 0;
    double serviceCommissionPercent = 0;
    double productCommissionPercent = 0;
    QStringList serviceIds;
    QStringList branchIds{QStringLiteral("branch-main")};
    bool isActive = true;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"staff"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("name", name, rule::Text{"Personel"});
        v("title", title, rule::Text{});
        v("phone", phone, rule::Text{});
        v("notes", notes, rule::Text{});
        v("monthlySalary", monthlySalary, rule::Real{0.0});
        v("serviceCommissionPercent", serviceCommissionPercent, rule::Real{0.0});
        v("productCommissionPercent", productCommissionPercent, rule::Real{0.0});
        v("serviceIds", serviceIds, rule::TextForm{});
        v("branchIds", branchIds, rule::Custom<QStringList>{&businessfields::readBranchIds});
        v("isActive", isActive, rule::Bool{true});
    }
};

struct AppUser {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString name;
    QString username;
    QString passwordHash;
    QString passwordSalt;
    QString role;
    std::optional<QString> linkedStaffId;
    QString cloudEmail;
    QString cloudAuthUserId;
    bool cloudProvisioned = false;
    bool mustChangePassword = false;
    std::optional<LocalDateTime> lastLoginAt;
    UserPermissionSet permissions;
    bool isActive = true;

    // Not stored: set by the reader when the stored user had no hash or no salt (an old record that kept
    // its password in the clear). Such a user reads with the business id "vudi-vevev", mustChangePassword
    // set and no last login; the store still has to give it a salt and the hash of its stored password.
    bool _readInLegacyForm = false;

    void afterRead(recordjson::ReadContext &ctx);

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"user"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("name", name, rule::Text{"Kullanıcı"});
        v("username", username, rule::Text{"kullanici"});
        v("passwordHash", passwordHash, rule::Text{});
        v("passwordSalt", passwordSalt, rule::Text{});
        v("role", role, rule::Text{"Personel"});
        v("linkedStaffId", linkedStaffId, rule::CastText{});
        v("cloudEmail", cloudEmail, rule::Text{});
        v("cloudAuthUserId", cloudAuthUserId, rule::Text{});
        v("cloudProvisioned", cloudProvisioned, rule::Bool{false});
        v("mustChangePassword", mustChangePassword, rule::Bool{false});
        v("lastLoginAt", lastLoginAt, rule::Date{});
        v("permissions", permissions, rule::Custom<UserPermissionSet>{&businessfields::readPermissions});
        v("isActive", isActive, rule::Bool{true});
    }
};
