#pragma once

#include <qcoro/qcorotask.h>

#include <QComboBox>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/finance.h"

class AppStore;
class StoreFace;
class QWidget;

// The source or target of a transfer: "Kasa" (no account id) first, then the accounts as "name · type".
// An id that is not among them is offered as well, so that saving without a change keeps it.
class TransferAccountField : public QComboBox {
public:
    TransferAccountField(const StoreFace &store, std::optional<QString> value,
                         const std::vector<std::shared_ptr<FinancialAccount>> &accounts,
                         std::function<void(std::optional<QString>)> onChanged, QWidget *parent = nullptr);
    std::optional<QString> value() const;
};

// "Para aktar": from the cash box to `defaultTarget` (or the first active account) unless changed.
QCoro::Task<> showTransferDialog(QWidget *context, AppStore &store, std::optional<QString> defaultTarget);
// "Transferi düzenle".
QCoro::Task<> showEditTransferDialog(QWidget *context, AppStore &store, std::shared_ptr<FinancialTransfer> transfer);
// "Banka hareketini düzenle": description, amount, account and date of a manual entry booked on an account;
// its type, category and payment method stay.
QCoro::Task<> showBankCashEntryEditor(QWidget *context, AppStore &store, std::shared_ptr<CashEntry> entry);
