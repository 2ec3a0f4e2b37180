#pragma once

#include <qcoro/qcorotask.h>

#include <QFrame>
#include <QList>
#include <QString>
#include <optional>

class AppStore;
class BusyButton;
class QAction;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The settings page's card for this device's cloud account: the phase and message of the store, a notice
// while the backend settings are missing, the connection form while disconnected, and the account's
// details with the synchronisation actions while connected. Every effect goes through the store.
class CloudSyncCard : public QFrame {
public:
    explicit CloudSyncCard(AppStore &store, QWidget *parent = nullptr);

    bool createMode() const { return createMode_; }
    bool busy() const { return busy_; }
    // Re-reads the store (the card follows its notifications by itself).
    void refresh();
    // Shows the card as connected or not whatever the store says (tests and screenshots have no backend).
    void setConnectedForTesting(std::optional<bool> connected) {
        connectedForTesting_ = connected;
        refresh();
    }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildStatusRow();
    QWidget *buildNotice();
    QWidget *buildForm();
    QWidget *buildConnectedPanel();
    void setCreateMode(bool create);
    void setBusy(bool busy);
    void setPasswordHidden(bool hidden);
    void arrangeTiles();

    QCoro::Task<> submitConnection();
    QCoro::Task<> runSync();
    QCoro::Task<> forceDownload();
    QCoro::Task<> forceUpload();
    QCoro::Task<> disconnectDevice();
    QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel);
    void showResult(const std::optional<QString> &answer, const QString &success);

    AppStore &store_;
    bool createMode_ = true;
    bool busy_ = false;
    bool passwordHidden_ = true;
    std::optional<bool> connectedForTesting_;

    QLabel *statusIcon_ = nullptr;
    QLabel *statusLabel_ = nullptr;
    QLabel *statusMessage_ = nullptr;
    QWidget *notice_ = nullptr;
    QWidget *form_ = nullptr;
    QWidget *connected_ = nullptr;

    QPushButton *createChip_ = nullptr;
    QPushButton *connectChip_ = nullptr;
    QWidget *businessNameField_ = nullptr;
    QLineEdit *businessName_ = nullptr;
    QLineEdit *email_ = nullptr;
    QLineEdit *password_ = nullptr;
    QAction *eye_ = nullptr;
    BusyButton *submit_ = nullptr;

    QGridLayout *tileGrid_ = nullptr;
    QList<QWidget *> tiles_;
    QList<QLabel *> tileValues_;
    int tileColumns_ = 0;
    QList<QPushButton *> actions_;
    QWidget *conflictBox_ = nullptr;
};
