#pragma once

// What the shell may call of the settings area.

#include <qcoro/qcorotask.h>

class AppStore;
class QWidget;

// The staff member's own account's dialog (opened from the shell's account menu).
QCoro::Task<> showStaffAccountDeletionDialog(QWidget *owner, AppStore &store);
