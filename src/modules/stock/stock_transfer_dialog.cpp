/*
 * Lets one branch request stock from another and follows each transfer through its steps, in a
 * panel shown as a modal dialog. The panel's fields hold the draft: two branch ids, the selected
 * item, the lines and an error text. Handlers change those fields and then call redraw(), which
 * builds a new body from them and from the store, so no handler updates the body's labels or
 * buttons itself. Sending and the card steps are coroutines that mark themselves as running,
 * redraw, await the store and continue if the panel still exists. An item comes from a separate
 * picker dialog, whose answer goes through selectItem().
 */
#include "modules/stock/stock_transfer_dialog.h"

#include <QComboBox>
#include <QGridLayout>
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

#include "core/records/business.h"
#include "core/records/stock.h"
#include "core/rules/catalogue_texts.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/rules/permissions.h"
#include "core/rules/stock_rules.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_stock_transfers.h"
#include "core/store/dashboard_figures.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/dialog_barrier.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/picker_list.h"
#include "kit/row_list.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"

using kit::textLabel;

namespace {

// An id that matches no branch is returned as it stands, so a transfer's route still shows
// something on that side.
QString branchName(const StoreFace &store, const QString &id) {
    for (const auto &branch : store.branches)
        if (branch->id == id) return branch->name;
    return id;
}

// The picker, the draft lines and the transfer cards share this, so the same amount reads alike in
// all three.
QString lineQuantity(double quantity, StockUnit unit) {
    return formatDecimal(quantity, 2) + QLatin1Char(' ') + stockUnitLabel(unit);
}

// Each entry carries its branch id as item data, which the panel's handlers read back with
// itemData(); the visible name never serves as a key.
QComboBox *branchCombo(const std::vector<std::shared_ptr<BusinessBranch>> &branches, const QString &chosen,
                       const char *objectName) {
    auto *combo = new QComboBox;
    combo->setObjectName(QLatin1String(objectName));
    for (const auto &branch : branches) combo->addItem(branch->name, branch->id);
    // findData() gives -1 for an id that is not in the list, and max() turns that into 0, the
    // first entry.
    combo->setCurrentIndex(std::max(0, combo->findData(chosen)));
    return combo;
}

// A label 92 wide in bold and its value.
QWidget *auditLine(const QString &label, const QString &value) {
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("auditLine"));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *name = textLabel(label, 12, QFont::Bold, theme::onSurface, "auditLabel");
    // The fixed width lines up the values when several of these rows stand under each other.
    name->setFixedWidth(92);
    layout->addWidget(name);
    layout->addWidget(textLabel(value, 12, QFont::Normal, theme::mutedText, "auditValue"), 1);
    return line;
}

// Matches the picker's query against a card's name, brand, category and barcode (digits alone too).
bool pickerMatches(const StockItem &item, const QString &query) {
    // The query must arrive trimmed and lowered, as relist() in the picker hands it over; only the
    // card's side is lowered here.
    if (query.isEmpty()) return true;
    if (simpleLower(item.name).contains(query) || simpleLower(item.brand).contains(query) ||
        simpleLower(item.category).contains(query) || simpleLower(item.barcode.trimmed()).contains(query))
        return true;
    auto digits = [](const QString &text) {
        QString only;
        for (QChar c : text)
            if (c.isDigit()) only += c;
        return only;
    };
    // The second try compares digits alone, so the query "869-12" becomes 86912 and finds the
    // barcode 8691234.
    const QString queryDigits = digits(query);
    // An empty text is contained in every text, so without the first test a query with no digits
    // would match each card.
    return !queryDigits.isEmpty() && digits(item.barcode).contains(queryDigits);
}

// Completes with the picked item, or with null when the dialog was left without a pick. The
// lambdas below capture this coroutine's locals by reference; that holds because the frame stays
// alive while the dialog is awaited.
QCoro::Task<std::shared_ptr<StockItem>> showStockItemPicker(QWidget *context,
                                                            std::vector<std::shared_ptr<StockItem>> offered,
                                                            QString sourceBranchId, AppStore &store) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("transferPickerContent"));
    const QSize window = dialogWindowSize(context);
    // 680 wide as far as the dialog's 720 less its content's margins (24 each side) lets it be.
    constexpr int kDialogMaxWidth = 720;
    // Gives 672, since 720 - 48 is below 680.
    const int wide = std::min(680, kDialogMaxWidth - 48);
    // A window from 700 wide gets the 672. A narrower one gets its width less 60 but at least 280:
    // 500 gives 440, 320 gives 280. The height is 62 percent of the window's, held between 300 and
    // 460: 600 gives 372, 800 gives 460.
    content->setFixedSize(window.width() >= 700 ? wide : std::max(280, window.width() - 60),
                          std::clamp(int(window.height() * 0.62), 300, 460));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("transferPickerSearch"));
    field->setPlaceholderText(QStringLiteral("Ad, marka, kategori veya barkod"));
    layout->addWidget(labelledField(QStringLiteral("Ürün adı veya barkod ara"), field,
                                    pickerGlyph(PickerGlyph::search, theme::mutedText)));
    auto *list = new kit::RowList(QStringLiteral("Eşleşen stoklu ürün bulunamadı."), false, false);
    list->setObjectName(QStringLiteral("transferPickerList"));
    layout->addWidget(list, 1);
    // Runs parallel to the list's rows: row n on screen is shown[n]. relist() fills both in one
    // loop, and onPicked depends on that order.
    std::vector<std::shared_ptr<StockItem>> shown;
    auto relist = [&] {
        const QString query = simpleLower(field->text().trimmed());
        shown.clear();
        std::vector<kit::ListRow> rows;
        for (const auto &item : offered) {
            if (!pickerMatches(*item, query)) continue;
            shown.push_back(item);
            QStringList second;
            if (!item->barcode.trimmed().isEmpty()) second << QStringLiteral("Barkod: ") + item->barcode;
            // The amount is what the source branch holds, not the card's overall stock, because
            // the request is checked against that branch.
            second << QStringLiteral("Mevcut: ") +
                          lineQuantity(stockQuantityForBranch(faceOf(store), *item, sourceBranchId), item->unit);
            kit::ListCell cell{item->name, 1, true};
            cell.subtitle = second.join(QStringLiteral(" · "));
            rows.push_back({appIcon(AppIcon::inventory, theme::primary), {cell}});
        }
        list->setRows(std::move(rows));
    };
    // Fills the list before the dialog opens; the field is still empty, so each offered item is
    // listed.
    relist();
    std::shared_ptr<StockItem> picked;
    auto *cancel =
        kit::button(QStringLiteral("Vazgeç"), "transferPickerCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Ürün seç");
    options.content = content;
    options.actions = {cancel};
    // 16777215 is Qt's largest widget size, which leaves the height without a limit; only the
    // width is capped.
    options.maxSize = QSize(kDialogMaxWidth, 16777215);
    // The dialog is the context of these connections, so they end with it. Handlers that close it
    // copy the pointer, because the parameter is gone once wire returns.
    auto wire = [&](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(field, &QLineEdit::textChanged, dialog, [&] { relist(); });
        QObject::connect(field, &QLineEdit::returnPressed, dialog, [&, dialog] {
            // Enter picks when the query has narrowed the list to a single item. With none or
            // several it does nothing, and the dialog stays open.
            if (shown.size() != 1) return;
            picked = shown.front();
            dialog->accept();
        });
        list->onPicked = [&, dialog](int row) {
            picked = shown.at(std::size_t(row));
            dialog->accept();
        };
        field->setFocus();
    };
    const QString dialogName = QStringLiteral("transferItemPicker");
    co_await kit::showAlertDialog(context, std::move(options), dialogName, wire);
    co_return picked;
}

}  // namespace

// The branch lists are read once here and reused by each redraw. Both branch ids, the two text
// fields and bodySlot_ must be ready before the closing redraw(), which uses them all.
StockTransferPanel::StockTransferPanel(AppStore &store, QWidget *parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("stockTransferPanel"));
    overview_ = stockOverviewBranches(faceOf(store_));
    accessible_ = accessibleBranches(faceOf(store_));
    for (const auto &branch : accessible_)
        if (branch->id == faceOf(store_).currentBranchId) requestingBranchId_ = branch->id;
    // Taken when the current branch is not among the accessible ones: the first accessible branch
    // asks instead. With no accessible branch the id stays empty.
    if (requestingBranchId_.isEmpty() && !accessible_.empty()) requestingBranchId_ = accessible_.front()->id;
    // The source starts as the first overview branch that is not the requesting one, since a
    // branch cannot be offered as its own source.
    for (const auto &branch : overview_)
        if (branch->id != requestingBranchId_) {
            sourceBranchId_ = branch->id;
            break;
        }

    // The quantity and note fields are made once, outside redraw(), which moves them from the old
    // body to the new one.
    quantity_ = new QLineEdit;
    quantity_->setObjectName(QStringLiteral("transferQuantity"));
    quantity_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    note_ = new QPlainTextEdit;
    note_->setObjectName(QStringLiteral("transferNote"));
    note_->setTabChangesFocus(true);
    // Room for two lines of text plus 18 pixels: a line spacing of 16 gives 50.
    note_->setFixedHeight(2 * note_->fontMetrics().lineSpacing() + 18);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(22, 16, 12, 12);
    header->addWidget(
        textLabel(QStringLiteral("Stok talepleri ve sevkler"), 18, QFont::Black, theme::onSurface, "transferTitle"), 1);
    auto *closeIcon = new QToolButton;
    closeIcon->setObjectName(QStringLiteral("transferCloseIcon"));
    closeIcon->setIcon(pickerGlyph(PickerGlyph::close, theme::onSurface));
    closeIcon->setAutoRaise(true);
    closeIcon->setToolTip(QStringLiteral("Kapat"));
    // Tested at the click because the opener sets onClose after the constructor has run.
    connect(closeIcon, &QToolButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    header->addWidget(closeIcon);
    outer->addLayout(header);
    outer->addWidget(kit::divider());
    auto *scroll = kit::plainScroll("transferScroll");
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("transferBody"));
    // This layout lasts as long as the panel; redraw() swaps the widget inside it, while the
    // header, the footer and the scroll area stay.
    bodySlot_ = new QVBoxLayout(holder);
    bodySlot_->setContentsMargins(22, 16, 22, 18);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);
    outer->addWidget(kit::divider());
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(12, 8, 16, 10);
    footer->addStretch(1);
    auto *close = kit::button(QStringLiteral("Kapat"), "transferClose", ButtonKind::text, kit::EnterPress::dialogRule);
    connect(close, &QPushButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    footer->addWidget(close);
    outer->addLayout(footer);
    redraw();
}

// The checks run from widest to narrowest: not signed in, no verified access, the owner role, then
// the staff permission. The first that holds gives the full scope. transferCard() uses the result
// to offer the steps of both branches; it decides which buttons appear, and the store still
// answers each step.
bool StockTransferPanel::adminScope() const {
    if (!faceOf(store_).signedIn) return true;
    if (!faceOf(store_).hasVerifiedVeterinaryAccess()) return true;
    const auto user = faceOf(store_).currentUser();
    if (user && user->role == roles::owner) return true;
    return faceOf(store_).hasPermission(UserPermission::staffManage);
}

std::vector<std::shared_ptr<StockItem>> StockTransferPanel::offeredItems() const {
    std::vector<std::shared_ptr<StockItem>> items;
    // The limit keeps rounding remains out of the list: 0.00005 left of a card is not offered,
    // 0.01 is.
    for (const auto &item : faceOf(store_).stockItems)
        if (item->isActive && stockQuantityForBranch(faceOf(store_), *item, sourceBranchId_) > 0.0001)
            items.push_back(item);
    // A stable sort keeps cards of the same name in the store's order, so they do not swap places
    // between redraws.
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a->name < b->name; });
    return items;
}

std::vector<std::shared_ptr<StockTransfer>> StockTransferPanel::shownTransfers() const {
    std::vector<std::shared_ptr<StockTransfer>> shown;
    for (const auto &transfer : faceOf(store_).stockTransfers)
        if (stockTransferVisibleToCurrentUser(faceOf(store_), *transfer)) shown.push_back(transfer);
    // The operands are swapped to put the newest first; transfers made at the same moment keep the
    // store's order.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto &a, const auto &b) { return b->createdAt < a->createdAt; });
    return shown;
}

// Keeps the two branches apart. With A asking B, choosing B as the requesting branch moves the
// source to the first overview branch other than B, which may be A.
void StockTransferPanel::chooseRequestingBranch(const QString &id) {
    requestingBranchId_ = id;
    if (sourceBranchId_ == id)
        for (const auto &branch : overview_)
            if (branch->id != id) {
                sourceBranchId_ = branch->id;
                break;
            }
    // The draft is dropped even when the source stayed the same; the note is kept.
    lines_.clear();
    selected_.reset();
    quantity_->clear();
    error_.clear();
    redraw();
}

// The lines were checked against the former source's stock, so they cannot be carried over. The id
// is taken as given: the combo in redraw() has already left the requesting branch out.
void StockTransferPanel::chooseSourceBranch(const QString &id) {
    sourceBranchId_ = id;
    lines_.clear();
    selected_.reset();
    quantity_->clear();
    error_.clear();
    redraw();
}

// The typed quantity and the existing lines stay, so the amount may be entered before or after the
// item is picked.
void StockTransferPanel::selectItem(std::shared_ptr<StockItem> item) {
    selected_ = std::move(item);
    error_.clear();
    redraw();
}

void StockTransferPanel::setQuantityText(const QString &text) { quantity_->setText(text); }

// Checks the draft entry and either stores it as a line or sets error_. After a refusal the
// selected item and the typed text stay for correction; after a success both are cleared for the
// next item.
void StockTransferPanel::addLine() {
    if (!selected_) {
        error_ = QStringLiteral("Talep edilecek ürünü seçin.");
        redraw();
        return;
    }
    const TypedNumber typed = readTypedNumber(quantity_->text());
    // Text that gives no value counts as 0 here and so falls into the refusal branch below.
    const double quantity = typed.value.value_or(0.0);
    // The tolerance lets through an amount that equals the stock but differs from it by a rounding
    // remainder.
    if (quantity > 0 &&
        quantity <= stockQuantityForBranch(faceOf(store_), *selected_, sourceBranchId_) + kStockTolerance) {
        // An item that already has a line gets its quantity replaced, not added to: 3 and then 5
        // leaves 5. The stock check above therefore always sees the whole amount of the line.
        auto same =
            std::find_if(lines_.begin(), lines_.end(), [this](const auto &l) { return l.first == selected_->id; });
        if (same != lines_.end())
            same->second = quantity;
        else
            lines_.emplace_back(selected_->id, quantity);
        selected_.reset();
        quantity_->clear();
        error_.clear();
    } else {
        error_ = typed.refusal(QStringLiteral("Miktar sıfırdan büyük olmalı ve kaynak mağaza stoğunu aşmamalıdır."));
    }
    redraw();
}

// An id without a line changes nothing. A shown error stays, because error_ is not touched.
void StockTransferPanel::removeLine(const QString &itemId) {
    std::erase_if(lines_, [&itemId](const auto &line) { return line.first == itemId; });
    redraw();
}

// The items are worked out at the click, so the picker shows the stock of that moment and not that
// of the last redraw.
QCoro::Task<> StockTransferPanel::pickItem() {
    QPointer<StockTransferPanel> self(this);
    auto offered = offeredItems();
    const QString source = sourceBranchId_;
    std::shared_ptr<StockItem> item = co_await showStockItemPicker(this, std::move(offered), source, store_);
    // The panel may have been deleted while the picker was open; self is then null and no member
    // may be touched.
    if (item && self) selectItem(item);
}

// Sends the draft as one request. sending_ refuses a second call while the first is waiting, and
// redraw() shows it as a busy button.
QCoro::Task<> StockTransferPanel::sendRequest() {
    if (sending_) co_return;
    sending_ = true;
    error_.clear();
    redraw();
    QPointer<StockTransferPanel> self(this);
    // The request copies the draft, so edits made while the store works do not alter what was
    // sent.
    StockTransferRequest request{.fromBranchId = sourceBranchId_,
                                 .toBranchId = requestingBranchId_,
                                 .quantities = lines_,
                                 .note = note_->toPlainText()};
    const std::optional<QString> answer = co_await requestStockTransferSafely(store_, std::move(request));
    // Must come before the first use of a member after the wait, since the panel may be gone by
    // now.
    if (!self) co_return;
    sending_ = false;
    // An empty answer means success and clears the error; a text is the reason for the refusal.
    error_ = answer.value_or(QString());
    // The draft is emptied only after a success, so a refused request can be corrected and sent
    // again.
    if (!answer) {
        lines_.clear();
        selected_.reset();
        quantity_->clear();
        note_->clear();
    }
    redraw();
}

// Runs one step of one transfer. running_ holds transfer ids, so two different cards can work at
// the same time while a second click on the same card is ignored. The arguments are taken by value
// because the coroutine outlives the click that started it.
QCoro::Task<> StockTransferPanel::runAction(QString transferId, QString action) {
    if (running_.count(transferId)) co_return;
    running_.insert(transferId);
    error_.clear();
    redraw();
    QPointer<StockTransferPanel> self(this);
    std::optional<QString> answer;
    // Any text other than "cancel" and "ship" ends in the receive branch, so a new step needs its
    // own test ahead of the else.
    if (action == QLatin1String("cancel"))
        answer = co_await cancelStockTransferRequestSafely(store_, transferId);
    else if (action == QLatin1String("ship"))
        answer = co_await shipStockTransferSafely(store_, transferId);
    else
        answer = co_await receiveStockTransferSafely(store_, transferId);
    if (!self) co_return;
    running_.erase(transferId);
    error_ = answer.value_or(QString());
    redraw();
}

// Replaces the whole body: frees the two fields, retires the old body, builds a new one from the
// panel's state and puts it in bodySlot_. A value that must outlast a redraw, such as an opened
// card, has to live in a member.
void StockTransferPanel::redraw() {
    // The two text fields live across redraws: they keep what was typed.
    quantity_->setParent(nullptr);
    // Both fields must leave the old body before it goes, because Qt deletes a widget's children
    // along with it.
    note_->setParent(nullptr);
    if (body_) {
        // The deletion waits for the event loop, so hiding keeps the old body from showing beside
        // the new one.
        body_->hide();
        // redraw() is often called from the click of a button inside this body; deleting it at
        // once would destroy the sender in the middle of its own signal.
        body_->deleteLater();
    }
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("transferContent"));
    auto *column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(kit::paragraph(QStringLiteral("Talep oluşturulduğunda stok değişmez. Gönderildiğinde kaynak "
                                                    "mağazadan düşer; teslim alındığında hedef mağazaya girer."),
                                     13, theme::mutedText));

    auto *requesting = branchCombo(accessible_, requestingBranchId_, "transferRequesting");
    // The requesting branch is left out, so the form cannot name the same branch on both sides.
    std::vector<std::shared_ptr<BusinessBranch>> sources;
    for (const auto &branch : overview_)
        if (branch->id != requestingBranchId_) sources.push_back(branch);
    auto *source = branchCombo(sources, sourceBranchId_, "transferSource");
    // activated comes from the user's choice and not from setCurrentIndex(), so filling the combos
    // here does not call the choose methods and start another redraw.
    connect(requesting, &QComboBox::activated, this,
            [this, requesting](int index) { chooseRequestingBranch(requesting->itemData(index).toString()); });
    connect(source, &QComboBox::activated, this,
            [this, source](int index) { chooseSourceBranch(source->itemData(index).toString()); });
    auto *branches = new QGridLayout;
    branches->setHorizontalSpacing(12);
    branches->setVerticalSpacing(10);
    // 44 is the sum of the body's side margins, 22 and 22, so the combos stand side by side from a
    // panel width of 624. This is decided at each redraw and not on a resize.
    const bool sideBySide = width() - 44 >= 580 || width() == 0;
    auto *requestingBox = kit::labelled(QStringLiteral("Talep eden mağaza"), requesting);
    auto *sourceBox = kit::labelled(QStringLiteral("Stok istenecek mağaza"), source);
    branches->addWidget(requestingBox, 0, 0);
    branches->addWidget(sourceBox, sideBySide ? 0 : 1, sideBySide ? 1 : 0);
    column->addLayout(branches);

    const auto offered = offeredItems();
    auto *itemField = kit::button(offered.empty() ? QStringLiteral("Kaynak mağazada stoklu ürün yok")
                                  : selected_     ? selected_->name
                                                  : QStringLiteral("Ürün seçmek için tıklayın"),
                                  "transferItem", ButtonKind::outlined, kit::EnterPress::dialogRule,
                                  appIcon(AppIcon::inventory, theme::primary));
    itemField->setStyleSheet(
        QStringLiteral("QPushButton#transferItem { text-align: left; padding-left: 12px; padding-right: 36px; }"));
    // The search mark stands inside the field's end.
    auto *itemFieldEnd = new QHBoxLayout(itemField);
    itemFieldEnd->setContentsMargins(0, 0, 12, 0);
    itemFieldEnd->addStretch(1);
    auto *searchMark = kit::iconLabel(pickerGlyph(PickerGlyph::search, theme::mutedText), 18);
    searchMark->setObjectName(QStringLiteral("transferItemSearch"));
    // Mouse events pass through the mark to the button, so a click on it opens the picker too.
    searchMark->setAttribute(Qt::WA_TransparentForMouseEvents);
    itemFieldEnd->addWidget(searchMark);
    itemField->setMinimumHeight(42);
    itemField->setEnabled(!offered.empty());
    // The returned task is not kept: the coroutine starts at once and runs on by itself. The same
    // goes for sendRequest() and runAction() below.
    connect(itemField, &QPushButton::clicked, this, [this] { pickItem(); });
    column->addWidget(kit::labelled(QStringLiteral("Talep edilecek ürün"), itemField));

    auto *quantityRow = new QHBoxLayout;
    quantityRow->setSpacing(10);
    quantityRow->addWidget(kit::labelled(QStringLiteral("Miktar"), quantity_), 1);
    auto *add =
        kit::button(QStringLiteral("+  Ekle"), "transferAddLine", ButtonKind::outlined, kit::EnterPress::dialogRule);
    add->setMinimumHeight(40);
    connect(add, &QPushButton::clicked, this, &StockTransferPanel::addLine);
    quantityRow->addWidget(add, 0, Qt::AlignBottom);
    column->addLayout(quantityRow);

    if (!lines_.empty()) {
        auto *linesBox = new QVBoxLayout;
        linesBox->setSpacing(4);
        for (const auto &[itemId, quantity] : lines_) {
            // A card the store no longer finds gives null; the line then shows the item id, with
            // piece as its unit.
            const auto item = stockItemByIdOrNull(faceOf(store_), itemId);
            auto *row = new kit::PaintedBox(theme::chipBackground, QColor(), 0, "transferLine", 8);
            auto *rowLine = new QHBoxLayout(row);
            rowLine->setContentsMargins(12, 6, 6, 6);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            texts->addWidget(textLabel(item ? item->name : itemId, 13, QFont::DemiBold, theme::onSurface));
            texts->addWidget(textLabel(lineQuantity(quantity, item ? item->unit : StockUnit::piece), 12, QFont::Normal,
                                       theme::mutedText, "transferLineQuantity"));
            rowLine->addLayout(texts, 1);
            auto *remove = new QToolButton;
            remove->setObjectName(QStringLiteral("transferRemoveLine"));
            remove->setIcon(pickerGlyph(PickerGlyph::close, theme::mutedText));
            remove->setAutoRaise(true);
            remove->setToolTip(QStringLiteral("Satırı kaldır"));
            // The id is copied because removeLine() takes a reference and erases the pair that
            // itemId refers to.
            connect(remove, &QToolButton::clicked, this, [this, id = itemId] { removeLine(id); });
            rowLine->addWidget(remove);
            linesBox->addWidget(row);
        }
        column->addLayout(linesBox);
    }
    column->addWidget(kit::labelled(QStringLiteral("Talep notu"), note_));

    auto *sendRow = new QHBoxLayout;
    sendRow->addStretch(1);
    auto *send = new BusyButton(QStringLiteral("Talep et"), ButtonKind::filled);
    send->setObjectName(QStringLiteral("transferSend"));
    send->setNormalIcon(lineIcon(LineIcon::send, theme::onPrimary));
    send->setMinimumHeight(40);
    // Needs at least one line and no send in progress; the quantity field alone does not count
    // until it was added.
    send->setEnabled(!lines_.empty() && !sending_);
    if (sending_) send->setBusy(true, QStringLiteral("Gönderiliyor"));
    connect(send, &QPushButton::clicked, this, [this] { sendRequest(); });
    sendRow->addWidget(send);
    column->addLayout(sendRow);
    if (!error_.isEmpty()) {
        auto *error = textLabel(error_, 13, QFont::Bold, theme::error, "transferError");
        error->setWordWrap(true);
        column->addWidget(error);
    }

    column->addWidget(kit::divider());
    const auto shown = shownTransfers();
    auto *listHeader = new QHBoxLayout;
    listHeader->addWidget(textLabel(QStringLiteral("Bekleyen talepler ve sevkler"), 15, QFont::Black, theme::onSurface),
                          1);
    // Counts each transfer the user may see, while the loop below draws at most 12 cards: 20
    // transfers read as 20 here and show the newest 12.
    listHeader->addWidget(textLabel(QString::number(shown.size()) + QStringLiteral(" belge"), 13, QFont::Medium,
                                    theme::mutedText, "transferCount"));
    column->addLayout(listHeader);
    if (shown.empty()) {
        auto *none = textLabel(QStringLiteral("Henüz stok talebi bulunmuyor."), 13, QFont::Normal, theme::mutedText,
                               "transferNone");
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
    }
    for (std::size_t i = 0; i < shown.size() && i < 12; ++i) column->addWidget(transferCard(shown[i]));
    column->addStretch(1);
    bodySlot_->addWidget(body_);
}

// Builds one transfer's card. A closed card ends after its head; an open one adds the lines, the
// note, the audit rows and the steps the user may take in the present status.
QWidget *StockTransferPanel::transferCard(const std::shared_ptr<StockTransfer> &transfer) {
    auto *card = kit::cardBox("transferCard");
    card->setProperty("transferId", transfer->id);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 10, 10);
    column->setSpacing(6);
    const bool open = expanded_.count(transfer->id) > 0;
    auto *head = new QPushButton;
    head->setObjectName(QStringLiteral("transferCardHead"));
    head->setFlat(true);
    head->setCursor(Qt::PointingHandCursor);
    auto *headLine = new QHBoxLayout(head);
    headLine->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(branchName(faceOf(store_), transfer->fromBranchId) + QStringLiteral(" → ") +
                                   branchName(faceOf(store_), transfer->toBranchId),
                               14, QFont::Black, theme::onSurface, "transferRoute"));
    texts->addWidget(textLabel(QStringLiteral("Belge ") + stockTransferDocumentNumber(transfer->id) +
                                   QStringLiteral(" · ") + stockTransferStatusLabel(transfer->status) +
                                   QStringLiteral(" · ") + formatDateTime(transfer->createdAt),
                               12, QFont::Normal, theme::mutedText, "transferSubtitle"));
    headLine->addLayout(texts, 1);
    headLine->addWidget(textLabel(open ? QStringLiteral("▴") : QStringLiteral("▾"), 16, QFont::Bold, theme::mutedText));
    // A push button works out its size from its own text and icon, not from a layout placed in it,
    // so the height is taken from the labels.
    head->setMinimumHeight(texts->sizeHint().height() + 4);
    connect(head, &QPushButton::clicked, this, [this, id = transfer->id] {
        // erase() returns how many ids it removed: 1 closes an open card, 0 means it was closed
        // and the id is added. The set lives in the panel, so open cards stay open across redraws.
        if (!expanded_.erase(id)) expanded_.insert(id);
        redraw();
    });
    column->addWidget(head);
    if (!open) return card;

    column->addWidget(kit::divider());
    for (const StockTransferLine &line : transfer->lines) {
        const auto item = stockItemByIdOrNull(faceOf(store_), line.stockItemId);
        auto *row = new QHBoxLayout;
        row->addWidget(textLabel(item ? item->name : line.stockItemId, 13, QFont::Normal, theme::onSurface), 1);
        row->addWidget(textLabel(lineQuantity(line.quantity, item ? item->unit : StockUnit::piece), 13, QFont::DemiBold,
                                 theme::onSurface));
        column->addLayout(row);
    }
    if (!transfer->note.trimmed().isEmpty())
        column->addWidget(kit::paragraph(QStringLiteral("Not: ") + transfer->note, 12, theme::onSurface));
    auto audit = [this](const std::optional<QString> &user, const LocalDateTime &at) {
        return stockTransferUserName(faceOf(store_), user) + QStringLiteral(" · ") + formatDateTime(at);
    };
    column->addWidget(auditLine(QStringLiteral("Talep eden"), audit(transfer->createdByUserId, transfer->createdAt)));
    // Each later step has its row once its time is set, and this test is also what allows the
    // optional to be read.
    if (transfer->shippedAt)
        column->addWidget(
            auditLine(QStringLiteral("Gönderen"), audit(transfer->shippedByUserId, *transfer->shippedAt)));
    if (transfer->receivedAt)
        column->addWidget(
            auditLine(QStringLiteral("Teslim alan"), audit(transfer->receivedByUserId, *transfer->receivedAt)));
    if (transfer->cancelledAt)
        column->addWidget(
            auditLine(QStringLiteral("İptal eden"), audit(transfer->cancelledByUserId, *transfer->cancelledAt)));

    const bool admin = adminScope();
    // Each side is judged by itself, because shipping belongs to the source branch and receiving
    // to the target.
    const bool fromOpen = admin || branchAvailableToCurrentUser(faceOf(store_), transfer->fromBranchId);
    const bool toOpen = admin || branchAvailableToCurrentUser(faceOf(store_), transfer->toBranchId);
    const bool busy = actionRunning(transfer->id);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto addAction = [&](const QString &text, ButtonKind kind, const char *name, const QString &action,
                         const QIcon &icon) {
        auto *b = kit::button(text, name, kind, kit::EnterPress::dialogRule, icon);
        b->setEnabled(!busy);
        // The id and the action are copied into the handler, as the references this helper
        // captures end with transferCard().
        connect(b, &QPushButton::clicked, this, [this, id = transfer->id, action] { runAction(id, action); });
        actions->addWidget(b);
    };
    // Either side may cancel a request, the source ships it and the target receives it once it is
    // in transit. A user with the source branch alone sees cancel and ship at first and no button
    // after shipping. Any other status offers none.
    if (transfer->status == StockTransferStatus::requested && (fromOpen || toOpen))
        addAction(QStringLiteral("İptal et"), ButtonKind::text, "transferCancel", QStringLiteral("cancel"),
                  pickerGlyph(PickerGlyph::close, theme::primary));
    if (transfer->status == StockTransferStatus::requested && fromOpen)
        addAction(QStringLiteral("Gönder"), ButtonKind::filled, "transferShip", QStringLiteral("ship"),
                  pickerGlyph(PickerGlyph::truck, theme::onPrimary));
    if (transfer->status == StockTransferStatus::inTransit && toOpen)
        addAction(QStringLiteral("Teslim aldım"), ButtonKind::filled, "transferReceive", QStringLiteral("receive"),
                  appIcon(AppIcon::inventory, theme::onPrimary));
    column->addLayout(actions);
    return card;
}

// Ends without showing anything when there are fewer than two overview branches or no accessible
// one, since a request needs two different branches.
QCoro::Task<> showStockTransferDialog(QWidget *context, AppStore &store) {
    if (stockOverviewBranches(faceOf(store)).size() < 2 || accessibleBranches(faceOf(store)).empty()) co_return;
    QPointer<QWidget> owner(context);
    co_await waitForDialogRouteToSettle();
    // The context may be deleted during the wait, so it is tested before its window is asked for.
    if (!owner) co_return;
    QWidget *window = owner->window();
    auto *panel = new StockTransferPanel(store);
    // Leaves 48 pixels of the window free each way, up to 880 by 760: a window of 1280 by 720
    // gives 880 by 672.
    panel->setFixedSize(std::min(880, window->width() - 48), std::min(760, window->height() - 48));
    QPointer<KeyboardSafeDialog> dialog = centredPanelDialog(panel, 880, owner, QStringLiteral("stockTransferDialog"));
    // Both close buttons of the panel end here, so closing always goes through the dialog's
    // reject().
    panel->onClose = [target = dialog.data()] { target->reject(); };
    co_await showDialogAndWait(dialog.data());
    // The dialog may already have been deleted with its owner; the guarded pointer is null then
    // and the deletion is skipped.
    if (dialog) dialog->deleteLater();
    co_await waitForDialogRouteToSettle();
}
