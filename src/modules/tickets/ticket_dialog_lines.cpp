// The line dialogs of the sales ticket dialog: line price, product, service, and the customer's history.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/catalogue_texts.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/rules/ticket_discount.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_tickets.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/picker_list.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/tickets/ticket_dialog.h"
#include "modules/tickets/ticket_widgets.h"
#include "shared/barcode_scanner_dialog.h"

namespace {

// Names compared character by character by code, not by locale.
template <class T>
void sortByName(std::vector<std::shared_ptr<T>> &list) {
    // QString's `<` compares code units, so "Çanta" comes after "Zeytin". The sort is stable:
    // equal names keep the store's order.
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a->name < b->name; });
}

// Keeps the store's order, which decides who is preselected in the staff boxes of the product and
// service dialogs.
std::vector<std::shared_ptr<StaffMember>> activeStaff(const StoreFace &store) {
    std::vector<std::shared_ptr<StaffMember>> list;
    for (const auto &member : store.staff)
        if (member->isActive) list.push_back(member);
    return list;
}

// Shared by the closures of the product dialog. `offered` is settled before the dialog opens;
// handlers change the selection, query or error and then call `refresh` to make it visible.
struct ProductState {
    std::vector<std::shared_ptr<StockItem>> offered;
    ItemQuantities credits;
    QString selectedId;
    QString query;
    std::optional<QString> error;
    std::function<void()> refresh;
};

// Takes its arguments by value because it goes on running after the click handler that started it
// has returned.
QCoro::Task<> scanInto(QPointer<QDialog> dialog, QLineEdit *search, std::function<void()> onScanned,
                       std::function<void()> after) {
    co_await scanBarcodeIntoController(dialog, search, QStringLiteral("Adisyon ürün barkodunu okut"), onScanned);
    // Runs after each scan that leaves the dialog alive, whether or not a code was read;
    // `onScanned` may have closed or destroyed the dialog by then.
    if (dialog) after();
}

}  // namespace

// Finds the line by id, offers its unit price for editing and lets updateTicketLinePrice decide.
// The dialog is accepted only when that call gives no refusal, so the result is true only for a
// stored price.
QCoro::Task<bool> showTicketLinePriceDialog(QWidget *context, AppStore &store, std::shared_ptr<SalesTicket> ticket,
                                            QString lineId, bool financialCorrectionDraft,
                                            bool updateLinkedAppointment) {
    const auto found = std::find_if(ticket->lines.begin(), ticket->lines.end(),
                                    [&lineId](const TicketLine &line) { return line.id == lineId; });
    // An unknown line ends the call before any widget is created.
    if (found == ticket->lines.end()) co_return false;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("linePriceForm"));
    content->setFixedWidth(kit::dialogWidth(context, 420));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(kit::textLabel(found->name, 14, QFont::Bold, theme::onSurface, "linePriceName"));
    // The quantity is shown only when it differs from one, to make clear that the field holds the
    // price of a single unit.
    if (found->quantity != 1.0)
        layout->addWidget(kit::textLabel(QStringLiteral("Miktar: ") + quantityText(found->quantity), 13, QFont::Normal,
                                         theme::mutedText, "linePriceQuantity"));
    auto *price = new QLineEdit(amountFieldText(found->unitPrice));
    price->setObjectName(QStringLiteral("linePriceField"));
    layout->addWidget(kit::labelled(QStringLiteral("Birim fiyat"), kit::moneyField(price)));
    auto *error = kit::errorLine("linePriceError");
    layout->addWidget(error);
    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "linePriceCancel", ButtonKind::text);
    auto *save = kit::button(QStringLiteral("Kaydet"), "linePriceSave", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Fiyatı değiştir");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    options.scrollable = context->window()->width() < 700;
    // The handlers need the dialog, which does not exist while the content is built, so
    // showAlertDialog gets them as a function that receives it.
    auto wire = [&store, ticket, lineId, financialCorrectionDraft, updateLinkedAppointment, cancel, save, price,
                 error](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(
            save, &QPushButton::clicked, dialog,
            [&store, ticket, lineId, financialCorrectionDraft, updateLinkedAppointment, dialog, price, error] {
                // The typed text is read on Save, not while typing. Zero is accepted as a price; a
                // negative number or text without a number is refused, with the reason under the
                // field.
                const TypedNumber typed = readTypedNumber(price->text());
                const std::optional<double> value = typed.value;
                if (!value || *value < 0.0)
                    return kit::setError(error, typed.refusal(QStringLiteral("Geçerli bir fiyat girin.")));
                // Looked up again by id, since lines may have been added or removed while the
                // dialog was open, and that can invalidate the iterator from the start.
                auto line = std::find_if(ticket->lines.begin(), ticket->lines.end(),
                                         [&lineId](const TicketLine &l) { return l.id == lineId; });
                if (line == ticket->lines.end())
                    return kit::setError(error, QStringLiteral("Adisyon satırı bulunamadı."));
                const auto refusal = updateTicketLinePrice(store, *ticket, *line, *value, updateLinkedAppointment,
                                                           financialCorrectionDraft);
                // The dialog stays open on a refusal so that the price can be changed and saved
                // again.
                if (refusal) return kit::setError(error, refusal);
                dialog->accept();
            });
        price->setFocus();
        // With the old price selected, typing replaces it at once.
        price->selectAll();
    };
    // Arguments of a co_await are built first (GCC 12).
    const QString dialogKey = QStringLiteral("linePriceDialog");
    const int result = co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
    co_return result == QDialog::Accepted;
}

// Builds a list of sellable items and routes the Add button, double click, Enter and camera scan
// through one function, `addNow`. Only its success accepts the dialog, so true means that a line
// was added.
QCoro::Task<bool> addProductLine(QWidget *context, AppStore &store, std::shared_ptr<SalesTicket> ticket,
                                 ItemQuantities stockCredits, bool financialCorrectionDraft) {
    auto state = std::make_shared<ProductState>();
    state->credits = std::move(stockCredits);
    // Branch stock plus the caller's credit: an item with 0 in stock and a credit of 2 counts as 2
    // and is offered. The credits are copied in, so the function does not depend on the state
    // object.
    auto available = [&store, branch = ticket->branchId, credits = state->credits](const StockItem &item) {
        return stockQuantityForBranch(faceOf(store), item, branch) + quantityOf(credits, item.id);
    };
    // Inactive items and those with nothing available are left out; the tolerance stops a tiny
    // rounding remainder from counting as stock. The choice is made once, while the quantities
    // shown are read again at each refresh.
    for (const auto &item : faceOf(store).stockItems)
        if (item->isActive && available(*item) > kTicketQuantityTolerance) state->offered.push_back(item);
    sortByName(state->offered);
    // The user is told why nothing opens. Code below relies on this check when it takes the first
    // offered item.
    if (state->offered.empty()) {
        showSnackBar(context, QStringLiteral("Aktif stok kartı bulunmuyor. Önce Stok bölümünden ürün ekleyin."), 2000);
        co_return false;
    }
    const auto staff = activeStaff(faceOf(store));
    const auto &first = state->offered.front();
    state->selectedId = first->id;
    // Below 700 the form is smaller, the alert scrolls and double click is not connected.
    const bool narrow = context->window()->width() < 700;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("addProductForm"));
    content->setFixedSize(kit::dialogWidth(context, narrow ? 580 : 760), narrow ? 560 : 620);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *search = new QLineEdit;
    search->setObjectName(QStringLiteral("productSearch"));
    search->setPlaceholderText(QStringLiteral("Ürün adı, kategori, marka veya barkod"));
    search->addAction(pickerGlyph(PickerGlyph::search, theme::mutedText, 18), QLineEdit::LeadingPosition);
    auto *scan = new QToolButton;
    scan->setObjectName(QStringLiteral("productScan"));
    scan->setIcon(lineIcon(LineIcon::barcodeScanner, theme::primary));
    scan->setToolTip(QStringLiteral("Kamerayla barkod okut"));
    scan->setAutoRaise(true);
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(6);
    searchRow->addWidget(search, 1);
    searchRow->addWidget(scan);
    auto *searchBox = new QWidget;
    searchBox->setLayout(searchRow);
    searchRow->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(kit::labelled(QStringLiteral("Ürün veya barkod ara"), searchBox));
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("productList"));
    list->setUniformItemSizes(false);
    layout->addWidget(list, 1);
    auto *empty = kit::textLabel(QStringLiteral("Eşleşen ürün bulunamadı."), 13, QFont::Normal, theme::mutedText,
                                 "productListEmpty");
    layout->addWidget(empty);
    auto *quantity = new QLineEdit(QStringLiteral("1"));
    quantity->setObjectName(QStringLiteral("productQuantity"));
    quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // An item without a sale price leaves the field empty, not at 0, so that a missing price is
    // not mistaken for a free product.
    auto *price = new QLineEdit(first->salePrice > 0 ? amountFieldText(first->salePrice) : QString());
    price->setObjectName(QStringLiteral("productPrice"));
    auto *numbers = new ticketui::WidthSwitch(500, 10);
    numbers->box()->addWidget(kit::labelled(QStringLiteral("Miktar"), quantity), 1, Qt::AlignTop);
    auto *priceBox = new QWidget;
    auto *priceColumn = new QVBoxLayout(priceBox);
    priceColumn->setContentsMargins(0, 0, 0, 0);
    priceColumn->setSpacing(2);
    priceColumn->addWidget(kit::labelled(QStringLiteral("Birim satış fiyatı"), kit::moneyField(price)));
    priceColumn->addWidget(kit::paragraph(
        QStringLiteral("Stok kartında fiyat yoksa bu satış için burada girebilirsiniz."), 11, theme::mutedText));
    numbers->box()->addWidget(priceBox, 1, Qt::AlignTop);
    layout->addWidget(numbers);
    auto *seller = new QComboBox;
    seller->setObjectName(QStringLiteral("productStaff"));
    // The empty id stands for a sale without a named seller; `addNow` turns it into no staff id.
    seller->addItem(QStringLiteral("Personel belirtilmedi"), QString());
    for (const auto &member : staff) seller->addItem(member->name, member->id);
    // Index 0 is the entry without a seller, so 1 is the first active staff member.
    if (!staff.empty()) seller->setCurrentIndex(1);
    layout->addWidget(kit::labelled(QStringLiteral("Satışı yapan personel"), seller));
    auto *error = kit::errorLine("productError");
    layout->addWidget(error);

    // Redraws list, empty text and error from the state. It captures a raw pointer because the
    // function is stored in that same state: a shared pointer would form a cycle and the state
    // would never be freed.
    state->refresh = [state = state.get(), list, empty, error, available] {
        const QString query = state->query.trimmed().toLower();
        // Clearing the list and setting its current row would otherwise send out selection signals
        // in the middle of the redraw.
        const QSignalBlocker quiet(list);
        list->clear();
        for (const auto &item : state->offered) {
            // The lower-cased query may appear anywhere in the name, category, brand or barcode;
            // an empty query lets each offered item through.
            if (!query.isEmpty() && !item->name.toLower().contains(query) &&
                !item->category.toLower().contains(query) && !item->brand.toLower().contains(query) &&
                !item->barcode.toLower().contains(query))
                continue;
            const bool chosen = item->id == state->selectedId;
            const QString priceText =
                item->salePrice > 0 ? money(item->salePrice) : QStringLiteral("Satış fiyatı tanımsız");
            auto *row =
                new QListWidgetItem(item->name + QLatin1Char('\n') + priceText + QStringLiteral(" • Stok ") +
                                    quantityText(available(*item)) + QLatin1Char(' ') + stockUnitLongLabel(item->unit));
            // The id is the link from a row back to its item, as row numbers change with the
            // filter.
            row->setData(Qt::UserRole, item->id);
            row->setIcon(chosen ? appIcon(AppIcon::check, theme::primary)
                                : lineIcon(LineIcon::shoppingBag, theme::mutedText));
            QFont font = theme::font(13, chosen ? QFont::ExtraBold : QFont::Normal);
            row->setFont(font);
            list->addItem(row);
            // Filtering does not alter `selectedId`, so the mark comes back when the chosen item's
            // row does.
            if (chosen) list->setCurrentItem(row);
        }
        empty->setVisible(list->count() == 0);
        list->setVisible(list->count() > 0);
        // The error lives in the state and is shown by each redraw, so handlers set or clear it
        // there and do not touch the label.
        kit::setError(error, state->error);
    };
    state->refresh();

    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "productCancel", ButtonKind::text);
    auto *add = kit::button(QStringLiteral("Ürünü ekle"), "productAdd", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Adisyona ürün ekle");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, add};
    options.scrollable = narrow;
    // Captures the shared state by value, which keeps it alive for as long as the handlers exist.
    auto wire = [&store, ticket, state, financialCorrectionDraft, narrow, cancel, add, search, scan, list, quantity,
                 price, seller](QDialog *dialog) {
        QPointer<QDialog> guard = dialog;
        // Searches the offered items only and returns null for an unknown id, which both callers
        // tolerate.
        auto itemById = [state](const QString &id) -> std::shared_ptr<StockItem> {
            for (const auto &item : state->offered)
                if (item->id == id) return item;
            return nullptr;
        };
        // Choosing an item replaces whatever price was typed with the item's own and drops the
        // last refusal. It does not redraw; that is left to the caller.
        auto select = [state, price](const StockItem &item) {
            state->selectedId = item.id;
            price->setText(item.salePrice > 0 ? amountFieldText(item.salePrice) : QString());
            state->error.reset();
        };
        // With `selectFirst` the item becomes the selection and its price is reset; without it the
        // typed price stands. For an item priced 250 with 200 typed, the Add button sells at 200,
        // while a barcode or double click sells at 250.
        auto addNow = [&store, ticket, state, financialCorrectionDraft, select, quantity, price, seller, guard](
                          const std::shared_ptr<StockItem> &item, bool selectFirst) {
            // The item may be missing, and the dialog may have gone while the camera was open.
            if (!item || !guard) return;
            if (selectFirst) select(*item);
            const QString staffId = seller->currentData().toString();
            // Text that is no number reaches the store as no number, which refuses it with the field's text.
            const TypedNumber typedQuantity = readTypedNumber(quantity->text());
            const TypedNumber typedPrice = readTypedNumber(price->text());
            const double noNumber = std::numeric_limits<double>::quiet_NaN();
            // A number beyond the accepted size gets its own message without asking the store.
            // Otherwise the store judges quantity, price and stock credit together and returns a
            // refusal or nothing.
            const auto refusal =
                typedQuantity.tooLarge || typedPrice.tooLarge
                    ? std::optional(kAmountTooLargeText)
                    : addProductToTicket(store, *item, staffId.isEmpty() ? std::nullopt : std::optional(staffId),
                                         *ticket, typedQuantity.value.value_or(noNumber),
                                         quantityOf(state->credits, item->id), typedPrice.value.value_or(noNumber),
                                         financialCorrectionDraft);
            if (!refusal) return guard->accept();
            // The dialog stays open with its fields untouched; the refresh shows the reason.
            state->error = refusal;
            state->refresh();
        };
        // Unlike the search filter this needs the whole barcode, ignoring case and outer spaces:
        // part of a code adds nothing. If two offered items share a code, the first by name is
        // taken.
        auto exactBarcode = [state, addNow](const QString &text) {
            const QString code = text.trimmed().toLower();
            if (code.isEmpty()) return;
            for (const auto &item : state->offered)
                if (!item->barcode.trimmed().isEmpty() && item->barcode.trimmed().toLower() == code)
                    return addNow(item, true);
        };
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        // Connected to typing only; text set by code does not come through here, which is why the
        // scan handlers below copy the query themselves.
        QObject::connect(search, &QLineEdit::textEdited, dialog, [state](const QString &text) {
            state->query = text;
            state->refresh();
        });
        // Enter adds a product only when the text is a complete barcode; for an ordinary search it
        // does nothing.
        QObject::connect(search, &QLineEdit::returnPressed, dialog,
                         [exactBarcode, search] { exactBarcode(search->text()); });
        QObject::connect(scan, &QToolButton::clicked, dialog, [guard, state, search, exactBarcode] {
            // Started without being awaited, so the click handler returns while the camera dialog
            // is open.
            scanInto(
                guard, search,
                [state, search, exactBarcode] {
                    // Copied before the lookup, so a refusal, which redraws the list, already
                    // filters by the scanned code.
                    state->query = search->text();
                    exactBarcode(search->text());
                },
                [state, search] {
                    // Reached when the scan did not destroy the dialog: the list then follows the
                    // text in the field, even if no product matched the code.
                    state->query = search->text();
                    state->refresh();
                });
        });
        QObject::connect(list, &QListWidget::itemClicked, dialog, [state, itemById, select](QListWidgetItem *row) {
            // The id is read before the refresh, which clears the list and deletes `row`; do not
            // use the row after that call.
            if (const auto item = itemById(row->data(Qt::UserRole).toString())) select(*item);
            state->refresh();
        });
        if (!narrow)
            QObject::connect(list, &QListWidget::itemDoubleClicked, dialog, [itemById, addNow](QListWidgetItem *row) {
                // `addNow` selects the item first, so the double-clicked product is sold at its
                // own price.
                addNow(itemById(row->data(Qt::UserRole).toString()), true);
            });
        QObject::connect(add, &QPushButton::clicked, dialog, [state, &store, addNow] {
            // Looked up in the store by id at this moment, not taken from the offered list; if it
            // is not found, `addNow` returns without doing anything. Passing false keeps a price
            // the user typed.
            addNow(stockItemByIdOrNull(faceOf(store), state->selectedId), false);
        });
        search->setFocus();
    };
    // Arguments of a co_await are built first (GCC 12).
    const QString dialogKey = QStringLiteral("addProductDialog");
    const int result = co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
    co_return result == QDialog::Accepted;
}

// Offers the active services by name with a staff member to go with them. Unlike the product
// dialog it returns false without a message when there is nothing to offer.
QCoro::Task<bool> addServiceLine(QWidget *context, AppStore &store, std::shared_ptr<SalesTicket> ticket,
                                 bool financialCorrectionDraft) {
    std::vector<std::shared_ptr<ServiceItem>> services;
    for (const auto &service : faceOf(store).services)
        if (service->isActive) services.push_back(service);
    sortByName(services);
    const auto staff = activeStaff(faceOf(store));
    // Also guards the next line, which takes the first service and makes it the initial choice.
    if (services.empty() || staff.empty()) co_return false;
    // Shared so that the redraw and the click handlers see the same choice; a string captured by
    // value would give each lambda its own copy.
    auto chosen = std::make_shared<QString>(services.front()->id);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("addServiceForm"));
    content->setFixedSize(kit::dialogWidth(context, 720), 520);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *search = new QLineEdit;
    search->setObjectName(QStringLiteral("serviceSearch"));
    search->setPlaceholderText(QStringLiteral("Hizmet adına göre arayın"));
    search->addAction(pickerGlyph(PickerGlyph::search, theme::mutedText, 18), QLineEdit::LeadingPosition);
    layout->addWidget(kit::labelled(QStringLiteral("Hizmet ara"), search));
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("serviceList"));
    layout->addWidget(list, 1);
    auto *empty = kit::textLabel(QStringLiteral("Eşleşen hizmet bulunamadı."), 13, QFont::Normal, theme::mutedText,
                                 "serviceListEmpty");
    layout->addWidget(empty);
    auto *member = new QComboBox;
    member->setObjectName(QStringLiteral("serviceStaff"));
    for (const auto &m : staff) member->addItem(m->name, m->id);
    layout->addWidget(kit::labelled(QStringLiteral("İşlemi yapan personel"), member));

    // Redraws the list from the text in the search field and the current choice. The services are
    // captured by value, so the set offered stays the same while the dialog is open.
    auto fill = [services, chosen, list, empty, search] {
        const QString query = search->text().trimmed().toLower();
        const QSignalBlocker quiet(list);
        list->clear();
        for (const auto &service : services) {
            // Services are matched by name only, ignoring case, with the query allowed anywhere in
            // it.
            if (!query.isEmpty() && !service->name.toLower().contains(query)) continue;
            const bool picked = service->id == *chosen;
            auto *row = new QListWidgetItem(
                appIcon(picked ? AppIcon::check : AppIcon::scissors, picked ? theme::primary : theme::mutedText),
                service->name);
            row->setData(Qt::UserRole, service->id);
            row->setFont(theme::font(13, picked ? QFont::ExtraBold : QFont::Normal));
            list->addItem(row);
            if (picked) list->setCurrentItem(row);
        }
        empty->setVisible(list->count() == 0);
        list->setVisible(list->count() > 0);
    };
    // The first fill marks the initial choice and hides the "nothing found" text, which would
    // otherwise show from the start.
    fill();
    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "serviceCancel", ButtonKind::text);
    auto *add = kit::button(QStringLiteral("Hizmeti ekle"), "serviceAdd", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Adisyona hizmet ekle");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, add};
    options.scrollable = context->window()->width() < 700;
    auto wire = [&store, ticket, financialCorrectionDraft, chosen, fill, cancel, add, search, list,
                 member](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(search, &QLineEdit::textEdited, dialog, [fill] { fill(); });
        // As in the product list, the row's id is taken before the redraw deletes the row.
        QObject::connect(list, &QListWidget::itemClicked, dialog, [chosen, fill](QListWidgetItem *row) {
            *chosen = row->data(Qt::UserRole).toString();
            fill();
        });
        QObject::connect(add, &QPushButton::clicked, dialog,
                         [&store, ticket, financialCorrectionDraft, chosen, member, dialog] {
                             // Service and staff member are looked up by id on the click, so the
                             // line is made from the store's current records.
                             const auto service = serviceByIdOrNull(faceOf(store), *chosen);
                             const auto staffMember = staffByIdOrNull(faceOf(store), member->currentData().toString());
                             // If either no longer exists, nothing is added and the dialog stays
                             // open.
                             if (!service || !staffMember) return;
                             // This call's outcome is not examined, in contrast to adding a
                             // product: the dialog is accepted straight after it.
                             addServiceToTicket(store, *staffMember, *service, *ticket, financialCorrectionDraft);
                             dialog->accept();
                         });
        search->setFocus();
    };
    // Arguments of a co_await are built first (GCC 12).
    const QString dialogKey = QStringLiteral("addServiceDialog");
    const int result = co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
    co_return result == QDialog::Accepted;
}

// Shows the other tickets in a list and remembers the one clicked. The ticket is opened only after
// the list dialog has finished, so the two are not stacked.
QCoro::Task<> showCustomerTicketHistory(QWidget *context, std::shared_ptr<SalesTicket> ticket, AppStore &store) {
    // The caller's widget may be destroyed while the list is open; this pointer turns null then.
    QPointer<QWidget> owner = context;
    std::vector<std::shared_ptr<SalesTicket>> tickets;
    // Leaves out the ticket the user came from and those marked as deleted.
    for (const auto &other : ticketsForCustomer(faceOf(store), ticket->customerId))
        if (other->id != ticket->id && !other->deletedAt) tickets.push_back(other);
    // The outer pointer is shared with the click handler; the inner one stays null until a ticket
    // is picked, and null means that the list was just closed.
    auto picked = std::make_shared<std::shared_ptr<SalesTicket>>();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("ticketHistory"));
    // The height is 62 % of the window but at least 240: a window 1000 high gives 620, one 300
    // high gives 240 instead of 186.
    content->setFixedSize(kit::dialogWidth(context, 720),
                          std::max(240, static_cast<int>(context->window()->height() * 0.62)));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("historyList"));
    list->setWordWrap(true);
    for (const auto &other : tickets) {
        // The first row line holds date and total, the second the staff and state. Any status
        // other than paid is shown as open.
        QString text = formatDateTime(other->createdAt) + QStringLiteral("    ") + money(other->taxTotals().gross()) +
                       QLatin1Char('\n') + ticketui::ticketStaffSummary(faceOf(store), *other) + QStringLiteral(" • ") +
                       (other->status == TicketStatus::paid ? QStringLiteral("Ödendi") : QStringLiteral("Açık"));
        if (!other->lines.empty()) {
            QStringList names;
            // At most three names are listed: a ticket with five lines shows its first three, and
            // nothing marks the rest.
            for (std::size_t i = 0; i < other->lines.size() && i < 3; ++i) names.append(other->lines[i].name);
            text += QLatin1Char('\n') + names.join(QStringLiteral(", "));
        }
        auto *row = new QListWidgetItem(lineIcon(LineIcon::chevronRight, theme::mutedText), text);
        row->setData(Qt::UserRole, other->id);
        list->addItem(row);
    }
    if (tickets.empty())
        layout->addWidget(kit::paragraph(QStringLiteral("Bu müşteriye ait başka adisyon yok."), 13, theme::mutedText));
    else
        layout->addWidget(list);
    auto *close = kit::button(QStringLiteral("Kapat"), "historyClose", ButtonKind::text);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Geçmiş adisyonlar");
    options.content = content;
    options.actions = {close};
    auto wire = [tickets, picked, close, list](QDialog *dialog) {
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(list, &QListWidget::itemClicked, dialog, [tickets, picked, dialog](QListWidgetItem *row) {
            // The handler has its own copy of the list of pointers, so the tickets stay alive
            // while the dialog is open.
            for (const auto &t : tickets)
                if (t->id == row->data(Qt::UserRole).toString()) *picked = t;
            dialog->accept();
        });
    };
    // Arguments of a co_await are built first (GCC 12).
    const QString dialogKey = QStringLiteral("ticketHistoryDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
    // Opens the picked ticket only if the owner still exists, and waits for it, so this call ends
    // when that further ticket dialog is closed.
    if (owner && *picked) co_await showSalesTicketDialog(owner, store, *picked);
}
