#pragma once

// Lookups of the records an appointment or a ticket names.

#include <QString>
#include <QStringList>
#include <memory>

#include "core/records/business.h"
#include "core/records/customer.h"

class StoreFace;
struct Customer;
struct ServiceItem;
struct StaffMember;

// The plain lookups throw AppError for an id that names no record; the OrNull ones answer null, for
// views that must cope with records from another device that arrived with gaps. A guest or walk-in id
// (or a blank one) is never looked up: both answer a new transient customer made from the id.
std::shared_ptr<Customer> customerById(const StoreFace &store, const QString &id);
std::shared_ptr<Customer> customerByIdOrNull(const StoreFace &store, const QString &id);
std::shared_ptr<ServiceItem> serviceById(const StoreFace &store, const QString &id);
std::shared_ptr<ServiceItem> serviceByIdOrNull(const StoreFace &store, const QString &id);
std::shared_ptr<StaffMember> staffById(const StoreFace &store, const QString &id);
std::shared_ptr<StaffMember> staffByIdOrNull(const StoreFace &store, const QString &id);
// The member's name; `fallback` for a blank id or one that names no member.
QString staffNameOr(const StoreFace &store, const QString &id, const QString &fallback);
bool isAnonymousCustomerId(const QString &id);
bool isAnonymousWalkInCustomerId(const QString &id);
bool isAnonymousAppointmentCustomerId(const QString &id);
// Name and phone of a guest id with this prefix; two empty texts when it holds none.
QStringList _anonymousIdentity(const QString &id, const QString &prefix);
