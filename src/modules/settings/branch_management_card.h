#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/records/business.h"
#include "modules/settings/settings_card.h"

struct BusinessBranch;

// The settings page's list of branches, with adding and editing for those who may manage them.
class BranchManagementCard : public SettingsCard {
public:
    explicit BranchManagementCard(AppStore &store, QWidget *parent = nullptr);

protected:
    void build(QVBoxLayout *column) override;
};

// The add (no branch) or edit dialog of a branch; completes once it has closed. Store refusals stay in the
// dialog with the input kept.
QCoro::Task<> showBranchDialog(QWidget *owner, AppStore &store, std::shared_ptr<BusinessBranch> branch);
