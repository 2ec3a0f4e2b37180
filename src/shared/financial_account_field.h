#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <tuple>

#include "core/records/finance.h"

class AppStore;
class StoreFace;
class QComboBox;
class QLabel;
class QVBoxLayout;

// "Banka hesabı", "Banka kartı", "Kredi kartı", "Eksi hesap".
QString financialAccountTypeLabel(FinancialAccountType type);

// The choice of the bank or card account of a payment. Shows nothing unless the payment method uses an
// account; otherwise a drop-down of the accounts that fit the cash type and method. The owner passes its
// draft again with setArguments whenever it changes; the drop-down is made anew (keeping no earlier choice)
// when the cash type, the method, the selection shown or the number of accounts changes.
class FinancialAccountField : public QWidget {
public:
    using Callback = std::function<void(std::optional<QString> accountId)>;

    FinancialAccountField(AppStore &store, CashType cashType, const QString &paymentMethod,
                          std::optional<QString> selectedAccountId, Callback onChanged, const QString &label,
                          QWidget *parent = nullptr);

    void setArguments(CashType cashType, const QString &paymentMethod, std::optional<QString> selectedAccountId);

    // Null while the method uses no account.
    QComboBox *comboBox() const { return combo_; }
    QLabel *helperLabel() const { return helper_; }

private:
    void refresh();
    void dropContent();

    AppStore &store_;
    CashType cashType_;
    QString method_;
    std::optional<QString> selected_;
    Callback onChanged_;
    QString label_;
    // What the drop-down was made for: cash type, method, selection shown, number of accounts.
    std::optional<std::tuple<CashType, QString, std::optional<QString>, std::size_t>> builtFor_;
    QVBoxLayout *layout_;
    QWidget *content_ = nullptr;
    QComboBox *combo_ = nullptr;
    QLabel *helper_ = nullptr;
};
