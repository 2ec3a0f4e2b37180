#pragma once

// Staff members, their program logins and the staff ledger.

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/records/record_edit.h"
#include "core/store/store_face.h"

struct StaffForm {
    QString name{};
    QString title{};
    QString phone{};
    QString notes{};
    double monthlySalary = 0;
    double commissionPercent = 0;  // written as both the service and the product rate
    QStringList serviceIds{};
    std::optional<QStringList> branchIds{};  // none: the member's current branches, or the main branch when new
    bool loginEnabled = false;
    QString username{};
    QString password{};
    QString cloudEmail{};
    UserPermissionSet permissions{};
};

inline const QString kStaffUsersRightMissing = QStringLiteral("Kullanıcı yönetimi yetkiniz yok.");

// Both announce the member and its login. A login's permissions, e-mail and password change only for a holder of
// usersManage, who never grants a permission he lacks; role and permissions change only for a "Personel" login.
std::optional<QString> addStaff(AppStore &store, const StaffForm &form);
// With `edit` (the member as the editor opened it), as updateStockItem.
std::optional<QString> updateStaff(AppStore &store, StaffMember &member, const StaffForm &form,
                                   OpenedRecord<StaffMember> *edit = nullptr);
// Archives or restores. Archiving switches the linked login off; a cloud login is switched off in the cloud
// first, an owner's or one's own login is refused.
QCoro::Task<std::optional<QString>> toggleStaffActive(AppStore &store, std::shared_ptr<StaffMember> member);
// A member without history goes with its login; a cloud login is deleted in the cloud first.
QCoro::Task<std::optional<QString>> deleteStaff(AppStore &store, std::shared_ptr<StaffMember> member);
bool staffHasHistory(const StoreFace &store, const QString &staffId);
// The ids of every member with history, in one pass over the appointments, the tickets and the ledger.
QSet<QString> staffWithHistory(const StoreFace &store);

inline const QString kStaffLedgerAmountRefused = QStringLiteral("Sıfırdan büyük geçerli bir tutar girin.");
// Books nothing, and answers why, for an amount that is not a finite number above zero within kMaxAmount.
std::optional<QString> addStaffLedgerEntry(AppStore &store, const StaffMember &member, StaffLedgerType type,
                                           double amount, const LocalDateTime &date, const QString &description);
std::optional<QString> deleteStaffLedgerEntry(AppStore &store, const StaffLedgerEntry &entry);
// Entries of [start, end), newest first; of one branch when given.
std::vector<std::shared_ptr<StaffLedgerEntry>> staffLedgerFor(const StoreFace &store, const QString &staffId,
                                                              const LocalDateTime &start, const LocalDateTime &end,
                                                              const std::optional<QString> &branchId = std::nullopt);
double staffLedgerTypeTotal(const StoreFace &store, const QString &staffId, StaffLedgerType type,
                            const QString &branchId, const LocalDateTime &start, const LocalDateTime &end);
// Every member's totals by type in one branch and period [start, end), in one pass over the ledger.
QHash<QString, std::array<double, 5>> staffLedgerTypeTotals(const StoreFace &store, const QString &branchId,
                                                            const LocalDateTime &start, const LocalDateTime &end);
// "Prim hakedişi", "Ek hakediş / bonus", "Avans", "Kesinti", "Hakediş ödemesi".
QString staffLedgerTypeLabel(StaffLedgerType type);

// The active branches among the ids, in the order of the branch list.
QStringList _normalizeStaffBranchIds(const StoreFace &store, const QStringList &branchIds);
std::optional<QString> _validateStaffLogin(const StoreFace &store, bool isNew, const QString &password,
                                           const QString &username, const std::optional<QString> &ignoreUserId);
