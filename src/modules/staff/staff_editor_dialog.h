#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>

#include "core/records/business.h"
#include "core/store/store_face.h"

class QWidget;

// What a saved staff editor hands to the page for the cloud step.
struct StaffEditorResult {
    bool saved = false;
    std::shared_ptr<AppUser> user;  // the member's login, if any
    bool loginEnabled = false;      // the login switch as saved
    QString email;                  // trimmed
    QString password;               // as typed
    // Keeps the saved login from the merge of the cloud users until the page's cloud step is done with it.
    std::shared_ptr<const void> cloudHold;
};

// The staff card with its services, pay, branches and program login; a new member without one.
QCoro::Task<StaffEditorResult> showStaffEditorDialog(QWidget *context, AppStore &store,
                                                     std::shared_ptr<StaffMember> member);
