// The suppliers page over a clinic of about 200,000 records: the first show (every balance, the debt and the
// credit), the inactive switch and a change to one supplier.
// Run: QT_QPA_PLATFORM=offscreen build/suppliers_bench (built in Release or RelWithDebInfo).

#include <benchmark/benchmark.h>

#include "core/store/app_store.h"
#include "modules/suppliers/suppliers_page.h"
#include "page_bench_support.h"
#include "shared/area_registry.h"

namespace {

constexpr int kRecords = 200'000;

AppStore *generated = nullptr;  // made in main, before any timing
AreaRegistry areas;             // the page opens no other area here

using bench::settle;

void BM_SuppliersPageFirstShow(benchmark::State &state) {
    bench::timeFirstShow(state, [](QWidget *window) { return new SuppliersPage(*generated, areas, window); });
}
BENCHMARK(BM_SuppliersPageFirstShow)->Unit(benchmark::kMillisecond)->MinTime(3.0);

struct Shown {
    QWidget window;
    SuppliersPage *page;
    Shown() {
        auto *layout = new QVBoxLayout(&window);
        page = new SuppliersPage(*generated, areas, &window);
        layout->addWidget(page);
        window.resize(1280, 800);
        window.show();
        settle();
    }
};

void BM_SuppliersPageInactiveSwitch(benchmark::State &state) {
    Shown shown;
    bool on = true;
    for (auto _ : state) {
        shown.page->setShowInactive(on);
        on = !on;
        settle();
    }
}
BENCHMARK(BM_SuppliersPageInactiveSwitch)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// One supplier's record announced as changed (an edit of its phone, say).
void BM_SuppliersPageOneSupplierChanged(benchmark::State &state) {
    Shown shown;
    const QString id = generated->suppliers.front()->id;
    for (auto _ : state) {
        generated->notifyListeners(StoreChange::record(Collection::suppliers, id));
        settle();
    }
}
BENCHMARK(BM_SuppliersPageOneSupplierChanged)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char **argv) {
    return bench::runOverGeneratedClinic(
        argc, argv, kRecords, [](AppStore &store) { generated = &store; }, [] { generated = nullptr; });
}
