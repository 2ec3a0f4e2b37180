/*
 * Builds the stock dialogs: the search, the movement history, the full stock card, a shorter card
 * for a product met in a purchase, and the entry of a movement. Each is a coroutine that builds
 * its widgets, connects them in a local wire function once the dialog exists, and waits for it to
 * close. The handlers mostly work on the coroutine's locals by reference, so they may run only
 * while it waits. The forms check the typed numbers, then hand the values to the store's
 * functions; a returned text means refusal, is shown in the form and keeps it open.
 */
#include "modules/stock/stock_dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/records/tax.h"
#include "core/rules/catalogue_texts.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/rules/text_folding.h"
#include "core/rules/ticket_rules.h"
#include "core/store/app_store.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_suppliers.h"
#include "core/store/dashboard_figures.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/picker_list.h"
#include "kit/row_list.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/stock/stock_lists.h"
#include "shared/area_registry.h"
#include "shared/barcode_scanner_dialog.h"
#include "shared/compact_date_picker.h"
#include "shared/customer_dialogs.h"
#include "shared/edit_conflicts.h"
#include "shared/financial_account_field.h"
#include "shared/payment_methods.h"
#include "shared/tax_combos.h"

namespace {

// A field's camera button: reads a barcode into it.
QAction *addScanAction(QLineEdit *field, QWidget *context, const QString &title, std::function<void()> onScanned) {
    QAction *scan = field->addAction(lineIcon(LineIcon::barcodeScanner, theme::primary), QLineEdit::TrailingPosition);
    scan->setObjectName(QStringLiteral("scanBarcode"));
    scan->setToolTip(QStringLiteral("Kamerayla barkod okut"));
    // The click comes later, so the title and the callback are copied. The field is the
    // connection's context and ends it when it goes; the context widget is a plain pointer and
    // must live at least as long as the field.
    QObject::connect(scan, &QAction::triggered, field, [field, context, title, onScanned] {
        scanBarcodeIntoController(context, field, title, onScanned);
    });
    return scan;
}

// The history's direction mark: an arrow down and right (out) or up and right (in).
QIcon directionIcon(bool outgoing, const QColor &colour) {
    // 44 pixels at a ratio of 2 give a drawing area of 22 by 22, which is what the coordinates
    // below refer to.
    QPixmap pixmap(QSize(44, 44));
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Out runs from (6, 6) down to (16, 16), in from (6, 16) up to (16, 6), since y grows
    // downwards. The two short strokes after it start at the tip and form the head, so they change
    // along with the direction.
    const QPointF from = outgoing ? QPointF(6, 6) : QPointF(6, 16);
    const QPointF to = outgoing ? QPointF(16, 16) : QPointF(16, 6);
    painter.drawLine(from, to);
    painter.drawLine(to, outgoing ? QPointF(16, 9) : QPointF(9, 6));
    painter.drawLine(to, outgoing ? QPointF(9, 16) : QPointF(16, 13));
    return QIcon(pixmap);
}

// The pickers a dialog opens: each hands its answer on only while the dialog is still open. Free functions,
// not lambdas: a coroutine lambda's captures die with the lambda, before the picker answers.
QCoro::Task<> pickDateRange(QPointer<QDialog> open, CompactDateRange initial,
                            std::function<void(const CompactDateRange &)> apply) {
    // The dialog pointer, the first range and the callback are taken by value: the click handler
    // that starts this returns before the picker answers.
    const QString help = QStringLiteral("Stok hareketi tarih aralığı");
    const std::optional<CompactDateRange> chosen = co_await showCompactDateRangePicker(
        open.data(), LocalDateTime(2020, 1, 1), initial, LocalDateTime(2035, 1, 1), help);
    // No answer leaves the filter as it was. The dialog is tested after the wait, because the
    // callback writes to locals of the dialog's coroutine, and those are gone once the dialog is.
    if (chosen && open) apply(*chosen);
}

// The suppliers area's quick supplier, through the registry (the button shows only when it is there).
QCoro::Task<> addQuickSupplier(QPointer<QDialog> open, AppStore &store, AreaRegistry &areas,
                               std::function<void(const std::shared_ptr<SupplierAccount> &)> apply) {
    // Calling an empty function object would throw, so a registry without this action ends the
    // call here.
    if (!areas.actions.addQuickSupplier) co_return;
    QCoro::Task<std::shared_ptr<SupplierAccount>> adding = areas.actions.addQuickSupplier(open.data(), store);
    std::shared_ptr<SupplierAccount> created = co_await std::move(adding);
    // Nothing is applied when no supplier was made, so the form keeps the choice it had.
    if (created && open) apply(created);
}

// Works on its own copy of the choices, so a supplier added to the form's list meanwhile doesn't
// disturb an open picker. A cancelled pick calls nothing and leaves the former supplier in place.
QCoro::Task<> pickSupplier(QPointer<QDialog> open, std::vector<std::shared_ptr<SupplierAccount>> choices,
                           std::function<void(std::shared_ptr<SupplierAccount>)> apply) {
    const QString title = QStringLiteral("Toptancı seç");
    std::shared_ptr<SupplierAccount> account =
        co_await showSupplierPickerDialog(open.data(), std::move(choices), title);
    if (account && open) apply(std::move(account));
}

}  // namespace

// ---- Search

QCoro::Task<std::shared_ptr<StockItem>> showStockSearchDialog(QWidget *context, AppStore &store, QString query,
                                                              bool includeInactive, QString title) {
    // Gives back the item picked in the list or matched by its barcode, and null when the dialog
    // is cancelled. The visible rows and the vector of shown items have the same order, which is
    // what turns a row number into an item.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("stockSearchContent"));
    const QSize window = dialogWindowSize(context);
    // The content keeps 80 of the window's width and 220 of its height free, within limits: a
    // window of 1280 by 700 gives 760 by 480, one of 360 by 480 gives 300 by 300.
    content->setFixedSize(std::min(760, std::max(300, window.width() - 80)),
                          std::min(520, std::max(300, window.height() - 220)));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *field = new QLineEdit(query);
    field->setObjectName(QStringLiteral("stockSearchField"));
    field->setPlaceholderText(QStringLiteral("Ürün adı, barkod, kategori, marka veya toptancı"));
    field->addAction(pickerGlyph(PickerGlyph::search, theme::mutedText), QLineEdit::LeadingPosition);
    field->setMinimumHeight(42);
    layout->addWidget(kit::labelled(QStringLiteral("Ürün veya barkod ara"), field));
    auto *list = new kit::RowList(QStringLiteral("Eşleşen stok kaydı bulunamadı."), true, true);
    list->setObjectName(QStringLiteral("stockSearchList"));
    layout->addWidget(list, 1);

    // Filled by relist and read by the barcode and row handlers. It has to change together with
    // the list's rows, or a click would pick the wrong item.
    std::vector<std::shared_ptr<StockItem>> shown;
    // Holds the shown items by reference, so the copies of this function taken by the handlers
    // still write to the same vector.
    auto relist = [&store, &shown, list, includeInactive](const QString &text) {
        shown = stockSearchRows(store, text, includeInactive);
        std::vector<kit::ListRow> rows;
        rows.reserve(shown.size());
        for (const auto &item : shown)
            rows.push_back(
                {{},
                 {{item->name, 3, true},
                  {item->barcode.isEmpty() ? QStringLiteral("Barkod yok") : item->barcode, 2, false,
                   item->barcode.isEmpty() ? theme::hintText : QColor()},
                  {item->category, 2},
                  {stockQuantityText(stockQuantityForBranch(store, *item), item->unit), 2, true, {}, Qt::AlignRight}}});
        list->setRows(std::move(rows));
    };
    // The field got its text in the constructor, before its change signal was connected, so the
    // first list has to be made by hand.
    relist(query);

    // Set only just before the dialog is accepted, so cancelling returns null.
    std::shared_ptr<StockItem> picked;
    auto *cancel =
        kit::button(QStringLiteral("Vazgeç"), "stockSearchCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    auto *clear = kit::button(QStringLiteral("Aramayı temizle"), "stockSearchClear", ButtonKind::text,
                              kit::EnterPress::dialogRule);
    KeyboardStableAlertOptions options;
    options.title = title;
    options.content = content;
    options.actions = {cancel, clear};
    auto wire = [&](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        // Only empties the field; the change signal then builds the list for an empty search, and
        // the dialog stays open.
        QObject::connect(clear, &QPushButton::clicked, dialog, [field] { field->clear(); });
        QObject::connect(field, &QLineEdit::textChanged, dialog, [relist](const QString &text) { relist(text); });
        // Tries the text as a barcode against the rows on show. Without a match nothing happens,
        // so pressing Return after typing part of a name keeps the dialog open with its results.
        auto submitBarcode = [&picked, &shown, dialog](const QString &text) {
            if (auto item = stockRowByBarcode(shown, text)) {
                picked = item;
                dialog->accept();
            }
        };
        QObject::connect(field, &QLineEdit::returnPressed, dialog,
                         [field, submitBarcode] { submitBarcode(field->text()); });
        // The code is tried against the rows shown before the scan; the list then follows the field.
        QAction *scan =
            field->addAction(lineIcon(LineIcon::barcodeScanner, theme::primary), QLineEdit::TrailingPosition);
        scan->setObjectName(QStringLiteral("scanBarcode"));
        scan->setToolTip(QStringLiteral("Kamerayla barkod okut"));
        QObject::connect(scan, &QAction::triggered, dialog, [&picked, &shown, field, dialog] {
            QPointer<QDialog> open(dialog);
            // The code written into the field sets off relist, which replaces the shown items
            // before the callback looks at them. The copy is shared, so it stays alive until the
            // scanner answers.
            auto before = std::make_shared<std::vector<std::shared_ptr<StockItem>>>(shown);
            scanBarcodeIntoController(dialog, field, QStringLiteral("Ürün barkodunu okut"),
                                      [&picked, open, before, field] {
                                          // Tested first, because picked belongs to the coroutine
                                          // that waits for this dialog and may be gone when the
                                          // scan ends.
                                          if (!open) return;
                                          if (auto item = stockRowByBarcode(*before, field->text())) {
                                              picked = item;
                                              open->accept();
                                          }
                                      });
        });
        // The row number is an index into the shown items; at() throws instead of reading past the
        // end should the two ever differ in length.
        list->onPicked = [&picked, &shown, dialog](int row) {
            picked = shown.at(std::size_t(row));
            dialog->accept();
        };
        field->setFocus();
    };
    const QString dialogName = QStringLiteral("stockSearchDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogName, wire);
    co_return picked;
}

// ---- History

QCoro::Task<> showStockHistoryDialog(QWidget *context, AppStore &store, std::shared_ptr<StockItem> item,
                                     QString branchId) {
    // Shows the movements of one item in one branch. The kind and the date range are the whole
    // filter state: a handler changes one of them and calls refresh, which draws the chips, the
    // date button and the rows from both.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("stockHistoryContent"));
    const QSize window = dialogWindowSize(context);
    // The height is 62 percent of the window, at least 280 and at most the window less 200: a
    // window 900 high gives 558. The inner max keeps the upper limit from falling below the lower
    // one in a low window, which std::clamp doesn't allow.
    content->setFixedSize(std::min(720, std::max(300, window.width() - 80)),
                          std::clamp(int(window.height() * 0.62), 280, std::max(280, window.height() - 200)));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    const std::vector<std::pair<QString, StockHistoryKind>> kinds = {
        {QStringLiteral("Tümü"), StockHistoryKind::all},
        {QStringLiteral("Alış"), StockHistoryKind::in},
        {QStringLiteral("Satış"), StockHistoryKind::out},
        {QStringLiteral("Sayım"), StockHistoryKind::adjustment}};
    std::vector<QPushButton *> chipButtons;
    for (const auto &[text, kind] : kinds) {
        auto *chip = kit::filterChip(text, "historyKind");
        // Each chip carries its kind as a number. refresh compares it with the filter and the
        // click handler turns it back into the kind, so neither depends on the order of the chips.
        chip->setProperty("kind", int(kind));
        chipButtons.push_back(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);
    auto *dateRow = new QHBoxLayout;
    dateRow->setSpacing(6);
    auto *dates = kit::button(QStringLiteral("Başlangıç - Bitiş"), "historyDates", ButtonKind::outlined,
                              kit::EnterPress::dialogRule, pickerGlyph(PickerGlyph::calendar, theme::primary));
    auto *clearDates = new QToolButton;
    clearDates->setObjectName(QStringLiteral("historyDatesClear"));
    clearDates->setIcon(pickerGlyph(PickerGlyph::close, theme::mutedText));
    clearDates->setAutoRaise(true);
    clearDates->setToolTip(QStringLiteral("Tarih filtresini temizle"));
    // There is nothing to clear at first; refresh shows the button as soon as a range is set.
    clearDates->hide();
    dateRow->addWidget(dates);
    dateRow->addWidget(clearDates);
    dateRow->addStretch(1);
    layout->addLayout(dateRow);
    auto *list = new kit::RowList(QStringLiteral("Seçili filtrelerde stok hareketi bulunmuyor."), false, false);
    list->setObjectName(QStringLiteral("stockHistoryList"));
    layout->addWidget(list, 1);

    StockHistoryKind kind = StockHistoryKind::all;
    // Empty means no limit by date. It is the one mark of a date filter: the button's text, the
    // clear button and the query all follow it.
    std::optional<StockHistoryRange> range;
    auto refresh = [&] {
        // Every chip is set from the filter, not just the clicked one, so a click on the chip
        // already chosen can't leave the row without a checked chip.
        for (QPushButton *chip : chipButtons) chip->setChecked(chip->property("kind").toInt() == int(kind));
        dates->setText(range ? formatDate(range->start) + QStringLiteral(" - ") + formatDate(range->end)
                             : QStringLiteral("Başlangıç - Bitiş"));
        clearDates->setVisible(range.has_value());
        std::vector<kit::ListRow> rows;
        for (const auto &movement : stockHistoryRows(store, item->id, branchId, kind, range)) {
            // The arrow and the colour follow the direction, the words below follow the movement's
            // type. The two are worked out apart because a count correction can be a plus or a
            // minus.
            const bool outgoing = stockMovementIsOutgoing(*movement);
            const QColor colour = outgoing ? theme::stockEmpty : theme::stockEnough;
            const QString kindText = movement->type == StockMovementType::stockIn ? QStringLiteral("Stok girişi")
                                     : movement->type == StockMovementType::stockOut
                                         ? QStringLiteral("Stok çıkışı")
                                         : QStringLiteral("Sayım düzeltmesi");
            kit::ListCell title{movement->reason, 4, true};
            title.subtitle = kindText + QStringLiteral(" · ") + formatDateTime(movement->createdAt);
            rows.push_back(
                {directionIcon(outgoing, colour),
                 {title, {stockMovementQuantityText(*movement, item->unit), 1, true, colour, Qt::AlignRight}}});
        }
        list->setRows(std::move(rows));
    };
    // Fills the list before the dialog opens; afterwards it changes only through the handlers
    // below.
    refresh();

    auto *close = kit::button(QStringLiteral("Kapat"), "historyClose", ButtonKind::text, kit::EnterPress::dialogRule);
    KeyboardStableAlertOptions options;
    options.title = item->name + QStringLiteral(" · stok geçmişi");
    options.content = content;
    options.actions = {close};
    auto wire = [&](QDialog *dialog) {
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
        for (QPushButton *chip : chipButtons)
            QObject::connect(chip, &QPushButton::clicked, dialog, [&, chip] {
                kind = StockHistoryKind(chip->property("kind").toInt());
                refresh();
            });
        QObject::connect(clearDates, &QToolButton::clicked, dialog, [&] {
            range.reset();
            refresh();
        });
        QObject::connect(dates, &QPushButton::clicked, dialog, [&, dialog] {
            // Without a range the picker opens on the current month so far: on 17 March it starts
            // with 1 to 17 March. This is only a proposal; the filter stays off until a range is
            // confirmed.
            const LocalDateTime now = LocalDateTime::now();
            const CompactDateRange initial = range ? CompactDateRange{range->start, range->end}
                                                   : CompactDateRange{LocalDateTime(now.year(), now.month(), 1), now};
            // Started without waiting, so the handler returns while the picker is open. The
            // callback may use the locals by reference because pickDateRange calls it only while
            // the dialog is there.
            pickDateRange(dialog, initial, [&](const CompactDateRange &chosen) {
                range = StockHistoryRange{chosen.start, chosen.end};
                refresh();
            });
        });
    };
    const QString dialogName = QStringLiteral("stockHistoryDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogName, wire);
}

// ---- Stock card

namespace {

// One tax setting: the treatment and, while taxable, the rate and the price mode.
class StockTaxEditor : public QWidget {
public:
    // The held spec is the source and the drop-downs are its picture: a handler builds a new spec
    // from the choice made, then show() draws all the boxes again. The legacy flag goes on to the
    // treatment list; the callers set it only for an item whose stored treatment is unspecified.
    StockTaxEditor(const QString &title, TaxSpec spec, bool legacy, const char *objectName, bool sideBySide = true)
        : spec_(spec) {
        setObjectName(QLatin1String(objectName));
        auto *frame = new kit::PaintedBox(theme::surface, theme::outline, 1, "taxFrame", 8);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(frame);
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(10, 8, 10, 10);
        layout->setSpacing(6);
        layout->addWidget(kit::textLabel(title, 12, QFont::Bold, theme::onSurface));
        treatment_ = kit::treatmentCombo(spec.treatment(), legacy, "taxTreatment");
        layout->addWidget(kit::labelled(QStringLiteral("Vergi durumu"), treatment_));
        // The rate and the price mode share one widget, so they vanish together when the treatment
        // isn't taxable.
        taxRow_ = new QWidget;
        auto *row = new QBoxLayout(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, taxRow_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(sideBySide ? 8 : 6);
        rate_ = new QComboBox;
        rate_->setObjectName(QStringLiteral("taxRate"));
        mode_ = kit::priceModeCombo(spec.priceMode(), "taxMode");
        row->addWidget(kit::labelled(QStringLiteral("KDV oranı"), rate_), 1);
        row->addWidget(kit::labelled(QStringLiteral("Fiyat tipi"), mode_), 1);
        layout->addWidget(taxRow_);
        // Handles the signal for a choice made by the user; changes made from code don't send it,
        // so show() can't set it off. A treatment without tax stores rate 0 but keeps the price
        // mode: 10 percent exclusive, switched to such a treatment and back to taxable, ends as 20
        // percent exclusive.
        QObject::connect(treatment_, &QComboBox::activated, this, [this] {
            const auto t = TaxTreatment(treatment_->currentData().toInt());
            const TaxPriceMode mode = shownMode();
            if (t == TaxTreatment::unspecified)
                spec_ = TaxSpec();
            else if (t == TaxTreatment::taxable)
                spec_ = TaxSpec(shownRate(), mode, t);
            else
                spec_ = TaxSpec(0, mode, t);
            show();
        });
        // The rate and the mode can be reached only while the treatment is taxable, so both of
        // their handlers put that treatment into the new spec.
        QObject::connect(rate_, &QComboBox::activated, this, [this](int index) {
            spec_ = TaxSpec(rate_->itemData(index).toDouble(), shownMode(), TaxTreatment::taxable);
            show();
        });
        QObject::connect(mode_, &QComboBox::activated, this, [this] {
            spec_ = TaxSpec(shownRate(), TaxPriceMode(mode_->currentData().toInt()), TaxTreatment::taxable);
            show();
        });
        // The rate list is still empty at this point; the first call fills it and hides the row
        // where it doesn't apply.
        show();
    }
    // What a form reads when saving. It needs no look at the boxes, since each choice has already
    // gone into the held spec.
    const TaxSpec &spec() const { return spec_; }

private:
    // The rate to offer when the spec holds none: 0 gives 20, while 10 stays 10.
    double shownRate() const { return spec_.rate() > 0 ? spec_.rate() : 20.0; }
    // Anything but exclusive counts as inclusive, since the box offers just these two.
    TaxPriceMode shownMode() const {
        return spec_.priceMode() == TaxPriceMode::exclusive ? TaxPriceMode::exclusive : TaxPriceMode::inclusive;
    }
    // The drop-downs follow the spec held.
    void show() {
        // Keeps the treatment and mode boxes silent while their positions are set from code.
        const QSignalBlocker a(treatment_), b(mode_);
        // findData gives -1 for a treatment the list doesn't hold; the first entry is taken then,
        // rather than leaving the box blank.
        treatment_->setCurrentIndex(std::max(0, treatment_->findData(int(spec_.treatment()))));
        kit::fillRateCombo(rate_, shownRate());
        // Counts on the order of the mode list, inclusive at 0 and exclusive at 1; a change of
        // that order has to be made here too.
        mode_->setCurrentIndex(shownMode() == TaxPriceMode::exclusive ? 1 : 0);
        taxRow_->setVisible(spec_.treatment() == TaxTreatment::taxable);
    }

    TaxSpec spec_;
    QComboBox *treatment_;
    QComboBox *rate_;
    QComboBox *mode_;
    QWidget *taxRow_;
};

// Offers the active suppliers and also the item's own one when it is inactive, so editing an old
// card doesn't lose its supplier. The item may be null, for a new card.
std::vector<std::shared_ptr<SupplierAccount>> supplierChoices(const AppStore &store, const StockItem *item) {
    std::vector<std::shared_ptr<SupplierAccount>> choices;
    for (const auto &supplier : store.suppliers)
        if (supplier->isActive || (item && item->supplierId && *item->supplierId == supplier->id))
            choices.push_back(supplier);
    // QString's < compares character codes, so capitals come before small letters. Suppliers with
    // equal names keep the store's order.
    std::stable_sort(choices.begin(), choices.end(), [](const auto &a, const auto &b) { return a->name < b->name; });
    return choices;
}

// Finds the supplier to start with: by id first, then by the stored name, trimmed and without
// regard to case, so " deniz " finds "DENIZ". Null means that none is chosen.
std::shared_ptr<SupplierAccount> initialSupplier(const std::vector<std::shared_ptr<SupplierAccount>> &choices,
                                                 const StockItem *item) {
    if (!item) return nullptr;
    // The id is tried over the whole list before a name is looked at, so a namesake earlier in the
    // list can't win over the supplier the item points to.
    for (const auto &choice : choices)
        if (item->supplierId && choice->id == *item->supplierId) return choice;
    const QString stored = item->supplier.trimmed();
    if (stored.isEmpty()) return nullptr;
    for (const auto &choice : choices)
        if (choice->name.trimmed().compare(stored, Qt::CaseInsensitive) == 0) return choice;
    return nullptr;
}

}  // namespace

namespace {

// The stock card's names of an item's fields.
QString stockFieldLabel(const QString &key) {
    // Built on the first call and kept. Both tax keys give the same words, the heading that stands
    // over the two editors in the form.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("name"), QStringLiteral("Stok adı")},
        {QStringLiteral("barcode"), QStringLiteral("Barkod")},
        {QStringLiteral("supplier"), QStringLiteral("Toptancı")},
        {QStringLiteral("category"), QStringLiteral("Kategori")},
        {QStringLiteral("unit"), QStringLiteral("Takip birimi")},
        {QStringLiteral("minimumLevel"), QStringLiteral("Minimum uyarı seviyesi")},
        {QStringLiteral("unitCost"), QStringLiteral("Birim alış maliyeti")},
        {QStringLiteral("salePrice"), QStringLiteral("Müşteriye satış fiyatı")},
        {QStringLiteral("purchaseTaxSpec"), QStringLiteral("Vergi / KDV")},
        {QStringLiteral("saleTaxSpec"), QStringLiteral("Vergi / KDV")},
        {QStringLiteral("notes"), QStringLiteral("Notlar")},
    };
    // A key that isn't in the table gives an empty string.
    return labels.value(key);
}

// One form for both uses: a null item opens an empty card, any other is edited. The opening
// quantity exists only for a new card, and the check for changes made elsewhere only for an edited
// one.
QCoro::Task<> stockCardDialog(QWidget *context, AppStore &store, AreaRegistry &areas, std::shared_ptr<StockItem> item) {
    const bool editing = item != nullptr;
    // The item as the form was filled: a save puts onto the item only what the form changed.
    const auto opened =
        editing ? std::make_shared<OpenedRecord<StockItem>>(OpenedRecord<StockItem>{*item, {}, {}}) : nullptr;
    // A new card starts taxable at 20 percent with the tax inside the price, on the purchase side
    // as well as on the sale side.
    const TaxSpec fresh(20, TaxPriceMode::inclusive, TaxTreatment::taxable);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("stockItemForm"));
    // A window 1280 wide gives the full 600. One 560 wide gives 480, which is below 520, so the
    // name and barcode fields then stand one under the other.
    const int width = std::min(600, std::max(280, dialogWindowSize(context).width() - 80));
    content->setFixedWidth(width);
    const bool pairs = width >= 520;
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    int row = 0;
    // Puts fields on the next free grid row. Without a right-hand field the left one spans both
    // columns; side by side they share a row, so the counter moves on only after the second.
    auto addPair = [&](QWidget *left, QWidget *right, bool side) {
        if (!right) {
            grid->addWidget(left, row++, 0, 1, 2);
        } else if (side) {
            grid->addWidget(left, row, 0);
            grid->addWidget(right, row++, 1);
        } else {
            grid->addWidget(left, row++, 0, 1, 2);
            grid->addWidget(right, row++, 0, 1, 2);
        }
    };

    auto *name = kit::lineField("stockItemName");
    auto *barcode = kit::lineField("stockItemBarcode", QStringLiteral("Okutabilir veya elle yazabilirsiniz"));
    barcode->addAction(lineIcon(LineIcon::barcodeScanner, theme::mutedText), QLineEdit::LeadingPosition);
    // The callback is empty: the code goes into the field and nothing else needs to follow.
    addScanAction(barcode, content, QStringLiteral("Ürün barkodunu okut"), {});
    auto *category = kit::lineField("stockItemCategory");
    auto *unit = new QComboBox;
    unit->setObjectName(QStringLiteral("stockItemUnit"));
    // Each entry carries the unit's number, which is what saving reads back, so the order of the
    // list can change without harm.
    for (StockUnit u : {StockUnit::piece, StockUnit::box, StockUnit::gram, StockUnit::kilogram, StockUnit::milliliter,
                        StockUnit::liter})
        unit->addItem(stockUnitLongLabel(u), int(u));
    auto *opening = kit::lineField("stockItemOpening");
    auto *minimum = kit::lineField("stockItemMinimum");
    auto *cost = kit::lineField("stockItemCost", {}, QStringLiteral("TL"));
    auto *sellable = new QCheckBox(QStringLiteral("Satılabilir"));
    sellable->setObjectName(QStringLiteral("stockItemSellable"));
    sellable->setToolTip(QStringLiteral("İşaretlendiğinde ürün adisyondaki ürün listesinden seçilip satılabilir."));
    auto *sale = kit::lineField("stockItemSalePrice", {}, QStringLiteral("TL"));
    auto *notes = new QPlainTextEdit;
    notes->setObjectName(QStringLiteral("stockItemNotes"));
    notes->setTabChangesFocus(true);
    notes->setFixedHeight(2 * notes->fontMetrics().lineSpacing() + 18);
    for (QLineEdit *number : {opening, minimum, cost, sale}) number->setInputMethodHints(Qt::ImhFormattedNumbersOnly);

    name->setText(editing ? item->name : QString());
    barcode->setText(editing ? item->barcode : QString());
    category->setText(editing ? item->category : QString());
    unit->setCurrentIndex(unit->findData(int(editing ? item->unit : StockUnit::piece)));
    // Empty when editing, where the field is hidden and saving counts 0 without reading it.
    opening->setText(editing ? QString() : quantityFieldText(0));
    // The warning level is looked up for the branch, not read from the item directly.
    minimum->setText(quantityFieldText(editing ? stockMinimumForBranch(store, *item) : 0.0));
    cost->setText(amountFieldText(editing ? item->unitCost : 0.0));
    // A price of 0 shows as an empty field. Saving reads an empty sale price as 0, so such a card
    // keeps its value when nothing is typed.
    sale->setText(editing && item->salePrice != 0 ? amountFieldText(item->salePrice) : QString());
    sellable->setChecked(editing && item->isRetailProduct);
    // Matches the field to the tick before the signal below is connected, since setting the tick
    // above told nobody. An untick only disables the field: its text stays and is still read when
    // saving.
    sale->setEnabled(sellable->isChecked());
    notes->setPlainText(editing ? item->notes : QString());
    QObject::connect(sellable, &QCheckBox::toggled, sale, &QLineEdit::setEnabled);
    QObject::connect(name, &QLineEdit::returnPressed, barcode, [barcode] { barcode->setFocus(); });
    QObject::connect(barcode, &QLineEdit::returnPressed, category, [category] { category->setFocus(); });

    // The supplier: a box that opens the picker, a clear button.
    auto choices = supplierChoices(store, item.get());
    // The one record of the supplier chosen; the button's text is only its picture. Whoever
    // changes it has to call showSupplier afterwards.
    std::shared_ptr<SupplierAccount> chosen = initialSupplier(choices, item.get());
    auto *supplierBox = kit::button(QString(), "stockItemSupplier", ButtonKind::outlined, kit::EnterPress::dialogRule,
                                    pickerGlyph(PickerGlyph::search, theme::mutedText));
    supplierBox->setStyleSheet(
        QStringLiteral("QPushButton#stockItemSupplier { text-align: left; padding-left: 10px; }"));
    supplierBox->setMinimumHeight(40);
    auto *supplierClear = new QToolButton;
    supplierClear->setObjectName(QStringLiteral("stockItemSupplierClear"));
    supplierClear->setIcon(pickerGlyph(PickerGlyph::close, theme::mutedText));
    supplierClear->setAutoRaise(true);
    supplierClear->setToolTip(QStringLiteral("Toptancı seçimini kaldır"));
    // The widgets are captured as pointers but the choice by reference, so each call shows the
    // supplier of that moment.
    auto showSupplier = [supplierBox, supplierClear, &chosen] {
        supplierBox->setText(chosen ? chosen->name : QStringLiteral("Toptancı seçilmedi"));
        supplierClear->setVisible(chosen != nullptr);
    };
    showSupplier();
    // A supplier made here is added unannounced; the store hears of it once the dialog has closed.
    auto *newSupplier = kit::button(QStringLiteral("Yeni toptancı"), "stockItemNewSupplier", ButtonKind::outlined,
                                    kit::EnterPress::dialogRule, lineIcon(LineIcon::add, theme::primary));
    newSupplier->setMinimumHeight(40);
    // Hidden where the registry has no such action, as the click would do nothing.
    newSupplier->setVisible(bool(areas.actions.addQuickSupplier));
    // Stays empty unless a supplier is made from this form; that is how the end of the coroutine
    // knows whether there is something to announce.
    QString createdSupplierId;
    auto *supplierRow = new QWidget;
    auto *supplierColumn = new QVBoxLayout(supplierRow);
    supplierColumn->setContentsMargins(0, 0, 0, 0);
    supplierColumn->setSpacing(6);
    auto *supplierLine = new QHBoxLayout;
    supplierLine->setSpacing(6);
    supplierLine->addWidget(supplierBox, 1);
    supplierLine->addWidget(supplierClear);
    // The button stands on the supplier's line from 520 on and below it otherwise; the two
    // conditions must stay exact opposites, or it would be laid out twice or not at all.
    if (width >= 520) supplierLine->addWidget(newSupplier);
    supplierColumn->addLayout(supplierLine);
    if (width < 520) supplierColumn->addWidget(newSupplier, 0, Qt::AlignRight);

    // The legacy flag comes from the stored treatment, so an old card without one opens as it was
    // saved instead of taking on the 20 percent of a new card.
    auto *purchaseTax =
        new StockTaxEditor(QStringLiteral("Alış fiyatı KDV"), editing ? item->purchaseTaxSpec : fresh,
                           editing && item->purchaseTaxSpec.treatment() == TaxTreatment::unspecified, "purchaseTax");
    auto *saleTax =
        new StockTaxEditor(QStringLiteral("Satış fiyatı KDV"), editing ? item->saleTaxSpec : fresh,
                           editing && item->saleTaxSpec.treatment() == TaxTreatment::unspecified, "saleTax");
    auto *error = kit::errorLine("stockItemError");
    error->setFont(theme::font(13, QFont::Normal));

    addPair(kit::labelled(QStringLiteral("Stok adı *"), name), kit::labelled(QStringLiteral("Barkod"), barcode), pairs);
    addPair(kit::labelled(QStringLiteral("Toptancı"), supplierRow), nullptr, false);
    addPair(kit::labelled(QStringLiteral("Kategori"), category), kit::labelled(QStringLiteral("Takip birimi"), unit),
            true);
    auto *minimumBox = kit::labelled(QStringLiteral("Minimum uyarı seviyesi *"), minimum,
                                     QStringLiteral("Bu seviyede uyarı gösterilir."));
    // An existing card has no opening count: its quantity changes through movements, so the form
    // leaves the field out.
    if (editing) {
        addPair(minimumBox, nullptr, false);
        opening->hide();
    } else {
        addPair(kit::labelled(QStringLiteral("Başlangıç sayım miktarı"), opening,
                              QStringLiteral("Bu alan borç oluşturmaz. Gerçek alış için Hareket > Alış.")),
                minimumBox, true);
    }
    auto *saleBox = new QWidget;
    auto *saleLine = new QVBoxLayout(saleBox);
    saleLine->setContentsMargins(0, 0, 0, 0);
    saleLine->setSpacing(4);
    auto *tickLine = new QHBoxLayout;
    tickLine->addWidget(sellable);
    auto *help = kit::iconLabel(lineIcon(LineIcon::info, theme::mutedText), 16);
    // Repeats the tick box's own hint, so the two can't come to differ.
    help->setToolTip(sellable->toolTip());
    tickLine->addWidget(help);
    tickLine->addStretch(1);
    saleLine->addLayout(tickLine);
    saleLine->addWidget(kit::labelled(QStringLiteral("Müşteriye satış fiyatı"), sale));
    addPair(kit::labelled(QStringLiteral("Birim alış maliyeti"), cost), saleBox, pairs);
    grid->addWidget(kit::divider(), row++, 0, 1, 2);
    grid->addWidget(kit::textLabel(QStringLiteral("Vergi / KDV"), 14, QFont::Bold, theme::onSurface), row++, 0, 1, 2);
    // The tax editors need more room than the other pairs: at a width of 540 the name and the
    // barcode still share a row, while the editors already stand one under the other.
    addPair(purchaseTax, saleTax, width >= 560);
    grid->addWidget(kit::labelled(QStringLiteral("Notlar"), notes), row++, 0, 1, 2);
    grid->addWidget(error, row++, 0, 1, 2);

    auto *cancel =
        kit::button(QStringLiteral("Vazgeç"), "stockItemCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    auto *save =
        kit::button(QStringLiteral("Kaydet"), "stockItemSave", ButtonKind::filled, kit::EnterPress::dialogRule);
    KeyboardStableAlertOptions options;
    options.title = editing ? QStringLiteral("Stok kartını düzenle") : QStringLiteral("Yeni stok kartı");
    // The dialog gets the wrapper, while the fitting below works on the form inside it.
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    options.scrollable = true;
    auto wire = [&](QDialog *dialog) {
        kit::fitFormDialog(dialog, content);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        // An empty choice is a valid one: saving then passes an empty supplier name and no id.
        QObject::connect(supplierClear, &QToolButton::clicked, dialog, [&] {
            chosen = nullptr;
            showSupplier();
        });
        QObject::connect(supplierBox, &QPushButton::clicked, dialog, [&, dialog] {
            // Gets its own copy of the list as it stands at the click, including suppliers added
            // from this form.
            pickSupplier(dialog, choices, [&](std::shared_ptr<SupplierAccount> account) {
                chosen = std::move(account);
                showSupplier();
            });
        });
        QObject::connect(newSupplier, &QPushButton::clicked, dialog, [&, dialog] {
            addQuickSupplier(dialog, store, areas, [&](const std::shared_ptr<SupplierAccount> &created) {
                createdSupplierId = created->id;
                // The new supplier goes into the form's own list, which was made once at the
                // start, so that the picker offers it on the next click. It is sorted in under the
                // same order as before.
                choices.push_back(created);
                std::stable_sort(choices.begin(), choices.end(),
                                 [](const auto &a, const auto &b) { return a->name < b->name; });
                chosen = created;
                showSupplier();
            });
        });
        QObject::connect(save, &QPushButton::clicked, dialog, [&, dialog] {
            // Opening, minimum and cost are read without a value for blank text; the sale price
            // gets 0 for it, as a product that isn't sold needs none.
            const TypedNumber openingValue = editing ? TypedNumber{.value = 0.0} : readTypedNumber(opening->text());
            const TypedNumber minimumValue = readTypedNumber(minimum->text());
            const TypedNumber costValue = readTypedNumber(cost->text());
            const TypedNumber saleValue = readTypedNumber(sale->text(), 0.0);
            // The first number that can't be read stops the save before the store is touched. Its
            // own refusal text is used, with the sentence here as the general one.
            for (const TypedNumber *typed : {&openingValue, &minimumValue, &costValue})
                if (!typed->value)
                    return kit::setError(error,
                                         typed->refusal(QStringLiteral("Miktar alanlarına geçerli bir sayı girin.")));
            // Checked apart from the others because the message names the price instead of a
            // quantity.
            if (!saleValue.value)
                return kit::setError(error,
                                     saleValue.refusal(QStringLiteral("Satış fiyatı için geçerli bir tutar girin.")));
            // Gathers the whole form, not just the changed fields. For an edited card the store is
            // also given the values it was opened with, against which the changes can be told.
            StockItemForm form;
            form.name = name->text();
            form.barcode = barcode->text();
            form.category = category->text();
            form.notes = notes->toPlainText();
            form.unit = StockUnit(unit->currentData().toInt());
            form.quantity = *openingValue.value;
            form.minimumLevel = *minimumValue.value;
            form.unitCost = *costValue.value;
            form.salePrice = *saleValue.value;
            form.purchaseTaxSpec = purchaseTax->spec();
            form.saleTaxSpec = saleTax->spec();
            form.isRetailProduct = sellable->isChecked();
            // Name and id are taken from the same choice, so the two can't point to different
            // suppliers.
            form.supplier = chosen ? chosen->name : QString();
            form.supplierId = chosen ? std::optional<QString>(chosen->id) : std::nullopt;
            // No text means the card was saved, and only then does the dialog close. When editing,
            // the opened record goes along so that conflicts can be noted in it.
            const std::optional<QString> refusal =
                editing ? updateStockItem(store, *item, form, opened.get()) : addStockItem(store, form);
            // Must be tested before the general refusal, as this one can be settled by a question.
            // It may come from an edit only, because the opened record read here is null for a new
            // card.
            if (refusal == kEditConflictText) {
                // Goes on after this handler has returned, with the form still open. The step
                // passed in adds the conflicting fields to those agreed to, and the save button is
                // handed over for the second attempt, which then runs this whole handler with the
                // agreement in place.
                auto task = replaceOtherDeskAndSaveAgain(
                    dialog, QStringLiteral("“%1” stok kartı").arg(opened->opened.name),
                    toldFields(opened->conflicts, stockFieldLabel), [opened] { opened->agreed += opened->conflicts; },
                    save);
                return;
            }
            if (refusal) {
                kit::setError(error, *refusal);
                return;
            }
            dialog->accept();
        });
        // Done here rather than when the field is made, since only now is it part of a dialog.
        name->setFocus();
    };
    const QString dialogName = QStringLiteral("stockItemDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogName, wire);
    // Also runs after a cancelled card, because the supplier was added on its own and stays.
    // Telling the store's listeners waits until now, so they don't redraw while the form is open.
    if (!createdSupplierId.isEmpty())
        store.notifyListeners(StoreChange::record(Collection::suppliers, createdSupplierId));
}

}  // namespace

// Adds nothing to the card's own function, which sits in the unnamed namespace and can't be called
// from other files. A null item means a new card.
QCoro::Task<> showStockItemDialog(QWidget *context, AppStore &store, AreaRegistry &areas,
                                  std::shared_ptr<StockItem> item) {
    co_await stockCardDialog(context, store, areas, std::move(item));
}

// Makes a card for a product found on a supplier's invoice and gives it back, or null when
// cancelled. The supplier must not be null: the note, the title and the form read it without a
// test.
QCoro::Task<std::shared_ptr<StockItem>> showPurchaseStockCardDialog(QWidget *context, AppStore &store,
                                                                    AreaRegistry &areas,
                                                                    std::shared_ptr<SupplierAccount> supplier,
                                                                    QString initialQuery) {
    Q_UNUSED(areas);
    const TaxSpec fresh(20, TaxPriceMode::inclusive, TaxTreatment::taxable);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("quickStockForm"));
    const int width = std::min(650, std::max(280, dialogWindowSize(context).width() - 80));
    content->setFixedWidth(width);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Two fields side by side from 520, one under the other below that.
    auto addPair = [&](QWidget *left, QWidget *right) {
        // Each pair is a widget with its own layout, not a row of one grid. The equal stretch of
        // the two fields is what lines the pairs up with each other.
        auto *pair = new QWidget;
        auto *line = new QBoxLayout(width >= 520 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, pair);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(left, 1);
        line->addWidget(right, 1);
        layout->addWidget(pair);
    };

    auto *note = new kit::PaintedBox(theme::chipBackground, theme::outline, 1, "quickStockNote", 8);
    auto *noteLine = new QVBoxLayout(note);
    noteLine->setContentsMargins(12, 10, 12, 10);
    noteLine->addWidget(kit::paragraph(
        QStringLiteral("Toptancı otomatik seçildi: ") + supplier->name +
            QStringLiteral(". Bu kart eşleşmeyen fatura ürünü için açılıyor. Açılış stoğu 0 kaydedilir; faturadaki "
                           "miktar ana alış ekranında stoğa eklenecektir."),
        12.5, theme::onSurface));
    layout->addWidget(note);

    auto *name = kit::lineField("quickStockName");
    auto *barcode = kit::lineField("quickStockBarcode", QStringLiteral("Okutabilir veya elle yazabilirsiniz"));
    barcode->addAction(lineIcon(LineIcon::barcodeScanner, theme::mutedText), QLineEdit::LeadingPosition);
    addScanAction(barcode, content, QStringLiteral("Yeni ürün barkodunu okut"), {});
    {
        // The text searched for in vain goes where it fits: four or more digits and nothing else
        // are a barcode, anything else a name. So "8690123" fills the barcode, while "123" and
        // "Krem 250" fill the name.
        const QString query = initialQuery.trimmed();
        static const QRegularExpression digits(QStringLiteral("^\\d{4,}$"));
        (digits.match(query).hasMatch() ? barcode : name)->setText(query);
    }
    addPair(kit::labelled(QStringLiteral("Ürün adı *"), name), kit::labelled(QStringLiteral("Barkod"), barcode));

    auto *category = kit::lineField("quickStockCategory");
    // Filled in beforehand, so a card made in the middle of a purchase has a category without
    // further typing.
    category->setText(QStringLiteral("Genel"));
    auto *unit = new QComboBox;
    unit->setObjectName(QStringLiteral("quickStockUnit"));
    for (StockUnit u : {StockUnit::piece, StockUnit::box, StockUnit::gram, StockUnit::kilogram, StockUnit::milliliter,
                        StockUnit::liter})
        unit->addItem(stockUnitLongLabel(u), int(u));
    addPair(kit::labelled(QStringLiteral("Kategori"), category), kit::labelled(QStringLiteral("Birim"), unit));

    // Starts with the piece because that is the first entry of the unit list and so the one
    // selected; the two have to stay in step.
    auto *minimum = kit::lineField("quickStockMinimum", {}, stockUnitLabel(StockUnit::piece));
    minimum->setText(QStringLiteral("0"));
    auto *cost = kit::lineField("quickStockCost", {}, QStringLiteral("TL"));
    addPair(kit::labelled(QStringLiteral("Kritik stok seviyesi"), minimum),
            kit::labelled(QStringLiteral("Birim alış maliyeti"), cost));
    // The level's unit follows the chosen unit.
    QObject::connect(unit, &QComboBox::currentIndexChanged, minimum, [unit, minimum] {
        kit::setFieldSuffix(minimum, stockUnitLabel(StockUnit(unit->currentData().toInt())));
    });

    // The rate and the mode stand side by side from 480 on. Here the editor has the form's full
    // width, so it can do so in a narrower form than a pair of fields, which needs 520.
    auto *purchaseTax =
        new StockTaxEditor(QStringLiteral("Alış fiyatı KDV"), fresh, false, "purchaseTax", width >= 480);
    layout->addWidget(purchaseTax);

    auto *retailRow = new QWidget;
    auto *retailLine = new QHBoxLayout(retailRow);
    retailLine->setContentsMargins(0, 0, 0, 0);
    auto *retailTexts = new QVBoxLayout;
    retailTexts->setSpacing(2);
    retailTexts->addWidget(kit::textLabel(QStringLiteral("Müşteriye satılan perakende ürün"), 14, QFont::DemiBold));
    retailTexts->addWidget(kit::paragraph(QStringLiteral("Açıksa satış fiyatı girilmelidir."), 12, theme::mutedText));
    retailLine->addLayout(retailTexts, 1);
    auto *retail = new kit::SwitchButton(false);
    retail->setObjectName(QStringLiteral("quickStockRetail"));
    retail->setAccessibleName(QStringLiteral("Müşteriye satılan perakende ürün"));
    retailLine->addWidget(retail, 0, Qt::AlignVCenter);
    layout->addWidget(retailRow);

    auto *saleBox = new QWidget;
    saleBox->setObjectName(QStringLiteral("quickStockSale"));
    auto *saleLine = new QVBoxLayout(saleBox);
    saleLine->setContentsMargins(0, 0, 0, 0);
    saleLine->setSpacing(8);
    auto *saleTax = new StockTaxEditor(QStringLiteral("Satış fiyatı KDV"), fresh, false, "saleTax", width >= 480);
    saleLine->addWidget(saleTax);
    auto *sale = kit::lineField("quickStockSalePrice", {}, QStringLiteral("TL"));
    sale->setText(QStringLiteral("0"));
    saleLine->addWidget(kit::labelled(QStringLiteral("Satış fiyatı"), sale));
    // Agrees with the switch, which starts off: its signal comes only with a change, so the first
    // state has to be set by hand.
    saleBox->setVisible(false);
    layout->addWidget(saleBox);
    // Only shows or hides the section; the price and tax in it keep their values when the switch
    // goes off and on again.
    QObject::connect(retail, &QAbstractButton::toggled, saleBox, &QWidget::setVisible);
    for (QLineEdit *number : {minimum, cost, sale}) number->setInputMethodHints(Qt::ImhFormattedNumbersOnly);

    auto *notes = new QPlainTextEdit;
    notes->setObjectName(QStringLiteral("quickStockNotes"));
    notes->setTabChangesFocus(true);
    notes->setFixedHeight(2 * notes->fontMetrics().lineSpacing() + 18);
    layout->addWidget(kit::labelled(QStringLiteral("Notlar"), notes));
    auto *error = kit::errorLine("quickStockError");
    layout->addWidget(error);
    QObject::connect(name, &QLineEdit::returnPressed, barcode, [barcode] { barcode->setFocus(); });
    QObject::connect(barcode, &QLineEdit::returnPressed, category, [category] { category->setFocus(); });

    auto *cancel =
        kit::button(QStringLiteral("Vazgeç"), "quickStockCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    auto *save =
        kit::button(QStringLiteral("Ürünü kaydet"), "quickStockSave", ButtonKind::filled, kit::EnterPress::dialogRule);
    // Filled by a successful save and returned at the end, so a cancelled dialog gives null.
    std::shared_ptr<StockItem> created;
    KeyboardStableAlertOptions options;
    options.title = supplier->name + QStringLiteral(" · Yeni Ürün Kartı");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    options.scrollable = true;
    auto wire = [&](QDialog *dialog) {
        kit::fitFormDialog(dialog, content);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(save, &QPushButton::clicked, dialog, [&, dialog] {
            // Blank counts as 0; text that is no number is named rather than taken as 0.
            const TypedNumber minimumValue = readTypedNumber(minimum->text(), 0.0);
            const TypedNumber costValue = readTypedNumber(cost->text(), 0.0);
            const TypedNumber saleValue = readTypedNumber(sale->text(), 0.0);
            // The error is shown and the handler left at the first number that can't be read, so
            // nothing is stored from a form that is half valid.
            for (const TypedNumber *typed : {&minimumValue, &costValue})
                if (!typed->value)
                    return kit::setError(error,
                                         typed->refusal(QStringLiteral("Miktar alanlarına geçerli bir sayı girin.")));
            if (!saleValue.value)
                return kit::setError(error,
                                     saleValue.refusal(QStringLiteral("Satış fiyatı için geçerli bir tutar girin.")));
            StockItemForm form;
            form.name = name->text();
            form.barcode = barcode->text();
            form.category = category->text();
            form.notes = notes->toPlainText();
            form.unit = StockUnit(unit->currentData().toInt());
            // The invoice's own line brings the quantity in later, as the note at the top tells
            // the user; a count entered here as well would be added twice.
            form.quantity = 0;
            form.minimumLevel = *minimumValue.value;
            form.unitCost = *costValue.value;
            // The sale price and tax go in also while hidden.
            form.salePrice = *saleValue.value;
            form.purchaseTaxSpec = purchaseTax->spec();
            form.saleTaxSpec = saleTax->spec();
            form.isRetailProduct = retail->isChecked();
            // The supplier is fixed for this card, so name and id come straight from the argument
            // and the form has no field for them.
            form.supplier = supplier->name;
            form.supplierId = supplier->id;
            // A refusal keeps the dialog open with all that was typed. Past this line the card
            // exists.
            if (const std::optional<QString> refusal = addStockItem(store, form)) return kit::setError(error, *refusal);
            // Adding returns a refusal or nothing, not the new card, so the card is looked up by
            // its name, trimmed and in small letters: " Krem " finds "krem". The first active
            // match is taken, which relies on active cards having different names.
            const QString wanted = simpleLower(form.name.trimmed());
            for (const auto &stocked : store.stockItems)
                if (stocked->isActive && simpleLower(stocked->name.trimmed()) == wanted) {
                    created = stocked;
                    break;
                }
            dialog->accept();
        });
        name->setFocus();
    };
    const QString dialogName = QStringLiteral("quickStockDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogName, wire);
    co_return created;
}

// ---- Movement

QCoro::Task<> showStockMovementDialog(QWidget *context, AppStore &store, AreaRegistry &areas,
                                      std::shared_ptr<StockItem> item) {
    // One form for three kinds of movement: purchase, sale and count correction. Both sections are
    // built at once and redraw shows the one that fits, if any. Saving reads the kind again and
    // calls the store function meant for it.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("stockMovementForm"));
    const int width = std::min(650, std::max(280, dialogWindowSize(context).width() - 80));
    content->setFixedWidth(width);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const QString unitText = stockUnitLabel(item->unit);

    auto *current = new kit::PaintedBox(theme::chipBackground, theme::outline, 1, "currentStock", 8);
    auto *currentLine = new QHBoxLayout(current);
    currentLine->setContentsMargins(12, 10, 12, 10);
    currentLine->addWidget(kit::textLabel(QStringLiteral("Mevcut stok"), 13, QFont::Medium, theme::mutedText), 1);
    // Read once on opening; the figure doesn't follow what is typed below.
    currentLine->addWidget(
        kit::textLabel(plainRateText(stockQuantityForBranch(store, *item)) + QLatin1Char(' ') + unitText, 14,
                       QFont::Bold, theme::onSurface, "currentStockValue"));
    layout->addWidget(current);

    auto *kind = new QComboBox;
    kind->setObjectName(QStringLiteral("movementKind"));
    // The entries carry the movement type as a number, from which currentKind gets it back, so no
    // code here depends on their order.
    kind->addItem(QStringLiteral("Alış / stok girişi"), int(StockMovementType::stockIn));
    kind->addItem(QStringLiteral("Satış / stok çıkışı"), int(StockMovementType::stockOut));
    kind->addItem(QStringLiteral("Sayım düzeltme"), int(StockMovementType::adjustment));
    layout->addWidget(kit::labelled(QStringLiteral("İşlem türü"), kind));

    auto *quantity = kit::lineField("movementQuantity", {}, unitText);
    quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto *quantityLabel = kit::textLabel(QString(), 12, QFont::Medium, theme::mutedText);
    auto *quantityNote =
        kit::paragraph(QStringLiteral("Örn. sayımda 2 eksikse -2, 3 fazlaysa 3 girin."), 11, theme::hintText);
    auto *quantityBox = new QWidget;
    auto *quantityLayout = new QVBoxLayout(quantityBox);
    quantityLayout->setContentsMargins(0, 0, 0, 0);
    quantityLayout->setSpacing(4);
    quantityLayout->addWidget(quantityLabel);
    quantityLayout->addWidget(quantity);
    quantityLayout->addWidget(quantityNote);
    layout->addWidget(quantityBox);

    // One id serves both account fields, and each writes it through its callback. That is why a
    // change of the kind or of the method empties it: an account chosen for a payment must not end
    // up on a sale.
    std::optional<QString> accountId;
    // The purchase section: a supplier invoice of this one line, with what is paid at once.
    auto *purchaseSection = new QWidget;
    auto *purchaseLayout = new QVBoxLayout(purchaseSection);
    purchaseLayout->setContentsMargins(0, 0, 0, 0);
    purchaseLayout->setSpacing(10);
    auto *supplierCombo = new QComboBox;
    supplierCombo->setObjectName(QStringLiteral("movementSupplier"));
    supplierCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    supplierCombo->setMinimumContentsLength(12);
    bool supplierCreated = false;
    QString createdSupplierId;
    // Builds the list anew and chooses one supplier by id. The first entry has an empty id and
    // stands for none chosen; an id that isn't found gives -1 and falls back to it. The blocker
    // keeps the box silent while it is emptied and filled.
    auto fillSuppliers = [supplierCombo, &store](const QString &chosenId) {
        const QSignalBlocker quiet(supplierCombo);
        supplierCombo->clear();
        supplierCombo->addItem(QStringLiteral("Toptancı seçin"), QString());
        for (const auto &supplier : activeSuppliers(store)) supplierCombo->addItem(supplier->name, supplier->id);
        supplierCombo->setCurrentIndex(std::max(0, supplierCombo->findData(chosenId)));
    };
    {
        // The card's supplier by id, else an active one of the stored name.
        QString initial;
        // Only active suppliers are looked at, as saving refuses an inactive one. A card whose
        // supplier is inactive therefore opens with none chosen.
        const auto choices = activeSuppliers(store);
        for (const auto &choice : choices)
            if (item->supplierId && choice->id == *item->supplierId) initial = choice->id;
        // The name counts only when the id found nothing. The test inside the loop keeps the first
        // match when several suppliers share the name.
        if (initial.isEmpty() && !item->supplier.trimmed().isEmpty())
            for (const auto &choice : choices)
                if (initial.isEmpty() &&
                    choice->name.trimmed().compare(item->supplier.trimmed(), Qt::CaseInsensitive) == 0)
                    initial = choice->id;
        fillSuppliers(initial);
    }
    auto *newSupplier = kit::button(QStringLiteral("Yeni toptancı"), "movementNewSupplier", ButtonKind::outlined,
                                    kit::EnterPress::dialogRule, lineIcon(LineIcon::add, theme::primary));
    newSupplier->setVisible(bool(areas.actions.addQuickSupplier));
    // The choice with "Yeni toptancı" beside it (under it when narrow), the note below both.
    auto *supplierBox = new QWidget;
    auto *supplierColumn = new QVBoxLayout(supplierBox);
    supplierColumn->setContentsMargins(0, 0, 0, 0);
    supplierColumn->setSpacing(4);
    supplierColumn->addWidget(kit::textLabel(QStringLiteral("Toptancı *"), 12, QFont::Medium, theme::mutedText));
    auto *supplierLine = new QHBoxLayout;
    supplierLine->setSpacing(10);
    supplierLine->addWidget(supplierCombo, 1);
    // Beside the box from 560 on, below the note otherwise; the later condition is the exact
    // opposite, so the button is laid out once.
    if (width >= 560) supplierLine->addWidget(newSupplier);
    supplierColumn->addLayout(supplierLine);
    supplierColumn->addWidget(
        kit::paragraph(QStringLiteral("Alış kaydı toptancı cari hesabına işlenir."), 11, theme::hintText));
    if (width < 560) supplierColumn->addWidget(newSupplier, 0, Qt::AlignRight);
    purchaseLayout->addWidget(supplierBox);
    auto *invoiceNumber = kit::lineField("movementInvoice");
    invoiceNumber->addAction(lineIcon(LineIcon::receipt, theme::mutedText), QLineEdit::LeadingPosition);
    purchaseLayout->addWidget(kit::labelled(QStringLiteral("Fatura / belge numarası"), invoiceNumber));
    auto *cost = kit::lineField("movementUnitCost", {}, QStringLiteral("TL"));
    cost->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A cost of 0 leaves the field empty on purpose for the check when saving: an empty cost is
    // refused, so it has to be typed, even when it is 0.
    if (item->unitCost > 0) cost->setText(amountFieldText(item->unitCost));
    auto *paidNow = kit::lineField("movementPaidNow", {}, QStringLiteral("TL"));
    paidNow->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    paidNow->setText(amountFieldText(0));
    auto *costLine = new QHBoxLayout;
    costLine->setSpacing(10);
    costLine->addWidget(kit::labelled(QStringLiteral("Birim alış fiyatı *"), cost), 1);
    costLine->addWidget(kit::labelled(QStringLiteral("Şimdi ödenen"), paidNow), 1);
    purchaseLayout->addLayout(costLine);
    auto *purchaseMethod = new QComboBox;
    purchaseMethod->setObjectName(QStringLiteral("movementPurchaseMethod"));
    purchaseMethod->addItems(kit::paymentMethodChoices());
    purchaseLayout->addWidget(kit::labelled(QStringLiteral("Ödeme yöntemi"), purchaseMethod));
    // Reads the method box, so that has to be filled first. The direction is expense here and
    // income in the sale section; the chosen id arrives through the callback.
    auto *purchaseAccount = new FinancialAccountField(
        store, CashType::expense, purchaseMethod->currentText(), std::nullopt,
        [&accountId](std::optional<QString> id) { accountId = std::move(id); }, QStringLiteral("Ödeme hesabı"));
    purchaseAccount->setObjectName(QStringLiteral("movementPurchaseAccount"));
    purchaseLayout->addWidget(purchaseAccount);
    auto *purchaseSummary = new QFrame;
    purchaseSummary->setObjectName(QStringLiteral("purchaseSummary"));
    auto *purchaseSummaryLayout = new QVBoxLayout(purchaseSummary);
    purchaseSummaryLayout->setContentsMargins(12, 10, 12, 10);
    purchaseSummaryLayout->setSpacing(4);
    // The tax comes from the card and can't be changed in this form, so the line is written once,
    // while the figures below it follow the typing.
    purchaseSummaryLayout->addWidget(
        kit::textLabel(stockTaxLabel(item->purchaseTaxSpec), 13, QFont::Bold, theme::onSurface));
    auto *purchaseFigures = kit::paragraph(QString(), 13, theme::onSurface);
    purchaseFigures->setObjectName(QStringLiteral("purchaseFigures"));
    // The text set by redraw holds tags and fixed spaces, which would show as plain characters
    // without this.
    purchaseFigures->setTextFormat(Qt::RichText);
    purchaseSummaryLayout->addWidget(purchaseFigures);
    purchaseLayout->addWidget(purchaseSummary);
    layout->addWidget(purchaseSection);

    // The sale section.
    auto *saleSection = new QWidget;
    auto *saleLayout = new QVBoxLayout(saleSection);
    saleLayout->setContentsMargins(0, 0, 0, 0);
    saleLayout->setSpacing(10);
    auto *price = kit::lineField("movementSalePrice", {}, QStringLiteral("TL"));
    price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // As with the cost, a card without a price leaves the field empty, and an empty price is
    // refused when saving.
    if (item->salePrice > 0) price->setText(amountFieldText(item->salePrice));
    auto *method = new QComboBox;
    method->setObjectName(QStringLiteral("movementPaymentMethod"));
    method->addItems(kit::paymentMethodChoices());
    auto *priceLine = new QHBoxLayout;
    priceLine->setSpacing(10);
    priceLine->addWidget(kit::labelled(QStringLiteral("Birim satış fiyatı *"), price), 1);
    priceLine->addWidget(kit::labelled(QStringLiteral("Tahsilat yöntemi"), method), 1);
    saleLayout->addLayout(priceLine);
    auto *account = new FinancialAccountField(
        store, CashType::income, method->currentText(), std::nullopt,
        [&accountId](std::optional<QString> id) { accountId = std::move(id); }, QStringLiteral("Tahsilat hesabı"));
    account->setObjectName(QStringLiteral("movementAccount"));
    saleLayout->addWidget(account);
    auto *summary = new kit::PaintedBox(theme::stockSettledGround, QColor(), 0, "saleSummary", 8);
    auto *summaryLayout = new QVBoxLayout(summary);
    summaryLayout->setContentsMargins(12, 10, 12, 10);
    summaryLayout->setSpacing(4);
    summaryLayout->addWidget(kit::textLabel(stockTaxLabel(item->saleTaxSpec), 13, QFont::Bold, theme::onSurface));
    auto *figures = kit::paragraph(QString(), 13, theme::onSurface);
    figures->setObjectName(QStringLiteral("saleFigures"));
    figures->setTextFormat(Qt::RichText);
    summaryLayout->addWidget(figures);
    saleLayout->addWidget(summary);
    saleLayout->addWidget(kit::paragraph(QStringLiteral("Bu işlem hızlı/perakende satış içindir. Müşteri adına satış "
                                                        "veya veresiye için adisyon kullanın."),
                                         12, theme::mutedText));
    layout->addWidget(saleSection);

    // Starts as the current moment, time of day included, and is what all three kinds of movement
    // are saved with.
    LocalDateTime date = LocalDateTime::now();
    auto *dateButton = kit::button(QString(), "movementDate", ButtonKind::outlined, kit::EnterPress::dialogRule,
                                   pickerGlyph(PickerGlyph::calendar, theme::primary));
    dateButton->setStyleSheet(QStringLiteral("QPushButton#movementDate { text-align: left; padding-left: 10px; }"));
    // The date is held by reference, so the text is right whenever this is called after a change;
    // the date itself doesn't redraw the button.
    auto showDate = [dateButton, &date] { dateButton->setText(QStringLiteral("İşlem tarihi: ") + formatDate(date)); };
    showDate();
    layout->addWidget(dateButton);
    auto *description = new QPlainTextEdit;
    description->setObjectName(QStringLiteral("movementDescription"));
    description->setTabChangesFocus(true);
    description->setFixedHeight(2 * description->fontMetrics().lineSpacing() + 18);
    layout->addWidget(kit::labelled(QStringLiteral("Açıklama"), description));
    auto *error = kit::errorLine("movementError");
    layout->addWidget(error);

    auto *cancel =
        kit::button(QStringLiteral("Vazgeç"), "movementCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    auto *save = kit::button(QString(), "movementSave", ButtonKind::filled, kit::EnterPress::dialogRule);

    auto currentKind = [kind] { return StockMovementType(kind->currentData().toInt()); };
    // Draws everything that depends on the kind or on a typed number. It copies only pointers to
    // widgets and the item, so it reads the fields' values at the time of the call.
    auto redraw = [=, &store] {
        const StockMovementType type = currentKind();
        const bool sale = type == StockMovementType::stockOut;
        const bool buying = type == StockMovementType::stockIn;
        saleSection->setVisible(sale);
        purchaseSection->setVisible(buying);
        quantityLabel->setText(type != StockMovementType::adjustment ? QStringLiteral("Miktar *")
                                                                     : QStringLiteral("Fark miktarı (+ / -)"));
        quantityNote->setVisible(type == StockMovementType::adjustment);
        description->setPlaceholderText(buying ? QStringLiteral("Örn. Ağustos ürün alışı")
                                        : sale ? QStringLiteral("Örn. Mağaza içi perakende satış")
                                               : QStringLiteral("Örn. Sayım farkı"));
        save->setText(buying ? QStringLiteral("Alışı kaydet")
                      : sale ? QStringLiteral("Satışı kaydet")
                             : QStringLiteral("Sayımı kaydet"));
        // The tax calculation takes no negative or unreadable figures: those show as 0.
        const auto shown = [](const QLineEdit *field) { return readTypedNumber(field->text()).value.value_or(0.0); };
        // A correction may be typed as a minus; the purchase and sale sums are worked out even
        // while their sections are hidden, so the figure is raised to 0 for them.
        const double q = std::max(0.0, shown(quantity));
        const double unitCost = std::max(0.0, shown(cost));
        const double paid = shown(paidNow);
        double purchaseGross = 0, purchaseNet = 0, purchaseTax = 0;
        // Should the calculation refuse its input, the three sums keep their 0 and the form goes
        // on working; the typed values are judged when saving, not here.
        try {
            const TaxBreakdown breakdown = TaxCalculator::calculateLine(item->purchaseTaxSpec, q, unitCost);
            purchaseNet = breakdown.net();
            purchaseTax = breakdown.tax();
            purchaseGross = breakdown.gross();
        } catch (const TaxArgumentError &) {
        }
        // With a total of 120 and 50 paid now, 70 remain owed. Paying 150 gives 0, not a negative
        // debt.
        const double owed = std::max(0.0, purchaseGross - paid);
        // Leaves out remainders below a hundredth that come from calculating with doubles: 0.004
        // counts as paid, 0.01 is still a debt.
        const bool owes = owed > 0.009;
        purchaseFigures->setText(
            QStringLiteral("Matrah: %1 &nbsp; KDV: %2 &nbsp; <b>Genel toplam: %3</b><br>Ödenen: %4 &nbsp; <b>%5</b>")
                .arg(money(purchaseNet), money(purchaseTax), money(purchaseGross), money(paid),
                     owes ? QStringLiteral("Toptancı borcu: ") + money(owed) : QStringLiteral("Tamamı ödendi")));
        // The colour uses the same test as the words above, so text and ground can't disagree.
        theme::styleFrame(purchaseSummary, owes ? theme::stockOwedGround : theme::stockSettledGround, QColor(), 8);
        // An account is needed only when money moves now and the method is one that books to an
        // account; with 0 paid the field stays hidden.
        purchaseAccount->setVisible(paid > 0 && paymentMethodUsesFinancialAccount(purchaseMethod->currentText()));
        const double p = std::max(0.0, shown(price));
        double net = 0, tax = 0, gross = 0;
        try {
            // Same quantity as for the purchase, but with the card's sale tax and the typed sale
            // price.
            const TaxBreakdown breakdown = TaxCalculator::calculateLine(item->saleTaxSpec, q, p);
            net = breakdown.net();
            tax = breakdown.tax();
            gross = breakdown.gross();
        } catch (const TaxArgumentError &) {
        }
        figures->setText(QStringLiteral("Matrah: %1 &nbsp; KDV: %2 &nbsp; <b>Genel toplam: %3</b>")
                             .arg(money(net), money(tax), money(gross)));
        Q_UNUSED(store);
    };
    // Gives the labels, the save button and the sections their first state; until this call the
    // button has no text.
    redraw();

    KeyboardStableAlertOptions options;
    options.title = item->name + QStringLiteral(" · stok hareketi");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    options.scrollable = true;
    auto wire = [&](QDialog *dialog) {
        kit::fitFormDialog(dialog, content);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(kind, &QComboBox::activated, dialog, [&] {
            // The method is one for both kinds; the account is chosen again.
            const int shownMethod =
                currentKind() == StockMovementType::stockIn ? method->currentIndex() : purchaseMethod->currentIndex();
            // Both boxes were filled from the same list of methods, so one index means the same
            // method in each.
            method->setCurrentIndex(shownMethod);
            purchaseMethod->setCurrentIndex(shownMethod);
            // The direction changes between income and expense, so the former account no longer
            // fits. Both fields are set up again without a choice, in step with the emptied id.
            accountId.reset();
            account->setArguments(CashType::income, method->currentText(), std::nullopt);
            purchaseAccount->setArguments(CashType::expense, purchaseMethod->currentText(), std::nullopt);
            // A message about the former kind of movement would mislead under the new one.
            kit::setError(error, QString());
            // Fills the price from the card only into an empty field, so a price already typed
            // survives switching to and fro. The cost below is treated the same way.
            if (currentKind() == StockMovementType::stockOut && price->text().trimmed().isEmpty() &&
                item->salePrice > 0)
                price->setText(amountFieldText(item->salePrice));
            if (currentKind() == StockMovementType::stockIn && cost->text().trimmed().isEmpty() && item->unitCost > 0)
                cost->setText(amountFieldText(item->unitCost));
            redraw();
        });
        QObject::connect(method, &QComboBox::activated, dialog, [&] {
            accountId.reset();
            account->setArguments(CashType::income, method->currentText(), std::nullopt);
        });
        QObject::connect(purchaseMethod, &QComboBox::activated, dialog, [&] {
            accountId.reset();
            purchaseAccount->setArguments(CashType::expense, purchaseMethod->currentText(), std::nullopt);
            // Needed here but not for the sale method: whether the purchase account shows depends
            // on the method, while nothing that redraw sets depends on the sale's.
            redraw();
        });
        QObject::connect(newSupplier, &QPushButton::clicked, dialog, [&, dialog] {
            addQuickSupplier(dialog, store, areas, [&](const std::shared_ptr<SupplierAccount> &created) {
                supplierCreated = true;
                createdSupplierId = created->id;
                // Builds the list again from the store, which already holds the new supplier, and
                // selects it; the former choice is dropped.
                fillSuppliers(created->id);
            });
        });
        QObject::connect(quantity, &QLineEdit::textChanged, dialog, [&] { redraw(); });
        QObject::connect(price, &QLineEdit::textChanged, dialog, [&] { redraw(); });
        QObject::connect(cost, &QLineEdit::textChanged, dialog, [&] { redraw(); });
        QObject::connect(paidNow, &QLineEdit::textChanged, dialog, [&] { redraw(); });
        // Picking a date changes the local and then the button's text; a picker closed without a
        // choice calls nothing.
        QObject::connect(dateButton, &QPushButton::clicked, dialog, [&, dialog] {
            kit::pickDialogDate(dialog, date, [&](const LocalDateTime &chosen) {
                date = chosen;
                showDate();
            });
        });
        QObject::connect(save, &QPushButton::clicked, dialog, [&, dialog] {
            const TypedNumber typedQuantity = readTypedNumber(quantity->text());
            const std::optional<double> typed = typedQuantity.value;
            const StockMovementType type = currentKind();
            // Purchases and sales need more than 0; a correction takes a minus as well but not 0,
            // which would change nothing. So -2 passes as a correction and is refused as a sale,
            // and unreadable text is refused for all three.
            if (!typed || (type != StockMovementType::adjustment && !(*typed > 0)) ||
                (type == StockMovementType::adjustment && *typed == 0)) {
                kit::setError(error, typedQuantity.refusal(QStringLiteral("Geçerli bir miktar girin.")));
                return;
            }
            std::optional<QString> refusal;
            if (type == StockMovementType::stockIn) {
                // Looked up again by id when saving, since the supplier may have been removed or
                // made inactive after the list was filled.
                const auto supplier = supplierByIdOrNull(store, supplierCombo->currentData().toString());
                const TypedNumber typedCost = readTypedNumber(cost->text());
                // An empty field counts as nothing paid, while the cost just above has no such
                // default and must be given.
                const TypedNumber typedPaid = readTypedNumber(paidNow->text(), 0.0);
                if (!supplier || !supplier->isActive) {
                    kit::setError(error, QStringLiteral("Alış işlemi için toptancı seçin."));
                    return;
                }
                // A cost of 0 passes, for goods that come free of charge; only a missing,
                // unreadable or negative one is refused.
                if (!typedCost.value || *typedCost.value < 0) {
                    kit::setError(error, typedCost.refusal(QStringLiteral("Geçerli bir alış fiyatı girin.")));
                    return;
                }
                if (!typedPaid.value) {
                    kit::setError(error,
                                  typedPaid.refusal(QStringLiteral("Şimdi ödenen için geçerli bir tutar girin.")));
                    return;
                }
                const double unitCost = *typedCost.value;
                const QString typedDescription = description->toPlainText().trimmed();
                // One call hands over the goods, the invoice data and what is paid at once. The
                // total is the plain product of the typed figures: 5 at 24 gives 120. An empty
                // description becomes the item's name with the word for purchase, so the entry is
                // never without text.
                refusal = addSupplierPurchase(
                    store, *supplier, *item,
                    {.quantity = *typed,
                     .unitCost = unitCost,
                     .totalCost = *typed * unitCost,
                     .date = date,
                     .description =
                         typedDescription.isEmpty() ? item->name + QStringLiteral(" alışı") : typedDescription,
                     .invoiceNumber = invoiceNumber->text(),
                     .paidAmount = *typedPaid.value,
                     .paymentMethod = purchaseMethod->currentText(),
                     .financialAccountId = accountId});
            } else if (type == StockMovementType::stockOut) {
                // As with the cost, 0 is accepted, but an empty field isn't taken for it.
                const TypedNumber typedPrice = readTypedNumber(price->text());
                if (!typedPrice.value || *typedPrice.value < 0) {
                    kit::setError(error, typedPrice.refusal(QStringLiteral("Geçerli bir satış fiyatı girin.")));
                    return;
                }
                const double unitPrice = *typedPrice.value;
                // A sale at the counter without a customer, as the hint in its section says. It
                // takes the account id chosen in the sale section, which is empty when none was
                // chosen there.
                refusal = addDirectStockSale(store, *item,
                                             {.quantity = *typed,
                                              .unitPrice = unitPrice,
                                              .paymentMethod = method->currentText(),
                                              .financialAccountId = accountId,
                                              .note = description->toPlainText(),
                                              .soldAt = date});
            } else {
                // The quantity goes on with its sign: 2 missing in the count is entered as -2 and
                // 3 too many as 3. No money is involved, so neither a method nor an account is
                // passed.
                refusal = addStockMovement(store, *item, StockMovementType::adjustment, *typed,
                                           description->toPlainText(), date);
            }
            // The three kinds meet here: a refusal from any of them leaves the form open with its
            // values, and only a movement that was stored closes it.
            if (refusal) {
                kit::setError(error, *refusal);
                return;
            }
            dialog->accept();
        });
        quantity->setFocus();
    };
    const QString dialogName = QStringLiteral("stockMovementDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogName, wire);
    // The quick supplier was added unannounced: announce it once, however the dialog closed.
    if (supplierCreated) store.notifyListeners(StoreChange::record(Collection::suppliers, createdSupplierId));
}
