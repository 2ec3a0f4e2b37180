#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/records/business.h"
#include "core/records/stock.h"
#include "core/store/store_face.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class BusyButton;

// The requests between branches and their steps in one panel: a new request (branches, items, quantities,
// note) above the latest transfers the user may see, each with its lines, audit rows and the steps he may take.
// Every change goes through the store's guarded operations; the panel keeps only its draft.
class StockTransferPanel : public QWidget {
public:
    StockTransferPanel(AppStore &store, QWidget *parent = nullptr);

    QString requestingBranchId() const { return requestingBranchId_; }
    QString sourceBranchId() const { return sourceBranchId_; }
    void chooseRequestingBranch(const QString &id);
    void chooseSourceBranch(const QString &id);
    void selectItem(std::shared_ptr<StockItem> item);
    void setQuantityText(const QString &text);
    // "Ekle": the selected item at the typed quantity.
    void addLine();
    void removeLine(const QString &itemId);
    const std::vector<std::pair<QString, double>> &lines() const { return lines_; }
    QString errorText() const { return error_; }
    // Active cards the source holds more than 0.0001 of, by name.
    std::vector<std::shared_ptr<StockItem>> offeredItems() const;
    // The transfers the user may see, newest first.
    std::vector<std::shared_ptr<StockTransfer>> shownTransfers() const;
    bool actionRunning(const QString &transferId) const { return running_.count(transferId) > 0; }

    QCoro::Task<> sendRequest();
    // "cancel", "ship" or "receive".
    QCoro::Task<> runAction(QString transferId, QString action);
    QCoro::Task<> pickItem();

    std::function<void()> onClose;

    void redraw();

private:
    bool adminScope() const;
    QWidget *transferCard(const std::shared_ptr<StockTransfer> &transfer);

    AppStore &store_;
    std::vector<std::shared_ptr<BusinessBranch>> overview_;
    std::vector<std::shared_ptr<BusinessBranch>> accessible_;
    QString requestingBranchId_;
    QString sourceBranchId_;
    std::shared_ptr<StockItem> selected_;
    std::vector<std::pair<QString, double>> lines_;
    std::set<QString> running_;
    std::set<QString> expanded_;
    QString error_;
    bool sending_ = false;

    QLineEdit *quantity_;
    QPlainTextEdit *note_;
    QVBoxLayout *bodySlot_;
    QWidget *body_ = nullptr;
};

// Opens the panel when there are at least two branches to ask from and one to ask for; completes once it closed.
QCoro::Task<> showStockTransferDialog(QWidget *context, AppStore &store);
