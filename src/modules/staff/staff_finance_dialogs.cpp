/*
 * Shows and edits one staff member's money ledger in dialogs: booking a bonus, deduction or
 * advance, totals for a period, and a list of movements. The details dialog opens both the entry
 * form and the history. Details and history each keep a fixed holder whose content is rebuilt when
 * the period changes or the store emits stateChanged; nothing here refreshes them directly after a
 * booking or deletion. The period's end is kept as the day after the last chosen day. Handlers
 * point into the dialog coroutine's frame, so the store connection is cut before that frame ends.
 */
#include "modules/staff/staff_finance_dialogs.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/rules/staff_figures.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_staff.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "shared/compact_date_picker.h"

namespace {

// Bounds handed to both the range picker and the single date picker of the entry form.
const LocalDateTime kFirstDate(2020, 1, 1);
const LocalDateTime kLastDate(2035, 1, 1);

// Wording of the entry form for one ledger type. The pointers refer to string literals, so nothing
// is owned or freed; the texts hold Turkish letters and must go through QString::fromUtf8.
struct EntryTexts {
    const char *titleEnd;
    const char *amountLabel;
    const char *hint;
    const char *save;
};

// Picks the wording by type. Bonus has no case of its own: it shares the default, so any further
// type passed in would also be worded as a bonus.
EntryTexts entryTexts(StaffLedgerType type) {
    switch (type) {
        case StaffLedgerType::advance:
            return {"avans ekle", "Çekilen avans", "Örn. Personel talebi", "Avansı kaydet"};
        case StaffLedgerType::deduction:
            return {"kesinti ekle", "Kesinti tutarı", "Örn. Eksik çalışma / diğer kesinti", "Kesintiyi kaydet"};
        default:
            return {"prim ekle", "Ek prim / bonus", "Örn. Hedef primi", "Primi kaydet"};
    }
}

// A tile 236 wide: the label on the left, the value in bold on the right.
QWidget *summaryTile(const QString &label, const QString &value) {
    auto *tile = kit::toneBox("financeSummary", theme::surfaceHighest, theme::outline, 8);
    tile->setFixedWidth(236);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(kit::textLabel(label, 13, QFont::Normal, theme::mutedText), 1);
    auto *figure = kit::textLabel(value, 14, QFont::Bold, theme::onSurface);
    figure->setProperty("summaryLabel", label);
    row->addWidget(figure);
    return tile;
}

// Adds what the member earned and subtracts what was already taken or paid, within one branch and
// period. Totals of 500 commission, 200 bonus, 300 advance, 100 deduction and 1000 payment give
// 700 - 1400 = -700. The monthly salary is left out; showFinanceDetails adds it for a full month.
double netMovement(const StoreFace &store, const StaffMember &member, const QString &branch, const LocalDateTime &start,
                   const LocalDateTime &end) {
    auto total = [&](StaffLedgerType type) { return staffLedgerTypeTotal(store, member.id, type, branch, start, end); };
    return total(StaffLedgerType::commission) + total(StaffLedgerType::bonus) - total(StaffLedgerType::advance) -
           total(StaffLedgerType::deduction) - total(StaffLedgerType::payment);
}

}  // namespace

namespace staffui {

// Swaps the holder's whole content while the holder itself stays, so the dialog around it keeps
// its widget. The layout is made on the first call and reused afterwards.
void replaceContent(QWidget *holder, QWidget *content) {
    QLayout *layout = holder->layout();
    if (!layout) {
        layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // Deletion waits for the event loop because a rebuild can start from a button inside
            // the old content, which must outlive its own handler. Hiding at once keeps the old
            // content from showing beside the new until then.
            old->hide();
            old->deleteLater();
        }
        // takeAt hands over the layout item, and deleting that item does not delete the widget it
        // refers to, hence the separate deleteLater above.
        delete item;
    }
    layout->addWidget(content);
}

// Lets the user pick a new period and writes it into start and end only on success. A cancelled
// picker, or a context widget destroyed meanwhile, returns false and leaves both untouched.
QCoro::Task<bool> choosePeriod(QWidget *context, LocalDateTime &start, LocalDateTime &end) {
    QPointer<QWidget> guard(context);
    // The picker shows an inclusive last day while end is the day after it: 1 March to 1 April is
    // offered as 1 to 31 March.
    const CompactDateRange initial{start, end.addDays(-1)};
    const auto chosen = co_await showDateRangePicker(context, kFirstDate, initial, kLastDate);
    co_await waitForDialogRouteToSettle();
    if (!chosen || !guard) co_return false;
    start = chosen->start.dateOnly();
    // Back to the exclusive end: choosing 5 March for both ends stores 5 March to 6 March, so a
    // single day still spans a whole day.
    end = chosen->end.dateOnly().addDays(1);
    co_return true;
}

// Opens the period picker on each click and calls rebuild after a successful choice. The three
// pointers are kept, not copied from, so the variables behind them must live as long as the button
// can be clicked; the callers keep them in their coroutine frames.
void connectPeriodPicker(QPushButton *button, LocalDateTime *start, LocalDateTime *end,
                         std::function<void()> *rebuild) {
    QObject::connect(button, &QPushButton::clicked, button, [button, start, end, rebuild] {
        // The coroutine takes its values as parameters, which are copied into its frame. Captures
        // would sit in the temporary lambda object, which is gone by the time the picker returns.
        [](QWidget *from, LocalDateTime *s, LocalDateTime *e, std::function<void()> *again) -> QCoro::Task<> {
            QPointer<QWidget> alive(from);
            // rebuild belongs to the dialog that holds the button, so it is called only while the
            // button still exists.
            if (co_await choosePeriod(from, *s, *e) && alive) (*again)();
        }(button, start, end, rebuild);
    });
}

// Leaves 142 pixels of the window's width free, with a floor of 260, but never exceeds the wanted
// width. For a wanted 860, a window of 1200 gives 860, one of 800 gives 658 and one of 300 gives
// 260.
int scrollingContentWidth(const QWidget *context, int wanted) {
    return std::min(wanted, std::max(260, context->window()->width() - 142));
}

// An id that matches no branch is returned as it is, so the caller still has a text to show.
QString branchName(const StoreFace &store, const QString &id) {
    for (const auto &branch : store.branches)
        if (branch->id == id) return branch->name;
    return id;
}

// The flag chooses between the success and error colours and is also stored as a property on the
// box, where it can be read without comparing colours.
QWidget *resultBox(const QString &label, const QString &value, bool positive, const char *objectName) {
    const theme::Tone tone = positive ? theme::successNotice : theme::errorNotice;
    auto *box = kit::toneBox(objectName, tone.fill, tone.border, 10);
    box->setProperty("positive", positive);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->addWidget(kit::paragraph(label, 13, tone.text, QFont::DemiBold), 1);
    auto *figure = kit::textLabel(value, 16, QFont::Black, tone.text, "resultValue");
    row->addWidget(figure);
    return box;
}

}  // namespace staffui

// Books one ledger entry of the given type. The form's date and widget pointers stay in this
// coroutine's frame while the dialog is awaited, which is what lets the handlers in wire capture
// them by reference.
QCoro::Task<> showLedgerEntryDialog(QWidget *context, AppStore &store, std::shared_ptr<StaffMember> member,
                                    StaffLedgerType type) {
    const EntryTexts texts = entryTexts(type);
    LocalDateTime date = LocalDateTime::now();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("ledgerEntryForm"));
    content->setFixedWidth(kit::dialogWidth(context, 500));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *amount = new QLineEdit;
    amount->setObjectName(QStringLiteral("ledgerAmount"));
    column->addWidget(kit::labelled(QString::fromUtf8(texts.amountLabel), kit::moneyField(amount)));
    auto *description = new QLineEdit;
    description->setObjectName(QStringLiteral("ledgerDescription"));
    description->setPlaceholderText(QString::fromUtf8(texts.hint));
    column->addWidget(kit::labelled(QStringLiteral("Açıklama"), description));
    auto *dateButton = kit::dateButton(formatDate(date), "ledgerDate");
    column->addWidget(dateButton);
    auto *error = kit::errorLine("ledgerError");
    column->addWidget(error);

    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "ledgerCancel", ButtonKind::text);
    auto *save = kit::button(QString::fromUtf8(texts.save), "ledgerSave", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = member->name + QStringLiteral(" · ") + QString::fromUtf8(texts.titleEnd);
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    // Only windows narrower than 700 get a scrolling form.
    options.scrollable = context->window()->width() < 700;
    auto wire = [&](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(dateButton, &QPushButton::clicked, dialog, [&, dialog] {
            QPointer<QDialog> open(dialog);
            [](QDialog *owner, QPointer<QDialog> alive, LocalDateTime *value, QPushButton *button) -> QCoro::Task<> {
                const auto chosen = co_await showCompactDatePicker(owner, kFirstDate, *value, kLastDate);
                // The date being edited lives in the outer coroutine's frame, so it must not be
                // written once the dialog is gone. A cancelled picker keeps the former date.
                if (!alive || !chosen) co_return;
                *value = *chosen;
                button->setText(formatDate(*value));
            }(dialog, open, &date, dateButton);
        });
        QObject::connect(save, &QPushButton::clicked, dialog, [&, dialog] {
            const TypedNumber value = readTypedNumber(amount->text());
            // Input that gives no number, as well as zero or a negative amount, is refused here.
            // The sign is never typed: the ledger type decides whether the entry counts for or
            // against the member.
            if (!value.value || *value.value <= 0.0)
                return kit::setError(error, value.refusal(kStaffLedgerAmountRefused));
            // A refusal from the store is shown in the form, which stays open with its input
            // intact; the dialog is accepted only after the entry was taken.
            if (const auto refusal = addStaffLedgerEntry(store, *member, type, *value.value, date, description->text()))
                return kit::setError(error, refusal);
            dialog->accept();
        });
        amount->setFocus();
    };
    const QString dialogKey = QStringLiteral("ledgerEntryDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
}

// Shows the member's totals for a period in the current branch. start and end are this coroutine's
// own copies, so picking another period here does not change the caller's dates. Without mayManage
// the booking buttons are left out, and the flag is passed on to the history.
QCoro::Task<> showFinanceDetails(QWidget *context, AppStore &store, std::shared_ptr<StaffMember> member,
                                 LocalDateTime start, LocalDateTime end, bool mayManage) {
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("financeDetails"));
    holder->setFixedWidth(staffui::scrollingContentWidth(context, 860));
    // Stays null until wire runs, so the first rebuild, made before the dialog exists, skips the
    // fitting step.
    QDialog *shown = nullptr;
    // Declared before it is assigned because the lambda passes its own address to the period
    // picker for later calls.
    std::function<void()> rebuild;
    rebuild = [&] {
        // Read again on each rebuild, so the figures follow a change of the current branch. The
        // dialog title is composed once and keeps the branch name from the time of opening.
        const QString branch = faceOf(store).currentBranchId;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto *bar = new QHBoxLayout;
        auto *periodBox = kit::toneBox("financePeriod", theme::surfaceHighest, theme::outline, 8);
        periodBox->setFixedWidth(300);
        auto *periodLine = new QHBoxLayout(periodBox);
        periodLine->setContentsMargins(12, 8, 12, 8);
        periodLine->addWidget(
            kit::textLabel(staffPeriodText(start, end), 14, QFont::Bold, theme::onSurface, "financePeriodText"));
        bar->addWidget(periodBox);
        auto *pick = kit::dateButton(QStringLiteral("Başlangıç - Bitiş"), "financePeriodButton");
        bar->addWidget(pick);
        bar->addStretch();
        column->addLayout(bar);
        staffui::connectPeriodPicker(pick, &start, &end, &rebuild);

        auto total = [&](StaffLedgerType type) {
            return staffLedgerTypeTotal(faceOf(store), member->id, type, branch, start, end);
        };
        auto *tiles = new QWidget;
        auto *flow = new QGridLayout(tiles);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setSpacing(8);
        const std::pair<QString, double> figures[] = {
            {QStringLiteral("Aylık maaş"), member->monthlySalary},
            {QStringLiteral("Otomatik prim"), total(StaffLedgerType::commission)},
            {QStringLiteral("Ek prim"), total(StaffLedgerType::bonus)},
            {QStringLiteral("Avans"), total(StaffLedgerType::advance)},
            {QStringLiteral("Kesinti"), total(StaffLedgerType::deduction)},
            {QStringLiteral("Ödenen"), total(StaffLedgerType::payment)}};
        // A tile of 236 plus a gap of 8 takes 244; the added 8 makes up for the last tile having
        // no gap after it. A holder of 860 gives 868 / 244 = 3 per row, so the six tiles fill two
        // rows. Narrow holders still get one.
        const int perRow = std::max(1, (holder->width() + 8) / 244);
        int i = 0;
        for (const auto &[label, value] : figures) {
            flow->addWidget(summaryTile(label, money(value)), i / perRow, i % perRow);
            ++i;
        }
        flow->setColumnStretch(perRow, 1);  // the tiles keep to the left
        column->addWidget(tiles);
        const double net = netMovement(faceOf(store), *member, branch, start, end);
        const bool fullMonth = isFullMonth(start, end);
        // The salary counts only when the period is a full month; otherwise the box shows the bare
        // movement. With a salary of 20000 and a net of -700, a full month shows 19300 remaining,
        // while a part of it shows -700. Zero takes the positive colours.
        const double shownValue = fullMonth ? member->monthlySalary + net : net;
        column->addWidget(
            staffui::resultBox(fullMonth ? QStringLiteral("Maaş + prim − avans − kesinti − ödeme")
                                         : QStringLiteral("Seçili dönem net hareketi"),
                               fullMonth ? QStringLiteral("Kalan: ") + money(shownValue) : money(shownValue),
                               shownValue >= 0, "financeResult"));
        const auto entries = staffLedgerFor(faceOf(store), member->id, start, end, branch);
        auto *history = kit::button(entries.empty() ? QStringLiteral("Hareket geçmişi")
                                                    : QStringLiteral("Hareket geçmişi (%1)").arg(entries.size()),
                                    "financeHistoryButton", ButtonKind::outlined);
        history->setIcon(lineIcon(LineIcon::history, theme::primary));
        column->addWidget(history);
        // Tied to content, so the connection goes away with the content that a rebuild replaces.
        // The history receives copies of the current dates, and a period picked there does not
        // come back to this dialog.
        QObject::connect(history, &QPushButton::clicked, content,
                         [&, history] { showFinanceMovementHistory(history, store, member, start, end, mayManage); });
        staffui::replaceContent(holder, content);
        // New content can need a different height, so an open dialog is fitted again after each
        // swap.
        if (shown) kit::fitFormDialog(shown, holder);
    };
    rebuild();
    // Bookings from the buttons below and deletions in the history reach these figures through
    // this signal.
    const auto connection = QObject::connect(&faceOf(store), &StoreFace::stateChanged, holder, [&] { rebuild(); });

    QList<QWidget *> actions;
    if (mayManage) {
        // Only these three types can be booked by hand from here; commission and payment appear in
        // the totals but get no button.
        const std::pair<StaffLedgerType, const char *> kinds[] = {{StaffLedgerType::bonus, "Prim ekle"},
                                                                  {StaffLedgerType::deduction, "Kesinti ekle"},
                                                                  {StaffLedgerType::advance, "Avans ekle"}};
        for (const auto &[type, text] : kinds) {
            auto *button = kit::button(QString::fromUtf8(text), "financeBook", ButtonKind::outlined);
            button->setProperty("ledgerType", int(type));
            // The shared pointer is captured by value, so the member stays alive for the click.
            // The type is copied under a new name because the loop's binding ends with its
            // iteration.
            QObject::connect(button, &QPushButton::clicked, button,
                             [&store, member, button, t = type] { showLedgerEntryDialog(button, store, member, t); });
            actions << button;
        }
    }
    auto *close = kit::button(QStringLiteral("Kapat"), "financeClose", ButtonKind::filled);
    actions << close;
    KeyboardStableAlertOptions options;
    options.title = member->name + QStringLiteral(" · ") +
                    staffui::branchName(faceOf(store), faceOf(store).currentBranchId) +
                    QStringLiteral(" · finans detayı");
    options.content = holder;
    options.actions = actions;
    options.scrollable = true;
    auto wire = [&](QDialog *dialog) {
        // From here on rebuild can refit the dialog; the content built before it existed is fitted
        // now.
        shown = dialog;
        kit::fitFormDialog(dialog, holder);
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    };
    const QString dialogKey = QStringLiteral("financeDetailsDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
    // The slot calls rebuild, which lives in this frame, and the holder may outlast the await, so
    // the connection is cut explicitly before returning.
    QObject::disconnect(connection);
}

// Lists the member's movements for a period that starts as the caller's and can then be changed
// independently. mayManage decides whether rows can offer deletion.
QCoro::Task<> showFinanceMovementHistory(QWidget *context, AppStore &store, std::shared_ptr<StaffMember> member,
                                         LocalDateTime start, LocalDateTime end, bool mayManage) {
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("financeHistory"));
    // The height is the window's less 200, held between 320 and 600: a window of 700 gives 500,
    // one of 400 gives 320. As the size is fixed, a rebuild needs no refitting and long lists
    // scroll inside the holder.
    holder->setFixedSize(kit::dialogWidth(context, 820),
                         std::min(600, std::max(320, context->window()->height() - 200)));
    std::function<void()> rebuild;
    rebuild = [&] {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto *bar = kit::toneBox("historyPeriod", theme::primaryContainer, theme::outline, 8);
        auto *barLine = new QHBoxLayout(bar);
        barLine->setContentsMargins(12, 6, 8, 6);
        barLine->addWidget(kit::iconLabel(lineIcon(LineIcon::calendar, theme::primary), 18));
        barLine->addWidget(kit::textLabel(staffPeriodText(start, end, true), 14, QFont::DemiBold, theme::onSurface,
                                          "historyPeriodText"),
                           1);
        auto *pick = kit::dateButton(QStringLiteral("Tarih aralığı"), "historyPeriodButton");
        barLine->addWidget(pick);
        column->addWidget(bar);
        staffui::connectPeriodPicker(pick, &start, &end, &rebuild);
        // No branch is passed here, unlike the call in showFinanceDetails.
        const auto entries = staffLedgerFor(faceOf(store), member->id, start, end);
        column->addWidget(kit::textLabel(QStringLiteral("%1 hareket").arg(entries.size()), 14, QFont::Bold,
                                         theme::onSurface, "historyCount"));
        if (entries.empty()) {
            auto *empty = kit::textLabel(QStringLiteral("Seçilen tarih aralığında finans hareketi yok."), 14,
                                         QFont::Normal, theme::mutedText, "historyEmpty");
            empty->setAlignment(Qt::AlignCenter);
            column->addWidget(empty, 1);
        } else {
            auto *scroll = kit::plainScroll("historyScroll");
            auto *list = new QWidget;
            auto *rows = new QVBoxLayout(list);
            rows->setContentsMargins(0, 0, 4, 0);
            rows->setSpacing(8);
            for (const auto &entry : entries) {
                auto *row = kit::toneBox("historyRow", theme::surface, theme::outline, 8);
                auto *line = new QHBoxLayout(row);
                line->setContentsMargins(12, 8, 8, 8);
                // The signed amount decides icon, colour and prefix together, with zero counted as
                // plus. The figure itself is printed from the entry's plain amount, after the
                // prefix.
                const bool plus = entry->signedAmount() >= 0;
                const QColor tone = plus ? theme::cashIncome : theme::cashExpense;
                line->addWidget(kit::iconLabel(lineIcon(plus ? LineIcon::add : LineIcon::minus, tone), 20));
                auto *texts = new QVBoxLayout;
                texts->setSpacing(2);
                texts->addWidget(kit::textLabel(entry->description, 14, QFont::Bold, theme::onSurface));
                texts->addWidget(kit::textLabel(
                    formatDateTime(entry->createdAt) + QStringLiteral(" · ") + staffLedgerTypeLabel(entry->type), 12,
                    QFont::Normal, theme::mutedText));
                line->addLayout(texts, 1);
                line->addWidget(kit::textLabel(
                    (plus ? QStringLiteral("+") : QStringLiteral("-")) + money(entry->amount), 14, QFont::Bold, tone));
                // Entries tied to a ticket or a ticket line, and commissions of any kind, get no
                // delete button; only the remaining ones can be removed here.
                if (mayManage && !entry->ticketId && !entry->ticketLineId &&
                    entry->type != StaffLedgerType::commission) {
                    auto *remove = kit::iconButton(LineIcon::remove, theme::error, QStringLiteral("Hareketi sil"),
                                                   "historyDelete");
                    QObject::connect(remove, &QToolButton::clicked, remove, [&store, entry, remove] {
                        // The entry is passed as a shared pointer parameter, so it stays valid
                        // through the confirmation even if the list is rebuilt meanwhile.
                        [](QWidget *from, AppStore *s, std::shared_ptr<StaffLedgerEntry> e) -> QCoro::Task<> {
                            QPointer<QWidget> alive(from);
                            const QString key = QStringLiteral("historyDeleteConfirm");
                            const QString title = QStringLiteral("Finans hareketini sil");
                            const QString text = e->description + QStringLiteral(" kaydı silinsin mi?");
                            const QString yes = QStringLiteral("Sil");
                            const bool sure = co_await kit::confirm(from, key, title, text, yes);
                            // If a rebuild has removed the button while the question was open, the
                            // answer is dropped and nothing is deleted.
                            if (sure && alive) deleteStaffLedgerEntry(*s, *e);
                        }(remove, &store, entry);
                    });
                    line->addWidget(remove);
                }
                rows->addWidget(row);
            }
            // Takes up the spare height, so a few rows stay at the top instead of spreading out.
            rows->addStretch();
            scroll->setWidget(list);
            scroll->setWidgetResizable(true);
            column->addWidget(scroll, 1);
        }
        staffui::replaceContent(holder, content);
    };
    // Fills the holder before the dialog opens; later calls come from the store signal or the
    // period picker.
    rebuild();
    const auto connection = QObject::connect(&faceOf(store), &StoreFace::stateChanged, holder, [&] { rebuild(); });
    auto *close = kit::button(QStringLiteral("Kapat"), "historyClose", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = member->name + QStringLiteral(" · Hareket geçmişi");
    options.content = holder;
    options.actions = {close};
    auto wire = [&](QDialog *dialog) { QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept); };
    const QString dialogKey = QStringLiteral("financeHistoryDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
    // As in showFinanceDetails, the slot must not reach rebuild after this frame has ended.
    QObject::disconnect(connection);
}
