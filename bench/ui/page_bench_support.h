#pragma once

// What the page benchmarks share: the generated clinic with what the shell keeps ready, handling the posted
// events, a page's first show, the days of the book.

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../bench_support.h"
#include "../first_show.h"
#include "app/app_shell.h"
#include "core/platform/platform.h"
#include "core/records/finance.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/appointment_ticket_index.h"
#include "core/store/veterinary_agenda_index.h"
#include "kit/one_off_warmup.h"
#include "kit/theme.h"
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

// The program's window, made and shown once as the shell's is, of the given size: a page is shown inside it, so
// a page's first show costs the page, not a new window's surface (an empty 1400 × 900 window costs about 20 ms
// to show and as much to render here).
inline QWidget &programWindow(QSize size = {1280, 800}) {
    static QWidget *window = [] {
        auto *made = new QWidget;
        auto *layout = new QVBoxLayout(made);
        layout->setContentsMargins(0, 0, 0, 0);
        return made;
    }();
    if (window->size() != size) window->resize(size);
    if (!window->isVisible()) window->show();
    settle();
    return *window;
}

// Counts the paint events of a widget and the widgets in it: a page's first show is timed until it is painted.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) : QObject(widget), widget_(widget) { qApp->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == widget_ || widget_->isAncestorOf(static_cast<QWidget *>(watched))))
            ++paints;
        return false;
    }

private:
    QWidget *widget_;
};

// The page made by `make(window)`, shown in the program's window (1280 × 800), laid out and painted; taken
// away outside the timing. The "painted" counter is 1 when every timed show painted the page. Its first show in a
// fresh process is reported after the table, unless `inFreshProcess` is false (a show after a change).
template <class Make>
void timeFirstShow(benchmark::State &state, Make make, bool inFreshProcess = true) {
    QWidget &window = programWindow();
    for (QWidget *shell : window.findChildren<AppShell *>(Qt::FindDirectChildrenOnly)) shell->hide();
    bool painted = true;
    for (auto _ : state) {
        const ShowClock clock;
        QWidget *page = make(&window);
        auto *paints = new PaintCounter(page);
        window.layout()->addWidget(page);
        page->show();
        settle();
        if (inFreshProcess) clock.shown(state);
        state.PauseTiming();
        painted = painted && paints->paints > 0;
        delete page;
        settle();
        state.ResumeTiming();
    }
    state.counters["painted"] = painted ? 1 : 0;
}

// The owner of the business signed in, as after a sign-in: the shell shows every destination to the owner.
inline void signInAsOwner(AppStore &store) {
    std::shared_ptr<AppUser> owner;
    for (const auto &user : store.users)
        if (user->role == roles::owner && user->isActive) owner = user;
    if (!owner) {
        owner = std::make_shared<AppUser>();
        owner->id = QStringLiteral("bench-owner");
        owner->name = QStringLiteral("Sahip");
        owner->role = roles::owner;
        owner->permissions = AppStore::normalizePermissions({}, owner->role);
        store.users.push_back(owner);
    }
    owner->mustChangePassword = false;
    store.signedIn = true;
    store.currentUserId = owner->id;
    CloudUserContext context;
    context.business.id = QStringLiteral("business-bench");
    context.appUserId = owner->id;
    store._cloudUserContext = context;
    store.setCloudClientContextForTesting(context);
}

// The program's shell over the store (sidebar with its badges, header, the page host) in the program's window,
// made once, outside any timing, with the owner signed in.
inline AppShell &programShell(AppStore &store) {
    static AppShell *shell = nullptr;
    QWidget &window = programWindow();
    if (!shell) {
        if (!store.isAuthenticated()) signInAsOwner(store);
        shell = new AppShell(store, &window);
        window.layout()->addWidget(shell);
    }
    shell->show();
    settle();
    return *shell;
}

// The destination shown in the shell as a click on its sidebar row shows it: from the click to its page painted,
// the event loop running meanwhile. Besides the wall time, "stall_ms" is the longest time the UI thread was away
// from its event loop during a show (the largest of the repeats), read from outside the thread; a fresh process
// prints it after its first show. Before each show another destination ("rest") is shown, outside the timing.
// `ready` may set the page up when it is made, inside the timing. With `complete`, a page built over several turns
// of the event loop is timed until it is painted and says it is complete.
template <class Ready>
void timeDestinationShow(benchmark::State &state, AppStore &store, DestinationId id, Ready ready,
                         DestinationId rest = DestinationId::help,
                         const std::function<bool(QWidget *)> &complete = {}) {
    AppShell &shell = programShell(store);
    bool painted = true;
    qint64 longestStall = 0;
    double longestTurn = 0;
    StallWatch stalls;
    TurnWatch turns;
    for (auto _ : state) {
        state.PauseTiming();
        shell._openDestination(rest);
        settle();
        // The page left goes now, not inside the next show's timing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bool shown = false;
        QEventLoop loop;
        // Ends the loop at the first paint of the destination's page, once that paint is done.
        struct PageWatch : QObject {
            AppShell *shell;
            DestinationId id;
            bool *shown;
            QEventLoop *loop;
            bool eventFilter(QObject *watched, QEvent *event) override {
                QWidget *page = shell->currentPage();
                if (!*shown && event->type() == QEvent::Paint && page && shell->selectedDestination() == id &&
                    watched->isWidgetType() &&
                    (watched == page || page->isAncestorOf(static_cast<QWidget *>(watched)))) {
                    *shown = true;
                    if (loop) QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
                }
                return false;
            }
        } watch;
        watch.shell = &shell;
        watch.id = id;
        watch.shown = &shown;
        watch.loop = &loop;
        // A page built in steps paints before it is complete: the loop ends once it is both.
        QMetaObject::Connection whenComplete;
        if (complete) {
            watch.loop = nullptr;
            QEventLoop *const ending = &loop;
            whenComplete =
                QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, ending,
                                 [&shell, &shown, &complete, ending] {
                                     if (shown && shell.currentPage() && complete(shell.currentPage())) ending->quit();
                                 });
        }
        qApp->installEventFilter(&watch);
        stalls.start();
        if (complete) turns.start();
        state.ResumeTiming();
        const ShowClock clock;
        QMetaObject::invokeMethod(
            &shell,
            [&] {
                shell._openDestination(id);
                if (shell.selectedDestination() == id) ready(shell.currentPage());
            },
            Qt::QueuedConnection);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        const qint64 stall = stalls.stop();
        if (complete) longestTurn = std::max(longestTurn, turns.stop());
        clock.shown(state, double(stall));
        state.PauseTiming();
        QObject::disconnect(whenComplete);
        qApp->removeEventFilter(&watch);
        painted = painted && shown;
        longestStall = std::max(longestStall, stall);
        state.ResumeTiming();
    }
    state.counters["painted"] = painted ? 1 : 0;
    state.counters["stall_ms"] = double(longestStall);
    if (complete) state.counters["turn_ms"] = longestTurn;
}
inline void timeDestinationShow(benchmark::State &state, AppStore &store, DestinationId id) {
    timeDestinationShow(state, store, id, [](QWidget *) {});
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

// In the program no page is the first thing painted: the sign-in screen is, in the same window, with a title, a
// field and a button. Painted here as a stand-in for it, so a page's first show pays what it would there.
inline void paintTheFirstScreen() {
    QWidget &window = programWindow();
    auto *screen = new QWidget;
    auto *column = new QVBoxLayout(screen);
    column->addWidget(new QLabel(QStringLiteral("Giriş Yap")));
    column->addWidget(new QLineEdit(QStringLiteral("kullanici@ornek.com")));
    column->addWidget(new QPushButton(QStringLiteral("Giriş")));
    window.layout()->addWidget(screen);
    screen->show();
    settle();
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&image);
    delete screen;
    settle();
}

// What the program's shell keeps ready from the sign-in on (the kept agenda and the appointments' tickets), built
// as there, between the event loop's turns, before any timing: a page's first show meets them made, as it does
// in the program once the user has looked around for a moment. "--unprepared" leaves them to the first view that
// asks, as before the shell kept them ready (and so do the fresh processes of the first shows).
// The kept agenda's steps are timed one by one first (each a posted call of its own): the longest is what the
// build holds the UI thread for at once, given as the context's "agenda_longest_step_ms".
inline void prepareAsTheShell(AppStore &store) {
    VeterinaryAgendaIndex &agenda = VeterinaryAgendaIndex::of(store);
    agenda.keepReady();
    double longest = 0;
    int steps = 0;
    while (!agenda.isReady()) {
        const auto start = std::chrono::steady_clock::now();
        QCoreApplication::sendPostedEvents(&agenda, QEvent::MetaCall);
        longest = std::max(longest,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        ++steps;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f (%d steps)", longest, steps);
    benchmark::AddCustomContext("agenda_longest_step_ms", text);
    AppointmentTicketIndex::of(store).keepReady();
    while (!AppointmentTicketIndex::of(store).isReady()) QApplication::processEvents();
    paintTheFirstScreen();
    const auto start = std::chrono::steady_clock::now();
    warmOneOffCosts();
    std::snprintf(text, sizeof text, "%.1f",
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    benchmark::AddCustomContext("one_off_warmup_ms", text);
}

// Runs the registered benchmarks over a generated clinic of about `records` records (or the "--records=" of
// the command line), then each show again in fresh processes (`runBenchmarksWithFirstShows`); `ready` gets the
// store before any timing and `done` after the last.
template <class Ready, class Done>
int runOverGeneratedClinic(int argc, char **argv, int records, Ready ready, Done done) {
    platform::tuneMemoryAllocator();
    platform::makeWorkersYieldToTheWindow(platform::workers());  // as the program does
    records = takeRecordCount(argc, argv, records);
    bool prepared = true;
    std::vector<std::string> childArguments{"--records=" + std::to_string(records)};
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--unprepared") == 0) {
            prepared = false;
            childArguments.push_back(argv[i]);
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            break;
        }
    takeFirstShowArguments(argc, argv, std::move(childArguments));
    QApplication app(argc, argv);
    // The program's style, palette, font and style sheet: a page polishes and lays out under them.
    applyAppTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("records", std::to_string(records));
    AppStore store;
    fillRealisticState(store, records, true);
    signInAsOwner(store);
    ready(store);
    if (prepared) prepareAsTheShell(store);
    runBenchmarksWithFirstShows();
    benchmark::Shutdown();
    done();
    return 0;
}

}  // namespace bench
