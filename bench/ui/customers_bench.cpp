// The customers page over a clinic of about 200,000 records: its first show (filter, sort and the first
// page's rows), one keystroke in its search picker to the rows drawn, and the picked name applied to the list.
// Run: QT_QPA_PLATFORM=offscreen build/customers_bench (built in Release or RelWithDebInfo).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/platform/platform.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "core/store/app_store_customers.h"
#include "modules/customers/customers_page.h"
#include "page_bench_support.h"
#include "shared/customer_dialogs.h"
#include "support/state_generator.h"

namespace {

constexpr int kRecords = 200'000;

AppStore *generated = nullptr;  // made in main, before any timing
AreaRegistry areas;

using bench::settle;

// The page made, shown in a window and drawn with its first page of rows.
void BM_CustomersPageFirstShow(benchmark::State &state) {
    bench::timeFirstShow(state, [](QWidget *window) { return new CustomersPage(*generated, areas, window); });
}
BENCHMARK(BM_CustomersPageFirstShow)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The page shown in the program's shell as a click in the sidebar shows it.
void BM_CustomersInShell(benchmark::State &state) {
    bench::timeDestinationShow(state, *generated, DestinationId::customers);
}
BENCHMARK(BM_CustomersInShell)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// One more letter typed into the search picker over the branch's customers, to its rows drawn.
void BM_CustomerSearchKeystroke(benchmark::State &state) {
    std::vector<std::shared_ptr<Customer>> customers = customersForBranch(*generated);
    auto *field = new QLineEdit;
    CustomerPickerPanel panel(customers, QStringLiteral("Müşteri ara"), field);
    panel.resize(panel.sizeHint());
    bench::showAndPaint(panel);
    bool longer = false;
    for (auto _ : state) {
        field->setText(longer ? QStringLiteral("ay") : QStringLiteral("a"));
        longer = !longer;
        bench::showAndPaint(panel);
    }
    state.counters["customers"] = double(customers.size());
    state.counters["shown"] = double(panel.list()->shownRows().size());
}
BENCHMARK(BM_CustomerSearchKeystroke)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The picked name set as the page's search: the list filtered and its first page drawn again.
void BM_CustomersPageSearchApplied(benchmark::State &state) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *page = new CustomersPage(*generated, areas, &window);
    layout->addWidget(page);
    window.resize(1280, 800);
    window.show();
    settle();
    const QString name = customersForBranch(*generated).at(0)->name;
    bool search = true;
    for (auto _ : state) {
        page->setSearchText(search ? name : QString());
        search = !search;
        settle();
    }
    state.counters["listed"] = double(page->listed().rowCount());
}
BENCHMARK(BM_CustomersPageSearchApplied)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char **argv) {
    return bench::runOverGeneratedClinic(
        argc, argv, kRecords, [](AppStore &store) { generated = &store; }, [] { generated = nullptr; });
}
