/*
 * Shows one staff member's figures for a branch and a period, and from there a second dialog that
 * lists the services or the products sold. Both dialogs keep a fixed-width holder in place while a
 * local rebuild function computes the figures again, builds a new content widget and swaps it in.
 * The branch and the period are locals of the coroutine, captured by reference, so a picker
 * changes them and then has the content rebuilt. A state change of the store rebuilds too, through
 * a connection that is cut once the dialog's await has ended. The sales dialog gets copies, so a
 * period picked there leaves the report beneath as it was.
 */
#include "modules/staff/staff_report_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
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
#include "modules/staff/staff_finance_dialogs.h"

namespace {

QWidget *sectionTitle(const QString &title) { return kit::textLabel(title, 16, QFont::ExtraBold, theme::onSurface); }

// The label small and the value bold on one line; the report's tiles lead with an icon on a tinted ground.
QWidget *metricTile(const QString &label, const QString &value, std::optional<LineIcon> icon = std::nullopt) {
    // The icon decides more than the picture: with one the tile is a reportMetric on the tinted
    // ground with the label at 12, without one a financeMetric on the plain surface with the label
    // at 13.
    auto *tile = kit::toneBox(icon ? "reportMetric" : "financeMetric", icon ? theme::surfaceHighest : theme::surface,
                              theme::outline, 8);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    if (icon) row->addWidget(kit::iconLabel(lineIcon(*icon, theme::primary), 18));
    // The stretch gives the spare width to the label, which pushes the figure to the right edge of
    // the tile.
    row->addWidget(kit::textLabel(label, icon ? 12 : 13, QFont::Normal, theme::mutedText), 1);
    auto *figure = kit::textLabel(value, 14, QFont::Bold, theme::onSurface);
    // The figure carries its metric's label as a property, so it can be told from the other
    // figures without looking at its neighbour.
    figure->setProperty("metric", label);
    row->addWidget(figure);
    return tile;
}

// Fills the grid row by row: with 4 columns the seventh tile (i = 6) goes to row 6 / 4 = 1, column
// 6 % 4 = 2. The number of columns must be at least 1, as it is the divisor. The box becomes the
// parent of the tiles and so owns them.
QWidget *tileGrid(const std::vector<QWidget *> &tiles, int columns) {
    auto *box = new QWidget;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    for (int i = 0; i < int(tiles.size()); ++i) grid->addWidget(tiles[i], i / columns, i % columns);
    // Equal stretch shares the spare width among the columns, also when the last row isn't full.
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    return box;
}

// The name passed in marks the box alone; the label inside gets reportPeriodText in both dialogs.
QWidget *periodBox(const LocalDateTime &start, const LocalDateTime &end, const char *name) {
    auto *box = kit::toneBox(name, theme::surfaceHighest, theme::outline, 8);
    box->setFixedHeight(42);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(12, 0, 12, 0);
    line->addWidget(kit::textLabel(staffPeriodText(start, end), 14, QFont::Bold, theme::onSurface, "reportPeriodText"));
    return box;
}

double ledgerTotal(const StoreFace &store, const StaffMember &member, StaffLedgerType type, const QString &branch,
                   const LocalDateTime &start, const LocalDateTime &end) {
    return staffLedgerTypeTotal(store, member.id, type, branch, start, end);
}

// The parameters other than the context and the store come by value, because the report's button
// starts this coroutine without awaiting it and the arguments must last until the dialog closes.
// The shared pointer keeps the member alive that long; the store is a reference and has to outlive
// the dialog.
QCoro::Task<> showSalesReport(QWidget *context, AppStore &store, std::shared_ptr<StaffMember> member, QString branch,
                              LocalDateTime start, LocalDateTime end, TicketLineType kind) {
    const bool services = kind == TicketLineType::service;
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("salesReport"));
    const int width = staffui::scrollingContentWidth(context, 760);
    holder->setFixedWidth(width);
    // A window 1000 high gives min(600, 720) - 120 = 480. The floor keeps the dialog from
    // shrinking to a few rows when little was sold.
    holder->setMinimumHeight(std::min(600, int(context->window()->height() * 0.72)) - 120);
    // Declared before it is assigned, because the function hands its own address to the period
    // button. It lives in the coroutine's frame, which outlasts the open dialog.
    std::function<void()> rebuild;
    rebuild = [&] {
        // Computed from the store's tickets on each rebuild, so a new period or a changed ticket
        // can't leave old figures on show.
        const StaffSalesReport report = staffSalesReport(faceOf(store).salesTickets, member->id, {branch, start, end});
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto *bar = new QBoxLayout(width >= 520 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        bar->setSpacing(8);
        bar->addWidget(periodBox(start, end, "salesPeriod"), 1);
        auto *pick = kit::dateButton(QStringLiteral("Başlangıç - Bitiş"), "salesPeriodButton");
        bar->addWidget(pick);
        column->addLayout(bar);
        // The button gets the addresses of the period and of the function, not copies, so the
        // dates picked are the ones the next rebuild reads.
        staffui::connectPeriodPicker(pick, &start, &end, &rebuild);
        column->addWidget(
            tileGrid({metricTile(QStringLiteral("Toplam adet"),
                                 staffQuantityText(services ? report.serviceQuantity : report.productQuantity),
                                 LineIcon::receipt),
                      metricTile(QStringLiteral("Toplam ciro"),
                                 money(services ? report.serviceRevenue : report.productRevenue), LineIcon::payments)},
                     2));
        auto *head = new QHBoxLayout;
        head->addWidget(kit::textLabel(services ? QStringLiteral("Hizmet") : QStringLiteral("Ürün"), 12, QFont::Bold,
                                       theme::mutedText),
                        1);
        // The heading and each row below are separate layouts, so only the equal fixed widths (72
        // for the count, 115 for the amount) keep the columns in line. Change them in both places.
        auto *countHead = kit::textLabel(QStringLiteral("Adet"), 12, QFont::Bold, theme::mutedText);
        countHead->setFixedWidth(72);
        countHead->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *amountHead = kit::textLabel(QStringLiteral("Ciro"), 12, QFont::Bold, theme::mutedText);
        amountHead->setFixedWidth(115);
        amountHead->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        head->addWidget(countHead);
        head->addWidget(amountHead);
        column->addLayout(head);
        const auto &lines = services ? report.serviceLines : report.productLines;
        // With no lines the headings stay, a notice follows them and the loop below adds nothing.
        if (lines.empty()) {
            auto *empty = kit::toneBox("salesEmpty", theme::surfaceHighest, theme::outline, 8);
            auto *emptyLine = new QVBoxLayout(empty);
            emptyLine->setContentsMargins(12, 12, 12, 12);
            emptyLine->addWidget(kit::paragraph(QStringLiteral("Seçili dönemde bu personele ait ") +
                                                    (services ? QStringLiteral("hizmet") : QStringLiteral("ürün")) +
                                                    QStringLiteral(" satışı bulunmuyor."),
                                                13, theme::mutedText));
            column->addWidget(empty);
        }
        for (const StaffReportLine &line : lines) {
            auto *row = new QHBoxLayout;
            auto *lineName = kit::paragraph(line.name, 13, theme::onSurface, QFont::Bold);
            // A name gets room for two lines at most: with a line spacing of 17 the cap is 2 * 17
            // + 2 = 36 pixels.
            lineName->setMaximumHeight(2 * lineName->fontMetrics().lineSpacing() + 2);
            row->addWidget(lineName, 1);
            auto *count = kit::textLabel(staffQuantityText(line.quantity), 13);
            count->setFixedWidth(72);
            count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            auto *amount = kit::textLabel(money(line.amount), 13, QFont::Bold);
            amount->setFixedWidth(115);
            amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->addWidget(count);
            row->addWidget(amount);
            column->addLayout(row);
        }
        // Takes up the height left under a short list, so the rows stay at the top instead of
        // spreading over the holder's minimum height.
        column->addStretch();
        staffui::replaceContent(holder, content);
    };
    rebuild();
    // The handler reaches into the coroutine's locals. It ends with the holder at the latest, and
    // is cut explicitly below.
    const auto connection = QObject::connect(&faceOf(store), &StoreFace::stateChanged, holder, [&] { rebuild(); });
    auto *close = kit::button(QStringLiteral("Kapat"), "salesClose", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title =
        member->name + QStringLiteral(" · ") + staffui::branchName(faceOf(store), branch) + QStringLiteral(" · ") +
        (services ? QStringLiteral("Hizmet satışı") : QStringLiteral("Ürün satışı")) + QStringLiteral(" raporu");
    options.content = holder;
    options.actions = {close};
    options.scrollable = true;
    // Runs once the dialog exists. The close button is made before that, so its click can only be
    // tied to the dialog here.
    auto wire = [&](QDialog *dialog) {
        kit::fitFormDialog(dialog, holder);
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    };
    const QString dialogKey = QStringLiteral("staffSalesReportDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
    // Cut before the coroutine's frame goes, because the handler calls the rebuild function that
    // lives in it.
    QObject::disconnect(connection);
}

}  // namespace

QCoro::Task<> showStaffReportDialog(QWidget *context, AppStore &store, std::shared_ptr<StaffMember> member,
                                    LocalDateTime start, LocalDateTime end) {
    // The time of day is dropped before anything reads the period, so the sales, the ledger totals
    // and the full-month test all start from plain dates.
    start = start.dateOnly();
    end = end.dateOnly();
    QString branch = faceOf(store).currentBranchId;
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("staffReport"));
    const int width = staffui::scrollingContentWidth(context, 900);
    holder->setFixedWidth(width);
    // Null while the first content is built, as there is no dialog yet; wire sets it, and from
    // then on a rebuild fits the dialog to its new content as well.
    QDialog *shown = nullptr;
    std::function<void()> rebuild;
    rebuild = [&] {
        const StaffSalesReport report = staffSalesReport(faceOf(store).salesTickets, member->id, {branch, start, end});
        // Reads the branch and the period when called, so within one rebuild the totals belong to
        // the same choice as the sales report above.
        auto total = [&](StaffLedgerType type) {
            return ledgerTotal(faceOf(store), *member, type, branch, start, end);
        };
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);

        auto *tools = new QBoxLayout(width >= 700 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        tools->setSpacing(8);
        auto *branches = new QComboBox;
        branches->setObjectName(QStringLiteral("reportBranch"));
        for (const auto &b : accessibleBranches(faceOf(store))) branches->addItem(b->name, b->id);
        branches->setCurrentIndex(std::max(0, branches->findData(branch)));
        tools->addWidget(kit::labelled(QStringLiteral("Mağaza"), branches), 1);
        tools->addWidget(periodBox(start, end, "reportPeriod"), 1, Qt::AlignBottom);
        auto *pick = kit::dateButton(QStringLiteral("Başlangıç - Bitiş"), "reportPeriodButton");
        tools->addWidget(pick, 0, Qt::AlignBottom);
        column->addLayout(tools);
        // Connected only after the box has been filled and its index set; earlier, those changes
        // would call rebuild from within rebuild. The handler runs inside the signal of a box that
        // sits in the content being replaced, so the old content must not be destroyed before that
        // signal has returned.
        QObject::connect(branches, &QComboBox::currentIndexChanged, content, [&, branches] {
            branch = branches->currentData().toString();
            rebuild();
        });
        staffui::connectPeriodPicker(pick, &start, &end, &rebuild);

        column->addWidget(sectionTitle(QStringLiteral("Performans ve satış özeti")));
        // The seven tiles take two rows at 4 columns, four rows at 2 and seven rows at 1.
        const int metricColumns = width >= 820 ? 4 : width >= 560 ? 2 : 1;
        // One tile here joins commission and bonus: 900 and 100 show as 1,000. The finance section
        // below shows the two apart.
        column->addWidget(tileGrid(
            {metricTile(QStringLiteral("Hizmet adedi"), staffQuantityText(report.serviceQuantity), LineIcon::receipt),
             metricTile(QStringLiteral("Hizmet cirosu"), money(report.serviceRevenue), LineIcon::payments),
             metricTile(QStringLiteral("Ürün adedi"), staffQuantityText(report.productQuantity), LineIcon::shoppingBag),
             metricTile(QStringLiteral("Ürün satışı"), money(report.productRevenue), LineIcon::shoppingBag),
             metricTile(QStringLiteral("Direkt satış"), money(report.directSaleRevenue), LineIcon::receipt),
             metricTile(QStringLiteral("Prim / komisyon"),
                        money(total(StaffLedgerType::commission) + total(StaffLedgerType::bonus)), LineIcon::wallet),
             metricTile(QStringLiteral("Tahsil edilen satış payı"), money(report.collectedShare), LineIcon::arrowIn)},
            metricColumns));
        auto *salesButtons = new QHBoxLayout;
        salesButtons->setSpacing(8);
        const std::pair<TicketLineType, theme::Tone> kinds[] = {{TicketLineType::service, theme::successTone},
                                                                {TicketLineType::product, theme::dangerTone}};
        for (const auto &[kind, tone] : kinds) {
            auto *button = new QPushButton(kind == TicketLineType::service ? QStringLiteral("Hizmet satışı")
                                                                           : QStringLiteral("Ürün satışı"));
            button->setObjectName(kind == TicketLineType::service ? QStringLiteral("reportServiceSales")
                                                                  : QStringLiteral("reportProductSales"));
            button->setFixedHeight(46);
            button->setCursor(Qt::PointingHandCursor);
            // The style picks out the button by its object name, so the name has to be set before
            // this text is put together.
            button->setStyleSheet(QStringLiteral("QPushButton#%1 { background: %2; color: %3; border: 1px solid %4;"
                                                 " border-radius: 10px; font-weight: 700; }")
                                      .arg(button->objectName(), theme::rgba(tone.fill), theme::rgba(tone.text),
                                           theme::rgba(tone.border)));
            // The kind is copied, since the loop variable is gone by the time of the click. The
            // branch and the period are read through references, so the sales dialog opens with
            // what the report shows at that moment.
            QObject::connect(button, &QPushButton::clicked, content,
                             [&, button, k = kind] { showSalesReport(button, store, member, branch, start, end, k); });
            salesButtons->addWidget(button, 1);
        }
        column->addLayout(salesButtons);

        column->addWidget(sectionTitle(QStringLiteral("Finans özeti")));
        // What the member earned less what was already given or held back: 900 commission + 100
        // bonus - 300 advance - 50 deduction - 400 payment = 250. It turns negative when more was
        // paid out than earned.
        const double net = total(StaffLedgerType::commission) + total(StaffLedgerType::bonus) -
                           total(StaffLedgerType::advance) - total(StaffLedgerType::deduction) -
                           total(StaffLedgerType::payment);
        column->addWidget(
            tileGrid({metricTile(QStringLiteral("Otomatik komisyon"), money(total(StaffLedgerType::commission))),
                      metricTile(QStringLiteral("Ek prim"), money(total(StaffLedgerType::bonus))),
                      metricTile(QStringLiteral("Avans"), money(total(StaffLedgerType::advance))),
                      metricTile(QStringLiteral("Kesinti"), money(total(StaffLedgerType::deduction))),
                      metricTile(QStringLiteral("Ödeme"), money(total(StaffLedgerType::payment))),
                      metricTile(QStringLiteral("Dönem net hareketi"), money(net))},
                     width >= 720 ? 3 : 2));
        // The salary is a monthly sum, so it is set against the movements only when the period is
        // a full month. With a salary of 20,000 and a net of 250 the box says 20,250; the flag
        // turns false once the remainder drops below 0.
        if (isFullMonth(start, end)) {
            const double remaining = member->monthlySalary + net;
            column->addWidget(staffui::resultBox(QStringLiteral("Aylık maaş (genel): ") + money(member->monthlySalary),
                                                 QStringLiteral("Kalan: ") + money(remaining), remaining >= 0,
                                                 "reportSalaryBox"));
        }
        staffui::replaceContent(holder, content);
        // Another branch or period can change the height of the content, so a dialog already on
        // screen is fitted again.
        if (shown) kit::fitFormDialog(shown, holder);
    };
    rebuild();
    const auto connection = QObject::connect(&faceOf(store), &StoreFace::stateChanged, holder, [&] { rebuild(); });
    auto *close = kit::button(QStringLiteral("Kapat"), "reportClose", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = member->name + QStringLiteral(" · ") + staffui::branchName(faceOf(store), branch) +
                    QStringLiteral(" · personel raporu");
    options.content = holder;
    options.actions = {close};
    options.scrollable = true;
    auto wire = [&](QDialog *dialog) {
        // Kept for the later rebuilds, which have no other way to reach the dialog.
        shown = dialog;
        kit::fitFormDialog(dialog, holder);
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    };
    const QString dialogKey = QStringLiteral("staffReportDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
    // The rebuild function and the period end with this coroutine, so the store must stop calling
    // them first.
    QObject::disconnect(connection);
}
