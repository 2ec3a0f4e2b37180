/*
 * Shows the movements of one account, or of all active accounts, in a dialog with day filters,
 * pages and row actions. A single History object, shared by the button handlers and coroutines,
 * holds the filter, the page and the current widgets. Each change writes to it and then calls
 * rebuild, which reads the store again, filters, sorts and cuts out one page, and replaces the
 * whole content widget. Row actions are coroutines that wait on other dialogs, so they look at the
 * dialog pointer again before they touch the view.
 */
#include "modules/banking/movement_history_dialog.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/rules/pagination.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_cash.h"
#include "core/store/app_store_customers.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "modules/banking/bank_transfer_dialogs.h"
#include "modules/banking/banking_dialog_frame.h"
#include "shared/area_registry.h"
#include "shared/compact_date_picker.h"
#include "shared/pagination_bar.h"

using kit::textLabel;

namespace {

// Held by shared_ptr in every handler and coroutine, so it lasts as long as the last of them. It
// owns no widgets: the dialog owns them, which avoids an ownership cycle. The store and areas
// pointers are borrowed and must outlive the dialog.
struct History {
    AppStore *store = nullptr;
    AreaRegistry *areas = nullptr;
    // Null means all active accounts together.
    std::shared_ptr<FinancialAccount> account;
    // Start and end are whole days, both included; an unset one leaves that side open.
    std::optional<LocalDateTime> start;
    std::optional<LocalDateTime> end;
    int page = 1;
    std::vector<BankMovementRow> shown;
    // Becomes null by itself when the dialog is destroyed, which is how a resumed coroutine learns
    // that there is nothing left to refresh.
    QPointer<QDialog> dialog;
    QVBoxLayout *body = nullptr;
    QWidget *content = nullptr;
};

// Declared early because rows and rebuild depend on each other: rebuild makes the rows, and their
// actions end in rebuild.
void rebuild(const std::shared_ptr<History> &history);

// Clicks on a row open it; the row's buttons take their own clicks first.
class RowClicks : public QObject {
public:
    // The parent is the watched row, so the filter and its callback go away with it.
    RowClicks(std::function<void()> open, QObject *parent) : QObject(parent), open_(std::move(open)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::MouseButtonRelease) return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The release must fall inside the row, so pressing on a row and dragging off it before
        // letting go opens nothing.
        if (mouse->button() != Qt::LeftButton ||
            !static_cast<QWidget *>(watched)->rect().contains(mouse->position().toPoint()))
            return false;
        open_();
        return true;
    }

private:
    std::function<void()> open_;
};

// History and row are taken by value because the row widget, and the lambda that held them, may be
// deleted while this coroutine waits. The first match decides what opens: transfer, sales ticket,
// appointment, linked source, then the entry's own editor.
QCoro::Task<> openRow(std::shared_ptr<History> history, BankMovementRow row) {
    AppStore &store = *history->store;
    AreaActions &actions = history->areas->actions;
    QWidget *context = history->dialog;
    if (row.transfer) {
        if (faceOf(store).hasPermission(UserPermission::cashManage))
            co_await showEditTransferDialog(context, store, row.transfer);
    } else if (const auto &entry = row.cashEntry) {
        std::shared_ptr<Appointment> appointment;
        const auto ticket = TicketIndex(faceOf(store).salesTickets).ticketOf(entry->description);
        // Appointments are searched only when no ticket matched. The link is the appointment's id
        // inside the description text; an empty id is skipped because every string contains the
        // empty string.
        if (!ticket)
            for (const auto &a : faceOf(store).appointments)
                if (!a->id.isEmpty() && entry->description.contains(a->id)) {
                    appointment = a;
                    break;
                }
        // A found ticket or appointment ends the search even if the permission or the action is
        // absent. Nothing opens then, and the entry does not fall through to the cash editor.
        if (ticket) {
            if (faceOf(store).hasPermission(UserPermission::ticketsView) && actions.showSalesTicket)
                actions.showSalesTicket(context, ticket, store);
        } else if (appointment) {
            if (faceOf(store).hasPermission(UserPermission::appointmentsView) && actions.showAppointmentDetail)
                actions.showAppointmentDetail(context, appointment, store);
        } else if (const auto source = cashEntryLinkedSource(faceOf(store), *entry);
                   source && (*source == QLatin1String("Stok satışı") || *source == QLatin1String("Toptancı"))) {
            // The two source texts are compared as keys with the result of cashEntryLinkedSource,
            // so their wording must stay the same in both places. An entry with any other source
            // goes on to the direct edit test below.
            if (actions.openDestination)
                actions.openDestination(*source == QLatin1String("Stok satışı") ? DestinationId::stock
                                                                                : DestinationId::suppliers);
        } else if (cashEntryCanBeEditedDirectly(faceOf(store), *entry) &&
                   faceOf(store).hasPermission(UserPermission::cashManage)) {
            co_await showBankCashEntryEditor(context, store, entry);
        }
    }
    // Runs whichever branch was taken, so an edit made in an awaited dialog shows up at once.
    if (history->dialog) rebuild(history);
}

// The cash permission is not asked for here: rowWidget adds the menu that leads here only when
// manage is true. Whether the entry can be edited is tested again, as the store may have changed
// since the row was drawn.
QCoro::Task<> editRow(std::shared_ptr<History> history, BankMovementRow row) {
    if (row.transfer)
        co_await showEditTransferDialog(history->dialog, *history->store, row.transfer);
    else if (row.cashEntry && cashEntryCanBeEditedDirectly(faceOf(*history->store), *row.cashEntry))
        co_await showBankCashEntryEditor(history->dialog, *history->store, row.cashEntry);
    if (history->dialog) rebuild(history);
}

QCoro::Task<> deleteRow(std::shared_ptr<History> history, BankMovementRow row) {
    // Arguments of a co_await are built first (GCC 12).
    const QString key = QStringLiteral("deleteMovementDialog");
    const QString title = QStringLiteral("Hareket silinsin mi?");
    const QString text = row.title + QLatin1Char('\n') + money(std::abs(row.amount)) +
                         QStringLiteral("\n\nBu işlem hesap bakiyesini de yeniden hesaplar.");
    const QString yesText = QStringLiteral("Sil");
    const bool yes = co_await kit::confirm(history->dialog, key, title, text, yesText);
    // The history dialog may have gone while the question was open; in that case nothing is
    // deleted.
    if (!yes || !history->dialog) co_return;
    // Only the cash entry path can hand back a refusal text. A transfer's deletion reports nothing
    // here, and a row with neither record gets a message of its own.
    std::optional<QString> refusal;
    if (row.transfer)
        deleteFinancialTransfer(*history->store, *row.transfer);
    else if (row.cashEntry)
        refusal = deleteCashEntry(*history->store, *row.cashEntry);
    else
        refusal = QStringLiteral("Hareket kaydı bulunamadı.");
    if (!history->dialog) co_return;
    if (refusal) showSnackBar(history->dialog, *refusal);
    // The list is read again after a refusal too, so it always shows what the store now holds.
    rebuild(history);
}

QCoro::Task<> pickEnd(std::shared_ptr<History> history, bool start) {
    const LocalDateTime today = LocalDateTime::now().dateOnly();
    // The picker opens on the end being edited, else on the other end, else on today.
    const LocalDateTime initial = start ? history->start.value_or(history->end.value_or(today))
                                        : history->end.value_or(history->start.value_or(today));
    const auto picked =
        co_await showCompactDatePicker(history->dialog, kit::firstPickerDate(), initial, LocalDateTime(2035, 1, 1));
    co_await waitForDialogRouteToSettle();
    if (!history->dialog || !picked) co_return;
    // The time of day is dropped because movementRowsInRange compares whole days.
    const LocalDateTime day = picked->dateOnly();
    if (start) {
        history->start = day;
        // The other end is pulled along so that start never passes end. With 1 to 5 March set,
        // choosing 10 March as start gives 10 to 10 March.
        if (history->end && *history->end < day) history->end = day;
    } else {
        history->end = day;
        if (history->start && *history->start > day) history->start = day;
    }
    // A new range gives a different list, so the old page number has no meaning in it.
    history->page = 1;
    rebuild(history);
}

QWidget *rowWidget(const std::shared_ptr<History> &history, const BankMovementRow &row, bool manage) {
    AppStore &store = *history->store;
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("movementRow"));
    theme::styleFrame(widget, theme::surface, theme::outlineVariant, 8);
    widget->setCursor(Qt::PointingHandCursor);
    // The task is not awaited; the coroutine carries on by itself. The lambda holds its own copy
    // of the row, since history->shown is replaced on each rebuild.
    widget->installEventFilter(new RowClicks([history, row] { openRow(history, row); }, widget));
    auto *line = new QHBoxLayout(widget);
    line->setContentsMargins(12, 10, 8, 10);
    line->setSpacing(12);
    // A zero amount counts as incoming and gets the plus sign.
    const bool in = row.amount >= 0;
    const QColor colour = in ? theme::primary : theme::error;
    line->addWidget(kit::iconLabel(lineIcon(in ? LineIcon::arrowIn : LineIcon::arrowOut, colour), 22));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *title = new kit::ElidedLabel(row.title);
    title->setObjectName(QStringLiteral("movementTitle"));
    title->setFont(theme::font(14, QFont::Bold));
    texts->addWidget(title);
    QString second;
    // The account name is needed only when several accounts are mixed, and only if the title does
    // not already contain it. The line then reads name · date · detail.
    if (!history->account && row.cashEntry)
        if (const auto account = financialAccountOrNull(faceOf(store), row.cashEntry->financialAccountId);
            account && !row.title.contains(account->name))
            second = account->name + QStringLiteral(" · ");
    second += formatDateTime(row.date);
    if (!row.detail.isEmpty()) second += QStringLiteral(" · ") + row.detail;
    auto *detail = new kit::ElidedLabel(second);
    detail->setObjectName(QStringLiteral("movementDetail"));
    detail->setFont(theme::font(12));
    QPalette muted = detail->palette();
    muted.setColor(QPalette::WindowText, theme::mutedText);
    detail->setPalette(muted);
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    line->addWidget(textLabel((in ? QStringLiteral("+") : QStringLiteral("-")) + money(std::abs(row.amount)), 14,
                              QFont::Bold, colour, "movementAmount"));
    // Transfers and directly editable entries get the menu if the user may manage cash. Otherwise
    // a linked entry gets an icon as a hint; no click is connected to it, as opening belongs to
    // the row.
    if (manage && (row.transfer || (row.cashEntry && cashEntryCanBeEditedDirectly(faceOf(store), *row.cashEntry)))) {
        auto *menuButton = kit::moreButton(QStringLiteral("Hareket işlemleri"), "movementActions");
        auto *menu = new QMenu(menuButton);
        menu->setObjectName(QStringLiteral("movementMenu"));
        QObject::connect(menu->addAction(QStringLiteral("Düzenle")), &QAction::triggered, widget,
                         [history, row] { editRow(history, row); });
        QObject::connect(menu->addAction(QStringLiteral("Sil")), &QAction::triggered, widget,
                         [history, row] { deleteRow(history, row); });
        menuButton->setMenu(menu);
        line->addWidget(menuButton);
    } else if (row.cashEntry && cashEntryLinkedSource(faceOf(store), *row.cashEntry)) {
        auto *open = kit::iconLabel(lineIcon(LineIcon::openInNew, theme::mutedText), 20);
        open->setObjectName(QStringLiteral("movementLinked"));
        open->setFixedSize(32, 32);
        open->setAlignment(Qt::AlignCenter);
        open->setToolTip(QStringLiteral("Bağlı işlemi aç"));
        line->addWidget(open);
    }
    return widget;
}

// Safe to call from a handler inside the content it replaces, as long as the old content is
// deleted later and not at once.
void rebuild(const std::shared_ptr<History> &history) {
    if (!history->dialog) return;
    AppStore &store = *history->store;
    const auto rows =
        movementRowsInRange(movementHistoryRows(faceOf(store), history->account), history->start, history->end);
    // Clamped before the page is cut out, because a delete or a narrower range may have left fewer
    // pages than the stored number.
    history->page = clampPaginationPage(history->page, int(rows.size()));
    history->shown = paginateItems(rows, history->page);
    const bool manage = faceOf(store).hasPermission(UserPermission::cashManage);

    // The click that led here often comes from a button or row inside this widget, and the history
    // reference may live in that button's lambda. Deferred deletion keeps both alive until the
    // handler returns; hiding takes the old content out of the layout meanwhile.
    if (history->content) {
        history->content->hide();
        history->content->deleteLater();
    }
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("historyContent"));
    history->content = content;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    const LocalDateTime today = LocalDateTime::now().dateOnly();
    auto *presets = new QHBoxLayout;
    presets->setSpacing(8);
    auto preset = [&](const QString &text, const char *name, std::optional<LocalDateTime> from,
                      std::optional<LocalDateTime> to) {
        auto *b = kit::button(text, name, ButtonKind::outlined);
        // The chosen state is worked out from the range and not stored, so picking the same dates
        // by hand also marks the preset.
        kit::setSegmentChosen(b, history->start == from && history->end == to);
        QObject::connect(b, &QPushButton::clicked, history->dialog, [history, from, to] {
            history->start = from;
            history->end = to;
            history->page = 1;
            rebuild(history);
        });
        presets->addWidget(b, 1);
    };
    // Weekdays count from 1 for Monday: on a Wednesday, 1 - 3 goes back two days.
    const LocalDateTime monday = today.addDays(1 - today.weekday());
    const LocalDateTime monthStart(today.year(), today.month(), 1);
    // The day before the first of next month, so month lengths and leap years need no table. In
    // December the month passed is 13, so this relies on LocalDateTime carrying it into January.
    const LocalDateTime monthEnd = LocalDateTime(today.year(), today.month() + 1, 1).addDays(-1);
    preset(QStringLiteral("Tümü"), "presetAll", std::nullopt, std::nullopt);
    preset(QStringLiteral("Bugün"), "presetToday", today, today);
    // The week stops at today while the month runs to its last day, so later-dated movements of
    // this month appear only under the latter.
    preset(QStringLiteral("Bu hafta"), "presetWeek", monday, today);
    preset(QStringLiteral("Bu ay"), "presetMonth", monthStart, monthEnd);
    layout->addLayout(presets);
    auto *dates = new QHBoxLayout;
    dates->setSpacing(8);
    auto dateButton = [&](bool start) {
        const auto &day = start ? history->start : history->end;
        auto *b = kit::dateButton((start ? QStringLiteral("Başlangıç\n") : QStringLiteral("Bitiş\n")) +
                                      (day ? formatDate(*day) : QStringLiteral("-")),
                                  start ? "historyStart" : "historyEnd");
        b->setMinimumHeight(50);
        QObject::connect(b, &QPushButton::clicked, history->dialog, [history, start] { pickEnd(history, start); });
        dates->addWidget(b, 1);
    };
    dateButton(true);
    dateButton(false);
    layout->addLayout(dates);

    // Counts all rows in the range, not just those on the page.
    auto *strip = textLabel(QString::number(rows.size()) + QStringLiteral(" kayıt"), 13, QFont::DemiBold,
                            theme::mutedText, "historyCount");
    strip->setStyleSheet(
        QStringLiteral("QLabel#historyCount { background: %1; border-radius: 6px; padding: 6px 10px; }")
            .arg(theme::rgba(theme::chipBackground)));
    layout->addWidget(strip);

    auto *scroll = kit::plainScroll("historyScroll");
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("historyRows"));
    auto *rowsLayout = new QVBoxLayout(list);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(8);
    if (rows.empty()) {
        auto *empty = textLabel(QStringLiteral("Seçilen tarihte hareket bulunmuyor."), 14, QFont::Normal,
                                theme::mutedText, "historyEmpty");
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(80);
        rowsLayout->addWidget(empty);
    } else {
        for (const auto &row : history->shown) rowsLayout->addWidget(rowWidget(history, row, manage));
        auto *pager = new PaginationBar(history->page, int(rows.size()), kPageSize, [history](int page) {
            history->page = page;
            rebuild(history);
        });
        pager->setObjectName(QStringLiteral("historyPager"));
        rowsLayout->addWidget(pager);
    }
    rowsLayout->addStretch(1);
    scroll->setWidget(list);
    // Gives 100 for an empty list and 420 otherwise, even for a single row, so the height stays
    // the same from page to page.
    scroll->setMinimumHeight(std::min(420, int(rows.empty() ? 100 : 420)));
    layout->addWidget(scroll, 1);
    history->body->addWidget(content);
}

}  // namespace

// Rows come out account by account, not by date; movementRowsInRange does the sorting. An account
// passed in is listed whether or not it is active. Nothing here merges duplicates: a movement
// returned for two accounts stays as two rows.
std::vector<BankMovementRow> movementHistoryRows(const StoreFace &store,
                                                 const std::shared_ptr<FinancialAccount> &account) {
    // Built once and shared by all accounts, so the tickets are not indexed again for each.
    const TicketIndex tickets(store.salesTickets);
    if (account)
        return bankMovementRows(*account, store.cashEntries, store.financialTransfers, store.financialAccounts,
                                tickets);
    std::vector<BankMovementRow> rows;
    for (const auto &active : activeFinancialAccounts(store)) {
        auto part =
            bankMovementRows(*active, store.cashEntries, store.financialTransfers, store.financialAccounts, tickets);
        rows.insert(rows.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return rows;
}

// Start and end must carry no time of day: a start of 5 March 10:00 would drop that day's own
// rows, since each row is compared by its date alone. With 5 March as both ends, a row of 5 March
// 23:50 stays.
std::vector<BankMovementRow> movementRowsInRange(std::vector<BankMovementRow> rows,
                                                 const std::optional<LocalDateTime> &start,
                                                 const std::optional<LocalDateTime> &end) {
    std::erase_if(rows, [&](const BankMovementRow &row) {
        const LocalDateTime day = row.date.dateOnly();
        return (start && day < *start) || (end && day > *end);
    });
    // Newest first by full date and time; the stable sort keeps rows with equal times in the order
    // they came in.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.date > b.date; });
    return rows;
}

QCoro::Task<> showMovementHistoryDialog(QWidget *context, AppStore &store, AreaRegistry &areas,
                                        std::shared_ptr<FinancialAccount> account) {
    auto history = std::make_shared<History>();
    history->store = &store;
    history->areas = &areas;
    history->account = account;
    const QString subtitle = account ? account->name : QStringLiteral("Tüm banka ve kart hesapları");
    const QString key = QStringLiteral("movementHistoryDialog");
    const QIcon icon = lineIcon(LineIcon::history, theme::primary);
    const QString title = QStringLiteral("Hesap Hareketleri");
    std::function<void(BankingPanel)> fill = [history](BankingPanel panel) {
        // Dialog and body must be set before rebuild, which returns at once without a dialog and
        // adds its content to body.
        history->dialog = panel.dialog;
        history->body = panel.body;
        rebuild(history);
    };
    co_await showBankingPanelDialog(context, key, icon, title, subtitle, 780, 680, std::move(fill));
}
