#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/store/store_face.h"

class BusyButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// "KDV belirtilmemiş", "KDV %0", "KDV istisna/muaf", "KDV %20 dahil", "KDV %8.50 hariç".
QString directSaleTaxLabel(const TaxSpec &spec);
// A product's sale VAT is usable when it says how it is taxed: taxable needs a price mode and a rate in (0, 100].
bool directSaleTaxUsable(const TaxSpec &spec);

// One basket line: the product, its quantity and its unit price (the product's sale price at first).
struct DirectSaleLine {
    std::shared_ptr<StockItem> item;
    double quantity = 1.0;
    double unitPrice = 0.0;
};

// The direct sale's form: branch, sales staff, optional customer, a basket of the branch's products in stock,
// unit prices, a discount in lira or percent and one payment or several, all unsaved input until "Satışı
// tamamla" hands it to createDirectSale. The dialog frame closes it through onClose (true after a sale).
class DirectSalePanel : public QWidget {
public:
    explicit DirectSalePanel(AppStore &store, QWidget *parent = nullptr);

    // The active staff members of the branch, by name (plain character order).
    std::vector<std::shared_ptr<StaffMember>> staffForBranch() const;
    // The branch's stock of the item; 0 without a balance.
    double available(const StockItem &item) const;
    // Active retail products with more than 0.0001 in the branch, by name.
    std::vector<std::shared_ptr<StockItem>> offeredProducts() const;
    // The first twelve offered products whose name, brand or barcode holds the query (trimmed, lower-cased).
    std::vector<std::shared_ptr<StockItem>> products(const QString &query) const;

    QString branchId() const { return branchId_; }
    QString staffId() const { return staffId_; }
    const std::shared_ptr<Customer> &customer() const { return customer_; }
    LocalDateTime saleDate() const { return saleDate_; }
    const std::vector<DirectSaleLine> &basket() const { return basket_; }
    const std::optional<QString> &message() const { return message_; }
    bool splitMode() const { return splitMode_; }
    QString singleMethod() const { return singleMethod_; }
    const std::optional<QString> &singleAccountId() const { return singleAccountId_; }
    const std::vector<TicketPayment> &splitPayments() const { return splitPayments_; }
    bool percentDiscount() const { return percentDiscount_; }

    // The edits a user makes; each clears the message unless said.
    void chooseBranch(const QString &branchId);  // empties basket, payments and customer; its own message
    void chooseStaff(const QString &staffId);
    void chooseCustomer(std::shared_ptr<Customer> customer);
    void setSaleDay(const LocalDateTime &day);  // the day, at the sale's hour and minute
    void addProduct(const std::shared_ptr<StockItem> &item);
    void increaseQuantity(int index);
    void decreaseQuantity(int index);  // a quantity of 1 removes the line
    void removeLine(int index);
    void setLinePrice(int index, double price);
    void setPercentDiscount(bool percent);
    void setSplitMode(bool split);
    void setSingleMethod(const QString &method);  // forgets the account
    void setSingleAccount(std::optional<QString> accountId);
    void appendSplitPayment(TicketPayment payment);
    void replaceSplitPayment(int index, TicketPayment payment);
    void removeSplitPayment(int index);

    // The figures of the preview.
    double discountInputValue() const;
    double grossSubtotal() const;
    double discountAmount() const;
    double total() const;
    SalesTicket previewTicket() const;
    std::vector<TicketLine> draftLines() const;
    bool allTaxSpecified() const;
    double splitPaymentTotal() const;
    double splitPaymentRemaining() const;
    bool splitPaymentMatchesTotal() const;
    bool canComplete() const;

    // "Satışı tamamla": checks the input, then records the sale; true when it was recorded.
    bool save();

    // The dialogs the panel opens over itself.
    QCoro::Task<> chooseCustomerDialog();
    QCoro::Task<> openProductPicker();
    QCoro::Task<> editLinePrice(int index);
    QCoro::Task<> pickSaleDate();
    QCoro::Task<> addSplitPaymentDialog();
    QCoro::Task<> editSplitPaymentDialog(int index);

    QLineEdit *discountField() const { return discount_; }
    QPlainTextEdit *noteField() const { return note_; }
    BusyButton *completeButton() const { return complete_; }

    std::function<void(bool saved)> onClose;

    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildOptions(bool wide);
    QWidget *buildProductCard();
    QWidget *buildBasketRows(bool wide);
    QWidget *buildPaymentContent(bool wide);
    void setMessage(std::optional<QString> text);
    void edited();

    AppStore &store_;
    QString branchId_;
    QString staffId_;
    std::shared_ptr<Customer> customer_;
    LocalDateTime saleDate_;
    std::vector<DirectSaleLine> basket_;
    std::optional<QString> message_;
    bool splitMode_ = false;
    bool percentDiscount_ = false;
    QString singleMethod_ = QStringLiteral("Nakit");
    std::optional<QString> singleAccountId_;
    std::vector<TicketPayment> splitPayments_;
    bool saving_ = false;
    int builtWidth_ = -1;

    QPushButton *close_ = nullptr;
    QVBoxLayout *optionsSlot_;
    QVBoxLayout *productSlot_;
    QVBoxLayout *basketSlot_;
    QVBoxLayout *paymentSlot_;
    QWidget *taxWarning_;
    QLineEdit *discount_;
    QPushButton *lira_;
    QPushButton *percent_;
    QLabel *totals_;
    QPlainTextEdit *note_;
    QLabel *messageLabel_;
    QPushButton *cancel_;
    BusyButton *complete_;
};

// The editor of one split payment: amount up to the limit (plus 0.009), method, account, note. None when
// cancelled.
QCoro::Task<std::optional<TicketPayment>> showSplitPaymentEditor(QWidget *context, AppStore &store, double limit,
                                                                 std::optional<TicketPayment> payment);

// The direct sale dialog; true only when it closed after a recorded sale.
QCoro::Task<bool> showDirectSaleDialog(QWidget *context, AppStore &store);
