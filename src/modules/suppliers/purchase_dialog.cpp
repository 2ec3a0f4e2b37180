/*
 * Records a purchase from a supplier: a modal form gathers lines matched to stock cards, the
 * payment made now and the invoice details, and hands them to the store as one SupplierPurchase.
 * The draft lives in locals of showSupplierPurchaseDialog(), and its redraw lambda rebuilds the
 * line cards, the tax summary and the payment strip from them. Handlers change the draft first and
 * redraw after. Card search, card creation and payment splitting open further dialogs through
 * small coroutines that return their answer by a callback, called while the form is still open. A
 * refusal from the store leaves the form and its draft in place.
 */
#include "modules/suppliers/purchase_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/catalogue_texts.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/rules/supplier_rules.h"
#include "core/rules/text_folding.h"
#include "core/rules/ticket_rules.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_suppliers.h"
#include "core/store/dashboard_figures.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/picker_list.h"
#include "kit/plain_label.h"
#include "kit/row_list.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/suppliers/supplier_dialogs.h"
#include "shared/area_registry.h"
#include "shared/barcode_scanner_dialog.h"
#include "shared/compact_date_picker.h"
#include "shared/financial_account_field.h"
#include "shared/payment_methods.h"

using kit::textLabel;

namespace {

// Typed numbers: a comma is the decimal point; what does not read counts as 0.

bool matches(const StockItem &item, const QString &foldedQuery) {
    // The query must already have gone through searchFold(); the card's texts are folded here.
    // Each text is tested by itself, so a query made of a name and a brand together matches
    // neither.
    if (foldedQuery.isEmpty()) return true;
    for (const QString *text : {&item.name, &item.category, &item.brand, &item.barcode})
        if (searchFold(*text).contains(foldedQuery)) return true;
    return false;
}

// The stock area's card for the invoice, through the registry (the buttons show only when it is there).
QCoro::Task<> newCardFor(QPointer<QDialog> open, AppStore &store, AreaRegistry &areas,
                         std::shared_ptr<SupplierAccount> supplier, QString query,
                         std::function<void(std::shared_ptr<StockItem>)> apply) {
    // Without a registered action the task ends at once and apply is never called.
    if (!areas.actions.addPurchaseStockCard) co_return;
    QCoro::Task<std::shared_ptr<StockItem>> making =
        areas.actions.addPurchaseStockCard(open.data(), store, std::move(supplier), std::move(query));
    std::shared_ptr<StockItem> made = co_await std::move(making);
    // No card means that nothing was made. The test of open matters as much: apply refers to
    // locals of the form's coroutine, which must not be reached once the form has gone.
    if (made && open) apply(std::move(made));
}

// Opens the picker over the form and hands on the pick. The list and the supplier are taken by
// value, so they stay in this coroutine after the click handler has returned; store and areas are
// references and must outlive it.
QCoro::Task<> pickCard(QPointer<QDialog> open, AppStore &store, AreaRegistry &areas,
                       std::vector<std::shared_ptr<StockItem>> candidates, std::shared_ptr<SupplierAccount> supplier,
                       std::function<void(std::shared_ptr<StockItem>)> apply) {
    std::shared_ptr<StockItem> picked =
        co_await showPurchaseStockPicker(open.data(), store, areas, std::move(candidates), std::move(supplier));
    if (picked && open) apply(std::move(picked));
}

QCoro::Task<> splitPurchase(QPointer<QDialog> open, AppStore &store, std::vector<SupplierPaymentPart> parts,
                            double total, std::function<void(std::vector<SupplierPaymentPart>)> apply) {
    PaymentSplitOptions options;
    options.purchaseTotal = total;
    std::optional<std::vector<SupplierPaymentPart>> answer =
        co_await showPaymentSplitDialog(open.data(), store, std::move(parts), options);
    // No answer leaves the present parts alone. An empty list is still an answer: it is applied
    // and ends the splitting.
    if (answer && open) apply(std::move(*answer));
}

// One line of the draft. item must not be null, as redraw reads its name and unit. The tax data is
// the line's own copy, taken when the line was added, and breakdown() works the amounts out anew
// on each call.
struct DraftLine {
    std::shared_ptr<StockItem> item;
    double quantity = 0;
    double unitCost = 0;
    TaxSpec taxSpec;
    TaxBreakdown breakdown() const { return TaxCalculator::calculateLine(taxSpec, quantity, unitCost); }
};

}  // namespace

// The stock level is not looked at, so an active card with a quantity of 0 is offered too. Cards
// with the same name keep the store's order.
std::vector<std::shared_ptr<StockItem>> purchaseCandidates(const StoreFace &store) {
    std::vector<std::shared_ptr<StockItem>> items;
    for (const auto &item : store.stockItems)
        if (item->isActive) items.push_back(item);
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a->name < b->name; });
    return items;
}

// ---- Picker

QCoro::Task<std::shared_ptr<StockItem>> showPurchaseStockPicker(QWidget *context, AppStore &store, AreaRegistry &areas,
                                                                std::vector<std::shared_ptr<StockItem>> candidates,
                                                                std::shared_ptr<SupplierAccount> supplier) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("purchasePickerContent"));
    const QSize window = dialogWindowSize(context);
    // The width is the window's less 80, between 280 and 720: 1000 gives 720, 300 gives 280. The
    // height is the window's less 220, between 280 and 500: 700 gives 480, 400 gives 280.
    content->setFixedSize(std::min(720, std::max(280, window.width() - 80)),
                          std::clamp(window.height() - 220, 280, 500));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *field = kit::lineField("purchasePickerSearch", QStringLiteral("Ürün adı, kategori, marka veya barkod"));
    field->addAction(pickerGlyph(PickerGlyph::search, theme::mutedText), QLineEdit::LeadingPosition);
    field->setMinimumHeight(42);
    column->addWidget(kit::labelled(QStringLiteral("Ürün veya barkod ara"), field));

    // Page 0 is the list and page 1 the notice for an empty result. relist() switches by these
    // numbers, so the order of the addWidget() calls matters.
    auto *stack = new QStackedLayout;
    auto *list = new kit::RowList(QString(), true, true);
    list->setObjectName(QStringLiteral("purchasePickerList"));
    stack->addWidget(list);
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("purchasePickerEmpty"));
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(kit::iconLabel(appIcon(AppIcon::inventory, theme::mutedText), 40), 0, Qt::AlignHCenter);
    auto *emptyTitle = textLabel(QStringLiteral("Eşleşen stok kartı bulunamadı."), 14, QFont::Bold);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle);
    auto *emptyText = kit::paragraph(QStringLiteral("Bu fatura kalemi için hemen yeni ürün kartı açabilirsiniz."), 12.5,
                                     theme::mutedText);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    auto *create = kit::button(QStringLiteral("Yeni Ürün Kartı Aç"), "purchasePickerCreate", ButtonKind::filled,
                               kit::EnterPress::dialogRule, lineIcon(LineIcon::add, theme::onPrimary));
    // The button goes with the registered action; without one, newCardFor() would return with
    // nothing done.
    create->setVisible(bool(areas.actions.addPurchaseStockCard));
    emptyColumn->addWidget(create, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    stack->addWidget(empty);
    column->addLayout(stack, 1);

    // Holds the items in the order of the list's rows, so a picked row number leads back to its
    // card. relist() rebuilds both together.
    std::vector<std::shared_ptr<StockItem>> shown;
    auto relist = [&](const QString &text) {
        const QString query = searchFold(text);
        shown.clear();
        std::vector<kit::ListRow> rows;
        for (const auto &item : candidates) {
            if (!matches(*item, query)) continue;
            shown.push_back(item);
            // The columns share the width as 3, 2, 2 and 2 parts of 9, so the name gets a third. A
            // missing barcode is replaced by a grey note to keep the columns in place.
            rows.push_back({{},
                            {{item->name, 3, true},
                             {item->barcode.isEmpty() ? QStringLiteral("Barkod yok") : item->barcode, 2, false,
                              item->barcode.isEmpty() ? theme::hintText : QColor()},
                             {plainRateText(item->quantity) + QLatin1Char(' ') + stockUnitLabel(item->unit),
                              2,
                              false,
                              {},
                              Qt::AlignRight},
                             {money(item->unitCost), 2, true, {}, Qt::AlignRight}}});
        }
        list->setRows(std::move(rows));
        stack->setCurrentIndex(shown.empty() ? 1 : 0);
    };
    relist(QString());

    // Stays null unless one of the handlers below sets it, so a cancelled dialog completes with
    // null.
    std::shared_ptr<StockItem> picked;
    auto *cancel =
        kit::button(QStringLiteral("Vazgeç"), "purchasePickerCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Ürün ara / seç");
    options.content = content;
    options.actions = {cancel};
    auto wire = [&](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(field, &QLineEdit::textChanged, dialog, [&](const QString &text) { relist(text); });
        // A barcode exactly, else a name exactly, else the only match.
        auto submit = [&, dialog](const QString &typed) {
            // Serves both Enter and the scanner. It searches the candidates and not the rows on
            // screen, so the outcome does not depend on the filter.
            const QString text = typed.trimmed();
            if (text.isEmpty()) return;
            auto choose = [&](const std::shared_ptr<StockItem> &item) {
                picked = item;
                dialog->accept();
            };
            // The whole barcode goes first, so that typing or scanning 123 takes that card even
            // when another card's 1234 contains it.
            for (const auto &item : candidates)
                if (!item->barcode.trimmed().isEmpty() && item->barcode.trimmed() == text) return choose(item);
            // Names are compared folded on both sides; if several cards share the name, the first
            // in the list is taken.
            const QString folded = searchFold(text);
            for (const auto &item : candidates)
                if (searchFold(item->name) == folded) return choose(item);
            std::shared_ptr<StockItem> only;
            int found = 0;
            for (const auto &item : candidates)
                if (matches(*item, folded)) {
                    only = item;
                    ++found;
                }
            // With one match the choice is clear. With none or several the dialog stays open and
            // the list is narrowed to the typed text.
            if (found == 1) return choose(only);
            relist(text);
        };
        // submit is copied into the handlers because it is a local of wire, which returns before
        // the user has typed anything.
        QObject::connect(field, &QLineEdit::returnPressed, dialog, [field, submit] { submit(field->text()); });
        QAction *scan =
            field->addAction(lineIcon(LineIcon::barcodeScanner, theme::primary), QLineEdit::TrailingPosition);
        scan->setObjectName(QStringLiteral("scanBarcode"));
        scan->setToolTip(QStringLiteral("Kamerayla barkod okut"));
        QObject::connect(scan, &QAction::triggered, dialog, [field, dialog, submit] {
            QPointer<QDialog> open(dialog);
            scanBarcodeIntoController(dialog, field, QStringLiteral("Ürün barkodunu okut"), [open, field, submit] {
                // The scanner answers later, so the dialog is tested before the field is read.
                if (open) submit(field->text());
            });
        });
        QObject::connect(create, &QPushButton::clicked, dialog, [&, dialog] {
            QPointer<QDialog> open(dialog);
            // The typed text goes along as the query for the new card. A card that was made counts
            // as picked and closes the picker.
            newCardFor(dialog, store, areas, supplier, field->text(), [&, open](std::shared_ptr<StockItem> made) {
                picked = std::move(made);
                if (open) open->accept();
            });
        });
        list->onPicked = [&, dialog](int row) {
            picked = shown.at(std::size_t(row));
            dialog->accept();
        };
        field->setFocus();
    };
    const QString dialogName = QStringLiteral("purchaseStockPicker");
    co_await kit::showAlertDialog(context, std::move(options), dialogName, wire);
    co_return picked;
}

// ---- Purchase

QCoro::Task<> showSupplierPurchaseDialog(QWidget *context, AppStore &store, AreaRegistry &areas,
                                         std::shared_ptr<SupplierAccount> supplier) {
    // The window's width less 150, between 280 and 820: 1000 gives 820, 800 gives 650, 400 gives
    // 280. The layout choices below at 560, 620 and 700 compare with this number, which does not
    // change while the form is open.
    const int width = std::min(820, std::max(280, dialogWindowSize(context).width() - 150));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("purchaseForm"));
    content->setFixedWidth(width);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The branch that receives the goods, and a new card.
    QString branchId = faceOf(store).currentBranchId;
    const auto branches = accessibleBranches(faceOf(store));
    auto *branch = new QComboBox;
    branch->setObjectName(QStringLiteral("purchaseBranch"));
    // The shop front stands in front of the name, as the invoice field's receipt does.
    const QIcon storeFront = appIcon(AppIcon::storefront, theme::mutedText);
    branch->setIconSize(QSize(18, 18));
    // A choice is offered from two accessible branches on. Otherwise the combo just shows the
    // current branch, by its id if no record is found, and is locked.
    if (branches.size() > 1) {
        for (const auto &b : branches) branch->addItem(storeFront, b->name, b->id);
        branch->setCurrentIndex(std::max(0, branch->findData(branchId)));
    } else {
        const auto current = branchById(faceOf(store), branchId);
        branch->addItem(storeFront, current ? current->name : branchId, branchId);
        branch->setEnabled(false);
    }
    auto *newCard = kit::button(QStringLiteral("Yeni Ürün Kartı"), "purchaseNewCard", ButtonKind::filled,
                                kit::EnterPress::dialogRule, lineIcon(LineIcon::addBox, theme::onPrimary));
    newCard->setVisible(bool(areas.actions.addPurchaseStockCard));
    // Puts two widgets into the form's column, in one row or stacked. Each call adds at the end,
    // so the order of the calls is the order on screen.
    auto pairRow = [&](QWidget *left, QWidget *right, bool side) {
        if (side) {
            auto *line = new QHBoxLayout;
            line->setSpacing(10);
            line->addWidget(left, 1, Qt::AlignBottom);
            line->addWidget(right, 0, Qt::AlignBottom);
            column->addLayout(line);
        } else {
            column->addWidget(left);
            column->addWidget(right);
        }
    };
    kit::setButtonHeight(newCard, width >= 620 ? 48 : 46);
    pairRow(kit::labelled(QStringLiteral("Malın gireceği mağaza"), branch), newCard, width >= 620);

    auto *invoiceNumber = kit::lineField("purchaseInvoice");
    invoiceNumber->addAction(lineIcon(LineIcon::receipt, theme::mutedText), QLineEdit::LeadingPosition);
    // The chosen day lives here and the button only displays it, so whoever changes date must call
    // showDate() as well.
    LocalDateTime date = LocalDateTime::now();
    auto *dateButton = kit::button(QString(), "purchaseDate", ButtonKind::outlined, kit::EnterPress::dialogRule,
                                   pickerGlyph(PickerGlyph::calendar, theme::primary));
    if (width >= 560) dateButton->setFixedWidth(230);
    auto showDate = [dateButton, &date] { dateButton->setText(formatDate(date)); };
    showDate();
    kit::setButtonHeight(dateButton, 48);
    pairRow(kit::labelled(QStringLiteral("Fatura / belge numarası"), invoiceNumber), dateButton, width >= 560);

    // The matching box.
    auto *matching = new kit::PaintedBox(theme::chipBackground, theme::outline, 1, "purchaseMatching", 10);
    auto *matchColumn = new QVBoxLayout(matching);
    matchColumn->setContentsMargins(12, 10, 12, 12);
    matchColumn->setSpacing(8);
    auto *heading = new QHBoxLayout;
    heading->addWidget(textLabel(QStringLiteral("Fatura ürünleri / stok eşleştirme"), 14, QFont::Bold));
    auto *help = kit::iconLabel(lineIcon(LineIcon::info, theme::mutedText), 16);
    help->setToolTip(
        QStringLiteral("Faturadaki her kalemi mevcut stok kartıyla eşleştirin. Barkod okutabilir veya ürün "
                       "adıyla arayabilirsiniz. Eşleşmeyen üründe yeni kart açın."));
    heading->addWidget(help);
    heading->addStretch(1);
    matchColumn->addLayout(heading);
    matchColumn->addWidget(kit::paragraph(QStringLiteral("Faturadaki ürünleri tek tek eşleştirin. Kaydettiğinizde tüm "
                                                         "satırlar aynı fatura altında stoğa girer."),
                                          12, theme::mutedText));
    auto *pick = kit::button(QString(), "purchasePick", ButtonKind::outlined, kit::EnterPress::dialogRule,
                             pickerGlyph(PickerGlyph::search, theme::primary));
    pick->setStyleSheet(QStringLiteral("QPushButton#purchasePick { text-align: left; padding-left: 12px; }"));
    kit::setButtonHeight(pick, 48);
    matchColumn->addWidget(pick);
    // Quantity, cost and the add button sit in one widget so that redraw can hide them together
    // until a card is chosen.
    auto *entry = new QWidget;
    // The quantity, the cost and the button share a row from 620 wide, stacked below.
    auto *entryLine = new QBoxLayout(width >= 620 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, entry);
    entryLine->setContentsMargins(0, 0, 0, 0);
    entryLine->setSpacing(10);
    auto *quantity = kit::lineField("purchaseQuantity");
    quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto *cost = kit::lineField("purchaseUnitCost", {}, QStringLiteral("TL"));
    cost->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto *addLine = kit::button(QStringLiteral("Satırı ekle"), "purchaseAddLine", ButtonKind::filled,
                                kit::EnterPress::dialogRule, lineIcon(LineIcon::add, theme::onPrimary));
    kit::setButtonHeight(addLine, width >= 620 ? 48 : 46);
    auto *quantityBox = kit::labelled(QStringLiteral("Alınan miktar *"), quantity);
    // In one row the fields carry a caption above and the button does not, so lining them up at
    // the bottom puts the inputs level with it.
    const Qt::Alignment atBottom = width >= 620 ? Qt::AlignBottom : Qt::Alignment();
    const int share = width >= 620 ? 1 : 0;
    entryLine->addWidget(quantityBox, share, atBottom);
    entryLine->addWidget(kit::labelled(QStringLiteral("Birim alış maliyeti *"), cost), share, atBottom);
    entryLine->addWidget(addLine, 0, atBottom);
    matchColumn->addWidget(entry);
    auto *linesBox = new QWidget;
    linesBox->setObjectName(QStringLiteral("purchaseLines"));
    auto *linesLayout = new QVBoxLayout(linesBox);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->setSpacing(7);
    matchColumn->addWidget(linesBox);
    column->addWidget(matching);

    // The tax summary.
    auto *summary = new kit::PaintedBox(theme::surface, theme::outline, 1, "purchaseSummary", 10);
    auto *summaryLayout = new QVBoxLayout(summary);
    summaryLayout->setContentsMargins(14, 10, 14, 10);
    summaryLayout->setSpacing(5);
    column->addWidget(summary);

    // What is paid now.
    auto *paidNow = kit::lineField("purchasePaidNow", {}, QStringLiteral("TL"));
    paidNow->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Set before textChanged is connected, so it does not call redraw, which is still empty at
    // this point.
    paidNow->setText(amountFieldText(0));
    auto *method = new QComboBox;
    method->setObjectName(QStringLiteral("purchaseMethod"));
    method->addItems(kit::paymentMethodChoices());
    auto *split = kit::button(QStringLiteral("Bölünmüş ödeme"), "purchaseSplit", ButtonKind::outlined,
                              kit::EnterPress::dialogRule, lineIcon(LineIcon::swap, theme::primary));
    auto *paidBox = kit::labelled(QStringLiteral("Şimdi ödenen"), paidNow);
    auto *methodBox = kit::labelled(QStringLiteral("Ödeme yöntemi"), method);
    // The caption is found as a label inside the box and may be null, which is why redraw tests it
    // before writing to it.
    auto *methodCaption = methodBox->findChild<QLabel *>();
    if (width >= 700) {
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        line->addWidget(paidBox, 1, Qt::AlignBottom);
        line->addWidget(methodBox, 1, Qt::AlignBottom);
        kit::setButtonHeight(split, 48);
        line->addWidget(split, 0, Qt::AlignBottom);
        column->addLayout(line);
    } else {
        column->addWidget(paidBox);
        column->addWidget(methodBox);
        kit::setButtonHeight(split, 46);
        column->addWidget(split);
    }
    auto *chips = new kit::PlainLabel;
    chips->setObjectName(QStringLiteral("purchaseParts"));
    chips->setWordWrap(true);
    column->addWidget(chips);
    // Written by the account field's callback and read on saving. It is a local of the coroutine,
    // so the reference the callback keeps stays good while the dialog is awaited.
    std::optional<QString> accountId;
    auto *account = new FinancialAccountField(
        store, CashType::expense, method->currentText(), std::nullopt,
        [&accountId](std::optional<QString> id) { accountId = std::move(id); }, QStringLiteral("Ödeme hesabı"));
    account->setObjectName(QStringLiteral("purchaseAccount"));
    column->addWidget(account);
    auto *strip = new kit::PaintedBox(theme::chipBackground, QColor(), 0, "purchasePaidStrip", 8);
    auto *stripLine = new QHBoxLayout(strip);
    stripLine->setContentsMargins(12, 9, 12, 9);
    auto *paidText = textLabel(QString(), 13, QFont::Medium, theme::onSurface, "purchasePaidText");
    auto *owedText = textLabel(QString(), 13.5, QFont::Black, theme::onSurface, "purchaseOwedText");
    stripLine->addWidget(paidText);
    stripLine->addStretch(1);
    stripLine->addWidget(owedText);
    column->addWidget(strip);
    auto *description = new QPlainTextEdit;
    description->setObjectName(QStringLiteral("purchaseDescription"));
    description->setTabChangesFocus(true);
    description->setPlaceholderText(QStringLiteral("Örn. Temmuz ayı boya ve bakım ürünleri"));
    description->setFixedHeight(2 * description->fontMetrics().lineSpacing() + 18);
    column->addWidget(kit::labelled(QStringLiteral("Alış açıklaması"), description));
    auto *error = kit::errorLine("purchaseError");
    error->setStyleSheet(
        QStringLiteral("QLabel#purchaseError { background: %1; border-radius: 8px; padding: 8px 10px; }")
            .arg(theme::rgba(theme::errorNotice.fill)));
    column->addWidget(error);

    // The draft.
    std::vector<std::shared_ptr<StockItem>> candidates = purchaseCandidates(faceOf(store));
    // The card being entered, null between two lines. It becomes part of the purchase only when
    // the add button turns it into a line.
    std::shared_ptr<StockItem> chosen;
    std::vector<DraftLine> lines;
    std::vector<SupplierPaymentPart> parts;
    // Adds up the lines' gross amounts and rounds the sum. Nothing is stored, so a removed line
    // counts no more from the next redraw on.
    auto total = [&lines] {
        double sum = 0;
        for (const auto &line : lines) sum += line.breakdown().gross();
        return TaxCalculator::roundMoney(sum);
    };
    auto splitTotal = [&parts] {
        double sum = 0;
        for (const auto &part : parts) sum += part.amount;
        return sum;
    };
    // Declared ahead of its body because choose and the remove buttons call it; it must be
    // assigned before any of them runs.
    std::function<void()> redraw;
    // Makes a card the current one, whether it came from the picker or was newly made. The item
    // must not be null; both coroutines test that before they call this.
    auto choose = [&](std::shared_ptr<StockItem> item) {
        // A card made just now is not in the list yet, so the list is read again and the next
        // search finds it.
        if (std::find(candidates.begin(), candidates.end(), item) == candidates.end())
            candidates = purchaseCandidates(faceOf(store));
        chosen = std::move(item);
        quantity->clear();
        // The card's own cost is offered as a start; a cost of 0 leaves the field blank.
        cost->setText(chosen->unitCost > 0 ? amountFieldText(chosen->unitCost) : QString());
        kit::setError(error, QString());
        redraw();
    };
    auto summaryRow = [summaryLayout](const QString &label, const QString &value, bool strong = false) {
        auto *line = new QHBoxLayout;
        line->addWidget(textLabel(label, strong ? 13 : 12, strong ? QFont::Black : QFont::Normal, theme::onSurface));
        line->addStretch(1);
        line->addWidget(textLabel(value, strong ? 15 : 12.5, strong ? QFont::Black : QFont::Bold, theme::onSurface));
        summaryLayout->addLayout(line);
    };
    // Empties a layout at once, including rows one layout deep, which is how summaryRow() builds
    // them. Widgets in a layout nested deeper than that would stay behind.
    auto clearLayout = [](QLayout *layout) {
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (item->layout()) {
                while (QLayoutItem *inner = item->layout()->takeAt(0)) {
                    delete inner->widget();
                    delete inner;
                }
            }
            delete item->widget();
            delete item;
        }
    };
    // Brings the form in line with the draft: entry row, line cards, summary, payment fields and
    // strip. The line cards and the summary are deleted and built again, while the input fields
    // are kept and keep their text.
    redraw = [&] {
        const QString unit = chosen ? stockUnitLabel(chosen->unit) : QString();
        pick->setText(!chosen                     ? QStringLiteral("Ürün ara / seç")
                      : chosen->barcode.isEmpty() ? chosen->name
                                                  : chosen->name + QStringLiteral(" · ") + chosen->barcode);
        // Without a card there is nothing to measure or price, so the entry row is hidden.
        entry->setVisible(chosen != nullptr);
        kit::setFieldSuffix(quantity, unit);

        clearLayout(linesLayout);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const DraftLine &line = lines[i];
            auto *card = new kit::PaintedBox(theme::surface, theme::outline, 1, "purchaseLine", 8);
            auto *row = new QHBoxLayout(card);
            row->setContentsMargins(12, 8, 6, 8);
            row->setSpacing(10);
            const QString detail = plainRateText(line.quantity) + QLatin1Char(' ') + stockUnitLabel(line.item->unit) +
                                   QStringLiteral(" × ") + money(line.unitCost) + QStringLiteral(" · ") +
                                   purchaseTaxLabel(line.taxSpec);
            auto *name = new kit::ElidedLabel(line.item->name);
            name->setFont(theme::font(13, QFont::Bold));
            if (width >= 620) {
                row->addWidget(name, 3);
                row->addWidget(
                    textLabel(line.item->barcode.isEmpty() ? QStringLiteral("Barkod yok") : line.item->barcode, 12,
                              QFont::Normal, theme::mutedText),
                    2);
                auto *detailLabel = textLabel(detail, 12, QFont::Normal, theme::onSurface);
                detailLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                row->addWidget(detailLabel, 2);
            } else {
                auto *texts = new QVBoxLayout;
                texts->addWidget(name);
                texts->addWidget(kit::paragraph(detail, 12, theme::mutedText));
                row->addLayout(texts, 1);
            }
            auto *gross = textLabel(money(line.breakdown().gross()), 13, QFont::Black, theme::onSurface);
            gross->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            gross->setMinimumWidth(100);
            row->addWidget(gross);
            // The handler ends in redraw(), which deletes this very button, so it must not run
            // inside the button's own click. The index is copied and fits the present lines, since
            // each redraw makes new buttons.
            auto *remove = queuedRemoveButton("purchaseRemoveLine", QStringLiteral("Satırı kaldır"), [&, i] {
                lines.erase(lines.begin() + long(i));
                redraw();
            });
            row->addWidget(remove);
            linesLayout->addWidget(card);
        }
        linesBox->setVisible(!lines.empty());

        // The summary splits the tax only when every line says how it is taxed.
        clearLayout(summaryLayout);
        const double purchaseTotal = total();
        // This is also true for an empty list, which is why the uses below test for lines as well.
        const bool complete = std::all_of(lines.begin(), lines.end(),
                                          [](const DraftLine &line) { return purchaseTaxComplete(line.taxSpec); });
        auto *header = new QHBoxLayout;
        header->addWidget(textLabel(QStringLiteral("Genel toplam"), 14, QFont::Black));
        if (!lines.empty() && !complete) {
            auto *warn = kit::iconLabel(lineIcon(LineIcon::info, theme::note), 16);
            warn->setToolTip(
                QStringLiteral("KDV bilgisi belirtilmemiş ürün satırı bulunduğu için KDV özeti resmi olarak "
                               "ayrıştırılamaz. Ürün kartındaki alış KDV bilgisini tamamlayın."));
            header->addWidget(warn);
        }
        header->addStretch(1);
        summaryLayout->addLayout(header);
        if (!lines.empty() && complete) {
            std::vector<TaxBreakdown> breakdowns;
            // Collects the tax per rate. Lines at 20 with taxes of 40 and 10 and one at 10 with a
            // tax of 5 give two entries: 20 with 50, and 10 with 5.
            std::vector<std::pair<double, double>> rates;  // rate, tax; in the order they first occur
            for (const auto &line : lines) {
                const TaxBreakdown b = line.breakdown();
                breakdowns.push_back(b);
                // Untaxed lines and those at rate 0 get no row of their own, yet they count in the
                // totals, because their breakdown was stored before this skip.
                if (line.taxSpec.treatment() != TaxTreatment::taxable || !(line.taxSpec.rate() > 0)) continue;
                auto found = std::find_if(rates.begin(), rates.end(),
                                          [&](const auto &r) { return r.first == line.taxSpec.rate(); });
                if (found == rates.end())
                    rates.emplace_back(line.taxSpec.rate(), b.tax());
                else
                    found->second += b.tax();
            }
            const TaxTotals totals = TaxCalculator::sum(breakdowns);
            summaryRow(QStringLiteral("Mal / hizmet toplamı (matrah)"), money(totals.net()));
            for (const auto &[rate, tax] : rates)
                summaryRow(QStringLiteral("KDV %") + plainRateText(rate), formatDecimal(tax) + QStringLiteral(" TL"));
            summaryRow(QStringLiteral("KDV toplamı"), money(totals.tax()));
            summaryLayout->addWidget(kit::divider());
            summaryRow(QStringLiteral("GENEL TOPLAM"), money(totals.gross()), true);
        } else {
            // Reached with no lines or with one whose tax data is incomplete. The gross total then
            // stands in both rows, and the tax is named as missing if there are lines.
            summaryRow(QStringLiteral("Mal / hizmet toplamı"), money(purchaseTotal));
            if (!lines.empty()) summaryRow(QStringLiteral("KDV"), QStringLiteral("Bilgi eksik"));
            summaryLayout->addWidget(kit::divider());
            summaryRow(QStringLiteral("GENEL TOPLAM"), money(purchaseTotal), true);
        }

        const bool splitting = !parts.empty();
        // While the payment is split the parts decide the amount, so the field is locked and just
        // shows their sum; the single method is locked too.
        paidNow->setReadOnly(splitting);
        paidNow->setToolTip(splitting ? QStringLiteral("Tutar bölünmüş ödemelerden otomatik hesaplanır.") : QString());
        method->setEnabled(!splitting);
        if (methodCaption)
            methodCaption->setText(splitting ? QStringLiteral("Ödeme yöntemi · Bölünmüş")
                                             : QStringLiteral("Ödeme yöntemi"));
        split->setText(splitting ? QStringLiteral("Bölünmüş ödeme (%1)").arg(parts.size())
                                 : QStringLiteral("Bölünmüş ödeme"));
        // A split needs an amount to divide, so it opens with the first line that costs something.
        split->setEnabled(purchaseTotal > 0);
        QStringList chipTexts;
        for (const auto &part : parts) chipTexts << part.paymentMethod + QStringLiteral(" · ") + money(part.amount);
        chips->setText(chipTexts.join(QStringLiteral("   ")));
        chips->setVisible(splitting);
        // The strip shows what would be booked; an unreadable amount is refused on saving.
        const double paid = splitting ? splitTotal() : readTypedNumber(paidNow->text(), 0.0).value.value_or(0.0);
        // An account is asked for only with a single payment above 0 whose method uses one; split
        // payments hide the field.
        account->setVisible(!splitting && paid > 0 && paymentMethodUsesFinancialAccount(method->currentText()));
        // Paying more than the total does not give a negative debt: 1000 less 400 leaves 600, and
        // 1000 less 1200 leaves 0. A rest within the tolerance reads as no debt.
        const double owed = std::max(0.0, purchaseTotal - paid);
        paidText->setText(QStringLiteral("Ödenen ") + money(paid));
        owedText->setText(owed > kSupplierMoneyTolerance ? QStringLiteral("Kalan borç ") + money(owed)
                                                         : QStringLiteral("Borç yok"));
    };
    // The first pass fills the empty form before the dialog is shown, such as the text of the
    // search button, which was made without one.
    redraw();

    auto *cancel =
        kit::button(QStringLiteral("Vazgeç"), "purchaseCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    auto *save =
        kit::button(QStringLiteral("Alışı kaydet"), "purchaseSave", ButtonKind::filled, kit::EnterPress::dialogRule);
    KeyboardStableAlertOptions options;
    options.title = supplier->name + QStringLiteral(" · alış ekle");
    options.titleHelp = QStringLiteral(
        "Ürünleri ekledikçe toplam otomatik hesaplanır. Ödeme yapılan kısım kasa/banka hareketine, kalan tutar "
        "toptancı borcuna işlenir.");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    options.scrollable = true;
    auto wire = [&](QDialog *dialog) {
        kit::fitFormDialog(dialog, content);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        // activated reports the user's own choice, so branchId keeps the current branch until
        // another is picked.
        QObject::connect(branch, &QComboBox::activated, dialog, [&] { branchId = branch->currentData().toString(); });
        QObject::connect(dateButton, &QPushButton::clicked, dialog, [&, dialog] {
            kit::pickDialogDate(dialog, date, [&](const LocalDateTime &day) {
                date = day;
                showDate();
            });
        });
        // The candidates are copied at the click, so a list that choose has read again is the one
        // the picker gets.
        QObject::connect(pick, &QPushButton::clicked, dialog,
                         [&, dialog] { pickCard(dialog, store, areas, candidates, supplier, choose); });
        QObject::connect(newCard, &QPushButton::clicked, dialog,
                         [&, dialog] { newCardFor(dialog, store, areas, supplier, QString(), choose); });
        // Turns the entry fields into a line. The checks run from the card to the quantity, the
        // cost and then duplicates; the first that fails shows its message and leaves the entry as
        // typed.
        QObject::connect(addLine, &QPushButton::clicked, dialog, [&] {
            // A blank cost takes the card's, as a typed 0 does (the line shows it); unreadable text is refused.
            const TypedNumber q = readTypedNumber(quantity->text());
            const TypedNumber c = readTypedNumber(cost->text(), 0.0);
            if (!chosen) return kit::setError(error, QStringLiteral("Önce stoktan bir ürün seçin."));
            // Written as "not above 0" so that a value that is not a number is refused as well.
            if (!q.value || !(*q.value > 0))
                return kit::setError(error, q.refusal(QStringLiteral("Alınan miktarı sıfırdan büyük girin.")));
            if (!c.value)
                return kit::setError(error,
                                     c.refusal(QStringLiteral("Birim alış maliyeti için geçerli bir tutar girin.")));
            if (*c.value < 0) return kit::setError(error, QStringLiteral("Birim alış maliyeti negatif olamaz."));
            // A card may stand in the purchase once. Ids are compared and not pointers, so a
            // second object for the same card counts as the same.
            for (const auto &line : lines)
                if (line.item->id == chosen->id)
                    return kit::setError(
                        error, QStringLiteral("Bu ürün alış listesine zaten eklendi. Önce mevcut satırı kaldırın."));
            // A typed 10 is taken as it is, while 0 with a card cost of 12.5 gives 12.5. The tax
            // data is copied from the card at this moment.
            lines.push_back({chosen, *q.value, *c.value > 0 ? *c.value : chosen->unitCost, chosen->purchaseTaxSpec});
            chosen = nullptr;
            quantity->clear();
            cost->clear();
            kit::setError(error, QString());
            redraw();
        });
        // textChanged also fires when the code sets the text, so filling the field after a split
        // calls redraw too.
        QObject::connect(paidNow, &QLineEdit::textChanged, dialog, [&] { redraw(); });
        QObject::connect(method, &QComboBox::activated, dialog, [&] {
            // The account was chosen for the former method, so it is forgotten and the field is
            // set up anew for the present one.
            accountId.reset();
            account->setArguments(CashType::expense, method->currentText(), std::nullopt);
            redraw();
        });
        QObject::connect(split, &QPushButton::clicked, dialog, [&, dialog] {
            // The split dialog gets copies of the parts and the total as they are at the click;
            // the draft changes only when it answers.
            splitPurchase(dialog, store, parts, total(), [&](std::vector<SupplierPaymentPart> chosenParts) {
                // The parts must be stored before the field is filled, because setText() calls
                // redraw at once and redraw reads them.
                parts = std::move(chosenParts);
                paidNow->setText(amountFieldText(splitTotal()));
                // A split names no single account, so one that was chosen earlier must not be
                // saved with it.
                accountId.reset();
                account->setArguments(CashType::expense, method->currentText(), std::nullopt);
                kit::setError(error, QString());
                redraw();
            });
        });
        // Builds the purchase from the draft and closes the form only if the store takes it.
        QObject::connect(save, &QPushButton::clicked, dialog, [&, dialog] {
            if (lines.empty())
                return kit::setError(error, QStringLiteral("Alışı kaydetmeden önce en az bir ürün satırı ekleyin."));
            SupplierPurchase purchase;
            purchase.branchId = branchId;
            purchase.date = date;
            purchase.description = description->toPlainText();
            purchase.invoiceNumber = invoiceNumber->text();
            const TypedNumber paid = readTypedNumber(paidNow->text(), 0.0);
            // The typed amount matters only without parts; with parts the field merely repeats
            // their sum and is not checked.
            if (parts.empty() && !paid.value)
                return kit::setError(error, paid.refusal(QStringLiteral("Şimdi ödenen için geçerli bir tutar girin.")));
            // With a split the amounts travel in paymentParts alone: parts of 300 and 200 go along
            // with a paidAmount of 0.
            purchase.paidAmount = parts.empty() ? *paid.value : 0.0;
            purchase.paymentMethod = method->currentText();
            purchase.financialAccountId = accountId;
            purchase.paymentParts = parts;
            for (const auto &line : lines)
                purchase.lines.push_back({line.item, line.quantity, line.unitCost, line.taxSpec});
            // A returned text is the reason for the refusal; it is shown and the dialog stays
            // open, so nothing typed is lost. No text means the purchase was taken.
            if (auto refusal = addSupplierPurchaseBatch(store, *supplier, purchase))
                return kit::setError(error, *refusal);
            dialog->accept();
        });
    };
    const QString dialogName = QStringLiteral("supplierPurchaseDialog");
    // The handlers refer to this coroutine's locals, so the draft has to live until the dialog has
    // closed; awaiting it here ensures that.
    co_await kit::showAlertDialog(context, std::move(options), dialogName, wire);
}
