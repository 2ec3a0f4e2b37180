#pragma once

// The online booking page's working values: how a loaded configuration fills them, the four objects a save
// sends, the tests before a save, the address name and the logo file's rules. No store: the page hands in the
// branches, services and staff it reads.

#include <QMap>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/records/business.h"

struct BookingTimeOfDay {
    int hour = 9;
    int minute = 0;
    bool operator==(const BookingTimeOfDay &) const = default;
};

struct OnlineBookingValues {
    bool enabled = false;
    QString publicUrl;
    QString publicLogoUrl;
    QString branchRecordId = QStringLiteral("branch-main");
    QString slug;
    QString description;
    QString phone;
    QString address;
    QString shortcutName;
    QString approvalMode = QStringLiteral("manual");
    QString defaultPriceVisibility = QStringLiteral("show");
    long long slotIntervalMinutes = 30;
    long long minLeadMinutes = 60;
    long long maxAdvanceDays = 60;
    bool allowAnyStaff = true;
    bool allowCustomerCancel = false;
    long long customerCancelLeadMinutes = 120;
    bool showPhone = false;
    bool showAddress = false;
    bool showHours = true;
    bool shortcutEnabled = true;
    // Weekday 1 (Monday) to 7 (Sunday): always all seven.
    QMap<int, bool> dayOpen;
    QMap<int, BookingTimeOfDay> opensAt;
    QMap<int, BookingTimeOfDay> closesAt;
    QMap<QString, bool> serviceOnline;
    QMap<QString, QString> servicePriceVisibility;
    QMap<QString, long long> serviceBufferBefore;
    QMap<QString, long long> serviceBufferAfter;
    QMap<QString, bool> staffOnline;

    OnlineBookingValues();
};

namespace onlinebooking {

// Fills the values from a configuration answer (a JSON text); missing and odd values take their defaults.
void load(OnlineBookingValues &values, const std::string &answer,
          const std::vector<std::shared_ptr<BusinessBranch>> &branches);
BookingTimeOfDay parseTime(const QString &text);
QString timeValue(const BookingTimeOfDay &time);
// The four objects of a save, as JSON texts.
std::string profilePayload(const OnlineBookingValues &values);
std::string hoursPayload(const OnlineBookingValues &values);
std::string serviceRulesPayload(const OnlineBookingValues &values,
                                const std::vector<std::shared_ptr<ServiceItem>> &services);
std::string staffRulesPayload(const OnlineBookingValues &values,
                              const std::vector<std::shared_ptr<StaffMember>> &staff);
int eligibleOnlineStaffCount(const OnlineBookingValues &values, const std::vector<std::shared_ptr<StaffMember>> &staff,
                             const QString &serviceId);
// The first failing test before a save, or none.
std::optional<QString> saveRefusal(const OnlineBookingValues &values,
                                   const std::vector<std::shared_ptr<ServiceItem>> &services,
                                   const std::vector<std::shared_ptr<StaffMember>> &staff);
// The address name: lower-cased, Turkish letters folded, every other run of characters one "-", at most 64.
QString slugify(const QString &text);
// The public booking link: "https://" + the booking host + "/" + the slug; empty when no host is set (a build
// without VORLA_BOOKING_HOST has no page to link to).
QString bookingLink(const QString &bookingHost, const QString &slug);
// The logo's media type by its name, or the refusal; the size is tested first.
struct LogoCheck {
    QString mimeType;
    std::optional<QString> refusal;
};
LogoCheck checkLogo(const QString &fileName, qint64 sizeBytes);

}  // namespace onlinebooking
