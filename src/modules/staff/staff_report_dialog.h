#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/records/business.h"
#include "core/store/store_face.h"

class QWidget;

// One member's sales, commissions and ledger for a period and a branch (the current one at first).
QCoro::Task<> showStaffReportDialog(QWidget *context, AppStore &store, std::shared_ptr<StaffMember> member,
                                    LocalDateTime start, LocalDateTime end);
