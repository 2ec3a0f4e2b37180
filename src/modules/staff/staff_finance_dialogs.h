#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/store/store_face.h"

class QPushButton;
class QWidget;

// Books a bonus, an advance or a deduction for the member (dated today unless another day is chosen).
QCoro::Task<> showLedgerEntryDialog(QWidget *context, AppStore &store, std::shared_ptr<StaffMember> member,
                                    StaffLedgerType type);
// The member's ledger totals in the current branch for [start, end), set against the salary for a whole month.
QCoro::Task<> showFinanceDetails(QWidget *context, AppStore &store, std::shared_ptr<StaffMember> member,
                                 LocalDateTime start, LocalDateTime end, bool mayManage);
// The period's entries of every branch; manual ones can be deleted by a user who may manage.
QCoro::Task<> showFinanceMovementHistory(QWidget *context, AppStore &store, std::shared_ptr<StaffMember> member,
                                         LocalDateTime start, LocalDateTime end, bool mayManage);

namespace staffui {
// Replaces what the holder shows by the new content.
void replaceContent(QWidget *holder, QWidget *content);
// A period chosen in the range picker: [first day, day after the last day), at midnight; none when cancelled.
QCoro::Task<bool> choosePeriod(QWidget *context, LocalDateTime &start, LocalDateTime &end);
// The range picker behind the button: a chosen period is written to start and end, then rebuild runs.
void connectPeriodPicker(QPushButton *button, LocalDateTime *start, LocalDateTime *end, std::function<void()> *rebuild);
// The width of a scrolling dialog's content: the wanted one where the window leaves room beside the padding and
// the scroll bar.
int scrollingContentWidth(const QWidget *context, int wanted);
// The branch's name; the id itself for a branch that is gone.
QString branchName(const StoreFace &store, const QString &id);
// The box of a remaining or net amount: green at 0 or more, red below.
QWidget *resultBox(const QString &label, const QString &value, bool positive, const char *objectName);
}  // namespace staffui
