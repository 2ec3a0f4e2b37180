#include "modules/cash/cash_page.h"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/rules/cash_book.h"
#include "core/rules/formatters.h"
#include "core/rules/pagination.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_cash.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/stat_card.h"
#include "kit/theme.h"
#include "modules/cash/cash_category_manager.h"
#include "modules/cash/cash_entry_dialogs.h"
#include "shared/cash_category_pieces.h"
#include "shared/compact_date_picker.h"
#include "shared/export_menu_button.h"
#include "shared/pagination_bar.h"

using kit::textLabel;

namespace {

LocalDateTime today() { return LocalDateTime::now().dateOnly(); }

double sumOf(const std::vector<std::shared_ptr<CashEntry>> &entries, CashType type) {
    double sum = 0.0;
    for (const auto &entry : entries)
        if (entry->type == type) sum += entry->amount;
    return sum;
}

// What the rows show besides the entries themselves: names of categories and accounts, linked records.
bool touchesRows(const StoreChange &change) {
    return change.touchesAny({Collection::cashCategories, Collection::financialAccounts, Collection::salesTickets,
                              Collection::appointments, Collection::suppliers});
}

// The range dialog's draft, shared by its buttons while it is open.
struct RangeDraft {
    LocalDateTime start;
    LocalDateTime end;
    std::optional<QString> error;
    std::function<void()> refresh;
};

QCoro::Task<> pickRangeDay(QPointer<QDialog> dialog, std::shared_ptr<RangeDraft> draft, bool start) {
    const LocalDateTime last = LocalDateTime::now().addDays(3650);
    const LocalDateTime first = start ? kit::firstPickerDate() : draft->start;
    const LocalDateTime initial = start ? draft->start : std::max(draft->end, draft->start);
    const QString help = start ? QStringLiteral("Başlangıç tarihini seçin") : QStringLiteral("Bitiş tarihini seçin");
    const QString cancel = QStringLiteral("Vazgeç");
    const QString confirm = QStringLiteral("Seç");
    const auto picked = co_await showCompactDatePicker(dialog, first, initial, last, help, cancel, confirm);
    co_await waitForDialogRouteToSettle();
    if (!dialog || !picked) co_return;
    if (start) {
        draft->start = picked->dateOnly();
        if (draft->end < draft->start) draft->end = draft->start;
    } else {
        draft->end = picked->dateOnly();
    }
    draft->error.reset();
    draft->refresh();
}

}  // namespace

CashPage::CashPage(AppStore &store, AreaRegistry &areas, QWidget *parent)
    : QWidget(parent), store_(store), areas_(areas), rangeStart_(today()), rangeEnd_(today()) {
    setObjectName(QStringLiteral("cashPage"));
    RecordQuery<CashEntry> query{
        .collection = Collection::cashEntries, .list = &StoreFace::cashEntries, .branch = &CashEntry::branchId};
    query.less = [](const CashEntry &a, const CashEntry &b) { return a.date > b.date; };
    // Listed once, already within the range: the branch's whole book is not sorted for the first show.
    query.keep = rangeKeep();
    model_ = new RecordRowsModel<CashEntry>(faceOf(store_), std::move(query), this);
    kit::ListPage::Hooks hooks;
    hooks.build = [this] { build(); };
    hooks.band = [this] { return int(width() >= kWide); };
    hooks.recompute = [this] { computeRows(); };
    hooks.shownRows = [this] { return kit::ListPage::rowsOf(shownRows()); };
    hooks.refreshFigures = [this] { refreshFigures(); };
    list_ = new kit::ListPage(this, faceOf(store_), std::move(hooks));
    list_->followModel(model_);
    // The model follows the entries; names and links of other records come here.
    list_->rebuildOn(touchesRows);

    const kit::ScrollBody body = kit::scrollingBody(this, "cashScroll", "cashContent", {20, 18, 20, 24}, 0);
    scroll_ = body.scroll;
    slot_ = new QVBoxLayout;
    body.column->addLayout(slot_);
    body.column->addStretch(1);
    rebuild();
}

bool CashPage::mayManage() const { return faceOf(store_).hasPermission(UserPermission::cashManage); }

std::function<bool(const CashEntry &)> CashPage::rangeKeep() const {
    const LocalDateTime from = rangeStart_;
    const LocalDateTime until = rangeEnd_.addDays(1);
    return [from, until](const CashEntry &e) { return e.date >= from && e.date < until; };
}

void CashPage::applyFilter() { model_->setKeep(rangeKeep()); }

void CashPage::computeRows() {
    const auto &base = model_->records();
    income_ = sumOf(base, CashType::income);
    expense_ = sumOf(base, CashType::expense);
    std::vector<std::shared_ptr<CashEntry>> filtered;
    filtered.reserve(base.size());
    for (const auto &entry : base)
        if ((!type_ || entry->type == *type_) && (!categoryId_ || entry->categoryId == *categoryId_))
            filtered.push_back(entry);
    rows_ = collapseTicketCashEntries(filtered, TicketIndex(faceOf(store_).salesTickets, filtered));
}

void CashPage::setRange(const LocalDateTime &start, const LocalDateTime &end) {
    rangeStart_ = start.dateOnly();
    rangeEnd_ = end.dateOnly();
    applyFilter();
    list_->setPage(1);
}

void CashPage::setType(std::optional<CashType> type) {
    type_ = type;
    categoryId_.reset();
    list_->setPage(1);
}

void CashPage::setCategoryId(std::optional<QString> id) {
    categoryId_ = std::move(id);
    list_->setPage(1);
}

void CashPage::showToday() { setRange(today(), today()); }

void CashPage::clearFilters() {
    showToday();
    setType(std::nullopt);
}

bool CashPage::isClear() const { return rangeStart_ == today() && rangeEnd_ == today() && !type_ && !categoryId_; }

void CashPage::setPage(int page) { list_->setPage(page); }

int CashPage::shownPage() const { return list_->shownPage(int(rows_.size())); }

std::vector<std::shared_ptr<CashEntry>> CashPage::shownRows() const { return paginateItems(rows_, list_->page()); }

std::vector<std::shared_ptr<CashCategoryDefinition>> CashPage::visibleCategories() const {
    if (type_) return cashCategoryDefinitionsForType(store_, *type_, true);
    auto categories = cashCategoryDefinitionsForType(store_, CashType::income, true);
    for (auto &c : cashCategoryDefinitionsForType(store_, CashType::expense, true)) categories.push_back(std::move(c));
    return categories;
}

void CashPage::rebuild() { list_->buildNow(); }

void CashPage::build() {
    computeRows();
    const bool wide = width() >= kWide;
    const bool manage = mayManage();
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("cashBook"));
    auto *layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(buildHeader(manage, wide));
    figures_ = buildFigures(wide);
    layout->addWidget(figures_);
    layout->addWidget(buildFilters(wide));
    rowCount_ = buildRowCount();
    layout->addWidget(rowCount_);

    if (rows_.empty()) {
        layout->addWidget(kit::emptyCard(QStringLiteral("Seçilen tarih ve filtrelerde kasa hareketi bulunmuyor."),
                                         "cashRows", "cashEmpty", 18, true));
    } else {
        auto *card = kit::cardBox("cashRows");
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(0, 4, 0, 4);
        cardLayout->setSpacing(0);
        const auto shown = shownRows();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (i > 0) cardLayout->addWidget(kit::divider());
            auto make = [this, entry = shown[i], manage, index = int(i)] {
                QWidget *row = buildRow(entry, manage);
                row->setProperty("rowIndex", index);
                return row;
            };
            QWidget *row = make();
            cardLayout->addWidget(row);
            list_->placeRow(shown[i].get(), shown[i]->id, row, make);
        }
        layout->addWidget(card);
        layout->addWidget(list_->pager(int(rows_.size()), "cashPager"));
    }
    slot_->addWidget(content_);
}

QWidget *CashPage::buildRowCount() {
    return textLabel(QString::number(rows_.size()) + QStringLiteral(" hareket gösteriliyor"), 13, QFont::DemiBold,
                     theme::mutedText, "cashRowCount");
}

void CashPage::refreshFigures() {
    kit::ListPage::replaceWidget(figures_, buildFigures(width() >= kWide));
    kit::ListPage::replaceWidget(rowCount_, buildRowCount());
}

QWidget *CashPage::buildHeader(bool manage, bool wide) {
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("cashHeader"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    auto *title = textLabel(QStringLiteral("Kasa hareketleri"), 22, QFont::Bold, theme::onSurface, "cashTitle");
    // Narrow pages put the actions on a line of their own, right-aligned.
    if (wide) {
        line->addWidget(title, 1);
    } else {
        column->addWidget(title);
        line->addStretch(1);
    }
    column->addLayout(line);
    auto *exportButton =
        new ExportMenuButton([this] { return exportDocument(); }, QStringLiteral("Dışa aktar"), true, true);
    exportButton->setObjectName(QStringLiteral("cashExport"));
    line->addWidget(exportButton);
    if (manage) {
        auto *categories = kit::button(QStringLiteral("Kategoriler"), "cashCategories", ButtonKind::outlined);
        categories->setIcon(appIcon(AppIcon::category, theme::primary));
        categories->setFixedHeight(40);
        connect(categories, &QPushButton::clicked, this, [this] { showCategoryManager(); });
        line->addWidget(categories);
        auto *add = kit::button(QStringLiteral("Gelir / gider ekle"), "cashAddEntry", ButtonKind::filled);
        add->setIcon(lineIcon(LineIcon::add, theme::onPrimary));
        add->setFixedHeight(40);
        connect(add, &QPushButton::clicked, this, [this] { showEntryEditor(nullptr); });
        line->addWidget(add);
    }
    return header;
}

QWidget *CashPage::buildFigures(bool wide) {
    auto *figures = new QWidget;
    figures->setObjectName(QStringLiteral("cashFigures"));
    QBoxLayout *layout = wide ? static_cast<QBoxLayout *>(new QHBoxLayout(figures)) : new QVBoxLayout(figures);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const QString range = cashRangeLabel(rangeStart_, rangeEnd_);
    auto card = [&](const QString &title, double value, const QIcon &icon, const QString &subtitle,
                    const QColor &accent, std::optional<QColor> ground, const char *name) {
        StatCard::Options options;
        options.subtitle = subtitle;
        options.accent = accent;
        options.cardColor = ground;
        auto *stat = new StatCard(title, money(value), icon, options);
        stat->valueLabel()->setObjectName(QLatin1String(name));
        layout->addWidget(stat, 1);
    };
    card(QStringLiteral("Gelir"), income_, lineIcon(LineIcon::arrowIn, theme::cashIncome), range, theme::cashIncome,
         theme::cashIncomeGround, "cashIncome");
    card(QStringLiteral("Gider"), expense_, lineIcon(LineIcon::arrowOut, theme::cashExpense), range, theme::cashExpense,
         theme::cashExpenseGround, "cashExpense");
    card(QStringLiteral("Net kasa hareketi"), income_ - expense_, lineIcon(LineIcon::wallet, theme::cashNet),
         QStringLiteral("Gelir - gider"), theme::cashNet, std::nullopt, "cashNet");
    return figures;
}

QWidget *CashPage::buildFilters(bool wide) {
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("cashFilters"));
    theme::styleFrame(panel, theme::chipBackground, theme::outlineVariant, 8);
    QBoxLayout *layout = wide ? static_cast<QBoxLayout *>(new QHBoxLayout(panel)) : new QVBoxLayout(panel);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto *range = kit::dateButton(QStringLiteral("Dönem: ") + cashRangeLabel(rangeStart_, rangeEnd_), "cashRange");
    range->setMinimumHeight(40);
    connect(range, &QPushButton::clicked, this, [this] { selectRange(); });

    auto *type = new QComboBox;
    type->setObjectName(QStringLiteral("cashTypeFilter"));
    type->addItem(QStringLiteral("Tüm işlemler"), -1);
    type->addItem(QStringLiteral("Yalnız gelirler"), int(CashType::income));
    type->addItem(QStringLiteral("Yalnız giderler"), int(CashType::expense));
    type->setCurrentIndex(!type_ ? 0 : *type_ == CashType::income ? 1 : 2);
    connect(type, &QComboBox::activated, this, [this, type](int index) {
        const int value = type->itemData(index).toInt();
        setType(value < 0 ? std::nullopt : std::optional<CashType>(CashType(value)));
    });

    auto *category = new QComboBox;
    category->setObjectName(QStringLiteral("cashCategoryFilter"));
    category->addItem(QStringLiteral("Tüm kategoriler"), QString());
    int current = 0;
    for (const auto &definition : visibleCategories()) {
        QString name = definition->name;
        if (!definition->isActive) name += QStringLiteral(" (pasif)");
        category->addItem(name, definition->id);
        if (categoryId_ && definition->id == *categoryId_) current = category->count() - 1;
    }
    category->setCurrentIndex(current);
    connect(category, &QComboBox::activated, this, [this, category](int index) {
        const QString id = category->itemData(index).toString();
        setCategoryId(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });

    auto *clear = kit::button(QStringLiteral("Temizle"), "cashClear", ButtonKind::outlined);
    clear->setMinimumHeight(40);
    clear->setEnabled(!isClear());
    connect(clear, &QPushButton::clicked, this, [this] { clearFilters(); });

    if (wide) {
        layout->addWidget(range, 3);
        layout->addWidget(kit::labelled(QStringLiteral("İşlem türü"), type), 2);
        layout->addWidget(kit::labelled(QStringLiteral("Kategori"), category), 2);
        layout->addWidget(clear, 0, Qt::AlignBottom);
    } else {
        layout->addWidget(range);
        layout->addWidget(kit::labelled(QStringLiteral("İşlem türü"), type));
        layout->addWidget(kit::labelled(QStringLiteral("Kategori"), category));
        layout->addWidget(clear, 0, Qt::AlignRight);
    }
    if (wide) range->setMinimumHeight(type->sizeHint().height() + 20);
    return panel;
}

QWidget *CashPage::buildRow(const std::shared_ptr<CashEntry> &entry, bool manage) {
    const auto definition = cashCategoryDefinitionForEntry(store_, *entry);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("cashRow"));
    row->setProperty("cashRow", true);
    row->setProperty("entryId", entry->id);
    kit::onTap(row, [this, row] {
        const int index = row->property("rowIndex").toInt();
        const auto shown = shownRows();
        if (index >= 0 && index < int(shown.size())) openEntryOrDetail(shown[std::size_t(index)]);
    });
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 10, 10);
    line->setSpacing(12);
    line->addWidget(kit::categoryIconBox(*definition, 40, 0.10, 0.35), 0, Qt::AlignTop);

    auto *info = new QVBoxLayout;
    info->setSpacing(4);
    auto *title = new kit::ElidedLabel(cashEntryTitle(*entry));
    title->setObjectName(QStringLiteral("cashRowTitle"));
    title->setFont(theme::font(14, QFont::Bold));
    info->addWidget(title);
    QString subtitle = entry->paymentMethod;
    if (const auto account = financialAccountOrNull(faceOf(store_), entry->financialAccountId))
        subtitle += QStringLiteral(" • ") + account->name;
    subtitle += QStringLiteral(" • ") + formatDateTime(entry->date);
    auto *sub = new QHBoxLayout;
    sub->setSpacing(8);
    auto *subLabel = new kit::ElidedLabel(subtitle);
    subLabel->setObjectName(QStringLiteral("cashRowSubtitle"));
    QPalette muted = subLabel->palette();
    muted.setColor(QPalette::WindowText, theme::mutedText);
    subLabel->setPalette(muted);
    subLabel->setFont(theme::font(12));
    sub->addWidget(subLabel, 1);
    sub->addWidget(kit::categoryBadge(*definition));
    info->addLayout(sub);
    line->addLayout(info, 1);

    const bool income = entry->type == CashType::income;
    auto *amount = textLabel((income ? QStringLiteral("+") : QStringLiteral("-")) + money(entry->amount), 15,
                             QFont::Bold, income ? theme::cashIncome : theme::cashExpense, "cashRowAmount");
    line->addWidget(amount, 0, Qt::AlignVCenter);

    if (manage) {
        if (cashEntryCanBeEditedDirectly(faceOf(store_), *entry)) {
            auto *edit = kit::iconButton(LineIcon::edit, theme::primary, QStringLiteral("Düzenle"), "cashRowEdit");
            connect(edit, &QToolButton::clicked, this, [this, entry] { showEntryEditor(entry); });
            line->addWidget(edit);
            auto *remove = kit::iconButton(LineIcon::remove, theme::error, QStringLiteral("Sil"), "cashRowDelete");
            connect(remove, &QToolButton::clicked, this, [this, entry] { confirmDeleteEntry(entry); });
            line->addWidget(remove);
        } else if (const auto source = cashEntryLinkedSource(faceOf(store_), *entry)) {
            auto *link = kit::iconLabel(lineIcon(LineIcon::link, theme::mutedText), 20);
            link->setObjectName(QStringLiteral("cashRowLink"));
            link->setFixedSize(34, 34);
            link->setAlignment(Qt::AlignCenter);
            link->setToolTip(*source + QStringLiteral(" kaydına bağlı. Kaynağından düzenleyin."));
            line->addWidget(link);
        }
    }
    return row;
}

void CashPage::openEntryOrDetail(const std::shared_ptr<CashEntry> &entry) {
    if (const auto ticket = TicketIndex(faceOf(store_).salesTickets).ticketOf(entry->description)) {
        if (faceOf(store_).hasPermission(UserPermission::ticketsView) && areas_.actions.showSalesTicket) {
            areas_.actions.showSalesTicket(this, ticket, store_);
            return;
        }
    } else {
        std::shared_ptr<Appointment> appointment;
        for (const auto &a : faceOf(store_).appointments)
            if (!a->id.isEmpty() && entry->description.contains(a->id)) {
                appointment = a;
                break;
            }
        if (appointment) {
            if (faceOf(store_).hasPermission(UserPermission::appointmentsView) &&
                areas_.actions.showAppointmentDetail) {
                areas_.actions.showAppointmentDetail(this, appointment, store_);
                return;
            }
        } else if (const auto source = cashEntryLinkedSource(faceOf(store_), *entry)) {
            if (*source == QLatin1String("Stok satışı") || *source == QLatin1String("Toptancı")) {
                if (areas_.actions.openDestination)
                    areas_.actions.openDestination(*source == QLatin1String("Stok satışı") ? DestinationId::stock
                                                                                           : DestinationId::suppliers);
                return;
            }
        }
    }
    showCashEntryDetailDialog(this, store_, entry);
}

QCoro::Task<> CashPage::selectRange() {
    QPointer<CashPage> self = this;
    auto draft = std::make_shared<RangeDraft>();
    draft->start = rangeStart_;
    draft->end = rangeEnd_;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("cashRangeForm"));
    content->setFixedWidth(kit::dialogWidth(this, 472));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(kit::paragraph(QStringLiteral("Başlangıç ve bitiş tarihlerini seçin."), 14));
    auto *startButton = kit::dateButton(QString(), "rangeStart");
    auto *endButton = kit::dateButton(QString(), "rangeEnd");
    layout->addWidget(startButton);
    layout->addWidget(endButton);
    auto *error = kit::errorLine("rangeError");
    layout->addWidget(error);
    draft->refresh = [draft = draft.get(), startButton, endButton, error] {
        startButton->setText(QStringLiteral("Başlangıç: ") + formatDate(draft->start));
        endButton->setText(QStringLiteral("Bitiş: ") + formatDate(draft->end));
        kit::setError(error, draft->error);
    };
    draft->refresh();

    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "rangeCancel", ButtonKind::text);
    auto *todayButton = kit::button(QStringLiteral("Bugün"), "rangeToday", ButtonKind::text);
    auto *apply = kit::button(QStringLiteral("Uygula"), "rangeApply", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Kasa hareketi tarih aralığı");
    options.content = content;
    options.actions = {cancel, todayButton, apply};
    auto wire = [=](QDialog *dialog) {
        QPointer<QDialog> guard = dialog;
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(todayButton, &QPushButton::clicked, dialog, [draft] {
            draft->start = draft->end = today();
            draft->error.reset();
            draft->refresh();
        });
        QObject::connect(apply, &QPushButton::clicked, dialog, [draft, dialog] {
            if (draft->end < draft->start) {
                draft->error = QStringLiteral("Bitiş tarihi başlangıç tarihinden önce olamaz.");
                draft->refresh();
                return;
            }
            dialog->accept();
        });
        QObject::connect(startButton, &QPushButton::clicked, dialog,
                         [guard, draft] { pickRangeDay(guard, draft, true); });
        QObject::connect(endButton, &QPushButton::clicked, dialog,
                         [guard, draft] { pickRangeDay(guard, draft, false); });
    };
    // Arguments of a co_await are built first (GCC 12).
    const QString dialogKey = QStringLiteral("cashRangeDialog");
    const int result = co_await kit::showAlertDialog(this, std::move(options), dialogKey, wire);
    if (!self || result != QDialog::Accepted) co_return;
    setRange(draft->start, draft->end);
}

QCoro::Task<> CashPage::showEntryEditor(std::shared_ptr<CashEntry> existing) {
    co_await showCashEntryEditor(this, store_, std::move(existing));
}

QCoro::Task<> CashPage::confirmDeleteEntry(std::shared_ptr<CashEntry> entry) {
    co_await confirmDeleteCashEntry(this, store_, std::move(entry));
}

QCoro::Task<> CashPage::showCategoryManager() { co_await showCashCategoryManager(this, store_); }

ExportDocumentData CashPage::exportDocument() const {
    ExportDocumentData document;
    document.title = QStringLiteral("Vorla • Kasa hareketleri");
    document.fileName =
        QStringLiteral("Vorla_Kasa_") + formatDate(rangeStart_) + QLatin1Char('_') + formatDate(rangeEnd_);
    document.subtitle = cashRangeLabel(rangeStart_, rangeEnd_);
    document.summary = {{QStringLiteral("Gelir"), money(income_)},
                        {QStringLiteral("Gider"), money(expense_)},
                        {QStringLiteral("Net kasa hareketi"), money(income_ - expense_)},
                        {QStringLiteral("Gösterilen hareket"), QString::number(rows_.size())}};
    ExportSection section;
    section.title = QStringLiteral("Kasa hareketleri");
    section.headers = {QStringLiteral("Tarih"),    QStringLiteral("Tür"),   QStringLiteral("Kategori"),
                       QStringLiteral("Açıklama"), QStringLiteral("Ödeme"), QStringLiteral("Tutar")};
    for (const auto &entry : rows_)
        section.rows.append({formatDateTime(entry->date),
                             entry->type == CashType::income ? QStringLiteral("Gelir") : QStringLiteral("Gider"),
                             cashCategoryDefinitionForEntry(store_, *entry)->name, entry->description,
                             entry->paymentMethod, money(entry->amount)});
    document.sections = {section};
    return document;
}
