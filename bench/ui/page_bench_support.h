#pragma once

// What the page benchmarks share: the generated clinic, handling the posted events, a page's first show, the
// days of the book.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "core/platform/platform.h"
#include "core/records/finance.h"
#include "core/store/app_store.h"
#include "support/state_generator.h"

namespace bench {

inline void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The widget shown, laid out and painted into an offscreen image, as a window shows it on the screen.
inline void showAndPaint(QWidget &widget) {
    widget.show();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    settle();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

// The page made by `make(window)`, shown in a 1280 × 800 window and drawn; closed outside the timing.
template <class Make>
void timeFirstShow(benchmark::State &state, Make make) {
    for (auto _ : state) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(make(&window));
        window.resize(1280, 800);
        window.show();
        settle();
        state.PauseTiming();
        window.close();
        state.ResumeTiming();
    }
}

// The first and the last day of the store's cash book.
struct BookDays {
    LocalDateTime first;
    LocalDateTime last;
};
inline BookDays cashBookDays(const AppStore &store) {
    BookDays days{store.cashEntries.front()->date.dateOnly(), store.cashEntries.front()->date.dateOnly()};
    for (const auto &entry : store.cashEntries) {
        days.first = std::min(days.first, entry->date.dateOnly());
        days.last = std::max(days.last, entry->date.dateOnly());
    }
    return days;
}

// Runs the registered benchmarks over a generated clinic of about `records` records; `ready` gets the store
// before any timing and `done` after the last.
template <class Ready, class Done>
int runOverGeneratedClinic(int argc, char **argv, int records, Ready ready, Done done) {
    platform::tuneMemoryAllocator();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    AppStore store;
    fillRealisticState(store, records, true);
    ready(store);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    done();
    return 0;
}

}  // namespace bench
