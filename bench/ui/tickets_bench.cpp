// The tickets page over a clinic of about 200,000 records: the first show (today's tickets), all dates at once,
// a status filter over all dates, the entries of the ticket search (every ticket of the branch), and the search
// dialog opened with one keystroke typed, to its results drawn.
// Run: QT_QPA_PLATFORM=offscreen build/tickets_bench [--records=200k] (built in Release or RelWithDebInfo).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/platform/platform.h"
#include "core/records/finance.h"
#include "core/store/app_store.h"
#include "modules/tickets/tickets_page.h"
#include "page_bench_support.h"
#include "support/state_generator.h"

namespace {

constexpr int kRecords = 200'000;

AreaRegistry areas;

AppStore *generated = nullptr;  // made in main, before any timing
AppStore &clinic() { return *generated; }

using bench::settle;

QCoro::Task<> openNothing(QWidget *, std::shared_ptr<SalesTicket>, bool) { co_return; }

struct Shown {
    QWidget window;
    TicketsPage *page;
    Shown() {
        auto *layout = new QVBoxLayout(&window);
        page = new TicketsPage(clinic(), areas, openNothing, &window);
        layout->addWidget(page);
        window.resize(1280, 800);
        window.show();
        settle();
    }
};

void BM_TicketsPageFirstShow(benchmark::State &state) {
    for (auto _ : state) {
        const bench::ShowClock clock;
        Shown shown;
        clock.shown(state);
        state.PauseTiming();
        shown.window.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TicketsPageFirstShow)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// From today to all dates and back: every ticket of the branch tested, counted and paged.
void BM_TicketsPageAllDates(benchmark::State &state) {
    Shown shown;
    bool all = true;
    for (auto _ : state) {
        if (all)
            shown.page->clearDates();
        else
            shown.page->setDates(LocalDateTime::now(), LocalDateTime::now());
        all = !all;
        settle();
    }
    shown.page->clearDates();
    settle();
    state.counters["tickets"] = double(shown.page->datedTickets().size());
}
BENCHMARK(BM_TicketsPageAllDates)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A status chip over all dates.
void BM_TicketsPageStatusFilter(benchmark::State &state) {
    Shown shown;
    shown.page->clearDates();
    settle();
    bool open = true;
    for (auto _ : state) {
        shown.page->setFilter(open ? TicketFilter::open : TicketFilter::all);
        open = !open;
        settle();
    }
    state.counters["tickets"] = double(shown.page->datedTickets().size());
}
BENCHMARK(BM_TicketsPageStatusFilter)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// One ticket of the shown page announced as changed (a note edited in its dialog, say).
void BM_TicketsPageOneTicketChanged(benchmark::State &state) {
    Shown shown;
    shown.page->clearDates();
    settle();
    const QString id = shown.page->pageTickets().front()->id;
    for (auto _ : state) {
        clinic().notifyListeners(StoreChange::record(Collection::salesTickets, id));
        settle();
    }
}
BENCHMARK(BM_TicketsPageOneTicketChanged)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_TicketSearchEntries(benchmark::State &state) {
    Shown shown;
    std::size_t entries = 0;
    for (auto _ : state) {
        entries = shown.page->searchEntries().size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_TicketSearchEntries)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The search button pressed over all dates, the dialog shown with every ticket of the branch, one letter
// typed and the filtered results drawn; the dialog is closed outside the timing.
void BM_TicketSearchOpenAndKeystroke(benchmark::State &state) {
    Shown shown;
    shown.page->clearDates();
    settle();
    auto *search = shown.window.findChild<QPushButton *>(QStringLiteral("ticketsSearch"));
    if (!search) {
        state.SkipWithError("no search button");
        return;
    }
    for (auto _ : state) {
        search->click();
        settle();
        auto *dialog = shown.window.findChild<QDialog *>(QStringLiteral("record-search-dialog"));
        QLineEdit *field = dialog ? dialog->findChild<QLineEdit *>() : nullptr;
        if (!field) {
            state.SkipWithError("the search dialog did not open");
            return;
        }
        field->insert(QStringLiteral("a"));
        bench::showAndPaint(*dialog);
        state.PauseTiming();
        dialog->reject();
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the next press finds its own
        state.ResumeTiming();
    }
    state.counters["tickets"] = double(shown.page->searchEntries().size());
}
BENCHMARK(BM_TicketSearchOpenAndKeystroke)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char **argv) {
    return bench::runOverGeneratedClinic(
        argc, argv, kRecords, [](AppStore &store) { generated = &store; }, [] { generated = nullptr; });
}
