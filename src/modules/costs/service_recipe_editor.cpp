/*
 * Shows what a service costs and lets the user change its labour cost and stock quantities.
 * ServiceCostRow works its figures out once, in its constructor, and its button starts the editor
 * coroutine. The editor fills a form from the service and the store's stock items, then suspends
 * until the dialog ends. Saving reads the fields back, checks them and hands the new recipe to
 * updateServiceCosting; a refusal from either step stays in the open dialog. Nothing here
 * refreshes an existing row, so new figures need a new row.
 */
#include "modules/costs/service_recipe_editor.h"

#include <QAction>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <cmath>
#include <utility>
#include <vector>

#include "core/records/business.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/store/app_store_services.h"
#include "core/store/dashboard_figures.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/flow_layout.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/plain_label.h"
#include "kit/theme.h"

namespace {

// Nothing for an item the recipe does not use.
QString recipeQuantityText(double quantity) { return quantity == 0 ? QString() : quantityFieldText(quantity); }

}  // namespace

// The box has no parent yet, so the caller must put it into a layout or a parent that takes
// ownership. The label and value are also kept as properties, readable without going through the
// child labels.
QWidget *costMiniValue(const QString &label, const QString &value) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("costMiniValue"));
    box->setProperty("label", label);
    box->setProperty("value", value);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *caption = new kit::PlainLabel(label);
    theme::applyTextStyle(caption, theme::TextStyle::bodySmall);
    column->addWidget(caption);
    column->addWidget(kit::textLabel(value, 14, QFont::Black, theme::onSurface));
    return box;
}

// The figures are a snapshot taken during construction. Gross profit is the standard price less
// the total cost and is not held at zero: a price of 500 with a total of 620 is shown as -120.
ServiceCostRow::ServiceCostRow(AppStore &store, std::shared_ptr<ServiceItem> service, bool mayEdit, bool wide,
                               QWidget *parent)
    : QWidget(parent), store_(store), service_(std::move(service)) {
    setObjectName(QStringLiteral("serviceCostRow"));
    setProperty("serviceId", service_->id);
    const double material = serviceMaterialCost(faceOf(store_), *service_);
    const double total = serviceTotalCost(faceOf(store_), *service_);
    const double profit = service_->standardPrice - total;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 12, 0, 0);
    outer->setSpacing(12);
    // This layout is made without a parent and is filled first; addLayout below hands it to the
    // outer layout, which gives its widgets to the row.
    auto *layout = new QBoxLayout(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    layout->setSpacing(wide ? 16 : 10);

    auto *names = new QWidget;
    auto *nameColumn = new QVBoxLayout(names);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(2);
    auto *name = new kit::ElidedLabel(service_->name);
    name->setFont(theme::font(16, QFont::Black));
    nameColumn->addWidget(name);
    // Counts recipe rows rather than distinct items, so two rows naming the same stock item count
    // as 2.
    nameColumn->addWidget(kit::textLabel(QString::number(service_->recipe.size()) + QStringLiteral(" stok kalemi · ") +
                                             QString::number(service_->durationMinutes) + QStringLiteral(" dakika"),
                                         12.5, QFont::Normal, theme::mutedText, "recipeSummary"));

    auto *figures = new QWidget;
    auto *flow = new FlowLayout(18, 5, false, figures);
    flow->addWidget(costMiniValue(QStringLiteral("Malzeme"), money(material)));
    flow->addWidget(costMiniValue(QStringLiteral("İşçilik"), money(service_->laborCost)));
    flow->addWidget(costMiniValue(QStringLiteral("Toplam"), money(total)));
    flow->addWidget(costMiniValue(QStringLiteral("Brüt kâr"), money(profit)));

    auto *edit = new QPushButton(lineIcon(LineIcon::edit, theme::primary), QStringLiteral("Reçeteyi düzenle"));
    edit->setObjectName(QStringLiteral("editRecipeButton"));
    setButtonKind(edit, ButtonKind::outlined);
    edit->setEnabled(mayEdit);
    // The returned task is dropped here. A QCoro task starts at once and runs on without its
    // handle, so the editor stays alive after the click handler returns.
    connect(edit, &QPushButton::clicked, this, [this] { editRecipe(); });

    // In one line the names and the figures share the width left by the button 3 to 5, so 800 px
    // would give them about 300 and 500. Stacked, they need no stretch.
    layout->addWidget(names, wide ? 3 : 0);
    layout->addWidget(figures, wide ? 5 : 0);
    layout->addWidget(edit, 0, wide ? Qt::AlignVCenter : Qt::AlignLeft);
    outer->addLayout(layout);
    outer->addWidget(kit::divider());
}

QCoro::Task<> ServiceCostRow::editRecipe() {
    // The row may be rebuilt away while the editor is open; the editor keeps its own holds.
    AppStore &store = store_;
    auto service = service_;
    // The dialog is opened over the window instead of the row, and nothing after the wait touches
    // a member, so the row may be gone by the time this resumes.
    co_await editServiceRecipe(window(), store, std::move(service));
}

// The service is taken by value so that the coroutine frame owns a share of it during the wait;
// the store is a reference and must outlive the dialog. The task completes alike after saving and
// cancelling, so the caller does not learn which it was.
QCoro::Task<> editServiceRecipe(QWidget *context, AppStore &store, std::shared_ptr<ServiceItem> service) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("recipeEditor"));
    content->setFixedWidth(kit::dialogWidth(context, 660));
    content->setMaximumHeight(620);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *labour = kit::lineField("laborCostField", {}, QStringLiteral("TL"));
    labour->addAction(lineIcon(LineIcon::handyman, theme::mutedText), QLineEdit::LeadingPosition);
    labour->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A cost of 0 leaves the field blank, and a blank field is read back as 0 on saving, so an
    // untouched form keeps the value.
    if (service->laborCost != 0) labour->setText(amountFieldText(service->laborCost));
    column->addWidget(kit::labelled(QStringLiteral("Sabit işçilik / operasyon maliyeti"), labour));
    column->addWidget(kit::textLabel(QStringLiteral("Kullanılan stok miktarları"), 14, QFont::Black, theme::onSurface));

    // One field per active stock item, in the store's order, filled from the last recipe row naming it.
    struct RecipeField {
        QString itemId, itemName;
        QLineEdit *field;
    };
    std::vector<RecipeField> fields;
    auto *list = new QWidget;
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 8, 0);
    listColumn->setSpacing(8);
    // The recipe handed over on saving is made from these fields alone, so an inactive item,
    // having no field, is not part of it.
    for (const auto &item : faceOf(store).stockItems) {
        if (!item->isActive) continue;
        double quantity = 0;
        // The loop runs on after a match, so quantities of repeated rows are not added up: rows of
        // 2 and 5 for one item fill the field with 5.
        for (const ServiceStockUsage &usage : service->recipe)
            if (usage.stockItemId == item->id) quantity = usage.quantity;
        auto *field = kit::lineField("recipeQuantity", {}, stockUnitLabel(item->unit));
        field->setProperty("stockItemId", item->id);
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setText(recipeQuantityText(quantity));
        listColumn->addWidget(kit::labelled(
            item->name, field, item->category + QStringLiteral(" · Birim maliyet ") + money(item->unitCost)));
        // The id and name are copied, so the save handler can build the recipe and name a refused
        // field without going back to the stock items.
        fields.push_back({item->id, item->name, field});
    }
    // Takes up spare height, so a short list stays together at the top.
    listColumn->addStretch(1);
    auto *scroll = kit::plainScroll("recipeList");
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    // Measured after the fields are in, because the hint depends on them. A list 180 px high gets
    // a minimum of 180, one of 900 px gets 320 and scrolls.
    scroll->setMinimumHeight(std::min(list->sizeHint().height(), 320));
    column->addWidget(scroll, 1);
    // Stands below the scroll area, not inside it, so a message does not scroll away with the
    // fields.
    auto *error = kit::errorLine("recipeError");
    column->addWidget(error);

    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "recipeCancel", ButtonKind::text);
    auto *save = kit::button(QStringLiteral("Kaydet"), "recipeSave", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = service->name + QStringLiteral(" maliyet reçetesi");
    options.content = content;
    options.actions = {cancel, save};
    // The handlers hold their own copies of the field list and the service pointer. The dialog is
    // the context object of both connections, so they end with it.
    auto wire = [&store, service, labour, fields, error, cancel, save](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(save, &QPushButton::clicked, dialog, [&store, service, labour, fields, error, dialog] {
            // A blank field or 0 leaves the item out; text that is no quantity is said, not dropped.
            std::vector<std::pair<QString, double>> recipe;
            // Fields are checked in list order and the first bad one ends the attempt before the
            // store is called. With 2, blank and -1 typed, the third is refused and nothing is
            // saved; with 2, blank and 0, the recipe has one row.
            for (const auto &[id, name, field] : fields) {
                const TypedNumber quantity = readTypedNumber(field->text(), 0.0);
                if (!quantity.value || *quantity.value < 0) {
                    field->setFocus();
                    return kit::setError(
                        error, quantity.refusal(QStringLiteral("“%1” için geçerli bir miktar girin.").arg(name)));
                }
                if (*quantity.value > 0) recipe.emplace_back(id, *quantity.value);
            }
            // Read after the quantities, so a bad quantity is reported first. Zero labour is
            // accepted, a negative amount is not.
            const TypedNumber labourCost = readTypedNumber(labour->text(), 0.0);
            if (!labourCost.value || *labourCost.value < 0)
                return kit::setError(
                    error, labourCost.refusal(QStringLiteral("İşçilik maliyeti için geçerli bir tutar girin.")));
            // The store may still refuse values that passed the checks above. The dialog then
            // stays open with the typed text in place, so the user can correct it and save again.
            if (const auto refusal = updateServiceCosting(store, *service, recipe, *labourCost.value)) {
                kit::setError(error, *refusal);
                return;
            }
            dialog->accept();
        });
    };
    // Arguments of a co_await are built first (GCC 12).
    const QString dialogKey = QStringLiteral("recipeEditorDialog");
    // The wire function is a named local, so it lives in the coroutine frame for the whole wait.
    co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
}
