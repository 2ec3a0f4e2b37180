#include "shared/financial_account_field.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "core/records/finance.h"
#include "core/rules/ticket_rules.h"
#include "core/store/app_store_accounts.h"
#include "core/store/store_face.h"
#include "kit/picker_list.h"
#include "kit/plain_label.h"
#include "kit/theme.h"

QString financialAccountTypeLabel(FinancialAccountType type) {
    switch (type) {
        case FinancialAccountType::debitCard:
            return QStringLiteral("Banka kartı");
        case FinancialAccountType::creditCard:
            return QStringLiteral("Kredi kartı");
        case FinancialAccountType::overdraft:
            return QStringLiteral("Eksi hesap");
        case FinancialAccountType::bankAccount:
            break;
    }
    return QStringLiteral("Banka hesabı");
}

FinancialAccountField::FinancialAccountField(AppStore &store, CashType cashType, const QString &paymentMethod,
                                             std::optional<QString> selectedAccountId, Callback onChanged,
                                             const QString &label, QWidget *parent)
    : QWidget(parent),
      store_(store),
      cashType_(cashType),
      method_(paymentMethod),
      selected_(std::move(selectedAccountId)),
      onChanged_(std::move(onChanged)),
      label_(label),
      layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("financialAccountField"));
    layout_->setContentsMargins(0, 0, 0, 0);
    // Accounts added or closed elsewhere change what is offered.
    connect(&faceOf(store_), &StoreFace::stateChanged, this, [this](const StoreChange &change) {
        if (change.touches(Collection::financialAccounts)) refresh();
    });
    refresh();
}

void FinancialAccountField::setArguments(CashType cashType, const QString &paymentMethod,
                                         std::optional<QString> selectedAccountId) {
    cashType_ = cashType;
    method_ = paymentMethod;
    selected_ = std::move(selectedAccountId);
    refresh();
}

void FinancialAccountField::dropContent() {
    if (!content_) return;
    // Later, not now: the owner may rebuild from inside the drop-down's own signal.
    layout_->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
    content_ = nullptr;
    combo_ = nullptr;
    helper_ = nullptr;
}

void FinancialAccountField::refresh() {
    if (!paymentMethodUsesFinancialAccount(method_)) {
        builtFor_.reset();
        dropContent();
        return;
    }
    const auto accounts = paymentAccountsFor(faceOf(store_), cashType_, method_);
    std::optional<QString> shown;
    for (const auto &account : accounts)
        if (selected_ && account->id == *selected_) shown = selected_;
    const auto key = std::make_tuple(cashType_, method_, shown, accounts.size());
    if (builtFor_ == key) return;
    builtFor_ = key;

    dropContent();
    content_ = new QWidget;
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *caption = new kit::PlainLabel(label_);
    caption->setObjectName(QStringLiteral("fieldLabel"));
    column->addWidget(caption);

    combo_ = new QComboBox;
    combo_->setObjectName(QStringLiteral("accountChoice"));
    combo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Long names are cut with an ellipsis rather than widen the form.
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo_->setMinimumContentsLength(12);
    const QIcon bank = pickerGlyph(PickerGlyph::bank, palette().color(QPalette::Text), 20);
    combo_->addItem(bank, accounts.empty() ? QStringLiteral("Uygun hesap yok") : QStringLiteral("Hesap seçin"));
    for (const auto &account : accounts)
        combo_->addItem(bank, account->name + QStringLiteral(" · ") + financialAccountTypeLabel(account->type),
                        account->id);
    combo_->setCurrentIndex(shown ? combo_->findData(*shown) : 0);
    combo_->setEnabled(!accounts.empty());
    caption->setBuddy(combo_);
    connect(combo_, &QComboBox::activated, this, [this](int index) {
        const QVariant value = combo_->itemData(index);
        const std::optional<QString> chosen = value.isValid() ? std::optional(value.toString()) : std::nullopt;
        selected_ = chosen;
        if (onChanged_) onChanged_(chosen);
    });
    column->addWidget(combo_);

    helper_ = new kit::PlainLabel;
    helper_->setObjectName(QStringLiteral("helperText"));
    helper_->setWordWrap(true);
    helper_->setFont(theme::textFont(theme::TextStyle::bodySmall));
    if (accounts.empty())
        helper_->setText(QStringLiteral("Uygun hesap yok. Bankalar bölümünden hesap ekleyebilirsiniz."));
    else
        helper_->setText(cashType_ == CashType::income ? QStringLiteral("Tahsilatın yatacağı hesabı seçin.")
                                                       : QStringLiteral("Ödemenin yapılacağı hesabı seçin."));
    column->addWidget(helper_);
    layout_->addWidget(content_);
}
