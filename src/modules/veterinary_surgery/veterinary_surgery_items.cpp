/*
 * Builds the lists and editor pages for the medicines and materials used in a surgery. The two
 * list builders turn a vector of items into rows, while the two coroutines at the end of each
 * editor part open a page, wait for it and turn its QVariant result into an optional. A page works
 * on its own copies and hands them back through finish, so stock and ticket effects are just
 * recorded in the item's fields here. Page state lives in members and long-lived input fields;
 * handlers change these first and then call rebuild, which shows the new state. The batch page
 * opens the item editor for changes and for ticket lines that need a VAT choice.
 */
#include "modules/veterinary_surgery/veterinary_surgery_items.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/records/stock.h"
#include "core/rules/catalogue_texts.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/rules/text_folding.h"
#include "core/rules/veterinary_labels.h"
#include "core/store/app_store_stock.h"
#include "core/store/store_face.h"
#include "kit/flow_layout.h"
#include "kit/form_pieces.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/weighted_row.h"
#include "shared/barcode_scanner_dialog.h"
#include "shared/search_picker.h"

// The pages pass their results through QVariant, so both the single item and the vector must be
// declared as metatypes for fromValue, canConvert and value to compile.
Q_DECLARE_METATYPE(VeterinarySurgeryUsedItem)
Q_DECLARE_METATYPE(std::vector<VeterinarySurgeryUsedItem>)

QString usedItemNumber(double value) { return trimmedDecimal(value, 3); }

// Drops whatever else readTypedNumber reports and keeps the number; an empty optional means that
// the text could not be read as one.
std::optional<double> typedNumber(const QString &text) { return readTypedNumber(text).value; }

namespace {

QString twoDecimals(double value) { return formatDecimal(value, 2); }

// One test for three kinds of bad input: text that could not be read (empty optional), NaN or
// infinity, and zero or less. A caller may dereference the value once this has returned true.
bool positive(const std::optional<double> &value) { return value && std::isfinite(*value) && *value > 0; }

// Collects the optional fields that hold more than blanks, each with its caption, so an item
// without them gives an empty list. The rows use that emptiness to choose another tooltip and to
// leave out the detail line.
QStringList detailsOf(const VeterinarySurgeryUsedItem &item) {
    QStringList details;
    if (const QString t = item.administrationRoute.trimmed(); !t.isEmpty()) details << QStringLiteral("Uygulama: ") + t;
    if (const QString t = item.lotSerial.trimmed(); !t.isEmpty()) details << QStringLiteral("Lot/Seri: ") + t;
    if (const QString t = item.notes.trimmed(); !t.isEmpty()) details << QStringLiteral("Not: ") + t;
    return details;
}

QString priceText(const VeterinarySurgeryUsedItem &item) {
    return item.ticketUnitPrice > 0 ? twoDecimals(item.ticketUnitPrice) + QStringLiteral(" TL") : QStringLiteral("-");
}

// The line total is the unit price times the ticket quantity, or times the used quantity when no
// ticket quantity is set. With a price of 12.5, a ticket quantity of 0 and a used quantity of 3
// the total is 37.5. An item without a price shows a dash instead of a zero amount.
QString totalText(const VeterinarySurgeryUsedItem &item) {
    if (item.ticketUnitPrice <= 0) return QStringLiteral("-");
    const double quantity = item.ticketQuantity > 0 ? item.ticketQuantity : item.quantity;
    return twoDecimals(item.ticketUnitPrice * quantity) + QStringLiteral(" TL");
}

// Makes one table cell. A width of 0 leaves the label free to stretch, which the header uses for
// the name column; other widths are fixed so that header and rows line up without sharing a
// layout.
QLabel *cell(const QString &text, int width, Qt::Alignment align, QFont::Weight weight = QFont::Normal,
             double size = 13) {
    auto *label = kit::textLabel(text, size, weight);
    label->setAlignment(align | Qt::AlignVCenter);
    if (width > 0) label->setFixedWidth(width);
    return label;
}

QToolButton *rowButton(LineIcon icon, const QString &toolTip, const char *name, const QColor &colour,
                       std::function<void()> press) {
    auto *button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setIcon(lineIcon(icon, colour));
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // The button itself is the context of the connection, so the callback is dropped together with
    // the button when its row goes away.
    QObject::connect(button, &QToolButton::clicked, button, std::move(press));
    return button;
}

// Shows a flag as a drawn box character instead of a check box, because it is read-only here; the
// tooltip spells out what the state means. The width of 70 matches the two flag columns of the
// header.
QLabel *flagBox(bool on, const QString &onTip, const QString &offTip) {
    auto *label = kit::textLabel(on ? QStringLiteral("☑") : QStringLiteral("☐"), 16, QFont::Normal,
                                 on ? theme::primary : theme::mutedText);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedWidth(70);
    label->setToolTip(on ? onTip : offTip);
    return label;
}

// One item: from 880 px one line in the columns of the table header, narrower a small card.
class UsedItemRow : public QWidget {
public:
    // Copies the item and builds both forms at once, so a resize merely switches visibility and
    // needs no rebuilding. The callbacks may be empty when canEdit is false, since no button is
    // then made that could call them.
    UsedItemRow(const VeterinarySurgeryUsedItem &item, bool canEdit, bool showDetails, std::function<void()> onEdit,
                std::function<void()> onDelete)
        : item_(item), canEdit_(canEdit), showDetails_(showDetails), onEdit_(onEdit), onDelete_(onDelete) {
        setObjectName(QStringLiteral("usedItemRow"));
        // Puts the record id on the widget, so that a row can be told apart from its siblings,
        // which share one object name.
        setProperty("itemId", item.id);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        wide_ = makeWide();
        narrow_ = makeNarrow();
        layout->addWidget(wide_);
        layout->addWidget(narrow_);
        // The wide form is the starting state; the first resize event then picks the form that
        // fits the real width.
        narrow_->hide();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // Decides by the row's own width, not the window's. The header built for the section
        // appears from 980 px, so at 900 px a row is already in columns while no header stands
        // above it.
        const bool wide = width() >= 880;
        wide_->setVisible(wide);
        narrow_->setVisible(!wide);
    }

private:
    // Lays the item out in fixed columns of 92, 90, 95, 105, 70 and 70 px with the name stretching
    // between the first two. These numbers are repeated in usedItemTableHeader and must be changed
    // in both places, or the heads drift away from their columns.
    QWidget *makeWide() {
        auto *box = new kit::PaintedBox(theme::surface, theme::divider, 1, "usedItemWide", 6);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(10, 6, 4, 6);
        row->setSpacing(0);
        const QString typeText = surgeryUsedItemTypeLabel(item_.type);
        auto *type = cell(typeText, 92, Qt::AlignLeft, QFont::Bold, 11.5);
        // Shortens the type label to 88 px, 4 less than its column, so the cut text ends in an
        // ellipsis before the quantity or name next to it; the tooltip keeps the full text.
        type->setText(type->fontMetrics().elidedText(typeText, Qt::ElideRight, 88));
        type->setToolTip(typeText);
        row->addWidget(type);
        const QStringList details = detailsOf(item_);
        auto *names = new QVBoxLayout;
        names->setSpacing(1);
        auto *name = new kit::ElidedLabel(item_.name);
        name->setFont(theme::font(13, QFont::Bold));
        name->setObjectName(QStringLiteral("usedItemName"));
        kit::keepMarksVisible(name);
        names->addWidget(name);
        // The detail line appears just in lists built with showDetails. Without it the same
        // details can still be read in the tooltip set below.
        if (showDetails_ && !details.isEmpty()) {
            auto *line = new kit::ElidedLabel(details.join(QStringLiteral(" • ")));
            line->setFont(theme::font(11.5));
            kit::keepMarksVisible(line);
            names->addWidget(line);
        }
        // Falls back to the full name when there are no details, which helps because the name
        // label may be elided.
        box->setToolTip(details.isEmpty() ? item_.name : details.join(QLatin1Char('\n')));
        row->addLayout(names, 1);
        row->addWidget(cell(item_.quantityText(), 90, Qt::AlignRight));
        row->addWidget(cell(priceText(item_), 95, Qt::AlignRight));
        row->addWidget(cell(totalText(item_), 105, Qt::AlignRight, QFont::Bold));
        row->addWidget(flagBox(item_.deductFromStock,
                               QStringLiteral("Operasyon kaydedildiğinde stoktan kontrollü düşülecek."),
                               QStringLiteral("Bu kalem stoktan düşülmeyecek.")));
        row->addWidget(flagBox(item_.addToTicket, QStringLiteral("Bu kalem adisyona eklenecek."),
                               QStringLiteral("Bu kalem operasyon ücretine dahil / adisyona eklenmeyecek.")));
        // Without edit rights the 82 px button area is left out entirely, so in such a row the
        // stretching name column takes up that space.
        if (canEdit_) {
            // The buttons keep the 82 px that the column heads leave free.
            auto *buttons = new QWidget;
            buttons->setFixedWidth(82);
            auto *line = new QHBoxLayout(buttons);
            line->setContentsMargins(0, 0, 0, 0);
            line->addStretch(1);
            line->addWidget(rowButton(LineIcon::edit, QStringLiteral("Detay / düzenle"), "usedItemEdit",
                                      theme::onSurface, onEdit_));
            line->addWidget(
                rowButton(LineIcon::remove, QStringLiteral("Kaldır"), "usedItemRemove", theme::error, onDelete_));
            row->addWidget(buttons);
        }
        return box;
    }

    // Puts the same item into two or three lines of text, with the stock and ticket flags as words
    // and marks in place of columns. Price and total are not shown in this form.
    QWidget *makeNarrow() {
        auto *box = new kit::PaintedBox(theme::surface, theme::divider, 1, "usedItemNarrow", 6);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(10, 6, 4, 6);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *name = new kit::ElidedLabel(item_.name);
        name->setFont(theme::font(13, QFont::Bold));
        kit::keepMarksVisible(name);
        texts->addWidget(name);
        texts->addWidget(kit::textLabel(
            item_.quantityText() + QStringLiteral(" • ") +
                (item_.deductFromStock ? QStringLiteral("Stok ✓") : QStringLiteral("Stok –")) + QStringLiteral(" • ") +
                (item_.addToTicket ? QStringLiteral("Adisyon ✓") : QStringLiteral("Adisyon –")),
            12, QFont::Normal, theme::mutedText));
        const QStringList details = detailsOf(item_);
        if (showDetails_ && !details.isEmpty()) {
            auto *line = kit::paragraph(details.join(QStringLiteral(" • ")), 11.5, theme::mutedText);
            // Limits the wrapped details to two text lines plus 4 px, so that a long note cannot
            // make the card grow without bound; the tooltip carries the full text.
            line->setMaximumHeight(line->fontMetrics().lineSpacing() * 2 + 4);
            texts->addWidget(line);
        }
        // The type has no column of its own in the narrow form, so the tooltip gives it when there
        // are no details to show.
        box->setToolTip(details.isEmpty() ? surgeryUsedItemTypeLabel(item_.type) : details.join(QLatin1Char('\n')));
        row->addLayout(texts, 1);
        if (canEdit_) {
            row->addWidget(
                rowButton(LineIcon::edit, QStringLiteral("Düzenle"), "usedItemEdit", theme::onSurface, onEdit_));
            row->addWidget(
                rowButton(LineIcon::remove, QStringLiteral("Kaldır"), "usedItemRemove", theme::error, onDelete_));
        }
        return box;
    }

    // A copy, so the row stays valid when the caller's vector is changed or destroyed.
    VeterinarySurgeryUsedItem item_;
    bool canEdit_;
    bool showDetails_;
    std::function<void()> onEdit_;
    std::function<void()> onDelete_;
    QWidget *wide_;
    QWidget *narrow_;
};

// Builds the column heads from the same cell widths as UsedItemRow::makeWide. The name head has
// width 0 and stretch 1, like the name column in the rows.
QWidget *usedItemTableHeader() {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("usedItemTableHeader"));
    auto *row = new QHBoxLayout(box);
    // The side margins stand in for the row's own: 11 against 10 on the left, and 87 against the
    // 82 px button area plus 4 on the right. That is one pixel more on each side.
    row->setContentsMargins(11, 0, 82 + 5, 0);
    row->setSpacing(0);
    const auto head = [](const char *text, int width, Qt::Alignment align) {
        return cell(QString::fromUtf8(text), width, align, QFont::Bold, 11.5);
    };
    row->addWidget(head("Tür", 92, Qt::AlignLeft));
    row->addWidget(head("Ürün / ilaç", 0, Qt::AlignLeft), 1);
    row->addWidget(head("Miktar", 90, Qt::AlignRight));
    row->addWidget(head("Fiyat", 95, Qt::AlignRight));
    row->addWidget(head("Toplam", 105, Qt::AlignRight));
    row->addWidget(head("St. düş", 70, Qt::AlignHCenter));
    row->addWidget(head("Ads.", 70, Qt::AlignHCenter));
    return box;
}

// Shown only from `threshold` px of its own width.
class WideOnly : public QWidget {
public:
    // The content becomes a child through the layout, while this wrapper stays visible at all
    // widths. It has to, because a hidden widget would get no resize events and could not bring
    // the content back.
    WideOnly(QWidget *content, int threshold) : content_(content), threshold_(threshold) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        content_->setVisible(width() >= threshold_);
        // Hiding the content alone would not be enough to free its space, so the height is set as
        // well: the content's hint from the threshold up, otherwise 0. The width is not touched,
        // so the resize this causes comes to the same decision again and settles.
        setFixedHeight(width() >= threshold_ ? content_->sizeHint().height() : 0);
    }

private:
    QWidget *content_;
    int threshold_;
};

}  // namespace

// Builds the editable section with its count, add button and rows. With canEdit false the add
// button is still there but disabled, while the rows leave their edit and delete buttons out. The
// section is a snapshot of the items, so the caller has to build a new one after a change.
QWidget *surgeryUsedItemsSection(bool canEdit, const std::vector<VeterinarySurgeryUsedItem> &items,
                                 std::function<void()> onAdd,
                                 std::function<void(const VeterinarySurgeryUsedItem &)> onEdit,
                                 std::function<void(const VeterinarySurgeryUsedItem &)> onDelete) {
    auto *box = new kit::PaintedBox(theme::surface, theme::outline, 1, "surgeryUsedItems", 8);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(6);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(kit::iconLabel(lineIcon(LineIcon::medicine, theme::primary), 20));
    heading->addWidget(kit::textLabel(QStringLiteral("Kullanılan ilaç / malzeme"), 14, QFont::Bold));
    heading->addWidget(kit::textLabel(QStringLiteral("%1 kayıt").arg(items.size()), 12, QFont::Normal, theme::mutedText,
                                      "usedItemsCount"));
    heading->addStretch(1);
    auto *add = kit::button(QStringLiteral("Ürün ekle"), "usedItemsAdd", ButtonKind::outlined, kit::EnterPress::never,
                            lineIcon(LineIcon::add, theme::primary));
    add->setEnabled(canEdit);
    QObject::connect(add, &QPushButton::clicked, add, std::move(onAdd));
    heading->addWidget(add);
    column->addLayout(heading);
    // An empty list ends here with a hint text, so no table header stands above nothing.
    if (items.empty()) {
        column->addWidget(kit::textLabel(QStringLiteral("Henüz kullanılan ilaç / malzeme kaydı yok."), 12,
                                         QFont::Normal, theme::mutedText, "usedItemsEmpty"));
        return box;
    }
    column->addWidget(new WideOnly(usedItemTableHeader(), 980));
    // Each callback holds its own copy of the item, because the click comes long after this
    // function has returned and the caller's vector may be gone by then.
    for (const auto &item : items)
        column->addWidget(new UsedItemRow(
            item, canEdit, false, [onEdit, item] { onEdit(item); }, [onDelete, item] { onDelete(item); }));
    return box;
}

// Read-only counterpart of the section: rows get no buttons and empty callbacks, but show route,
// lot and note as text. No column header is added.
QWidget *surgeryUsedItemsDetail(const std::vector<VeterinarySurgeryUsedItem> &items) {
    auto *box = new kit::PaintedBox(theme::surface, theme::outline, 1, "surgeryUsedItemsDetail", 8);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(6);
    column->addWidget(
        kit::textLabel(QStringLiteral("Kullanılan ilaç / malzeme (%1)").arg(items.size()), 14, QFont::Bold));
    for (const auto &item : items) column->addWidget(new UsedItemRow(item, false, true, {}, {}));
    return box;
}

// ---- The item editor

namespace {

// One entry of the VAT box: the key stored as item data, the visible text and the tax spec that
// choosing it sets.
struct TaxChoice {
    const char *value;
    const char *label;
    TaxSpec spec;
};

// The editor fills its box from this table in order and later uses the chosen index to look up the
// spec here, so the box must hold exactly these rows in this order. The keys must also match what
// taxChoiceValue returns.
const TaxChoice kTaxChoices[] = {
    {"20", "KDV %20 • fiyat KDV dahil", TaxSpec(20, TaxPriceMode::inclusive, TaxTreatment::taxable)},
    {"10", "KDV %10 • fiyat KDV dahil", TaxSpec(10, TaxPriceMode::inclusive, TaxTreatment::taxable)},
    {"1", "KDV %1 • fiyat KDV dahil", TaxSpec(1, TaxPriceMode::inclusive, TaxTreatment::taxable)},
    {"zero", "KDV %0 • sıfır oranlı", TaxSpec(0, TaxPriceMode::inclusive, TaxTreatment::zeroRated)},
    {"exempt", "KDV istisna / muaf", TaxSpec(0, TaxPriceMode::inclusive, TaxTreatment::exempt)},
};

// Maps a stored spec back to a key of kTaxChoices. Treatment is checked before the rate, since the
// zero-rated and exempt entries both have rate 0 and differ in nothing else.
QString taxChoiceValue(const TaxSpec &spec) {
    if (spec.treatment() == TaxTreatment::zeroRated) return QStringLiteral("zero");
    if (spec.treatment() == TaxTreatment::exempt) return QStringLiteral("exempt");
    // Specs that the table cannot express, such as prices without VAT included or an unspecified
    // treatment, give an empty key. It matches no entry, so the box shows no choice instead of a
    // wrong one.
    if (spec.treatment() != TaxTreatment::taxable || spec.priceMode() != TaxPriceMode::inclusive) return {};
    // Rates are compared with a tolerance, since they are floating point: 10.0004 still counts as
    // 10, while 18 matches none of the three. The key is formatted from the table's rate and not
    // from the stored one.
    for (double rate : {20.0, 10.0, 1.0})
        if (std::abs(spec.rate() - rate) < 0.001) return usedItemNumber(rate);
    return {};
}

// Finds the stock card by trimmed id, or returns null for a blank or unknown id. With activeOnly a
// card that has been deactivated counts as not found; the item editor turns this off so that an
// old link stays visible, the batch page turns it on.
std::shared_ptr<StockItem> stockById(const StoreFace &store, const QString &id, bool activeOnly) {
    const QString wanted = id.trimmed();
    if (wanted.isEmpty()) return nullptr;
    for (const auto &item : store.stockItems)
        if (item->id == wanted && (!activeOnly || item->isActive)) return item;
    return nullptr;
}

QString stockLine(const StoreFace &store, const StockItem &stock) {
    return QStringLiteral("Stok: %1 %2 • Satış: %3 TL")
        .arg(usedItemNumber(stockQuantityForBranch(store, stock)), stockUnitLabel(stock.unit),
             twoDecimals(stock.salePrice));
}

// Copies the active cards into a new list, leaving the store's own order alone. The sort is
// stable, so cards with equal names keep their order from the store.
RecordList<StockItem> activeStocks(const StoreFace &store) {
    RecordList<StockItem> items;
    for (const auto &item : store.stockItems)
        if (item->isActive) items.push_back(item);
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a->name < b->name; });
    return items;
}

// Shows the picker over the active stock cards and gives the chosen card, or null. The heading is
// taken by value because the coroutine needs it across its suspension; the store is taken by
// reference and must outlive the picker.
QCoro::Task<std::shared_ptr<StockItem>> pickStock(QWidget *context, AppStore &store, QString heading,
                                                  bool withBarcode) {
    using S = std::shared_ptr<StockItem>;
    std::vector<S> items = activeStocks(faceOf(store));
    AppStore *s = &store;
    // The text that a search runs against: name, barcode, category and brand in one string, so a
    // single input can hit any of the four.
    std::function<QString(const S &)> search = [](const S &i) {
        return QStringList{i->name, i->barcode, i->category, i->brand}.join(QLatin1Char(' '));
    };
    // Captures a pointer to the store and reads the quantity when the subtitle is asked for, so
    // the line shows the stock level at that moment.
    std::function<QString(const S &)> subtitle = [s, withBarcode](const S &i) {
        QString line = stockLine(faceOf(*s), *i);
        if (withBarcode && !i->barcode.trimmed().isEmpty()) line += QStringLiteral(" • ") + i->barcode.trimmed();
        return line;
    };
    std::function<QString(const S &)> title = [](const S &i) { return i->name; };
    const QIcon icon = appIcon(AppIcon::inventory, theme::primary);
    const QString searchLabel = QStringLiteral("Stok ara");
    const QString empty = QStringLiteral("Aktif stok ürünü bulunamadı.");
    const std::optional<S> chosen = co_await showSearchPicker<S>(context, std::move(items), icon, search, subtitle,
                                                                 heading, title, searchLabel, empty);
    // Folds a dismissed picker into a null pointer, so callers need to test one thing.
    co_return chosen ? *chosen : nullptr;
}

QLineEdit *lineField(QWidget *parent, const char *name, const QString &text, const QString &hint = {}) {
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(hint);
    return edit;
}

// An unset price of 0 or less gives an empty field, which the prefill code relies on to see that a
// price is still missing. A text ending in ",00" loses these three characters, so "150,00" becomes
// "150", while "12,50" stays as it is.
QString priceFieldText(double value) {
    if (value <= 0) return {};
    QString text = twoDecimals(value);
    if (text.endsWith(QLatin1String(",00"))) text.chop(3);
    return text;
}

// "Operasyon" in a 130 px column, always so with `inlineLabel`.
QWidget *operationBlock(const QString &operationName, bool inlineLabel) {
    return inlineDetailBlock(QStringLiteral("Operasyon"), operationName, inlineLabel, 130, "operationBlock");
}

// Editor for a single item. The input fields are made once in the constructor and outlive each
// rebuild, so typed text is kept in the widgets themselves. What has no lasting widget (type,
// stock link, the two flags, VAT and the error) is kept in members, from which build makes new
// controls.
class UsedItemEditorPage : public ClinicalPage {
public:
    // The base class is initialised before the members, so patient.store is read while patient is
    // still whole; the move into patient_ comes after.
    UsedItemEditorPage(PatientContext patient, QString operationName, VeterinarySurgeryUsedItem item)
        : ClinicalPage(patient.store, QStringLiteral("surgeryUsedItemEditor")),
          patient_(std::move(patient)),
          operationName_(std::move(operationName)),
          item_(std::move(item)) {
        type_ = item_.type;
        name_ = lineField(this, "usedItemName", item_.name);
        quantity_ = lineField(this, "usedItemQuantity", usedItemNumber(item_.quantity));
        unit_ = lineField(this, "usedItemUnit", item_.unit, QStringLiteral("mg, ml, adet, ampul..."));
        route_ = lineField(this, "usedItemRoute", item_.administrationRoute, QStringLiteral("IV, IM, SC, PO..."));
        lot_ = lineField(this, "usedItemLot", item_.lotSerial);
        notes_ = new QPlainTextEdit(item_.notes, this);
        notes_->setObjectName(QStringLiteral("usedItemNotes"));
        // Lets Tab move on to the next field, as in the single-line inputs, instead of typing a
        // tab into the note.
        notes_->setTabChangesFocus(true);
        const int line = notes_->fontMetrics().lineSpacing();
        // The note takes between one and three text lines, with 18 px added for the space around
        // the text.
        notes_->setMinimumHeight(line + 18);
        notes_->setMaximumHeight(line * 3 + 18);
        // Zero means not set, so it is shown as an empty field. That matters beyond looks: the
        // prefill steps write to a quantity field just when it is blank.
        stockQuantity_ = lineField(this, "usedItemStockQuantity",
                                   item_.stockQuantity > 0 ? usedItemNumber(item_.stockQuantity) : QString());
        ticketQuantity_ = lineField(this, "usedItemTicketQuantity",
                                    item_.ticketQuantity > 0 ? usedItemNumber(item_.ticketQuantity) : QString());
        ticketPrice_ = lineField(this, "usedItemTicketPrice", priceFieldText(item_.ticketUnitPrice));
        kit::setFieldSuffix(ticketPrice_, QStringLiteral("TL"));
        stockId_ = item_.stockItemId;
        deduct_ = item_.deductFromStock;
        toTicket_ = item_.addToTicket;
        taxSpec_ = item_.ticketTaxSpec;
    }

    void build() override {
        // The fields sit inside the body of an earlier build. Taking them back under the page
        // before a new body is begun keeps them from being deleted with their old parents, and
        // hiding them keeps the unused ones from appearing loose on the page.
        for (QWidget *w : fields()) {
            w->setParent(this);
            w->hide();
        }
        QVBoxLayout *column = beginBody(QStringLiteral("İlaç / malzemeyi düzenle"));
        const bool canEdit = patient_.branchMatches();
        const bool stockRight = faceOf(store_).hasPermission(UserPermission::stockManage);
        const bool ticketRight = faceOf(store_).hasPermission(UserPermission::ticketsManage);
        // Looks among inactive cards too, so an item linked to a card that was later deactivated
        // still shows its name and unit.
        const auto stock = stockById(faceOf(store_), stockId_, false);
        column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName()));
        column->addWidget(operationBlock(operationName_, windowWidth() >= 700));

        auto *type = new QComboBox;
        type->setObjectName(QStringLiteral("usedItemType"));
        using T = VeterinarySurgeryUsedItemType;
        // The enum value is stored as item data, so both the selection below and the handler go by
        // value and do not depend on the order of the entries.
        for (T t : {T::medication, T::consumable, T::implant, T::other})
            type->addItem(surgeryUsedItemTypeLabel(t), int(t));
        type->setCurrentIndex(type->findData(int(type_)));
        type->setEnabled(canEdit);
        // The activated signal comes from the user's choice and not from setCurrentIndex, so
        // building the page does not write to type_.
        connect(type, &QComboBox::activated, this, [this, type](int i) { type_ = T(type->itemData(i).toInt()); });
        for (QLineEdit *edit : {name_, quantity_, unit_, route_, lot_}) edit->setEnabled(canEdit);
        notes_->setEnabled(canEdit);
        // One line of 2:4:2:2 from 850 px; narrower the type and the name each on a line, then quantity and unit.
        QWidget *typeBox = kit::labelled(QStringLiteral("Tür"), type);
        QWidget *nameBox = kit::labelled(QStringLiteral("İlaç / malzeme adı *"), name_);
        QWidget *quantityBox = kit::labelled(QStringLiteral("Miktar *"), quantity_);
        QWidget *unitBox = kit::labelled(QStringLiteral("Birim *"), unit_);
        auto *top = new WeightedRow({{typeBox, 2}, {nameBox, 4}, {quantityBox, 2}, {unitBox, 2}}, 850,
                                    {{{{typeBox, 1}}}, {{{nameBox, 1}}}, {{{quantityBox, 1}, {unitBox, 1}}}}, 8);
        top->setObjectName(QStringLiteral("usedItemFields"));
        column->addWidget(top);
        column->addWidget(sideBySide(
            {kit::labelled(QStringLiteral("Uygulama yolu"), route_), kit::labelled(QStringLiteral("Lot / Seri"), lot_)},
            700, 8));
        column->addWidget(kit::labelled(QStringLiteral("Not"), notes_));

        // Stock and ticket.
        auto *box = new kit::PaintedBox(theme::surface, theme::outline, 1, "usedItemIntegration", 8);
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(12, 10, 12, 12);
        inner->setSpacing(8);
        inner->addWidget(kit::textLabel(QStringLiteral("Stok / adisyon entegrasyonu"), 14, QFont::Bold));
        auto *stockField =
            new ClinicalPickField(QStringLiteral("Stok ürünü (isteğe bağlı)"), AppIcon::inventory, "usedItemStock");
        stockField->setValue(stock
                                 ? QStringLiteral("%1 • %2 %3")
                                       .arg(stock->name, usedItemNumber(stockQuantityForBranch(faceOf(store_), *stock)),
                                            stockUnitLabel(stock->unit))
                                 : QStringLiteral("Stok ürünü eşleştirilmedi"));
        // A QCoro task starts at once and runs on after its handle is destroyed, so the local
        // variable merely takes the return value and does not tie the picker to this lambda.
        if (canEdit) stockField->setTap([this] { auto task = pickStockItem(); });
        // A stock quantity has no unit or meaning without a card, so the field is locked until one
        // is linked; its suffix then shows the card's unit, which may differ from the unit of use
        // above.
        stockQuantity_->setEnabled(canEdit && stock);
        kit::setFieldSuffix(stockQuantity_, stock ? stockUnitLabel(stock->unit) : QString());
        QWidget *stockQuantity = kit::labelled(QStringLiteral("Stok miktarı"), stockQuantity_);
        // The stock field three parts, its quantity one.
        auto *stockLine = new WeightedRow({{stockField, 3}, {stockQuantity, 1}}, 800, {}, 8);
        stockLine->setObjectName(QStringLiteral("usedItemStockLine"));
        inner->addWidget(stockLine);
        if (stock) {
            auto *unlink = kit::button(QStringLiteral("Stok eşleşmesini kaldır"), "usedItemUnlink", ButtonKind::text,
                                       kit::EnterPress::never, lineIcon(LineIcon::link, theme::primary));
            unlink->setEnabled(canEdit);
            // Removing the link also clears what depends on it. If the deduct flag stayed on, save
            // would refuse the item for lacking a stock card, and the check box to turn it off
            // would be disabled.
            connect(unlink, &QPushButton::clicked, this, [this] {
                stockId_.clear();
                deduct_ = false;
                stockQuantity_->clear();
                rebuild();
            });
            inner->addWidget(unlink, 0, Qt::AlignLeft);
        }
        // Deducting needs edit access, a linked card and the stock permission. The help text names
        // the missing permission first and the missing card second, since linking a card would not
        // help a user without the permission.
        inner->addWidget(toggle("usedItemDeduct", QStringLiteral("Stoktan düş"), deduct_,
                                canEdit && stock && stockRight,
                                !stockRight ? QStringLiteral("Stok yönetme yetkisi gerekli.")
                                : !stock    ? QStringLiteral("Önce stok ürünü eşleştirin.")
                                         : QStringLiteral("Operasyon kaydedildiğinde kontrollü stok çıkışı oluşturur."),
                                [this](bool on) { deduct_ = on; }));
        // Needs the ticket permission but no stock card: without a card the item becomes a fee
        // line. The change goes through setToTicket, which also fills in empty ticket fields.
        inner->addWidget(toggle(
            "usedItemToTicket", QStringLiteral("Adisyona ekle"), toTicket_, canEdit && ticketRight,
            !ticketRight ? QStringLiteral("Adisyon yönetme yetkisi gerekli.")
            : !stock
                ? QStringLiteral("Stok ürünü yoksa hizmet/ücret satırı olarak eklenir.")
                : QStringLiteral("Ürün satırı olarak eklenir; stok etkisini yalnız “Stoktan düş” seçeneği yönetir."),
            [this](bool on) { setToTicket(on); }));
        // While the flag is off the two fields are left out of the layout but keep their text, so
        // switching it off and on again loses nothing.
        if (toTicket_) {
            ticketQuantity_->setEnabled(canEdit && ticketRight);
            ticketPrice_->setEnabled(canEdit && ticketRight);
            inner->addWidget(sideBySide({kit::labelled(QStringLiteral("Adisyon miktarı *"), ticketQuantity_),
                                         kit::labelled(QStringLiteral("Birim satış fiyatı *"), ticketPrice_)},
                                        0, 8));
            // A VAT choice is offered just for lines without a stock card, because a linked card
            // supplies its own sales VAT setting.
            if (!stock) {
                auto *tax = new QComboBox;
                tax->setObjectName(QStringLiteral("usedItemTax"));
                for (const TaxChoice &choice : kTaxChoices)
                    tax->addItem(QString::fromUtf8(choice.label), QString::fromLatin1(choice.value));
                tax->setCurrentIndex(tax->findData(taxChoiceValue(taxSpec_)));
                tax->setEnabled(canEdit && ticketRight);
                // The index is used directly on kTaxChoices, which works because the loop above
                // adds one entry per table row in the same order.
                connect(tax, &QComboBox::activated, this, [this](int i) { taxSpec_ = kTaxChoices[i].spec; });
                inner->addWidget(kit::labelled(QStringLiteral("KDV durumu *"), tax));
            } else {
                inner->addWidget(kit::textLabel(QStringLiteral("KDV: stok kartının satış KDV ayarı kullanılır."), 12,
                                                QFont::Normal, theme::mutedText));
            }
        }
        column->addWidget(box);
        // The fields were hidden explicitly at the start of build and placing them in a layout
        // does not undo that, so they must be shown again here.
        for (QWidget *w : fields())
            if (w != stockQuantity_ && w != ticketQuantity_ && w != ticketPrice_) w->show();
        stockQuantity_->show();
        // The ticket fields are shown just when they have been placed above. Otherwise they are
        // still bare children of the page, outside its layout, and would be drawn over other
        // content.
        ticketQuantity_->setVisible(toTicket_);
        ticketPrice_->setVisible(toTicket_);

        auto *error = kit::errorLine("usedItemError");
        column->addWidget(error);
        // The message is kept in error_ and set again on each build, since the error line is a new
        // widget every time.
        kit::setError(error, error_);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        auto *cancel = kit::button(QStringLiteral("Vazgeç"), "usedItemCancel", ButtonKind::outlined);
        auto *save = kit::button(QStringLiteral("Kaydet"), "usedItemSave", ButtonKind::filled);
        save->setEnabled(canEdit);
        connect(cancel, &QPushButton::clicked, this, [this] { leave(); });
        // The explicit this-> is needed because the local button named save hides the method of
        // that name.
        connect(save, &QPushButton::clicked, this, [this] { this->save(); });
        buttons->addWidget(cancel, 1);
        buttons->addWidget(save, 1);
        column->addLayout(buttons);
        column->addStretch(1);
    }

private:
    // Lists the inputs that must be carried over from one build to the next. A new long-lived
    // field has to be added here as well, or it would stay with its old parent.
    std::vector<QWidget *> fields() const {
        return {name_, quantity_, unit_, route_, lot_, notes_, stockQuantity_, ticketQuantity_, ticketPrice_};
    }

    // Makes a check box with a caption and a help text below. The value is set before the signal
    // is connected, so the initial state does not count as a change.
    QWidget *toggle(const char *name, const QString &label, bool value, bool enabled, const QString &help,
                    std::function<void(bool)> changed) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *check = new QCheckBox;
        check->setObjectName(QLatin1String(name));
        check->setChecked(value);
        check->setEnabled(enabled);
        line->addWidget(check, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(kit::textLabel(label, 13, QFont::DemiBold));
        auto *note = kit::paragraph(help, 11.5, theme::mutedText);
        texts->addWidget(note);
        line->addLayout(texts, 1);
        connect(check, &QCheckBox::toggled, this, [this, changed = std::move(changed)](bool on) {
            changed(on);
            // Other controls depend on the flag, so the page is rebuilt. This waits until the
            // event loop runs again, when the check box has finished its own signal, because build
            // makes a new one in its place. With the page as context the call is dropped if the
            // page is gone.
            QTimer::singleShot(0, this, [this] { rebuild(); });
        });
        return row;
    }

    // Turning the flag on fills the blank ticket fields and leaves typed ones alone. The quantity
    // comes from the stock quantity if there is one, else from the used quantity: with 2 in stock
    // and 5 used it becomes 2, with the stock field empty it becomes 5. The price comes from the
    // linked card if that has one above zero.
    void setToTicket(bool on) {
        toTicket_ = on;
        if (!on) return;
        if (ticketQuantity_->text().trimmed().isEmpty()) {
            const QString stock = stockQuantity_->text().trimmed();
            ticketQuantity_->setText(stock.isEmpty() ? quantity_->text().trimmed() : stock);
        }
        const auto stock = stockById(faceOf(store_), stockId_, false);
        if (ticketPrice_->text().trimmed().isEmpty() && stock && stock->salePrice > 0)
            ticketPrice_->setText(twoDecimals(stock->salePrice));
    }

    // Links the picked card and fills in the fields that are still blank: the name, a stock
    // quantity of 1, the ticket quantity from the stock quantity, and the sale price if above
    // zero. Text already entered stays.
    QCoro::Task<> pickStockItem() {
        QPointer<UsedItemEditorPage> self(this);
        const auto stock = co_await pickStock(this, store_, QStringLiteral("Stok ürünü seç"), false);
        // The page may be closed while the picker is open, so the guarded pointer is tested before
        // any member is touched. A dismissed picker leaves the page as it was.
        if (!self || !stock) co_return;
        stockId_ = stock->id;
        if (name_->text().trimmed().isEmpty()) name_->setText(stock->name);
        if (stockQuantity_->text().trimmed().isEmpty()) stockQuantity_->setText(QStringLiteral("1"));
        if (ticketQuantity_->text().trimmed().isEmpty()) {
            const QString s = stockQuantity_->text().trimmed();
            ticketQuantity_->setText(s.isEmpty() ? QStringLiteral("1") : s);
        }
        if (ticketPrice_->text().trimmed().isEmpty() && stock->salePrice > 0)
            ticketPrice_->setText(twoDecimals(stock->salePrice));
        error_.reset();
        rebuild();
    }

    // Stores the message before rebuilding, because build is what puts it on the page. It returns
    // void, so save can leave with "return fail(...)".
    void fail(const QString &text) {
        error_ = text;
        rebuild();
    }

    // Reads the fields, checks them in the order in which they stand on the page and stops at the
    // first problem. Nothing is written to item_; the result is a changed copy that goes to
    // finish.
    void save() {
        const QString name = name_->text().trimmed();
        const auto quantity = typedNumber(quantity_->text());
        const QString unit = unit_->text().trimmed();
        // Treats a blank field as 0 but keeps unreadable text as an empty optional. Both fail the
        // positive test where a flag makes the number necessary; where no flag does, both end up
        // as 0 through value_or below.
        const auto orZero = [](QLineEdit *edit) {
            return edit->text().trimmed().isEmpty() ? std::optional<double>(0) : typedNumber(edit->text());
        };
        const auto stockQuantity = orZero(stockQuantity_);
        const auto ticketQuantity = orZero(ticketQuantity_);
        const auto ticketPrice = orZero(ticketPrice_);
        const QString stockId = stockId_.trimmed();
        if (name.isEmpty()) return fail(QStringLiteral("İlaç / malzeme adını girin."));
        if (!positive(quantity)) return fail(QStringLiteral("Geçerli bir miktar girin."));
        if (unit.isEmpty()) return fail(QStringLiteral("Birimi girin."));
        // Stock data is checked just when deducting is on, so an item can keep a linked card
        // without any stock quantity.
        if (deduct_ && (stockId.isEmpty() || !positive(stockQuantity)))
            return fail(QStringLiteral("Stoktan düşmek için stok ürünü ve geçerli stok miktarı girin."));
        if (toTicket_ && (!positive(ticketQuantity) || !positive(ticketPrice)))
            return fail(QStringLiteral("Adisyon miktarı ve birim satış fiyatı sıfırdan büyük olmalı."));
        // Without a card nothing else could supply the VAT, so a ticket line must have one chosen
        // here. A treatment of unspecified is what marks a choice not yet made.
        if (toTicket_ && stockId.isEmpty() && taxSpec_.treatment() == TaxTreatment::unspecified)
            return fail(QStringLiteral("Stok ürünü olmayan ücret kalemi için KDV durumunu seçin."));
        // Starts from the original item, so fields that this page does not show, such as the id,
        // are passed on unchanged. The batch page depends on the id to find the item again.
        VeterinarySurgeryUsedItem item = item_;
        item.type = type_;
        item.name = name;
        item.quantity = *quantity;
        item.unit = unit;
        item.administrationRoute = route_->text().trimmed();
        item.lotSerial = lot_->text().trimmed();
        item.notes = notes_->toPlainText().trimmed();
        item.stockItemId = stockId;
        item.stockQuantity = stockQuantity.value_or(0);
        item.ticketQuantity = ticketQuantity.value_or(0);
        item.ticketUnitPrice = ticketPrice.value_or(0);
        item.deductFromStock = deduct_;
        item.addToTicket = toTicket_;
        item.ticketTaxSpec = taxSpec_;
        // An author already recorded is kept, so editing an item does not change who created it.
        // With nobody signed in the field stays empty.
        if (!item.createdByUserId && faceOf(store_).isAuthenticated())
            item.createdByUserId = faceOf(store_).currentUserId;
        finish(QVariant::fromValue(item));
    }

    PatientContext patient_;
    QString operationName_;
    VeterinarySurgeryUsedItem item_;
    VeterinarySurgeryUsedItemType type_;
    QLineEdit *name_, *quantity_, *unit_, *route_, *lot_, *stockQuantity_, *ticketQuantity_, *ticketPrice_;
    QPlainTextEdit *notes_;
    QString stockId_;
    bool deduct_ = false;
    bool toTicket_ = false;
    TaxSpec taxSpec_;
    std::optional<QString> error_;
};

}  // namespace

// Opens the item editor and waits for its end. The parameters are taken by value because the
// caller may be gone or changed while the page is open.
QCoro::Task<std::optional<VeterinarySurgeryUsedItem>> openSurgeryUsedItemEditorPage(QWidget *context,
                                                                                    PatientContext patient,
                                                                                    QString operationName,
                                                                                    VeterinarySurgeryUsedItem item) {
    auto *page = new UsedItemEditorPage(std::move(patient), std::move(operationName), std::move(item));
    const QVariant result = co_await openClinicalPage(context, page);
    // A result that does not hold an item, such as an invalid QVariant, is given as nullopt.
    // Callers treat that as leaving without a change.
    if (!result.canConvert<VeterinarySurgeryUsedItem>()) co_return std::nullopt;
    co_return result.value<VeterinarySurgeryUsedItem>();
}

// ---- The batch editor

namespace {

// The quick-add box: its fields on one line from 980 px of the box's own width, else on three lines (the product;
// quantity, unit and price in the ratio 2:1:2; the two toggles and "Ekle").
class QuickAddBox : public kit::PaintedBox {
public:
    // The box starts in the narrow form and the resize event moves it to one line if the width
    // allows. Adding the widgets to the layouts also makes them children of this box.
    QuickAddBox(QWidget *product, QWidget *quantity, QWidget *unit, QWidget *price, QWidget *deduct, QWidget *ticket,
                QWidget *add)
        : kit::PaintedBox(theme::surface, theme::outline, 1, "batchQuickAdd", 8),
          product_(product),
          quantity_(quantity),
          unit_(unit),
          price_(price),
          deduct_(deduct),
          ticket_(ticket),
          add_(add) {
        outer_ = new QVBoxLayout(this);
        outer_->setContentsMargins(12, 10, 12, 12);
        arrange(false);
    }
    bool isOneLine() const { return oneLine_; }

protected:
    void resizeEvent(QResizeEvent *event) override {
        kit::PaintedBox::resizeEvent(event);
        // Rearranges just when the width crosses 980 px, so ordinary resizing does not tear down
        // the layouts again and again.
        if (const bool oneLine = width() >= 980; oneLine != oneLine_) arrange(oneLine);
    }

private:
    // Replaces the nested layouts and keeps the widgets, so text and check states survive the
    // change of form.
    void arrange(bool oneLine) {
        oneLine_ = oneLine;
        if (fields_) {
            outer_->removeItem(fields_);
            delete fields_;  // its lines go with it; the widgets stay children of the box
        }
        auto *fields = new QVBoxLayout;
        fields->setSpacing(8);
        const std::pair<QWidget *, int> fixed[] = {
            {quantity_, 90}, {unit_, 72}, {price_, 110}, {deduct_, 112}, {ticket_, 122}};
        for (const auto &[widget, fixedWidth] : fixed) {
            // On one line minimum and maximum are equal, which fixes the width; in the narrow form
            // both limits are lifted again, or the old widths would defeat the 2:1:2 ratio. The
            // five fixed widths add up to 506, so at 980 px, less 24 for margins and 48 for gaps,
            // about 402 px remain for the product and the button.
            widget->setMinimumWidth(oneLine ? fixedWidth : 0);
            widget->setMaximumWidth(oneLine ? fixedWidth : QWIDGETSIZE_MAX);
        }
        if (oneLine) {
            auto *line = new QHBoxLayout;
            line->setSpacing(8);
            line->addWidget(product_, 1);
            for (QWidget *w : {quantity_, unit_, price_}) line->addWidget(w);
            // The toggles and the button have no caption above them, so they are aligned to the
            // bottom to stand level with the input fields.
            for (QWidget *w : {deduct_, ticket_, add_}) line->addWidget(w, 0, Qt::AlignBottom);
            fields->addLayout(line);
        } else {
            fields->addWidget(product_);
            auto *numbers = new QHBoxLayout;
            numbers->setSpacing(8);
            numbers->addWidget(quantity_, 2);
            numbers->addWidget(unit_, 1);
            numbers->addWidget(price_, 2);
            fields->addLayout(numbers);
            auto *toggles = new QHBoxLayout;
            toggles->addWidget(deduct_);
            toggles->addWidget(ticket_);
            toggles->addStretch(1);
            toggles->addWidget(add_);
            fields->addLayout(toggles);
        }
        outer_->addLayout(fields);
        fields_ = fields;
    }

    QWidget *product_, *quantity_, *unit_, *price_, *deduct_, *ticket_, *add_;
    QVBoxLayout *outer_;
    QVBoxLayout *fields_ = nullptr;
    bool oneLine_ = false;
};

// Edits a whole list at once. The items are a private copy that goes back to the opener when the
// list is applied. Beside it stands one draft, held in the four input fields, the stock id and the
// two flags, which addDraft turns into a new item.
class UsedItemsBatchPage : public ClinicalPage {
public:
    UsedItemsBatchPage(PatientContext patient, QString operationName, std::vector<VeterinarySurgeryUsedItem> items)
        : ClinicalPage(patient.store, QStringLiteral("surgeryUsedItemsBatch")),
          patient_(std::move(patient)),
          operationName_(std::move(operationName)),
          items_(std::move(items)) {
        product_ = lineField(this, "batchProduct", {}, QStringLiteral("Ad, barkod veya okuyucuyla okutun"));
        quantity_ = lineField(this, "batchQuantity", QStringLiteral("1"));
        unit_ = lineField(this, "batchUnit", {});
        price_ = lineField(this, "batchPrice", {});
        kit::setFieldSuffix(price_, QStringLiteral("TL"));
        // Enter in the product field starts the lookup. A scanner that types the code and ends
        // with Enter therefore needs no code of its own.
        connect(product_, &QLineEdit::returnPressed, this, [this] { auto task = resolveProductInput(); });
        // The focus is set once the event loop runs again, because the page is still being
        // constructed here and is not on screen yet.
        QTimer::singleShot(0, this, [this] { product_->setFocus(); });
    }

    void build() override {
        // As in the item editor, the lasting fields are taken out of the old body before a new one
        // is begun. They are not hidden by hand, since quickAdd places and shows all four each
        // time.
        for (QLineEdit *edit : {product_, quantity_, unit_, price_}) edit->setParent(this);
        QVBoxLayout *column = beginBody(QStringLiteral("Kullanılan ilaç / malzeme"));
        const bool canEdit = patient_.branchMatches();
        const bool stockRight = faceOf(store_).hasPermission(UserPermission::stockManage);
        const bool ticketRight = faceOf(store_).hasPermission(UserPermission::ticketsManage);
        // Looks among active cards only: if the linked card has been deactivated meanwhile, the
        // draft counts as unlinked and the unit can be typed again.
        const auto stock = stockById(faceOf(store_), stockId_, true);
        const bool wide = windowWidth() >= 980;
        column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName()));
        column->addWidget(operationBlock(operationName_, wide));
        column->addWidget(quickAdd(canEdit, stockRight, ticketRight, stock != nullptr));
        if (stock)
            column->addWidget(kit::textLabel(
                QStringLiteral("Stok: %1 %2 • KDV adisyonda stok kartının satış KDV ayarından hesaplanır.")
                    .arg(usedItemNumber(stockQuantityForBranch(faceOf(store_), *stock)), stockUnitLabel(stock->unit)),
                12, QFont::Normal, theme::mutedText, "batchStockLine"));
        auto *error = kit::errorLine("batchError");
        column->addWidget(error);
        kit::setError(error, error_);
        // The header depends on the window width here and not on a WideOnly wrapper. It is left
        // out for an empty list, which gets its own card below.
        if (wide && !items_.empty()) column->addWidget(usedItemTableHeader());
        // Both callbacks hold copies. The id in particular must not be a reference into items_,
        // because remove shifts the elements of that vector while it is still comparing against
        // the id.
        for (const auto &item : items_)
            column->addWidget(new UsedItemRow(
                item, true, false, [this, item] { auto task = edit(item); }, [this, id = item.id] { remove(id); }));
        if (items_.empty())
            column->addWidget(
                kit::emptyCard(QStringLiteral("Henüz ürün / ilaç eklenmedi."), "batchEmpty", "batchEmptyText"));
        column->addWidget(summary());
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        auto *cancel = kit::button(QStringLiteral("Vazgeç"), "batchCancel", ButtonKind::outlined);
        auto *apply = kit::button(QStringLiteral("Listeyi uygula"), "batchApply", ButtonKind::filled);
        connect(cancel, &QPushButton::clicked, this, [this] { leave(); });
        // Hands back the whole list, even an empty one. Text still standing in the quick-add
        // fields is not part of it.
        connect(apply, &QPushButton::clicked, this, [this] { finish(QVariant::fromValue(items_)); });
        buttons->addWidget(cancel, 1);
        buttons->addWidget(apply, 1);
        column->addLayout(buttons);
        column->addStretch(1);
    }

    // Tries the narrowest reading first: an exact barcode, then one card with exactly this name,
    // then one card containing the text. With the cards "Serum" and "Serum seti", typing "Serum"
    // links the first, although both contain the text. Several candidates, including two cards of
    // the same name, open the picker, and a blank field opens it as well.
    QCoro::Task<> resolveProductInput() {
        const QString text = product_->text().trimmed();
        if (text.isEmpty()) {
            co_await pickStockItem();
            co_return;
        }
        if (const auto found = findBarcode(text)) {
            applyStock(*found);
            co_return;
        }
        const auto stocks = activeStocks(faceOf(store_));
        // Both sides go through simpleLower, so the comparison does not depend on how the user
        // typed upper and lower case.
        const QString lower = simpleLower(text);
        RecordList<StockItem> named, matched;
        for (const auto &s : stocks) {
            if (simpleLower(s->name.trimmed()) == lower) named.push_back(s);
            if (simpleLower(QStringList{s->name, s->barcode, s->category, s->brand}.join(QLatin1Char(' ')))
                    .contains(lower))
                matched.push_back(s);
        }
        if (named.size() == 1) {
            applyStock(*named.front());
        } else if (matched.size() == 1) {
            applyStock(*matched.front());
        } else if (matched.size() > 1) {
            co_await pickStockItem();
        } else {
            // A link from an earlier lookup must go, or the new text would be added under the old
            // card. The typed text stays in its field, so it can be added as a manual entry.
            stockId_.clear();
            error_ = QStringLiteral("Stok eşleşmesi bulunamadı. Klinik kayıt olarak manuel ekleyebilirsiniz.");
            rebuild();
        }
    }

    // Waits for the scanner dialog and then looks the code up. The page may have been closed
    // meanwhile, hence the guarded pointer; a cancelled or blank scan changes nothing.
    QCoro::Task<> scanBarcode() {
        QPointer<UsedItemsBatchPage> self(this);
        const auto code = co_await showBarcodeScannerDialog(this, QStringLiteral("Ürün / ilaç barkodu okut"));
        if (!self || !code || code->trimmed().isEmpty()) co_return;
        if (const auto found = findBarcode(*code)) {
            applyStock(*found);
            co_return;
        }
        // Leaves the unknown code in the field, where it can be corrected or replaced by a name,
        // and drops an earlier link so that the two do not contradict each other.
        product_->setText(code->trimmed());
        stockId_.clear();
        error_ = QStringLiteral("Bu barkoda ait aktif stok ürünü bulunamadı.");
        rebuild();
        // Comes after rebuild, because build gives the field a new parent and hides it on the way,
        // which costs it the focus.
        product_->setFocus();
    }

    // Opens the picker with barcodes in the subtitles, which helps to tell cards of the same name
    // apart.
    QCoro::Task<> pickStockItem() {
        QPointer<UsedItemsBatchPage> self(this);
        const auto stock = co_await pickStock(this, store_, QStringLiteral("Ürün / ilaç seç"), true);
        if (self && stock) applyStock(*stock);
    }

    // Checks the draft, makes an item of it and appends it. A refusal keeps the draft so that it
    // can be corrected; it is cleared just after the item is in the list.
    QCoro::Task<> addDraft() {
        QPointer<UsedItemsBatchPage> self(this);
        const auto stock = stockById(faceOf(store_), stockId_, true);
        // While a card is linked, name and unit come from the card, and the fields count just for
        // manual entries.
        const QString name = (stock ? stock->name : product_->text()).trimmed();
        const QString unit = (stock ? stockUnitLabel(stock->unit) : unit_->text()).trimmed();
        const auto quantity = typedNumber(quantity_->text());
        // A blank price falls back to the card's sale price, or to 0 without a card, while
        // unreadable text gives an empty optional. With a card at 45 a blank field means 45. A bad
        // price is refused just for ticket lines; otherwise it is stored as 0.
        const std::optional<double> price = !price_->text().trimmed().isEmpty() ? typedNumber(price_->text())
                                            : stock                             ? std::optional(stock->salePrice)
                                                                                : std::optional(0.0);
        std::optional<QString> refusal;
        if (name.isEmpty()) {
            error_ = QStringLiteral("Ürün / ilaç seçin veya adını girin.");
            rebuild();
            // Sets the focus after the rebuild, since build takes it from the field. The other
            // refusals below leave the focus alone.
            product_->setFocus();
            co_return;
        }
        if (!positive(quantity))
            refusal = QStringLiteral("Miktar sıfırdan büyük olmalı.");
        else if (unit.isEmpty())
            refusal = QStringLiteral("Birim girin.");
        else if (deduct_ && !stock)
            refusal = QStringLiteral("Stoktan düşmek için stok ürünü eşleştirin.");
        else if (toTicket_ && !positive(price))
            refusal = QStringLiteral("Adisyona eklenecek kalem için geçerli fiyat girin.");
        if (refusal) {
            error_ = refusal;
            rebuild();
            co_return;
        }
        VeterinarySurgeryUsedItem item;
        item.id = newRecordId(store_, "vet-surgery-item");
        item.type = VeterinarySurgeryUsedItemType::medication;
        item.name = name;
        item.quantity = *quantity;
        item.unit = unit;
        item.stockItemId = stock ? stock->id : QString();
        // The stock and ticket quantities copy the used quantity when their flag is on and are 0
        // otherwise. Two pieces deducted but not billed give a stock quantity of 2 and a ticket
        // quantity of 0, and the price is still kept, so the row can show a total that the summary
        // does not count.
        item.stockQuantity = deduct_ ? *quantity : 0;
        item.deductFromStock = deduct_;
        item.ticketQuantity = toTicket_ ? *quantity : 0;
        item.addToTicket = toTicket_;
        item.ticketUnitPrice = price.value_or(0);
        // Takes the card's sales VAT as it is now. Without a card the spec starts out as a default
        // one, to be chosen in the item editor if the line goes on the ticket.
        item.ticketTaxSpec = stock ? stock->saleTaxSpec : TaxSpec();
        if (faceOf(store_).isAuthenticated()) {
            item.createdByUserId = faceOf(store_).currentUserId;
            // Records the display name, or the user name when the display name is blank, so the
            // entry is not left without a readable author.
            if (const auto user = faceOf(store_).currentUser())
                item.createdByName = user->name.trimmed().isEmpty() ? user->username : user->name.trimmed();
        }
        if (toTicket_ && !stock) {
            // A ticket line without a stock card needs its VAT, chosen on the item editor.
            const auto edited = co_await openSurgeryUsedItemEditorPage(this, patient_, operationName_, item);
            // Leaving the editor adds nothing and does not reset the draft, so the user comes back
            // to the same input. The page itself may also be gone by now, hence the test of self
            // first.
            if (!self || !edited) co_return;
            item = *edited;
        }
        items_.push_back(item);
        resetDraft();
    }

private:
    // Wraps the lasting fields in new captions, buttons and toggles for this build and sets what
    // may be used. The price needs the ticket permission, and deducting needs both the stock
    // permission and a linked card.
    QWidget *quickAdd(bool canEdit, bool stockRight, bool ticketRight, bool linked) {
        auto *productBox = new QWidget;
        auto *productLine = new QHBoxLayout(productBox);
        productLine->setContentsMargins(0, 0, 0, 0);
        productLine->setSpacing(4);
        product_->setEnabled(canEdit);
        productLine->addWidget(product_, 1);
        auto *scan = rowButton(LineIcon::barcodeScanner, QStringLiteral("Kamerayla barkod okut"), "batchScan",
                               theme::primary, [this] { auto task = scanBarcode(); });
        auto *search = rowButton(LineIcon::search, QStringLiteral("Ürün seç / ara"), "batchPick", theme::primary,
                                 [this] { auto task = pickStockItem(); });
        scan->setEnabled(canEdit);
        search->setEnabled(canEdit);
        productLine->addWidget(scan);
        productLine->addWidget(search);
        quantity_->setEnabled(canEdit);
        // The unit is locked while a card is linked, because addDraft then takes the card's unit
        // and would ignore other text.
        unit_->setEnabled(canEdit && !linked);
        price_->setEnabled(canEdit && ticketRight);
        auto *deduct =
            compactToggle("batchDeduct", QStringLiteral("St. düş"),
                          QStringLiteral("Operasyon kaydedildiğinde seçilen stok kartından belirtilen miktar "
                                         "kadar kontrollü çıkış oluşturur."),
                          deduct_, canEdit && stockRight && linked, [this](bool on) { deduct_ = on; });
        auto *ticket = compactToggle("batchToTicket", QStringLiteral("Ads. ekle"),
                                     QStringLiteral("Kalemi operasyonun adisyonuna ekler. Stok etkisini bu seçenek "
                                                    "değil, yalnız “St. düş” yönetir."),
                                     toTicket_, canEdit && ticketRight, [this](bool on) { toTicket_ = on; });
        auto *add = kit::button(QStringLiteral("Ekle"), "batchAdd", ButtonKind::filled, kit::EnterPress::never,
                                lineIcon(LineIcon::add, theme::onPrimary));
        add->setEnabled(canEdit);
        connect(add, &QPushButton::clicked, this, [this] { auto task = addDraft(); });
        auto *product = kit::labelled(QStringLiteral("Ürün / ilaç"), productBox);
        auto *quantity = kit::labelled(QStringLiteral("Miktar"), quantity_);
        auto *unit = kit::labelled(QStringLiteral("Birim"), unit_);
        auto *price = kit::labelled(QStringLiteral("Fiyat"), price_);
        // Giving a widget a new parent leaves it invisible until it is shown, so the four reused
        // fields need this on each build.
        for (QLineEdit *e : {product_, quantity_, unit_, price_}) e->show();
        return new QuickAddBox(product, quantity, unit, price, deduct, ticket, add);
    }

    // Smaller than the editor's toggle, with the help in a tooltip. It also does no rebuild, as
    // nothing else on this page depends on the two flags before the draft is added.
    QWidget *compactToggle(const char *name, const QString &label, const QString &help, bool value, bool enabled,
                           std::function<void(bool)> changed) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 4);
        line->setSpacing(4);
        line->addWidget(kit::textLabel(label, 12.5, QFont::Bold));
        auto *helpIcon = kit::iconLabel(lineIcon(LineIcon::info, theme::mutedText), 16);
        helpIcon->setToolTip(help);
        line->addWidget(helpIcon);
        auto *check = new QCheckBox;
        check->setObjectName(QLatin1String(name));
        check->setChecked(value);
        check->setEnabled(enabled);
        connect(check, &QCheckBox::toggled, this, [changed = std::move(changed)](bool on) { changed(on); });
        line->addWidget(check);
        line->addStretch(1);
        return row;
    }

    // Counts the list afresh on each build, so no running totals have to be kept in step. An item
    // is either billed or included, so these two counts add up to the number of items, while
    // deducting is counted apart from both.
    QWidget *summary() {
        int deduct = 0, included = 0, billed = 0;
        double total = 0;
        for (const auto &item : items_) {
            deduct += item.deductFromStock ? 1 : 0;
            if (item.addToTicket) {
                ++billed;
                // Uses the ticket quantity as it stands, without the fallback to the used quantity
                // that totalText has. A billed line of 2 at 45 and an unbilled one of 3 at 10 give
                // a total of 90.
                total += item.ticketQuantity * item.ticketUnitPrice;
            } else {
                ++included;
            }
        }
        auto *box = new kit::PaintedBox(theme::neutralTone.fill, theme::divider, 1, "batchSummary", 8);
        auto *flow = new FlowLayout(16, 4, false, box);
        flow->setContentsMargins(12, 8, 12, 8);
        const auto add = [flow](const QString &text, bool bold) {
            flow->addWidget(kit::textLabel(text, 12.5, bold ? QFont::Bold : QFont::Normal));
        };
        add(QStringLiteral("Toplam kalem: %1").arg(items_.size()), false);
        add(QStringLiteral("Stoktan düş: %1").arg(deduct), false);
        add(QStringLiteral("İşleme dahil: %1").arg(included), false);
        add(QStringLiteral("Adisyona eklenecek: %1").arg(billed), false);
        add(QStringLiteral("Adisyon toplamı: %1 TL").arg(twoDecimals(total)), true);
        // Keeps the unrounded total on the widget, where it can be read as a number instead of
        // from the formatted text.
        box->setProperty("ticketTotal", total);
        return box;
    }

    // Gives the first active card whose trimmed barcode equals the code exactly, or null. The code
    // must not be blank, because it would then match a card that has no barcode; both callers rule
    // this out beforehand.
    std::shared_ptr<StockItem> findBarcode(const QString &code) const {
        const QString wanted = code.trimmed();
        for (const auto &item : faceOf(store_).stockItems)
            if (item->isActive && item->barcode.trimmed() == wanted) return item;
        return nullptr;
    }

    // Links a card to the draft and copies its name and unit into the fields. All three ways in,
    // typing, scanning and picking, end here, so they leave the draft in the same state.
    void applyStock(const StockItem &stock) {
        stockId_ = stock.id;
        product_->setText(stock.name);
        unit_->setText(stockUnitLabel(stock.unit));
        const QString price = price_->text().trimmed();
        // A price that can be read as a number is kept. A blank or unreadable one is replaced by
        // the card's sale price, or emptied when the card has none.
        if (price.isEmpty() || !typedNumber(price))
            price_->setText(stock.salePrice > 0 ? twoDecimals(stock.salePrice) : QString());
        error_.reset();
        rebuild();
    }

    // Brings the draft back to its starting state with quantity 1, then returns the focus to the
    // product field, so that several items can be entered or scanned one after the other.
    void resetDraft() {
        product_->clear();
        unit_->clear();
        price_->clear();
        quantity_->setText(QStringLiteral("1"));
        stockId_.clear();
        deduct_ = toTicket_ = false;
        error_.reset();
        rebuild();
        // The focus waits until the rebuilt page has been through the event loop. The guarded
        // pointer covers the field, and the page as context covers the timer.
        QPointer<QLineEdit> product(product_);
        QTimer::singleShot(0, this, [product] {
            if (product) product->setFocus();
        });
    }

    // Takes the item by value, because the row whose button started this can be replaced while the
    // editor is open.
    QCoro::Task<> edit(VeterinarySurgeryUsedItem item) {
        QPointer<UsedItemsBatchPage> self(this);
        const auto edited = co_await openSurgeryUsedItemEditorPage(this, patient_, operationName_, item);
        if (!self || !edited) co_return;
        // Replaces by id and in place, so the item keeps its position in the list. If no item has
        // that id any more, nothing is changed or added.
        for (auto &existing : items_)
            if (existing.id == edited->id) existing = *edited;
        error_.reset();
        rebuild();
    }

    // Removes by id and not by position, so a callback made for an earlier state of the list
    // cannot hit a neighbour.
    void remove(const QString &id) {
        std::erase_if(items_, [&](const VeterinarySurgeryUsedItem &i) { return i.id == id; });
        error_.reset();
        rebuild();
    }

    PatientContext patient_;
    QString operationName_;
    std::vector<VeterinarySurgeryUsedItem> items_;
    QLineEdit *product_, *quantity_, *unit_, *price_;
    QString stockId_;
    bool deduct_ = false;
    bool toTicket_ = false;
    std::optional<QString> error_;
};

}  // namespace

// Opens the batch page on a copy of the list. The caller must tell an empty optional, which stands
// for leaving without applying, from an empty vector, which means that the list was applied with
// no items left in it.
QCoro::Task<std::optional<std::vector<VeterinarySurgeryUsedItem>>> openSurgeryUsedItemsBatchEditorPage(
    QWidget *context, PatientContext patient, QString operationName, std::vector<VeterinarySurgeryUsedItem> items) {
    auto *page = new UsedItemsBatchPage(std::move(patient), std::move(operationName), std::move(items));
    const QVariant result = co_await openClinicalPage(context, page);
    if (!result.canConvert<std::vector<VeterinarySurgeryUsedItem>>()) co_return std::nullopt;
    co_return result.value<std::vector<VeterinarySurgeryUsedItem>>();
}
