// The cash book and banking pages over a clinic of about 200,000 records: the cash page's first show, a
// type filter, a month's and the whole book's range (merging every ticket's payments); the banking page's
// first show and the movement history rows of all accounts.
// Run: QT_QPA_PLATFORM=offscreen build/cash_bench (built in Release or RelWithDebInfo).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>

#include "core/platform/platform.h"
#include "core/records/finance.h"
#include "core/store/app_store.h"
#include "modules/banking/banking_page.h"
#include "modules/banking/movement_history_dialog.h"
#include "modules/cash/cash_page.h"
#include "page_bench_support.h"
#include "support/state_generator.h"

namespace {

constexpr int kRecords = 200'000;

AppStore *generated = nullptr;  // made in main, before any timing
AreaRegistry areas;
LocalDateTime firstDay;
LocalDateTime lastDay;

using bench::settle;

template <class Page>
struct Shown {
    QWidget window;
    Page *page;
    Shown() {
        auto *layout = new QVBoxLayout(&window);
        page = new Page(*generated, areas, &window);
        layout->addWidget(page);
        window.resize(1280, 800);
        window.show();
        settle();
    }
};

// The page made, shown in the program's window and painted, as the other pages' first shows.
void BM_CashPageFirstShow(benchmark::State &state) {
    bench::timeFirstShow(state, [](QWidget *window) { return new CashPage(*generated, areas, window); });
}
BENCHMARK(BM_CashPageFirstShow)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The page shown in the program's shell as a click in the sidebar shows it.
void BM_CashInShell(benchmark::State &state) { bench::timeDestinationShow(state, *generated, DestinationId::cash); }
BENCHMARK(BM_CashInShell)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The last month of the book, then the type filter switched on and off over it.
void BM_CashPageMonthTypeFilter(benchmark::State &state) {
    Shown<CashPage> shown;
    shown.page->setRange(lastDay.addDays(-30), lastDay);
    settle();
    bool expense = true;
    for (auto _ : state) {
        shown.page->setType(expense ? std::optional<CashType>(CashType::expense) : std::nullopt);
        expense = !expense;
        settle();
    }
    state.counters["rows"] = double(shown.page->rows().size());
}
BENCHMARK(BM_CashPageMonthTypeFilter)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The whole book as the range: every entry of the branch filtered, sorted and merged.
void BM_CashPageWholeRange(benchmark::State &state) {
    Shown<CashPage> shown;
    bool whole = true;
    for (auto _ : state) {
        if (whole)
            shown.page->setRange(firstDay, lastDay);
        else
            shown.page->setRange(lastDay, lastDay);
        whole = !whole;
        settle();
    }
    shown.page->setRange(firstDay, lastDay);
    settle();
    state.counters["rows"] = double(shown.page->rows().size());
}
BENCHMARK(BM_CashPageWholeRange)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_BankingPageFirstShow(benchmark::State &state) {
    bench::timeFirstShow(state, [](QWidget *window) { return new BankingPage(*generated, areas, window); });
    state.counters["accounts"] = double(generated->financialAccounts.size());
}
BENCHMARK(BM_BankingPageFirstShow)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_MovementHistoryAllAccounts(benchmark::State &state) {
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = movementRowsInRange(movementHistoryRows(*generated, nullptr), std::nullopt, std::nullopt).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_MovementHistoryAllAccounts)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char **argv) {
    return bench::runOverGeneratedClinic(
        argc, argv, kRecords,
        [](AppStore &store) {
            generated = &store;
            const bench::BookDays days = bench::cashBookDays(store);
            firstDay = days.first;
            lastDay = days.last;
        },
        [] { generated = nullptr; });
}
