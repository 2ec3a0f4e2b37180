#pragma once

#include <QPointer>
#include <QScrollArea>

class AppStore;
class AccountDeletionView;
class BranchManagementCard;
class CloudSyncCard;
class QVBoxLayout;
class QWidget;
class SettingsCard;

// The "Ayarlar" destination: branches, the cloud account, online booking, the owner's account deletion,
// backups, the installed version and the announcements, each card shown to those it concerns. Every card
// shows the store as it is now: the page follows the store's notifications.
class SettingsPage : public QScrollArea {
public:
    explicit SettingsPage(AppStore &store, QWidget *parent = nullptr);
    void refresh();

private:
    AppStore &store_;
    BranchManagementCard *branches_;
    CloudSyncCard *cloud_;
    SettingsCard *bookingEntry_;
    QPointer<AccountDeletionView> deletion_;
    QVBoxLayout *column_;
    QWidget *deletionSlot_;
    std::vector<SettingsCard *> cards_;
};
