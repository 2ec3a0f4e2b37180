/*
 * Shows the service catalogue as a table and runs the dialog that adds or edits a service. The
 * record model feeds the cells; its resets and data changes lead to rebuildRows or remakeRows,
 * which lay the status chip and the buttons over the last two columns. The ids in used_ decide
 * whether a row's delete button acts, so used_ is refreshed before rows are remade. Buttons start
 * coroutines that open a dialog and then call a store function, whose refusal text, if there is
 * one, is shown to the user. Nothing here edits the table after a write: the rows follow the
 * signals of the model and the store.
 */
#include "modules/services/services_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/records/business.h"
#include "core/rules/catalogue_texts.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store_services.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "shared/edit_conflicts.h"
#include "shared/export_menu_button.h"
#include "shared/tax_combos.h"

namespace {

// The values are the model's section numbers, so they must keep the order of the column list given
// to the model in the constructor: nameColumn is 0, statusColumn 6, actionsColumn 7. A column
// added in one place only would shift the delegate, the widths and the cell widgets onto wrong
// columns.
enum Column {
    nameColumn,
    durationColumn,
    standardColumn,
    taxColumn,
    loyalColumn,
    vipColumn,
    statusColumn,
    actionsColumn
};

// Activity decides first and the folded name only within the same activity, so an active "Zeta"
// stands before a paused "Alfa". Two services equal in both give false either way round, as a sort
// comparison must.
bool listedBefore(const ServiceItem &a, const ServiceItem &b) {
    if (a.isActive != b.isActive) return a.isActive;
    return simpleLower(a.name) < simpleLower(b.name);
}

QString minutesText(int minutes) { return QString::number(minutes) + QStringLiteral(" dk"); }

// The name in heavy weight, grey for a paused service.
class NameDelegate : public QStyledItemDelegate {
public:
    NameDelegate(const RecordListModel<ServiceItem> &model, QObject *parent)
        : QStyledItemDelegate(parent), model_(model) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        // The base call comes first because it fills the option from the model's roles and could
        // overwrite a font or colour set earlier.
        QStyledItemDelegate::initStyleOption(option, index);
        option->font = theme::font(14, QFont::Bold);
        // The view's row is used directly as the model's row, which holds because the table sits
        // on the model without a proxy. A sorting or filtering proxy in between would need its
        // index mapped back here.
        const bool active = model_.recordAt(index.row())->isActive;
        option->palette.setColor(QPalette::Text, active ? theme::onSurface : theme::mutedText);
    }

private:
    const RecordListModel<ServiceItem> &model_;
};

QToolButton *iconButton(const QIcon &icon, const QString &tip, const char *objectName) {
    auto *button = new QToolButton;
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(icon);
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

ServicesPage::ServicesPage(AppStore &store, QWidget *parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("servicesPage"));
    // The last two columns return an empty value because remakeRows covers their cells with
    // widgets; any text there would be painted underneath.
    model_ = new RecordListModel<ServiceItem>(
        faceOf(store_), Collection::services, &StoreFace::services,
        {{QStringLiteral("Hizmet"), [](const ServiceItem &s) { return QVariant(s.name); }},
         {QStringLiteral("Süre"), [](const ServiceItem &s) { return QVariant(minutesText(s.durationMinutes)); }},
         {QStringLiteral("Standart"), [](const ServiceItem &s) { return QVariant(money(s.standardPrice)); }},
         {QStringLiteral("KDV"), [](const ServiceItem &s) { return QVariant(serviceTaxLabel(s.taxSpec)); }},
         {QStringLiteral("Devamlı"), [](const ServiceItem &s) { return QVariant(money(s.loyalPrice)); }},
         {QStringLiteral("VIP"), [](const ServiceItem &s) { return QVariant(money(s.vipPrice)); }},
         {QStringLiteral("Durum"), [](const ServiceItem &) { return QVariant(); }},
         {QStringLiteral("İşlemler"), [](const ServiceItem &) { return QVariant(); }}},
        this);
    model_->setSort(listedBefore);
    // Must be filled before the rebuildRows call at the end of the constructor, since remakeRows
    // reads it to decide on each delete button.
    used_ = servicesWithHistory(faceOf(store_));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(0);
    // The header gets a layout of its own, so rebuildHeader can append a new one and it still
    // lands above the hint and the table.
    headerSlot_ = new QVBoxLayout;
    column->addLayout(headerSlot_);
    column->addSpacing(8);
    auto *hint = kit::paragraph(QStringLiteral("Hizmetleri düzenleyebilir veya geçmiş kayıtları korumak için pasife "
                                               "alabilirsiniz. Yalnızca hiç kullanılmamış hizmetler kalıcı olarak "
                                               "silinebilir."),
                                13, theme::mutedText);
    hint->setObjectName(QStringLiteral("servicesHint"));
    column->addWidget(hint);
    column->addSpacing(12);

    auto *card = kit::cardBox("servicesCard");
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(1, 1, 1, 1);
    // The order of the pages counts: the empty message is page 0 and the table page 1, and
    // rebuildRows picks them by those numbers.
    body_ = new QStackedWidget(card);
    auto *empty =
        kit::textLabel(QStringLiteral("Henüz hizmet eklenmedi."), 14, QFont::Normal, theme::mutedText, "servicesEmpty");
    empty->setAlignment(Qt::AlignCenter);
    body_->addWidget(empty);
    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("servicesTable"));
    table_->setModel(model_);
    // A view does not take ownership of its delegates, so the table is passed as parent to have it
    // deleted along with the table.
    table_->setItemDelegateForColumn(nameColumn, new NameDelegate(*model_, table_));
    table_->setFrameShape(QFrame::NoFrame);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(48);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table_->horizontalHeader()->setFont(theme::font(12, QFont::DemiBold));
    table_->horizontalHeader()->setMinimumSectionSize(70);
    // This call sets the mode of every section, so it has to stand before the calls that give
    // single columns another mode; placed after them it would undo them.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    // The chip and the buttons are widgets over empty cells: their columns get the room they need.
    table_->horizontalHeader()->setSectionResizeMode(statusColumn, QHeaderView::Fixed);
    table_->horizontalHeader()->setSectionResizeMode(actionsColumn, QHeaderView::Fixed);
    table_->horizontalHeader()->resizeSection(statusColumn, 92);
    table_->horizontalHeader()->resizeSection(actionsColumn, 118);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->setStyleSheet(QStringLiteral("QTableView#servicesTable { background: transparent; }"
                                         "QTableView#servicesTable::item { border-bottom: 1px solid %1;"
                                         " padding: 0 10px; }")
                              .arg(theme::rgba(theme::divider)));
    // Clicks arrive here even though selection and focus are off. Only the name cell opens the
    // editor, and only for holders of the manage permission; a click on another column does
    // nothing.
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == nameColumn && mayManage()) showServiceDialog(model_->recordAt(index.row()));
    });
    body_->addWidget(table_);
    cardLayout->addWidget(body_);
    column->addWidget(card, 1);

    // A reset makes the view drop its cell widgets, so all of them have to be made again. setModel
    // above connected the view to the model first, and slots run in the order of connection, so
    // the view has finished its reset before rebuildRows puts in new widgets. Moving this
    // connection above setModel would break that.
    connect(model_, &QAbstractItemModel::modelReset, this, &ServicesPage::rebuildRows);
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) { remakeRows(from.row(), to.row()); });
    // The delete button follows the history of the service: the services whose use came or went remake theirs.
    connect(&faceOf(store_), &StoreFace::stateChanged, this, [this](const StoreChange &change) {
        // Only appointments and sales tickets are taken as changes to the history, so other store
        // changes skip the pass over it.
        if (!change.touches(Collection::appointments) && !change.touches(Collection::salesTickets)) return;
        QSet<QString> used = servicesWithHistory(faceOf(store_));
        // The ids that are in just one of the two sets. With A and B used before and B and C now,
        // this gives A and C; B keeps its widgets.
        const QSet<QString> flipped = (used - used_) + (used_ - used);
        // Has to happen before the loop, because remakeRows looks up used_ and would otherwise
        // build the button from the old answer.
        used_ = std::move(used);
        for (int row = 0; row < model_->rowCount(); ++row)
            if (flipped.contains(model_->recordAt(row)->id)) remakeRows(row, row);
    });
    connect(&faceOf(store_), &StoreFace::sessionChanged, this, [this] {
        // Another session can bring other permissions and another history. The header goes before
        // the rows: it stores the new answer in builtManage_, so the check at the end of
        // rebuildRows finds no difference and does not build the header a second time.
        used_ = servicesWithHistory(faceOf(store_));
        rebuildHeader();
        rebuildRows();
    });
    rebuildHeader();
    rebuildRows();
}

// Asked anew at each use instead of being stored, so a changed permission counts from the next
// call on. builtManage_ only remembers which answer the present header was built for.
bool ServicesPage::mayManage() const { return faceOf(store_).hasPermission(UserPermission::servicesManage); }

void ServicesPage::rebuildHeader() {
    builtManage_ = mayManage();
    if (header_) {
        // deleteLater keeps the old header whole until control is back in the event loop, which
        // matters if the rebuild was set off from one of its own buttons. Hiding it takes it off
        // the screen and out of the layout's space at once, so two headers are never seen
        // together.
        header_->hide();
        header_->deleteLater();
    }
    header_ = new QWidget;
    header_->setObjectName(QStringLiteral("servicesHeader"));
    auto *row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *title =
        kit::textLabel(QStringLiteral("Hizmet ve fiyat listesi"), 16, QFont::Bold, theme::onSurface, "servicesTitle");
    row->addWidget(title, 1);
    // The button receives a function and not a finished document, so the data is gathered when the
    // function is called and reflects the list at that time.
    auto *exportButton =
        new ExportMenuButton([this] { return exportDocument(); }, QStringLiteral("Dışa aktar"), true, true);
    exportButton->setObjectName(QStringLiteral("servicesExport"));
    row->addWidget(exportButton);
    if (builtManage_) {
        row->addSpacing(8);
        auto *add = new QPushButton(QStringLiteral("+  Hizmet ekle"));
        add->setObjectName(QStringLiteral("addService"));
        setButtonKind(add, ButtonKind::filled);
        add->setFixedHeight(40);
        connect(add, &QPushButton::clicked, this, [this] { showServiceDialog(); });
        row->addWidget(add);
    }
    headerSlot_->addWidget(header_);
}

// Brings the whole table in line with the model and the permission. With no services it shows page
// 0 and calls remakeRows(0, -1), whose loop does not run.
void ServicesPage::rebuildRows() {
    body_->setCurrentIndex(model_->rowCount() == 0 ? 0 : 1);
    table_->setColumnHidden(actionsColumn, !mayManage());
    remakeRows(0, model_->rowCount() - 1);
    // Catches a permission that changed without a session change: the header is rebuilt only when
    // its add button no longer matches the present answer.
    if (builtManage_ != mayManage()) rebuildHeader();
}

// Makes the widgets of rows `first` to `last`, both included, cut to the rows that exist: 2 to 5
// in a model of four rows handles 2 and 3. setIndexWidget deletes the widget it replaces, so
// calling this repeatedly for a row leaves no old ones behind.
void ServicesPage::remakeRows(int first, int last) {
    const bool manage = mayManage();
    // Only the chip and the three buttons of each row are widgets; the catalogue is a short list.
    for (int row = std::max(0, first); row <= last && row < model_->rowCount(); ++row) {
        // The button handlers below capture this shared pointer, so the record stays alive for
        // them even if the model lets go of it before a click.
        const std::shared_ptr<ServiceItem> service = model_->recordAt(row);
        auto *chipBox = new QWidget;
        auto *chipLayout = new QHBoxLayout(chipBox);
        chipLayout->setContentsMargins(8, 0, 4, 0);
        auto *chip = kit::toneChip(service->isActive ? QStringLiteral("Aktif") : QStringLiteral("Pasif"),
                                   service->isActive ? theme::success : theme::mutedText, "serviceStatus");
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        chipLayout->addWidget(chip, 0, Qt::AlignVCenter);
        chipLayout->addStretch(1);
        table_->setIndexWidget(model_->index(row, statusColumn), chipBox);
        // Without the permission rebuildRows keeps the actions column hidden, so such a row needs
        // its chip only.
        if (!manage) continue;
        auto *actions = new QWidget;
        actions->setObjectName(QStringLiteral("serviceActions"));
        auto *line = new QHBoxLayout(actions);
        line->setContentsMargins(6, 0, 6, 0);
        line->setSpacing(2);
        auto *edit = iconButton(lineIcon(LineIcon::edit, theme::primary), QStringLiteral("Düzenle"), "serviceEdit");
        connect(edit, &QToolButton::clicked, this, [this, service] { showServiceDialog(service); });
        auto *toggle =
            iconButton(lineIcon(service->isActive ? LineIcon::pause : LineIcon::play,
                                service->isActive ? theme::statusPending : theme::success),
                       service->isActive ? QStringLiteral("Pasife al") : QStringLiteral("Aktif et"), "serviceToggle");
        connect(toggle, &QToolButton::clicked, this,
                [this, service] { setServiceActive(store_, *service, !service->isActive); });
        // The answer is captured by value in the click handler and stays as it was when the row
        // was made. That is why the constructor's stateChanged handler remakes a row whose history
        // came or went.
        const bool used = used_.contains(service->id);
        auto *remove =
            iconButton(lineIcon(LineIcon::remove, used ? theme::disabledIcon : theme::error),
                       used ? QStringLiteral("Geçmiş kaydı bulunduğu için silinemez") : QStringLiteral("Kalıcı sil"),
                       "serviceDelete");
        // A disabled button shows no tooltip: the reason stays readable on a dimmed but live button.
        remove->setProperty("blocked", used);
        connect(remove, &QToolButton::clicked, this, [this, service, used] {
            if (!used) confirmDelete(service);
        });
        line->addWidget(edit);
        line->addWidget(toggle);
        line->addWidget(remove);
        line->addStretch(1);
        table_->setIndexWidget(model_->index(row, actionsColumn), actions);
    }
}

QCoro::Task<> ServicesPage::showServiceDialog(std::shared_ptr<ServiceItem> service) {
    // The permission is checked here as well as at the buttons, so a caller from outside the page
    // or a widget built earlier meets the same rule.
    if (!mayManage()) co_return;
    // The leading :: picks the free function; without it the name would find this member. The
    // result, whether it saved, is not needed here, since the table follows the model.
    co_await ::showServiceDialog(this, store_, std::move(service));
}

// Asks first and deletes after a yes. The question states that the service was never used, so
// callers must have checked that, as the delete button does with `used`. The service is taken by
// value so that the coroutine holds it while the question is open.
QCoro::Task<> ServicesPage::confirmDelete(std::shared_ptr<ServiceItem> service) {
    // The page can be destroyed while the question waits for an answer. This pointer then turns
    // null, and it is tested after the wait before any member is used.
    QPointer<ServicesPage> self(this);
    const QString text = QStringLiteral("“") + service->name +
                         QStringLiteral(
                             "” hizmeti hiç kullanılmadığı için kalıcı olarak silinebilir. Bu işlem geri "
                             "alınamaz.");
    const QString dialogName = QStringLiteral("serviceDeleteDialog");
    const QString title = QStringLiteral("Hizmeti kalıcı sil");
    const QString yesText = QStringLiteral("Kalıcı sil");
    const bool yes = co_await kit::confirm(this, dialogName, title, text, yesText);
    if (!yes || !self) co_return;
    // The store has the last word, since the history may have changed while the question was open.
    // An empty result means the service is deleted; otherwise the refusal is shown in place of the
    // success text.
    const std::optional<QString> refusal = deleteService(store_, *service);
    showSnackBar(this, refusal ? *refusal : QStringLiteral("Hizmet silindi."));
}

ExportDocumentData ServicesPage::exportDocument() const {
    ExportDocumentData document;
    document.title = QStringLiteral("Vorla • Hizmet ve fiyat listesi");
    document.fileName = QStringLiteral("Vorla_Hizmetler");
    const auto &services = model_->records();
    // The paused count below is the rest: 12 services with 9 active give 3. The cast there makes
    // the total signed before the subtraction.
    const auto active = std::count_if(services.begin(), services.end(), [](const auto &s) { return s->isActive; });
    document.subtitle = QString::number(services.size()) + QStringLiteral(" hizmet");
    document.summary = {{QStringLiteral("Toplam hizmet"), QString::number(services.size())},
                        {QStringLiteral("Aktif"), QString::number(active)},
                        {QStringLiteral("Pasif"), QString::number(qsizetype(services.size()) - active)}};
    ExportSection section;
    section.title = QStringLiteral("Hizmetler");
    // The cells of each row below must follow this order. It differs from the table's: the tax
    // column comes after the VIP price, and there is no actions column.
    section.headers = {QStringLiteral("Hizmet"),  QStringLiteral("Süre"), QStringLiteral("Standart"),
                       QStringLiteral("Devamlı"), QStringLiteral("VIP"),  QStringLiteral("KDV"),
                       QStringLiteral("Durum")};
    for (const auto &s : services)
        section.rows.append({s->name, minutesText(s->durationMinutes), money(s->standardPrice), money(s->loyalPrice),
                             money(s->vipPrice), serviceTaxLabel(s->taxSpec),
                             s->isActive ? QStringLiteral("Aktif") : QStringLiteral("Pasif")});
    document.sections = {section};
    return document;
}

// ---- The service dialog

namespace {

// The editor's own names of a service's fields.
QString serviceFieldLabel(const QString &key) {
    static const QHash<QString, QString> labels = {
        {QStringLiteral("name"), QStringLiteral("Hizmet adı")},
        {QStringLiteral("durationMinutes"), QStringLiteral("Süre")},
        {QStringLiteral("standardPrice"), QStringLiteral("Standart fiyat")},
        {QStringLiteral("loyalPrice"), QStringLiteral("Devamlı müşteri fiyatı")},
        {QStringLiteral("vipPrice"), QStringLiteral("VIP fiyatı")},
        {QStringLiteral("taxSpec"), QStringLiteral("Vergi durumu")},
    };
    // A key that is not in the table gives an empty string, so a field added to the editor needs
    // an entry here to have a label.
    return labels.value(key);
}

}  // namespace

// Builds the form, waits until the dialog closes and returns `saved`. A null `service` means
// adding: the form then starts with 45 minutes, 20 percent tax included in the price, and empty
// price fields. When editing, the fields start from the record, and a copy of it is kept in
// `opened` for the save.
QCoro::Task<bool> showServiceDialog(QWidget *context, AppStore &store, std::shared_ptr<ServiceItem> service) {
    const bool editing = service != nullptr;
    // The service as the form was filled: a save puts on only what the form changed.
    const auto opened =
        editing ? std::make_shared<OpenedRecord<ServiceItem>>(OpenedRecord<ServiceItem>{*service, {}, {}}) : nullptr;
    const TaxSpec spec = editing ? service->taxSpec : TaxSpec(20, TaxPriceMode::inclusive, TaxTreatment::taxable);
    // Offers the unspecified treatment only to a record that already has it, so it can be saved
    // again unchanged while a new service has to take one of the other three.
    const bool legacy = editing && spec.treatment() == TaxTreatment::unspecified;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("serviceForm"));
    // Leaves 80 of the window free within the limits 280 and 460: a window 1000 wide gives 460,
    // one of 400 gives 320, and one of 300 gives 280. The width is fixed here because the dialog
    // is sized from it later.
    content->setFixedWidth(std::min(460, std::max(280, context->window()->width() - 80)));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *name = kit::lineField("serviceName");
    auto *duration = kit::lineField("serviceDuration", {}, QStringLiteral("dk"));
    duration->setInputMethodHints(Qt::ImhDigitsOnly);
    auto *standard = kit::lineField("serviceStandardPrice", {}, QStringLiteral("TL"));
    auto *loyal = kit::lineField("serviceLoyalPrice", {}, QStringLiteral("TL"));
    auto *vip = kit::lineField("serviceVipPrice", {}, QStringLiteral("TL"));
    // Hints only steer an on-screen keyboard and do not reject input, so the save handler still
    // has to check the texts.
    for (QLineEdit *price : {standard, loyal, vip}) price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    name->setText(editing ? service->name : QString());
    duration->setText(editing ? QString::number(service->durationMinutes) : QStringLiteral("45"));
    if (editing) {
        standard->setText(amountFieldText(service->standardPrice));
        loyal->setText(amountFieldText(service->loyalPrice));
        vip->setText(amountFieldText(service->vipPrice));
    }
    layout->addWidget(kit::labelled(QStringLiteral("Hizmet adı *"), name));
    layout->addWidget(kit::labelled(QStringLiteral("Süre *"), duration));
    layout->addWidget(kit::labelled(QStringLiteral("Standart fiyat *"), standard));
    layout->addWidget(kit::labelled(QStringLiteral("Devamlı müşteri fiyatı *"), loyal));
    layout->addWidget(kit::labelled(QStringLiteral("VIP fiyatı *"), vip));
    layout->addSpacing(4);
    layout->addWidget(kit::divider());
    layout->addWidget(kit::textLabel(QStringLiteral("Vergi / KDV"), 14, QFont::Bold, theme::onSurface));
    auto *treatment = kit::treatmentCombo(spec.treatment(), legacy, "serviceTreatment");
    layout->addWidget(kit::labelled(QStringLiteral("Vergi durumu"), treatment));
    auto *taxRow = new QWidget;
    auto *taxLine = new QHBoxLayout(taxRow);
    taxLine->setContentsMargins(0, 0, 0, 0);
    taxLine->setSpacing(8);
    auto *rate = new QComboBox;
    rate->setObjectName(QStringLiteral("serviceRate"));
    // The save stores a rate of 0 for zero-rated and exempt services. Starting those at 20 means
    // that a switch to taxable does not begin with that 0.
    const double initialRate = spec.treatment() == TaxTreatment::taxable ? spec.rate() : 20.0;
    kit::fillRateCombo(rate, initialRate);
    auto *mode = kit::priceModeCombo(spec.priceMode(), "servicePriceMode");
    auto *rateBox = kit::labelled(QStringLiteral("KDV oranı"), rate);
    auto *modeBox = kit::labelled(QStringLiteral("Fiyat tipi"), mode);
    rateBox->setFixedWidth(200);
    modeBox->setFixedWidth(200);
    taxLine->addWidget(rateBox);
    taxLine->addWidget(modeBox);
    taxLine->addStretch(1);
    layout->addWidget(taxRow);
    auto *error = kit::errorLine("serviceFormError");
    layout->addWidget(error);

    auto showTaxRow = [taxRow, treatment] {
        taxRow->setVisible(TaxTreatment(treatment->currentData().toInt()) == TaxTreatment::taxable);
    };
    // Connecting does not report the choice already made, so the first state is set by hand. It
    // must come after taxRow was added to the layout, because showing a widget without a parent
    // would open it as a window. Hiding the row leaves the chosen rate and price mode in place for
    // a switch back.
    showTaxRow();
    QObject::connect(treatment, &QComboBox::currentIndexChanged, content, showTaxRow);
    // The rates offered follow the current choice.
    QObject::connect(rate, &QComboBox::activated, content,
                     [rate](int index) { kit::fillRateCombo(rate, rate->itemData(index).toDouble()); });

    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"));
    cancel->setObjectName(QStringLiteral("serviceCancel"));
    setButtonKind(cancel, ButtonKind::text);
    auto *save = new QPushButton(QStringLiteral("Kaydet"));
    save->setObjectName(QStringLiteral("serviceSave"));
    setButtonKind(save, ButtonKind::filled);

    KeyboardStableAlertOptions options;
    options.title = editing ? QStringLiteral("Hizmeti düzenle") : QStringLiteral("Yeni hizmet");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    options.scrollable = true;
    // The handlers below capture this and the other locals by reference. That works because they
    // live in the coroutine's frame, which lasts across the wait at the end; in a function that
    // returned at once the references would dangle.
    bool saved = false;
    auto wire = [&](QDialog *dialog) {
        kit::fitFormDialog(dialog, content);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(save, &QPushButton::clicked, dialog, [&, dialog] {
            bool durationRead = false;
            // The whole trimmed text must be an integer: " 45 " gives 45, while "4,5" or an empty
            // field leaves durationRead false.
            const int minutes = duration->text().trimmed().toInt(&durationRead);
            const TypedNumber typedPrices[] = {readTypedNumber(standard->text()), readTypedNumber(loyal->text()),
                                               readTypedNumber(vip->text())};
            // Names the array's elements by position, so the order must stay standard, loyal, VIP.
            // The checks run over the array and the form uses the names.
            const auto &[standardPrice, loyalPrice, vipPrice] = typedPrices;
            TaxSpec tax;
            // Rate and price mode count only for a taxable service. If 10 percent was picked and
            // the treatment then set to exempt, the hidden choice is ignored and 0 is stored.
            switch (TaxTreatment(treatment->currentData().toInt())) {
                case TaxTreatment::taxable:
                    tax = TaxSpec(rate->currentData().toDouble(), TaxPriceMode(mode->currentData().toInt()),
                                  TaxTreatment::taxable);
                    break;
                case TaxTreatment::zeroRated:
                    tax = TaxSpec(0, TaxPriceMode::inclusive, TaxTreatment::zeroRated);
                    break;
                case TaxTreatment::exempt:
                    tax = TaxSpec(0, TaxPriceMode::inclusive, TaxTreatment::exempt);
                    break;
                case TaxTreatment::unspecified:
                    tax = TaxSpec();
                    break;
            }
            // A price of 0 is accepted; a negative or unreadable one is not. Passing this check is
            // what allows the values to be dereferenced when the form is filled below.
            const bool pricesRead = std::ranges::all_of(
                typedPrices, [](const TypedNumber &price) { return price.value && *price.value >= 0; });
            // Only chooses the message once a check has failed, and then wins over the general
            // one: an empty name together with an oversized price shows the amount text.
            const bool tooLarge = std::ranges::any_of(typedPrices, &TypedNumber::tooLarge);
            if (name->text().trimmed().isEmpty() || !durationRead || minutes <= 0 || !pricesRead) {
                kit::setError(error, tooLarge ? kAmountTooLargeText
                                              : QStringLiteral("Zorunlu alanları geçerli biçimde doldurun."));
                return;
            }
            const ServiceForm form{.name = name->text(),
                                   .durationMinutes = minutes,
                                   .standardPrice = *standardPrice.value,
                                   .loyalPrice = *loyalPrice.value,
                                   .vipPrice = *vipPrice.value,
                                   .taxSpec = tax};
            std::optional<QString> refusal;
            if (!editing) {
                // Names are compared trimmed and folded, so " Banyo " clashes with "banyo". The
                // loop does not look at isActive, so a paused service blocks its name too. This
                // runs only when adding; an edit leaves its checks to updateService.
                const QString key = simpleLower(name->text().trimmed());
                for (const auto &other : faceOf(store).services)
                    if (simpleLower(other->name.trimmed()) == key) {
                        refusal = QStringLiteral("Aynı adla başka bir hizmet bulunuyor.");
                        break;
                    }
                if (!refusal) refusal = addService(store, form);
            } else {
                refusal = updateService(store, *service, form, opened.get());
            }
            // An empty optional never equals the text, so a successful save passes on. In a
            // conflict the dialog is not accepted here: the helper gets the opened copy, the field
            // labels and the save button. The name shown is the one the record had when opened,
            // not the one typed.
            if (refusal == kEditConflictText)
                return askAboutOtherDeskAndSaveAgain(
                    dialog, opened, QStringLiteral("“%1” hizmeti").arg(opened->opened.name), serviceFieldLabel, save);
            // Any other refusal leaves the dialog open with the typed values, so the user can
            // correct them and save again.
            if (refusal) {
                kit::setError(error, *refusal);
                return;
            }
            // Set before accept(), because accepting ends the dialog and lets the waiting
            // coroutine go on to read it. Closing the dialog in another way leaves it false.
            saved = true;
            dialog->accept();
        });
        if (!editing) name->setFocus();
    };
    const QString dialogName = QStringLiteral("serviceDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogName, wire);
    co_return saved;
}
