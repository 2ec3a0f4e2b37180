#pragma once

#include <qcoro/qcorotask.h>

#include <QFrame>
#include <QString>
#include <exception>
#include <string>

#include "modules/settings/settings_public.h"

class AppStore;
class QVBoxLayout;

// Reading the backend's answers about deletion requests (kept apart from the views for tests).
namespace accountdeletion {

// The answer as an object's JSON text: an object as it is, the first element of a list when that is an
// object, else the empty object.
std::string asMap(const QByteArray &answer);
// "dd.MM.yyyy HH:mm" in local time, "-" when missing or not a date.
QString formatDate(const QString &isoText);
QString statusLabel(const QString &status);
// The failure's text without the "Exception: " and "StateError: " its kind may add.
QString cleanError(std::exception_ptr failure);
// The typed confirmation: "SİL" after trimming and the locale-free upper-casing.
bool confirmationPasses(const QString &typed);

}  // namespace accountdeletion

// The latest deletion request of the signed-in cloud account, its creation after a typed confirmation and
// the cancelling of a pending one. The owner's card on the settings page and the staff member's dialog
// differ only in their texts and frame.
class AccountDeletionView : public QFrame {
public:
    enum class Kind { ownerCard, staffDialog };
    AccountDeletionView(AppStore &store, Kind kind, QWidget *parent = nullptr);

    bool loading() const { return loading_; }
    bool busy() const { return busy_; }
    QCoro::Task<> loadStatus();
    QCoro::Task<> createRequest();
    QCoro::Task<> cancelRequest();

private:
    // Makes the request (with the reason) or cancels it, tells the backend's message (or the fallback) and reads
    // the status again.
    QCoro::Task<> callAndReload(bool cancel, QString reason, QString fallbackMessage);
    void render();
    QString status() const;
    bool hasRequest() const;

    AppStore &store_;
    Kind kind_;
    QVBoxLayout *column_;
    bool loading_ = true;
    bool busy_ = false;
    QString error_;
    std::string request_ = "{}";
};
