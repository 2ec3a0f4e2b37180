/*
 * Sells products without opening a ticket: a panel gathers branch, staff, customer, basket,
 * discount and payment, and createDirectSale() records them. User actions reach setters that
 * change the members and end in refresh(), which rebuilds the slots and recomputes the totals.
 * save() checks the basket, discount, tax data and payments in turn before it calls the store.
 * onClose carries the outcome to showDirectSaleDialog(), which puts the panel in a window. The
 * dialog coroutines suspend, so they test a guarded pointer before touching the panel again.
 */
#include "modules/tickets/direct_sale_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/catalogue_texts.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/rules/text_folding.h"
#include "core/rules/ticket_discount.h"
#include "core/rules/ticket_rules.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_direct_sales.h"
#include "core/store/app_store_stock.h"
#include "core/store/dashboard_figures.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/dialog_barrier.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/picker_list.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "shared/compact_date_picker.h"
#include "shared/customer_dialogs.h"
#include "shared/financial_account_field.h"
#include "shared/payment_methods.h"

using kit::button;
using kit::textLabel;

namespace {

// Upper bound on what products() returns for one query. offeredProducts() and the count on the
// product card are not cut by it.
constexpr int kPickerLimit = 12;
// These two are widths of a card, not of the panel. From 520 a basket line keeps its stepper on
// the first row and the payment heading stands beside its chips; from 620 the branch and staff
// fields share a row. With the 40 pixels around the cards that means panels of 560 and 660.
constexpr int kCardWide = 520;
constexpr int kOptionsWide = 620;

QString amountText(double quantity) { return quantityText(quantity); }

// Replaces what a slot shows; the old content goes once its signals have returned.
void replaceSlot(QVBoxLayout *slot, QWidget *content) {
    // takeAt() gives up the layout item but not its widget, so the two are deleted separately. The
    // widget is hidden at once, or the old and the new content would both be visible until the
    // event loop deletes it.
    while (QLayoutItem *item = slot->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    slot->addWidget(content);
}

// Returns the card and hands out its layout through column for the caller to fill. The card owns
// that layout.
kit::PaintedBox *sectionCard(const char *objectName, QVBoxLayout **column) {
    auto *card = kit::cardBox(objectName);
    *column = new QVBoxLayout(card);
    (*column)->setContentsMargins(14, 12, 14, 12);
    (*column)->setSpacing(8);
    return card;
}

QToolButton *smallButton(const QIcon &icon, const QString &tip, const char *objectName) {
    auto *b = new QToolButton;
    b->setObjectName(QLatin1String(objectName));
    b->setIcon(icon);
    b->setIconSize(QSize(18, 18));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFixedSize(32, 32);
    return b;
}

// The hint picks a suitable on-screen keyboard and stops no other input, so whoever reads the
// field still has to parse and check the text.
QLineEdit *moneyEdit(const char *objectName) {
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(objectName));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return edit;
}

}  // namespace

// Puts the spec on an otherwise default line and asks ticketLineTaxLabel(), so a product's tax
// reads the same here as on a ticket line.
QString directSaleTaxLabel(const TaxSpec &spec) {
    TicketLine line;
    line.taxSpec = spec;
    return ticketLineTaxLabel(line);
}

// Decides whether a product can be sold with the tax data it has. Zero rated and exempt pass
// without a rate. A taxable spec needs a price mode, which tells whether the price includes the
// tax, and a finite rate above 0 and up to 100: 20 with a price mode passes, 0 or a missing price
// mode does not.
bool directSaleTaxUsable(const TaxSpec &spec) {
    switch (spec.treatment()) {
        case TaxTreatment::unspecified:
            return false;
        case TaxTreatment::zeroRated:
        case TaxTreatment::exempt:
            return true;
        case TaxTreatment::taxable:
            break;
    }
    return spec.priceMode() != TaxPriceMode::unspecified && std::isfinite(spec.rate()) && spec.rate() > 0 &&
           spec.rate() <= 100;
}

// branchId_ is set in the initialiser list because staffForBranch() reads it below. The staff
// member linked to the user is preselected when active in this branch; otherwise staffId_ stays
// empty. refresh() comes last, since it fills the slots and sets widgets that have to exist by
// then.
DirectSalePanel::DirectSalePanel(AppStore &store, QWidget *parent)
    : QWidget(parent), store_(store), branchId_(faceOf(store).currentBranchId), saleDate_(LocalDateTime::now()) {
    setObjectName(QStringLiteral("directSalePanel"));
    theme::styleFrame(this, theme::surface, {}, 12);
    if (const auto user = faceOf(store_).currentUser(); user && user->linkedStaffId) {
        for (const auto &member : staffForBranch())
            if (member->id == *user->linkedStaffId) staffId_ = member->id;
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildHeader());
    outer->addWidget(kit::divider());

    auto *scroll = kit::plainScroll("directSaleScroll");
    // The bar stays visible so that its room is constant. refresh() takes 40 off the panel width,
    // of which the body margins use 16 + 16; a bar that came and went would shift the cards
    // against that figure.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("directSaleBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    optionsSlot_ = new QVBoxLayout;
    productSlot_ = new QVBoxLayout;
    column->addLayout(optionsSlot_);
    column->addLayout(productSlot_);

    // The basket: its rows are rebuilt, the discount field stays while the user types.
    QVBoxLayout *basketColumn = nullptr;
    auto *basketCard = sectionCard("directSaleBasket", &basketColumn);
    basketColumn->addWidget(textLabel(QStringLiteral("Sepet"), 15, QFont::Bold, theme::onSurface));
    basketSlot_ = new QVBoxLayout;
    basketColumn->addLayout(basketSlot_);
    taxWarning_ = new kit::PaintedBox(theme::warningTone.fill, theme::warningTone.border, 1, "directSaleTaxWarning", 6);
    auto *warningLine = new QHBoxLayout(taxWarning_);
    warningLine->setContentsMargins(10, 8, 10, 8);
    warningLine->addWidget(kit::paragraph(QStringLiteral("KDV bilgisi eksik ürün var. Stok kartındaki satış KDV oranı "
                                                         "ve dahil/hariç türünü tamamlayın."),
                                          12, theme::warningTone.text, QFont::DemiBold));
    basketColumn->addWidget(taxWarning_);
    auto *discountRow = new QHBoxLayout;
    discountRow->setSpacing(8);
    discount_ = moneyEdit("directSaleDiscount");
    discount_->setText(QStringLiteral("0"));
    lira_ = button(QStringLiteral("TL"), "directSaleDiscountLira", ButtonKind::outlined);
    percent_ = button(QStringLiteral("%"), "directSaleDiscountPercent", ButtonKind::outlined);
    for (QPushButton *segment : {lira_, percent_}) segment->setMinimumSize(54, 36);
    auto *discountLabel = textLabel(QStringLiteral("İndirim"), 12, QFont::Medium, theme::mutedText);
    auto *discountBox = new QVBoxLayout;
    discountBox->setSpacing(2);
    discountBox->addWidget(discountLabel);
    auto *discountInputs = new QHBoxLayout;
    discountInputs->setSpacing(4);
    discountInputs->addWidget(discount_);
    discountInputs->addWidget(lira_);
    discountInputs->addWidget(percent_);
    discountBox->addLayout(discountInputs);
    discountRow->addLayout(discountBox);
    discountRow->addStretch(1);
    totals_ = textLabel(QString(), 13, QFont::Normal, theme::onSurface, "directSaleTotals");
    // refresh() writes markup into this label: non-breaking spaces and a bold total.
    totals_->setTextFormat(Qt::RichText);
    totals_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totals_->setWordWrap(true);
    discountRow->addWidget(totals_, 0, Qt::AlignBottom);
    basketColumn->addLayout(discountRow);
    column->addWidget(basketCard);

    // The payment card: its content is rebuilt, the sale note stays.
    QVBoxLayout *paymentColumn = nullptr;
    auto *paymentCard = sectionCard("directSalePayment", &paymentColumn);
    paymentSlot_ = new QVBoxLayout;
    paymentColumn->addLayout(paymentSlot_);
    note_ = new QPlainTextEdit;
    note_->setObjectName(QStringLiteral("directSaleNote"));
    note_->setPlaceholderText(QStringLiteral("İsteğe bağlı"));
    note_->setTabChangesFocus(true);
    kit::growWithLines(note_, 1, 3);
    paymentColumn->addWidget(kit::labelled(QStringLiteral("Satış notu"), note_));
    column->addWidget(paymentCard);

    messageLabel_ = kit::errorLine("directSaleMessage");
    messageLabel_->setWordWrap(true);
    column->addWidget(messageLabel_);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    outer->addWidget(kit::divider());

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(16, 10, 16, 12);
    actions->setSpacing(8);
    actions->addStretch(1);
    cancel_ = button(QStringLiteral("Vazgeç"), "directSaleCancel", ButtonKind::text);
    complete_ = new BusyButton(QStringLiteral("Satışı tamamla"), ButtonKind::filled);
    complete_->setObjectName(QStringLiteral("directSaleComplete"));
    complete_->setNormalIcon(pickerGlyph(PickerGlyph::check, theme::onPrimary));
    actions->addWidget(cancel_);
    actions->addWidget(complete_);
    outer->addLayout(actions);

    // textEdited reports typing but not setText(), so filling the field from code starts no
    // refresh. A keystroke runs edited(), which recomputes the discount, the totals and the state
    // of the complete button.
    connect(discount_, &QLineEdit::textEdited, this, [this] { edited(); });
    connect(lira_, &QPushButton::clicked, this, [this] { setPercentDiscount(false); });
    connect(percent_, &QPushButton::clicked, this, [this] { setPercentDiscount(true); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // The panel does not close itself. It reports false, meaning that nothing was saved, and
        // leaves the closing to whoever set onClose; without a handler the click does nothing.
        if (onClose) onClose(false);
    });
    connect(complete_, &QPushButton::clicked, this, [this] {
        if (save() && onClose) onClose(true);
    });
    refresh();
}

QWidget *DirectSalePanel::buildHeader() {
    auto *header = new QWidget;
    auto *line = new QHBoxLayout(header);
    line->setContentsMargins(18, 14, 12, 12);
    line->setSpacing(10);
    line->addWidget(kit::iconLabel(appIcon(AppIcon::pointOfSale, theme::primary), 26), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(QStringLiteral("Direkt Satış"), 20, QFont::Bold, theme::onSurface, "directSaleTitle"));
    texts->addWidget(textLabel(QStringLiteral("Adisyon açmadan ürün satışı"), 13, QFont::Normal, theme::mutedText));
    line->addLayout(texts, 1);
    close_ = new QPushButton;
    close_->setObjectName(QStringLiteral("directSaleClose"));
    close_->setIcon(appIcon(AppIcon::close, theme::mutedText));
    close_->setToolTip(QStringLiteral("Kapat"));
    close_->setFlat(true);
    close_->setFixedSize(36, 36);
    connect(close_, &QPushButton::clicked, this, [this] {
        if (onClose) onClose(false);
    });
    line->addWidget(close_, 0, Qt::AlignTop);
    return header;
}

// Active members assigned to the chosen branch, so the answer changes with branchId_. The sort is
// stable: members of equal name keep the store's order.
std::vector<std::shared_ptr<StaffMember>> DirectSalePanel::staffForBranch() const {
    std::vector<std::shared_ptr<StaffMember>> staff;
    for (const auto &member : faceOf(store_).staff)
        if (member->isActive && member->branchIds.contains(branchId_)) staff.push_back(member);
    std::stable_sort(staff.begin(), staff.end(), [](const auto &a, const auto &b) { return a->name < b->name; });
    return staff;
}

// The stock in the chosen branch and not the sum over the branches, so the same item can have
// another limit after chooseBranch().
double DirectSalePanel::available(const StockItem &item) const {
    return stockQuantityForBranch(faceOf(store_), item, branchId_);
}

// The stock has to exceed kTicketQuantityTolerance, so a rounding remainder near zero is not
// offered. The list is built from the store on each call: it is up to date, but costs a walk over
// the stock items.
std::vector<std::shared_ptr<StockItem>> DirectSalePanel::offeredProducts() const {
    std::vector<std::shared_ptr<StockItem>> offered;
    for (const auto &item : faceOf(store_).stockItems)
        if (item->isActive && item->isRetailProduct && available(*item) > kTicketQuantityTolerance)
            offered.push_back(item);
    std::stable_sort(offered.begin(), offered.end(), [](const auto &a, const auto &b) { return a->name < b->name; });
    return offered;
}

// Name, brand and barcode are joined into one text, so a query can run from the end of the name
// into the brand. A blank query matches everything and gives the first 12 products by name; the
// loop stops as soon as 12 are found.
std::vector<std::shared_ptr<StockItem>> DirectSalePanel::products(const QString &query) const {
    const QString wanted = simpleLower(query.trimmed());
    std::vector<std::shared_ptr<StockItem>> found;
    for (const auto &item : offeredProducts()) {
        if (int(found.size()) == kPickerLimit) break;
        const QString text =
            simpleLower(item->name + QLatin1Char(' ') + item->brand + QLatin1Char(' ') + item->barcode);
        if (wanted.isEmpty() || text.contains(wanted)) found.push_back(item);
    }
    return found;
}

// Stores the text and redraws the panel; the label itself is written by refresh(). nullopt clears
// it.
void DirectSalePanel::setMessage(std::optional<QString> text) {
    message_ = std::move(text);
    refresh();
}

// For changes that make an earlier message obsolete. Setters that call refresh() directly, such as
// setSaleDay() and increaseQuantity(), leave the message standing.
void DirectSalePanel::edited() { setMessage(std::nullopt); }

// Choosing the same branch again returns early and keeps the basket. For another branch the
// basket, split payments, customer and staff are dropped, since stock, customers and staff are
// looked up per branch and the payments belonged to the old total. branchId_ has to change first,
// because staffForBranch() reads it.
void DirectSalePanel::chooseBranch(const QString &branchId) {
    if (branchId == branchId_) return;
    branchId_ = branchId;
    basket_.clear();
    splitPayments_.clear();
    customer_.reset();
    staffId_.clear();
    // A user who cannot choose staff gets the linked member again if that member is active in the
    // new branch, as there is no box to set it by hand. A user who can choose starts with nobody
    // chosen.
    if (!faceOf(store_).canChooseDirectSaleStaff()) {
        if (const auto user = faceOf(store_).currentUser(); user && user->linkedStaffId)
            for (const auto &member : staffForBranch())
                if (member->id == *user->linkedStaffId) staffId_ = member->id;
    }
    setMessage(QStringLiteral("Mağaza değiştiği için sepet temizlendi."));
}

// An empty id means nobody: the first entry of the staff box carries one, and draftLines() and
// save() then pass on no staff.
void DirectSalePanel::chooseStaff(const QString &staffId) {
    staffId_ = staffId;
    edited();
}

// A null customer turns the sale back into a walk-in sale, which is what the clear button does.
void DirectSalePanel::chooseCustomer(std::shared_ptr<Customer> customer) {
    customer_ = std::move(customer);
    edited();
}

// Takes the day from the argument and the hour and minute from the current value: a sale opened at
// 14:35 and moved to 3 May is dated 3 May 14:35.
void DirectSalePanel::setSaleDay(const LocalDateTime &day) {
    saleDate_ = LocalDateTime(day.year(), day.month(), day.day(), saleDate_.hour(), saleDate_.minute());
    refresh();
}

// An item has one basket line at most: a second add finds the line by id and raises its quantity.
// The raise has to fit the stock; with 2 in the basket and 2.5 in stock, 3 is too much and the
// line stays as it is, without a message. A new line takes the item's current sale price, which
// editLinePrice() can change later.
void DirectSalePanel::addProduct(const std::shared_ptr<StockItem> &item) {
    const double stock = available(*item);
    if (stock <= 0) {
        setMessage(item->name + QStringLiteral(" için bu mağazada stok yok."));
        return;
    }
    const auto line = std::find_if(basket_.begin(), basket_.end(),
                                   [&item](const DirectSaleLine &l) { return l.item->id == item->id; });
    if (line == basket_.end())
        basket_.push_back({item, 1.0, item->salePrice});
    else if (line->quantity + 1 <= stock + kTicketQuantityTolerance)
        line->quantity += 1;
    edited();
}

// Tests the stock itself although the button is disabled by the same rule, because the stock can
// change after the row was built. The tolerance lets a stock that rounding left just under 3 still
// allow the third piece.
void DirectSalePanel::increaseQuantity(int index) {
    if (index < 0 || index >= int(basket_.size())) return;
    DirectSaleLine &line = basket_[std::size_t(index)];
    if (line.quantity + 1 > available(*line.item) + kTicketQuantityTolerance) return;
    line.quantity += 1;
    refresh();
}

// Quantities start at 1 and move by 1, so a press at 1 removes the line and no line with a
// quantity of zero stays behind.
void DirectSalePanel::decreaseQuantity(int index) {
    if (index < 0 || index >= int(basket_.size())) return;
    DirectSaleLine &line = basket_[std::size_t(index)];
    if (line.quantity > 1)
        line.quantity -= 1;
    else
        basket_.erase(basket_.begin() + index);
    refresh();
}

void DirectSalePanel::removeLine(int index) {
    if (index < 0 || index >= int(basket_.size())) return;
    basket_.erase(basket_.begin() + index);
    refresh();
}

// Changes the price of this basket line alone; the stock item keeps its sale price. The value is
// not checked here: editLinePrice() passes on a positive one.
void DirectSalePanel::setLinePrice(int index, double price) {
    if (index < 0 || index >= int(basket_.size())) return;
    basket_[std::size_t(index)].unitPrice = price;
    edited();
}

// The typed number stays and is read in the other unit, so 10 lira becomes 10 percent.
void DirectSalePanel::setPercentDiscount(bool percent) {
    percentDiscount_ = percent;
    edited();
}

// Parts already entered are kept when switching to a single payment, so switching back shows them
// again. save() reads just the side that belongs to the chosen mode.
void DirectSalePanel::setSplitMode(bool split) {
    splitMode_ = split;
    edited();
}

// The account was chosen for the old method and may not suit the new one, so it is dropped along
// with it.
void DirectSalePanel::setSingleMethod(const QString &method) {
    singleMethod_ = method;
    singleAccountId_.reset();
    edited();
}

// Runs as the callback of the account field, which refresh() then replaces. This holds because
// replaceSlot() deletes the old field later and not at once.
void DirectSalePanel::setSingleAccount(std::optional<QString> accountId) {
    singleAccountId_ = std::move(accountId);
    refresh();
}

void DirectSalePanel::appendSplitPayment(TicketPayment payment) {
    splitPayments_.push_back(std::move(payment));
    edited();
}

// The index was taken when the dialog opened, so it is checked again here after the wait.
void DirectSalePanel::replaceSplitPayment(int index, TicketPayment payment) {
    if (index < 0 || index >= int(splitPayments_.size())) return;
    splitPayments_[std::size_t(index)] = std::move(payment);
    edited();
}

void DirectSalePanel::removeSplitPayment(int index) {
    if (index < 0 || index >= int(splitPayments_.size())) return;
    splitPayments_.erase(splitPayments_.begin() + index);
    edited();
}

double DirectSalePanel::discountInputValue() const { return parsedDiscountInput(discount_->text()); }

// Makes ticket lines anew from the basket. The preview, the base of the discount and the saved
// sale take their lines from here, so what is shown and what is stored rest on the same figures.
// staffId is left unset when nobody is chosen, instead of holding an empty id.
std::vector<TicketLine> DirectSalePanel::draftLines() const {
    std::vector<TicketLine> lines;
    lines.reserve(basket_.size());
    for (const DirectSaleLine &b : basket_) {
        TicketLine line;
        line.type = TicketLineType::product;
        line.referenceId = b.item->id;
        line.name = b.item->name;
        line.quantity = b.quantity;
        line.unitPrice = b.unitPrice;
        line.costPrice = b.item->unitCost;
        line.taxSpec = b.item->saleTaxSpec;
        if (!staffId_.isEmpty()) line.staffId = staffId_;
        lines.push_back(std::move(line));
    }
    return lines;
}

// The sum of the lines with tax and before the discount. Both the discount amount and its validity
// are measured against it.
double DirectSalePanel::grossSubtotal() const {
    std::vector<TaxBreakdown> breakdowns;
    for (const TicketLine &line : draftLines()) breakdowns.push_back(line.taxBreakdown());
    return TaxCalculator::sum(breakdowns).gross();
}

// A percentage is held between 0 and 100 so that the preview stays within the sale while the user
// types. Typing 150 counts as 100 here, whereas save() hands the raw 150 to discountIsValid() and
// has a message of its own for it.
double DirectSalePanel::discountAmount() const {
    const double input = discountInputValue();
    return calculatedDiscount(percentDiscount_ ? std::clamp(input, 0.0, 100.0) : input, percentDiscount_,
                              grossSubtotal());
}

// Lets the ticket's own arithmetic apply discount and tax, so the total here follows the same
// rules as a ticket. The id is a placeholder: save() passes the single values to
// createDirectSale() and not this ticket.
SalesTicket DirectSalePanel::previewTicket() const {
    SalesTicket ticket;
    ticket.id = QStringLiteral("direct-sale-preview");
    ticket.createdAt = saleDate_;
    ticket.customerId = customer_ ? customer_->id : kWalkInCustomerId;
    ticket.branchId = branchId_;
    ticket.origin = TicketOrigin::directSale;
    ticket.discountAmount = discountAmount();
    ticket.lines = draftLines();
    return ticket;
}

double DirectSalePanel::total() const { return basket_.empty() ? 0.0 : previewTicket().taxTotals().gross(); }

// all_of is true for an empty range, so the empty basket is ruled out first. That makes the result
// false for an empty basket too, which is why refresh() tests the basket again before it shows the
// tax warning.
bool DirectSalePanel::allTaxSpecified() const {
    return !basket_.empty() && std::all_of(basket_.begin(), basket_.end(), [](const DirectSaleLine &line) {
        return directSaleTaxUsable(line.item->saleTaxSpec);
    });
}

double DirectSalePanel::splitPaymentTotal() const {
    double sum = 0.0;
    for (const TicketPayment &payment : splitPayments_) sum += payment.amount;
    return sum;
}

// Held at zero when the parts exceed the total; buildPaymentContent() works out the excess on its
// own.
double DirectSalePanel::splitPaymentRemaining() const { return std::max(0.0, total() - splitPaymentTotal()); }

// Compares within kMoneyTolerance, because amounts summed as doubles can differ in their last
// digits. For a total of 300, parts of 150 and 150 match; 150 and 100 do not, and neither does an
// empty list.
bool DirectSalePanel::splitPaymentMatchesTotal() const {
    return !splitPayments_.empty() && std::abs(splitPaymentTotal() - total()) <= kMoneyTolerance;
}

// Decides whether the complete button is enabled. The discount is not part of this test; save()
// judges it and answers with a message.
bool DirectSalePanel::canComplete() const {
    return !saving_ && !basket_.empty() && allTaxSpecified() && (!splitMode_ || splitPaymentMatchesTotal());
}

// Checks in turn the basket, the discount and total, the tax data and the split sum. The first
// failure sets its message and returns false before the store is called, and a refusal by the
// store comes back the same way. True means that the sale was recorded. The basket is not cleared,
// as the panel is meant to close then.
bool DirectSalePanel::save() {
    if (basket_.empty()) {
        setMessage(QStringLiteral("Satışa en az bir ürün ekleyin."));
        return false;
    }
    const double input = discountInputValue();
    const bool overPercent = percentDiscount_ && input > 100;
    // A total of zero or less is refused as well, so a discount that takes up the whole sale does
    // not pass.
    if (!discountIsValid(input, percentDiscount_, discountAmount(), grossSubtotal()) || total() <= 0) {
        setMessage(overPercent ? QStringLiteral("Yüzde indirim 100 değerini aşamaz.")
                               : QStringLiteral("İndirim ve satış toplamını kontrol edin."));
        return false;
    }
    if (!allTaxSpecified()) {
        setMessage(QStringLiteral("Satış tamamlanamaz: sepette satış KDV bilgisi eksik veya geçersiz ürün var."));
        return false;
    }
    if (splitMode_ && !splitPaymentMatchesTotal()) {
        setMessage(QStringLiteral("Bölünmüş ödeme toplamı satış toplamına eşit olmalıdır."));
        return false;
    }
    // Set before setMessage(), whose redraw then turns the complete button busy and disables
    // cancel and close.
    saving_ = true;
    setMessage(std::nullopt);
    // One moment for the whole sale, so the parts of a split payment carry the same paidAt instead
    // of the times at which they were typed.
    const LocalDateTime now = LocalDateTime::now();
    std::vector<TicketPayment> payments;
    if (splitMode_) {
        for (const TicketPayment &split : splitPayments_) {
            // Works on a copy, so the entries in splitPayments_ stay as they are and a refused
            // sale can be tried again with the same parts.
            TicketPayment payment = split;
            payment.id.clear();
            payment.paidAt = now;
            payments.push_back(std::move(payment));
        }
    } else {
        TicketPayment payment;
        // Takes the full total, so a single payment needs no matching test like the one for split
        // parts.
        payment.amount = total();
        payment.paymentMethod = singleMethod_;
        payment.financialAccountId = singleAccountId_;
        payment.paidAt = now;
        payments.push_back(std::move(payment));
    }
    QPointer<DirectSalePanel> alive = this;
    const auto refusal =
        createDirectSale(store_, branchId_, customer_ ? std::optional<QString>(customer_->id) : std::nullopt, saleDate_,
                         draftLines(), note_->toPlainText(), discountAmount(), payments,
                         staffId_.isEmpty() ? std::nullopt : std::optional<QString>(staffId_));
    if (!alive) return !refusal;
    // Lowered before either redraw below, so the controls come back enabled both after a refusal
    // and after a sale.
    saving_ = false;
    if (refusal) {
        setMessage(*refusal);
        return false;
    }
    refresh();
    return true;
}

// Rebuilds when the width crosses a threshold and not with every pixel of a drag. The count has to
// match the one in refresh(): w >= 660 is a card width of 620 and w >= 560 one of 520. So a panel
// of 700 gives 2, one of 600 gives 1 and one of 500 gives 0.
void DirectSalePanel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int w = width();
    const int band = (w >= kOptionsWide + 40) + (w >= kCardWide + 40);
    if (band != builtWidth_) refresh();
}

// Redraws what depends on the members and is the one place where the slots are filled. Widgets in
// a slot lose focus and their own state here, so a value that has to survive belongs in a member
// or in a widget outside the slots, as the discount and the note are.
void DirectSalePanel::refresh() {
    // The cards are 40 px narrower than the panel (body margins and the scroll bar).
    const int cardWidth = width() - 40;
    builtWidth_ = (cardWidth >= kOptionsWide) + (cardWidth >= kCardWide);
    replaceSlot(optionsSlot_, buildOptions(cardWidth >= kOptionsWide));
    replaceSlot(productSlot_, buildProductCard());
    replaceSlot(basketSlot_, buildBasketRows(cardWidth >= kCardWide));
    replaceSlot(paymentSlot_, buildPaymentContent(cardWidth >= kCardWide));
    taxWarning_->setVisible(!basket_.empty() && !allTaxSpecified());
    kit::setSegmentChosen(lira_, !percentDiscount_);
    kit::setSegmentChosen(percent_, percentDiscount_);
    discount_->setFixedWidth(cardWidth >= 430 ? 110 : 92);
    discount_->setPlaceholderText(percentDiscount_ ? QStringLiteral("%") : QStringLiteral("TL"));
    const SalesTicket preview = previewTicket();
    // An empty basket shows default totals and does not ask a ticket without lines for its tax.
    const TaxTotals totals = basket_.empty() ? TaxTotals() : preview.taxTotals();
    totals_->setText(QStringLiteral("Matrah %1 &nbsp; KDV %2 &nbsp; <b>Toplam %3</b>")
                         .arg(money(totals.net()), money(totals.tax()), money(total())));
    kit::showRefusal(messageLabel_, message_);
    close_->setEnabled(!saving_);
    cancel_->setEnabled(!saving_);
    complete_->setBusy(saving_, QStringLiteral("Kaydediliyor"));
    complete_->setEnabled(canComplete());
    note_->setEnabled(!saving_);
}

// The date button needs ticketsManage. Without it the form gives no way to move the sale from the
// time at which the panel was opened.
QWidget *DirectSalePanel::buildOptions(bool wide) {
    QVBoxLayout *column = nullptr;
    auto *card = sectionCard("directSaleOptions", &column);
    if (faceOf(store_).hasPermission(UserPermission::ticketsManage)) {
        auto *date = kit::dateButton(QStringLiteral("Adisyon tarihi: ") + formatDate(saleDate_), "directSaleDate");
        date->setEnabled(!saving_);
        connect(date, &QPushButton::clicked, this, [this] { pickSaleDate(); });
        column->addWidget(date, 0, Qt::AlignLeft);
    }

    auto branches = accessibleBranches(faceOf(store_));
    // Gives the box an entry to show when the user has no accessible branch. With a single entry
    // the box is disabled, and branchId_ is not changed by this.
    if (branches.empty()) {
        auto fallback = std::make_shared<BusinessBranch>();
        fallback->id = QStringLiteral("branch-main");
        fallback->name = QStringLiteral("Ana Mağaza");
        branches.push_back(fallback);
    }
    auto *branch = new QComboBox;
    branch->setObjectName(QStringLiteral("directSaleBranch"));
    for (const auto &b : branches) {
        branch->addItem(appIcon(AppIcon::storefront, theme::primary), b->name, b->id);
        if (b->id == branchId_) branch->setCurrentIndex(branch->count() - 1);
    }
    branch->setEnabled(branches.size() > 1 && !saving_);
    // activated fires on a user's choice and not on the setCurrentIndex() above, so filling the
    // box does not clear the basket. The text shown plays no part: the branch id travels as the
    // item's data.
    connect(branch, &QComboBox::activated, this,
            [this, branch](int index) { chooseBranch(branch->itemData(index).toString()); });

    QWidget *staffField = nullptr;
    const auto staff = staffForBranch();
    if (faceOf(store_).canChooseDirectSaleStaff()) {
        auto *combo = new QComboBox;
        combo->setObjectName(QStringLiteral("directSaleStaff"));
        combo->addItem(QStringLiteral("Personel seçilmedi"), QString());
        for (const auto &member : staff) {
            combo->addItem(appIcon(AppIcon::badge, theme::primary), member->name, member->id);
            if (member->id == staffId_) combo->setCurrentIndex(combo->count() - 1);
        }
        combo->setEnabled(!saving_);
        connect(combo, &QComboBox::activated, this,
                [this, combo](int index) { chooseStaff(combo->itemData(index).toString()); });
        staffField = combo;
    } else {
        // Stands when staffId_ is empty or names nobody active in this branch.
        QString name = QStringLiteral("Bağlı personel bulunamadı");
        for (const auto &member : staff)
            if (member->id == staffId_) name = member->name;
        auto *readOnly = new QLineEdit(name);
        readOnly->setObjectName(QStringLiteral("directSaleStaffName"));
        readOnly->setReadOnly(true);
        staffField = readOnly;
    }
    auto *fields = new QBoxLayout(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    fields->setSpacing(10);
    fields->addWidget(kit::labelled(QStringLiteral("Mağaza"), branch), 1);
    fields->addWidget(kit::labelled(QStringLiteral("Satış personeli"), staffField), 1);
    column->addLayout(fields);

    auto *customerRow = new QHBoxLayout;
    customerRow->setSpacing(8);
    auto *customerText = new kit::ElidedLabel(customer_ ? QStringLiteral("Müşteri: ") + customer_->name
                                                        : QStringLiteral("Müşteri: Misafir / Perakende satış"));
    customerText->setObjectName(QStringLiteral("directSaleCustomer"));
    customerText->setFont(theme::font(13, QFont::DemiBold));
    customerRow->addWidget(customerText, 1);
    auto *pick = button(customer_ ? QStringLiteral("Değiştir") : QStringLiteral("Müşteri seç"),
                        "directSaleChooseCustomer", ButtonKind::outlined);
    pick->setEnabled(!saving_);
    connect(pick, &QPushButton::clicked, this, [this] { chooseCustomerDialog(); });
    customerRow->addWidget(pick);
    if (customer_) {
        auto *clear = smallButton(appIcon(AppIcon::close, theme::mutedText), QStringLiteral("Müşteriyi kaldır"),
                                  "directSaleClearCustomer");
        clear->setEnabled(!saving_);
        connect(clear, &QToolButton::clicked, this, [this] { chooseCustomer(nullptr); });
        customerRow->addWidget(clear);
    }
    column->addLayout(customerRow);
    return card;
}

QWidget *DirectSalePanel::buildProductCard() {
    QVBoxLayout *column = nullptr;
    auto *card = sectionCard("directSaleProducts", &column);
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    line->addWidget(kit::iconLabel(lineIcon(LineIcon::shoppingBag, theme::primary), 22), 0, Qt::AlignTop);
    // Counts the whole offer, without the limit of 12 that products() applies. At zero the add
    // button is disabled, as the picker would have nothing to list.
    const int count = int(offeredProducts().size());
    auto *text =
        kit::paragraph(QString::number(count) + QStringLiteral(" ürün seçime hazır · Ürün listesi yalnız seçim "
                                                               "ekranında açılır."),
                       13, theme::mutedText);
    text->setObjectName(QStringLiteral("directSaleProductCount"));
    line->addWidget(text, 1);
    auto *add = button(QStringLiteral("Ürün ekle"), "directSaleAddProduct", ButtonKind::filled);
    add->setIcon(lineIcon(LineIcon::add, theme::onPrimary));
    add->setEnabled(count > 0 && !saving_);
    connect(add, &QPushButton::clicked, this, [this] { openProductPicker(); });
    line->addWidget(add, 0, Qt::AlignVCenter);
    column->addLayout(line);
    return card;
}

// The buttons of a row keep its index. That stays right because the methods that change the basket
// go on to refresh(), which makes new rows with new indexes.
QWidget *DirectSalePanel::buildBasketRows(bool wide) {
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (basket_.empty()) {
        column->addWidget(
            textLabel(QStringLiteral("Henüz ürün eklenmedi."), 13, QFont::Normal, theme::mutedText, "directSaleEmpty"));
        return rows;
    }
    for (std::size_t i = 0; i < basket_.size(); ++i) {
        const DirectSaleLine &line = basket_[i];
        const int index = int(i);
        if (i > 0) column->addWidget(kit::divider());
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("directSaleLine"));
        auto *rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 2, 0, 2);
        rowColumn->setSpacing(4);
        auto *first = new QHBoxLayout;
        first->setSpacing(6);
        auto *name = kit::paragraph(line.item->name, 14, theme::onSurface, QFont::DemiBold);
        // Room for two lines of the name plus 4 pixels: a line spacing of 18 gives 40. A longer
        // name does not push the row any higher.
        name->setMaximumHeight(2 * name->fontMetrics().lineSpacing() + 4);
        first->addWidget(name, 1);
        auto *price = button(money(line.unitPrice), "directSaleLinePrice", ButtonKind::text);
        price->setIcon(lineIcon(LineIcon::edit, theme::primary));
        connect(price, &QPushButton::clicked, this, [this, index] { editLinePrice(index); });
        first->addWidget(price);

        auto *stepper = new QHBoxLayout;
        stepper->setSpacing(2);
        auto *less = smallButton(lineIcon(LineIcon::minus, theme::primary), QStringLiteral("Azalt"), "directSaleLess");
        auto *quantity = textLabel(amountText(line.quantity), 14, QFont::Bold, theme::onSurface, "directSaleQuantity");
        quantity->setMinimumWidth(28);
        quantity->setAlignment(Qt::AlignCenter);
        auto *more = smallButton(lineIcon(LineIcon::add, theme::primary), QStringLiteral("Artır"), "directSaleMore");
        // The rule of increaseQuantity(), so the button is disabled when one more would exceed the
        // stock: with 3 in stock and 3 in the basket, 4 is too much.
        more->setEnabled(line.quantity + 1 <= available(*line.item) + kTicketQuantityTolerance);
        connect(less, &QToolButton::clicked, this, [this, index] { decreaseQuantity(index); });
        connect(more, &QToolButton::clicked, this, [this, index] { increaseQuantity(index); });
        stepper->addWidget(less);
        stepper->addWidget(quantity);
        stepper->addWidget(more);
        auto *remove =
            smallButton(lineIcon(LineIcon::remove, theme::error), QStringLiteral("Sepetten çıkar"), "directSaleRemove");
        connect(remove, &QToolButton::clicked, this, [this, index] { removeLine(index); });

        // Stays zero when calculateLine() refuses the tax data with a TaxArgumentError. The amount
        // is the line's own with tax; the discount applies to the sale as a whole and is not taken
        // off here.
        double gross = 0.0;
        try {
            gross = TaxCalculator::calculateLine(line.item->saleTaxSpec, line.quantity, line.unitPrice).gross();
        } catch (const TaxArgumentError &) {
        }
        auto *detail =
            textLabel(directSaleTaxLabel(line.item->saleTaxSpec) + QStringLiteral(" · Satır: ") + money(gross), 12,
                      QFont::Normal, theme::mutedText, "directSaleLineDetail");
        // A narrow card has no room for the stepper beside name and price, so it moves down to the
        // detail row.
        if (wide) {
            first->addLayout(stepper);
            first->addWidget(remove);
            rowColumn->addLayout(first);
            rowColumn->addWidget(detail);
        } else {
            first->addWidget(remove);
            rowColumn->addLayout(first);
            auto *second = new QHBoxLayout;
            second->addWidget(detail, 1);
            second->addLayout(stepper);
            rowColumn->addLayout(second);
        }
        column->addWidget(row);
    }
    return rows;
}

// Builds one of two forms. Single mode needs a method and an account and returns early; split mode
// shows the sums, the parts entered so far and a warning while they do not match the total.
QWidget *DirectSalePanel::buildPaymentContent(bool wide) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *heading = new QBoxLayout(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    heading->setSpacing(8);
    heading->addWidget(textLabel(QStringLiteral("Ödeme"), 15, QFont::Bold, theme::onSurface), 1);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    auto *single = kit::filterChip(QStringLiteral("Tek ödeme"), "directSaleSingleMode");
    auto *split = kit::filterChip(QStringLiteral("Bölünmüş ödeme"), "directSaleSplitMode");
    split->setIcon(lineIcon(LineIcon::swap, theme::primary));
    single->setChecked(!splitMode_);
    split->setChecked(splitMode_);
    for (QPushButton *chip : {single, split}) chip->setEnabled(!saving_);
    connect(single, &QPushButton::clicked, this, [this] { setSplitMode(false); });
    connect(split, &QPushButton::clicked, this, [this] { setSplitMode(true); });
    chips->addWidget(single);
    chips->addWidget(split);
    if (!wide) chips->addStretch(1);
    heading->addLayout(chips);
    column->addLayout(heading);

    if (!splitMode_) {
        auto *method = new QComboBox;
        method->setObjectName(QStringLiteral("directSaleMethod"));
        method->addItems(kit::paymentMethods());
        method->setCurrentText(singleMethod_);
        method->setEnabled(!saving_);
        connect(method, &QComboBox::activated, this, [this, method] { setSingleMethod(method->currentText()); });
        column->addWidget(kit::labelled(QStringLiteral("Ödeme yöntemi"), method));
        auto *account = new FinancialAccountField(
            store_, CashType::income, singleMethod_, singleAccountId_,
            [this](std::optional<QString> id) { setSingleAccount(std::move(id)); }, QStringLiteral("Tahsilat hesabı"));
        account->setObjectName(QStringLiteral("directSaleAccount"));
        account->setEnabled(!saving_);
        column->addWidget(account);
        return content;
    }

    const double saleTotal = total();
    const double entered = splitPaymentTotal();
    // Past the total by more than the tolerance. It turns the remaining amount into an excess and
    // picks the warning text: 320 entered for a sale of 300 shows an excess of 20.
    const bool over = entered > saleTotal + kMoneyTolerance;
    auto *summary = new kit::PaintedBox(theme::chipBackground, theme::outline, 1, "directSaleSplitSummary", 6);
    auto *summaryLine = new QHBoxLayout(summary);
    summaryLine->setContentsMargins(10, 8, 10, 8);
    summaryLine->setSpacing(12);
    summaryLine->addWidget(textLabel(QStringLiteral("Toplam: ") + money(saleTotal), 13));
    summaryLine->addWidget(textLabel(QStringLiteral("Girilen: ") + money(entered), 13));
    summaryLine->addStretch(1);
    summaryLine->addWidget(textLabel(over ? QStringLiteral("Aşım: ") + money(entered - saleTotal)
                                          : QStringLiteral("Kalan: ") + money(splitPaymentRemaining()),
                                     13, QFont::Bold, over ? theme::error : theme::onSurface, "directSaleRemaining"));
    column->addWidget(summary);

    auto *addLine = new QHBoxLayout;
    addLine->addWidget(
        kit::paragraph(QStringLiteral("Her ödeme ayrı yöntem ve hesaba kaydedilir."), 12, theme::mutedText), 1);
    auto *add = button(QStringLiteral("Ödeme ekle"), "directSaleAddPayment", ButtonKind::outlined);
    add->setIcon(lineIcon(LineIcon::addCard, theme::primary));
    // Nothing can be added once the parts cover the total; addSplitPaymentDialog() stops on the
    // same condition.
    add->setEnabled(!saving_ && splitPaymentRemaining() > kMoneyTolerance);
    connect(add, &QPushButton::clicked, this, [this] { addSplitPaymentDialog(); });
    addLine->addWidget(add);
    column->addLayout(addLine);

    if (splitPayments_.empty())
        column->addWidget(kit::paragraph(
            QStringLiteral("Henüz ödeme eklenmedi. Örn. 150 TL Nakit + 150 TL Kredi kartı."), 12, theme::mutedText));
    for (std::size_t i = 0; i < splitPayments_.size(); ++i) {
        const TicketPayment &payment = splitPayments_[i];
        const int index = int(i);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(kit::iconLabel(lineIcon(LineIcon::payments, theme::primary), 20));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(
            textLabel(money(payment.amount), 14, QFont::Bold, theme::onSurface, "directSalePaymentAmount"));
        QStringList parts{payment.paymentMethod};
        // Without an account that the store can find, the line names the method alone, with the
        // note if there is one.
        if (const auto account = financialAccountOrNull(faceOf(store_), payment.financialAccountId))
            parts << account->name;
        if (!payment.note.trimmed().isEmpty()) parts << payment.note.trimmed();
        texts->addWidget(new kit::ElidedLabel(parts.join(QStringLiteral(" • "))));
        row->addLayout(texts, 1);
        auto *edit = button(QStringLiteral("Düzenle"), "directSaleEditPayment", ButtonKind::text);
        auto *remove = button(QStringLiteral("Kaldır"), "directSaleRemovePayment", ButtonKind::text);
        edit->setEnabled(!saving_);
        remove->setEnabled(!saving_);
        connect(edit, &QPushButton::clicked, this, [this, index] { editSplitPaymentDialog(index); });
        connect(remove, &QPushButton::clicked, this, [this, index] { removeSplitPayment(index); });
        row->addWidget(edit);
        row->addWidget(remove);
        column->addLayout(row);
    }
    // Left out for an empty list, where the hint above already tells what to do.
    if (!splitPayments_.empty() && !splitPaymentMatchesTotal()) {
        auto *warning = kit::paragraph(over ? QStringLiteral("Ödeme toplamı satış toplamını aşıyor.")
                                            : QStringLiteral("Bölünmüş ödeme toplamı satış toplamına eşit olmalıdır."),
                                       12, theme::error, QFont::DemiBold);
        warning->setObjectName(QStringLiteral("directSaleSplitWarning"));
        column->addWidget(warning);
    }
    return content;
}

// Offers customers of the chosen branch; when there are none, a message takes the place of an
// empty picker. A null answer keeps the current customer, since removing one is the work of the
// clear button.
QCoro::Task<> DirectSalePanel::chooseCustomerDialog() {
    QPointer<DirectSalePanel> alive = this;
    std::vector<std::shared_ptr<Customer>> customers;
    for (const auto &customer : customersForBranch(faceOf(store_), branchId_, false)) customers.push_back(customer);
    if (customers.empty()) {
        setMessage(QStringLiteral("Seçilebilecek aktif müşteri bulunmuyor."));
        co_return;
    }
    const QString title = QStringLiteral("Direkt satış müşterisi");
    const auto chosen = co_await showCustomerPickerDialog(this, std::move(customers), title);
    if (alive && chosen) chooseCustomer(chosen);
}

QCoro::Task<> DirectSalePanel::pickSaleDate() {
    QPointer<DirectSalePanel> alive = this;
    const LocalDateTime first(2000, 1, 1);
    // The choice runs from 1 January 2000 up to a day from now, so a sale can be dated to tomorrow
    // as well.
    const LocalDateTime last = LocalDateTime::now().addDays(1);
    const auto picked = co_await showCompactDatePicker(this, first, saleDate_, last);
    if (alive && picked) setSaleDay(*picked);
}

QCoro::Task<> DirectSalePanel::openProductPicker() {
    QPointer<DirectSalePanel> alive = this;
    // Row numbers in the list and in picked are positions in this snapshot, so it must stay
    // unchanged until addProduct() has taken the item from it.
    const auto offered = offeredProducts();
    std::vector<PickerRow> rows;
    for (const auto &item : offered)
        rows.push_back({item->name,
                        directSaleTaxLabel(item->saleTaxSpec) + QStringLiteral(" • Stok: ") +
                            amountText(available(*item)) + QLatin1Char(' ') + stockUnitLabel(item->unit) +
                            QStringLiteral(" • ") + money(item->salePrice),
                        {}});

    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("directSalePicker"));
    theme::styleFrame(panel, theme::surface, {}, 12);
    QWidget *window = this->window();
    // The panel is 48 pixels smaller than the window both ways, held between 280 and 700 in width
    // and between 320 and 620 in height. A window of 800 by 600 gives 700 by 552.
    panel->setFixedSize(std::min(700, std::max(280, window->width() - 48)),
                        std::min(620, std::max(320, window->height() - 48)));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(10);
    QPointer<KeyboardSafeDialog> dialog =
        centredPanelDialog(panel, 700, this, QStringLiteral("directSaleProductPicker"));
    column->addWidget(pickerHeader(QStringLiteral("Ürün ekle"), [target = dialog.data()] { target->reject(); }));
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("directSaleProductSearch"));
    column->addWidget(labelledField(QStringLiteral("Ürün veya barkod ara"), field,
                                    pickerGlyph(PickerGlyph::search, theme::mutedText),
                                    QStringLiteral("Ürün adı, marka veya barkod")));
    auto *list =
        new PickerList(std::move(rows), {}, QStringLiteral("Bu mağazada satılabilir ve stokta olan ürün bulunamadı."));
    list->setObjectName(QStringLiteral("directSaleProductList"));
    list->setIcon(appIcon(AppIcon::inventory, theme::primary));
    column->addWidget(list, 1);
    column->addWidget(kit::paragraph(
        QStringLiteral("Yalnız seçili mağazada stoğu bulunan satılabilir ürünler gösterilir."), 12, theme::mutedText));
    std::optional<int> picked;
    // Typing changes which rows are shown and does not rebuild the list: products() gives up to 12
    // matches, and their positions in offered are what setShownRows() takes.
    auto filter = [this, list, field, offered] {
        const auto found = products(field->text());
        std::vector<int> shown;
        for (const auto &item : found)
            shown.push_back(int(std::find(offered.begin(), offered.end(), item) - offered.begin()));
        list->setShownRows(std::move(shown));
    };
    // Called once by hand, because textChanged does not fire before the user types and the list
    // should start with the same limit of 12.
    filter();
    connect(field, &QLineEdit::textChanged, panel, filter);
    // picked is captured by reference. It lives in the coroutine frame, which stays suspended
    // until the dialog has closed.
    list->onPicked = [&picked, target = dialog.data()](int row) {
        picked = row;
        target->accept();
    };
    field->setFocus();
    co_await showDialogAndWait(dialog.data());
    if (dialog) dialog->deleteLater();
    co_await waitForDialogRouteToSettle();
    // addProduct() looks the stock up again, so a product that sold out while the picker was open
    // is refused there with a message.
    if (alive && picked) addProduct(offered[std::size_t(*picked)]);
}

// Works on a copy of the line, so the dialog holds no reference into the basket while it waits.
// The new price goes through setLinePrice(), which checks the index once more.
QCoro::Task<> DirectSalePanel::editLinePrice(int index) {
    if (index < 0 || index >= int(basket_.size())) co_return;
    QPointer<DirectSalePanel> alive = this;
    const DirectSaleLine line = basket_[std::size_t(index)];
    auto *content = new QWidget;
    content->setFixedWidth(kit::dialogWidth(this, 360));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *edit = moneyEdit("directSalePriceField");
    edit->setText(amountFieldText(line.unitPrice));
    column->addWidget(kit::labelled(QStringLiteral("Birim satış fiyatı"), kit::moneyField(edit)));
    auto *error = kit::errorLine("directSalePriceError");
    column->addWidget(error);
    auto *cancel = button(QStringLiteral("Vazgeç"), "directSalePriceCancel", ButtonKind::text);
    auto *apply = button(QStringLiteral("Uygula"), "directSalePriceApply", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = line.item->name + QStringLiteral(" · Satış fiyatı");
    options.content = content;
    options.actions = {cancel, apply};
    double price = 0.0;
    // Connects the buttons once the dialog exists. price is reached by reference and outlives the
    // dialog in this coroutine frame, while the widget pointers are copied.
    auto wire = [&, edit, error, cancel, apply](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        auto accept = [&, dialog, edit, error] {
            const TypedNumber typed = readTypedNumber(edit->text());
            const std::optional<double> value = typed.value;
            // Zero and negative prices are refused as well as text that is not a number. The
            // dialog then stays open with the field marked, and price keeps its old value.
            if (!value || !isPositiveNumber(*value)) {
                kit::setError(error, typed.refusal(QStringLiteral("Sıfırdan büyük geçerli bir fiyat girin.")));
                markFieldError(edit, true);
                return;
            }
            price = *value;
            dialog->accept();
        };
        QObject::connect(apply, &QPushButton::clicked, dialog, accept);
        // Enter in the field runs the same check as the apply button.
        QObject::connect(edit, &QLineEdit::returnPressed, dialog, accept);
        edit->setFocus();
        edit->selectAll();
    };
    const QString name = QStringLiteral("directSalePriceDialog");
    const int result = co_await kit::showAlertDialog(this, std::move(options), name, wire);
    if (alive && result == QDialog::Accepted) setLinePrice(index, price);
}

QCoro::Task<> DirectSalePanel::addSplitPaymentDialog() {
    // What is still open is both the upper limit and the amount suggested: a sale of 300 with 100
    // entered offers 200. With nothing open no dialog appears.
    const double limit = splitPaymentRemaining();
    if (limit <= kMoneyTolerance) co_return;
    QPointer<DirectSalePanel> alive = this;
    const auto payment = co_await showSplitPaymentEditor(this, store_, limit, std::nullopt);
    if (alive && payment) appendSplitPayment(*payment);
}

QCoro::Task<> DirectSalePanel::editSplitPaymentDialog(int index) {
    if (index < 0 || index >= int(splitPayments_.size())) co_return;
    QPointer<DirectSalePanel> alive = this;
    const TicketPayment current = splitPayments_[std::size_t(index)];
    // The part's own amount is added back, since it is about to be replaced. A total of 300 with
    // parts of 100 and 150 leaves 50, so the 150 may grow to 200. When the parts already exceed
    // the total, the remainder is 0 and the part can be lowered but not raised.
    const double limit = splitPaymentRemaining() + current.amount;
    const auto payment = co_await showSplitPaymentEditor(this, store_, limit, current);
    if (alive && payment) replaceSplitPayment(index, *payment);
}

// Edits the payment given or makes a new one; nullopt comes back when the dialog is left. limit is
// the largest amount accepted and is worked out by the caller. The answer is a fresh
// TicketPayment, so the id of the edited one is not carried over.
QCoro::Task<std::optional<TicketPayment>> showSplitPaymentEditor(QWidget *context, AppStore &store, double limit,
                                                                 std::optional<TicketPayment> payment) {
    struct Draft {
        QString method;
        std::optional<QString> account;
    };
    // Shared because the callback of the account field writes to it and the dialog's handlers read
    // and change it; their copies of the pointer keep it alive for as long as they need it.
    auto draft = std::make_shared<Draft>();
    draft->method = payment ? payment->paymentMethod : QStringLiteral("Nakit");
    draft->account = payment ? payment->financialAccountId : std::nullopt;
    // A new part starts with the whole open amount, so the last part of a split needs no typing.
    const double start = payment ? payment->amount : limit;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("splitPaymentForm"));
    content->setFixedWidth(kit::dialogWidth(context, 480));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *amount = moneyEdit("splitPaymentAmount");
    if (start > 0) amount->setText(amountFieldText(start));
    column->addWidget(kit::labelled(QStringLiteral("Tutar"), kit::moneyField(amount)));
    auto *method = new QComboBox;
    method->setObjectName(QStringLiteral("splitPaymentMethod"));
    method->addItems(kit::paymentMethods());
    method->setCurrentText(draft->method);
    column->addWidget(kit::labelled(QStringLiteral("Ödeme yöntemi"), method));
    auto *account = new FinancialAccountField(
        store, CashType::income, draft->method, draft->account,
        [draft](std::optional<QString> id) { draft->account = std::move(id); }, QStringLiteral("Tahsilat hesabı"));
    account->setObjectName(QStringLiteral("splitPaymentAccount"));
    column->addWidget(account);
    auto *note = new QPlainTextEdit(payment ? payment->note : QString());
    note->setObjectName(QStringLiteral("splitPaymentNote"));
    note->setPlaceholderText(QStringLiteral("İsteğe bağlı"));
    note->setTabChangesFocus(true);
    note->setFixedHeight(2 * note->fontMetrics().lineSpacing() + 18);
    column->addWidget(kit::labelled(QStringLiteral("Ödeme notu"), note));
    auto *error = kit::errorLine("splitPaymentError");
    column->addWidget(error);

    auto *cancel = button(QStringLiteral("Vazgeç"), "splitPaymentCancel", ButtonKind::text);
    auto *save = button(QStringLiteral("Kaydet"), "splitPaymentSave", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = payment ? QStringLiteral("Ödemeyi düzenle") : QStringLiteral("Ödeme ekle");
    options.content = content;
    options.actions = {cancel, save};
    // Narrow windows scroll it; so do short ones, where its fields would not fit whole.
    const QSize window = dialogWindowSize(context);
    // A window of 640 by 900 scrolls because of its width, one of 1000 by 600 because of its
    // height.
    options.scrollable = window.width() < 650 || window.height() < 650;
    // Filled by the save handler through a reference, so it stays empty until the checks there
    // have passed.
    std::optional<TicketPayment> answer;
    auto wire = [&, draft, amount, method, account, note, error, cancel, save](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        // Another method drops the chosen account and passes the new method to the field, so no
        // account picked for the old one is left behind. The error is cleared too, as it may have
        // been about the old pair.
        QObject::connect(method, &QComboBox::activated, dialog, [draft, method, account, error] {
            draft->method = method->currentText();
            draft->account.reset();
            account->setArguments(CashType::income, draft->method, std::nullopt);
            kit::setError(error, std::nullopt);
        });
        QObject::connect(save, &QPushButton::clicked, dialog, [&, draft, amount, note, error, dialog] {
            // The number, the limit and the account for this method are checked in turn. The first
            // failure shows its own text and leaves the dialog open with answer unset.
            const TypedNumber typed = readTypedNumber(amount->text());
            const std::optional<double> value = typed.value;
            if (!value || !isPositiveNumber(*value)) {
                kit::setError(error, typed.refusal(QStringLiteral("Sıfırdan büyük geçerli bir tutar girin.")));
                return;
            }
            // The tolerance lets the open amount itself through when rounding puts the typed value
            // slightly above it.
            if (*value > limit + kMoneyTolerance) {
                kit::setError(error,
                              QStringLiteral("Bu ödeme kalan tutarı aşamaz (") + money(limit) + QStringLiteral(")."));
                return;
            }
            if (const auto refusal =
                    validateFinancialAccountForPayment(faceOf(store), CashType::income, draft->account, draft->method,
                                                       QStringLiteral("Tahsilat hesabı"))) {
                kit::setError(error, *refusal);
                return;
            }
            TicketPayment result;
            result.amount = *value;
            result.paymentMethod = draft->method;
            result.paidAt = LocalDateTime::now();
            result.note = note->toPlainText();
            result.financialAccountId = draft->account;
            answer = std::move(result);
            dialog->accept();
        });
        amount->setFocus();
        amount->selectAll();
    };
    const QString name = QStringLiteral("splitPaymentDialog");
    const int result = co_await kit::showAlertDialog(context, std::move(options), name, wire);
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return std::optional<TicketPayment>(answer);
}

// Tells whether a sale was saved. saved starts as false and changes through onClose alone, so
// closing the window by other means counts as not saved.
QCoro::Task<bool> showDirectSaleDialog(QWidget *context, AppStore &store) {
    QWidget *window = context->window();
    auto *panel = new DirectSalePanel(store);
    const QSize area = dialogWindowSize(context);
    // Leaves 24 pixels of the window's height free, up to 720. Under a width of 700 there is also
    // a least height of 260: a window of 600 by 500 gives 476, one of 600 by 200 gives 260.
    const int height =
        area.width() < 700 ? std::clamp(area.height() - 24, 260, 720) : std::min(720, area.height() - 24);
    // 48 pixels narrower than the window, held between 280 and 920, so a window of 800 gives 752.
    // The size has to be fixed before the dialog below takes the panel in.
    panel->setFixedSize(std::min(920, std::max(280, area.width() - 48)), height);
    QPointer<KeyboardSafeDialog> dialog =
        new KeyboardSafeDialog(new CompactFormScope(panel), 920, std::nullopt,
                               area.width() < 700 ? Qt::AlignTop | Qt::AlignHCenter : Qt::AlignCenter, window);
    dialog->setObjectName(QStringLiteral("directSaleDialog"));
    closeWithOwner(dialog, context);
    bool saved = false;
    // Captures saved by reference, which holds because this coroutine's frame lives on until the
    // wait below is over. The result is stored before the dialog closes, so it is there when the
    // wait ends.
    panel->onClose = [&saved, target = dialog.data()](bool result) {
        saved = result;
        if (result)
            target->accept();
        else
            target->reject();
    };
    co_await showDialogAndWait(dialog.data());
    // The guarded pointer is null if the dialog was destroyed during the wait, for instance
    // together with its window.
    if (dialog) dialog->deleteLater();
    co_await waitForDialogRouteToSettle();
    co_return bool(saved);
}
