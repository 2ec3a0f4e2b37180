#pragma once

// Reading steps of the state document for users, customers and appointments that work on whole lists.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/appointment.h"
#include "core/records/business.h"

struct Customer;

// Gives a user read in the legacy form its salt and hash; the password is the stored plain "password"
// text, or none when that key was missing or not text.
using LegacyUserRebuild = std::function<void(AppUser &user, const std::optional<QString> &storedPassword)>;

// Reads the "users" array element by element, appending to users; every user stored without a hash or a
// salt goes through rebuild right after it is read.
void readUsers(const JsonValue &value, std::vector<std::shared_ptr<AppUser>> &users, recordjson::ReadContext &ctx,
               const LegacyUserRebuild &rebuild);

// The stored plain password of a legacy user object: its "password" when that is text.
std::optional<QString> legacyUserPassword(const JsonValue &storedUser);

// The user gates of older documents, run once the whole "users" array is read: below 6 every user without
// a cloud account must change the password; below 3 owners, managers and reception gain the ticket
// permissions (owners and managers also the staff-finance ones).
void applyLegacyUserGates(std::vector<std::shared_ptr<AppUser>> &users, std::int64_t schemaVersion);

// Customers that share an id made one, the first standing: the pets only a later one holds are added to it (with
// them the clinical records kept under them), and the later ones dropped. Answers how many were dropped.
std::size_t mergeRepeatedCustomers(std::vector<std::shared_ptr<Customer>> &customers);
// What of a later customer of the same id the first takes: the pets it does not hold.
void poolPets(Customer &first, const Customer &later);

// Appointments by start, earliest first.
void sortAppointmentsByStart(std::vector<std::shared_ptr<Appointment>> &appointments);
