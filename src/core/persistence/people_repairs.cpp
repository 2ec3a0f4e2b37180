#include "core/persistence/people_repairs.h"

#include <algorithm>

#include "core/persistence/list_orders.h"
#include "core/persistence/record_identities.h"
#include "core/persistence/record_json.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"

void readUsers(const JsonValue &value, std::vector<std::shared_ptr<AppUser>> &users, recordjson::ReadContext &ctx,
               const LegacyUserRebuild &rebuild) {
    if (!value.isArray()) return;
    for (auto element : value.array()) {
        const JsonValue stored(element);
        auto user = std::make_shared<AppUser>();
        recordjson::readRecord(*user, stored, ctx);
        if (user->_readInLegacyForm && rebuild) rebuild(*user, legacyUserPassword(stored));
        users.push_back(std::move(user));
    }
}

std::optional<QString> legacyUserPassword(const JsonValue &storedUser) {
    if (!storedUser.isObject()) return std::nullopt;
    std::optional<QString> password;
    for (auto field : storedUser.object()) {  // the last of repeated keys counts
        if (field.key != "password") continue;
        const JsonValue value(field.value);
        password = value.isString() ? std::optional<QString>(value.toQString()) : std::nullopt;
    }
    return password;
}

void applyLegacyUserGates(std::vector<std::shared_ptr<AppUser>> &users, std::int64_t schemaVersion) {
    if (schemaVersion < 6) {
        for (const auto &user : users)
            if (!user->cloudProvisioned) user->mustChangePassword = true;
    }
    if (schemaVersion < 3) {
        for (const auto &user : users) {
            const QString &role = user->role;
            if (role == QStringLiteral("İşletme sahibi") || role == QStringLiteral("Yönetici")) {
                for (UserPermission p : {UserPermission::ticketsView, UserPermission::ticketsManage,
                                         UserPermission::staffFinanceView, UserPermission::staffFinanceManage})
                    user->permissions.insert(p);
            } else if (role == QStringLiteral("Resepsiyon")) {
                user->permissions.insert(UserPermission::ticketsView);
                user->permissions.insert(UserPermission::ticketsManage);
            }
        }
    }
}

void poolPets(Customer &first, const Customer &later) {
    for (const CustomerLinkedProfile &pet : later.linkedProfiles) {
        const auto &held = first.linkedProfiles;
        if (std::none_of(held.begin(), held.end(), [&pet](const auto &own) { return own.id == pet.id; }))
            first.linkedProfiles.push_back(pet);
    }
}

std::size_t mergeRepeatedCustomers(std::vector<std::shared_ptr<Customer>> &customers) {
    return FirstOfEachId<Customer>(customers.size()).dropRepeated(customers, poolPets);
}

void sortAppointmentsByStart(std::vector<std::shared_ptr<Appointment>> &appointments) { sortListed(appointments); }
