/*
 * Gives customer groups their labels and finds linked profiles and their details by linear search,
 * where the first match wins.
 */
#include "core/records/customer.h"

QString customerGroupLabel(CustomerGroup group) {
    switch (group) {
        case CustomerGroup::loyal:
            return QStringLiteral("Devamlı");
        case CustomerGroup::vip:
            return QStringLiteral("VIP");
        case CustomerGroup::standard:
            break;
    }
    return QStringLiteral("Standart");
}

QString CustomerLinkedProfile::fieldValue(const QString &key) const {
    for (const auto &[k, value] : fields)
        if (k == key) return value;
    return QString();
}

// The pointer leads into linkedProfiles, so adding or removing profiles can invalidate it.
const CustomerLinkedProfile *Customer::linkedProfile(const QString &profileId) const {
    for (const CustomerLinkedProfile &profile : linkedProfiles)
        if (profile.id == profileId) return &profile;
    return nullptr;
}

// Archived pets count too, because isArchived is not looked at.
bool Customer::hasPet(const QString &petProfileId) const {
    for (const CustomerLinkedProfile &profile : linkedProfiles)
        if (profile.id == petProfileId && profile.isPet()) return true;
    return false;
}
