// The chat screen's paths against bare baselines, in one run:
//
// - open: a conversation of 100,000 messages opened to its first drawn
//   frame (screen made, newest page read, rows laid out, the screen drawn)
//   against reading the same page from SQLite and drawing its texts with
//   bare pango;
// - arrival: one received message into an open chat of 5,000 rows (store,
//   notice, append, its cell, the table's update) against building the new
//   row's cell alone; the app's cost must not grow with the rows shown;
// - growing arrivals (the soak): 5,000 messages one by one, 25 ms apart on
//   the clock, into an open chat that starts empty, with the conversation
//   list shown beside it (store, both screens' notices, both windows laid
//   out, the screen drawn in a frame); `ratio_last_to_first` is the first
//   thousand arrivals' time over the last thousand's (1.0: an arrival costs
//   the same in a full chat as in an empty one), beside the process's
//   resident memory as the chat fills, its growth from the 500th arrival
//   to the last, and the pictures each frame had to filter anew;
// - paging: a chat of 2,000 rows paged to the top against the bare page
//   reads of the same pages;
// - long text: a chat whose newest message is a text of 256 KiB (all the
//   server lets through) opened to its first frame beside an ordinary chat
//   of as many messages; `ratio_long_text` = the ordinary open's time over
//   the long one's (1.0: a long text costs nothing more);
// - paging memory: the C++ heap the open chat holds (counted by this
//   program's operator new) after 500 and after 2,000 rows paged in, per
//   row and per row beyond the 500th, beside what the same rows' records
//   alone take.
//
// Each app benchmark times its baseline for the same number of iterations
// after its own loop and reports `ratio` = baseline time / app time.

#include <benchmark/benchmark.h>
#include <cairo.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pango/pangocairo.h>

#include <atomic>
#include <map>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <new>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/GlobalCache.h"
#include "bench/ChatBench.h"
#include "app/testing/AppTestEnvironment.h"
#include "chat/parts/IMListViewController.h"
#include "chat/screen/IMInfoViewController.h"
#include "chat/screen/testing/FakeChatEngine.h"
#include "platform/foundation/HeapSetup.h"
#include "platform/media/ImageResources.h"
#include "platform/render/CairoGraphicsContext.h"
#include "platform/render/PangoFonts.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/NavigationController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "store/messages/AppIMDBServices.h"
#include "store/messages/Database.h"
#include "store/messages/IMDBAction.h"
#include "bench/Smoke.h"

// Bytes the program's C++ allocations hold now, on every thread (the store's
// queue allocates the records it reads on its own thread). Each block keeps
// its size in a header in front of it.
std::atomic<std::int64_t> gLiveBytes{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* operator new(std::size_t size) {
    auto* block = static_cast<char*>(std::malloc(size + kHeader));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    gLiveBytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    return block + kHeader;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    if (!p)
        return;
    auto* block = static_cast<char*>(p) - kHeader;
    gLiveBytes.fetch_sub(static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(block)),
                         std::memory_order_relaxed);
    std::free(block);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
// The non-throwing forms too: a sanitizer's runtime answers them with its
// own blocks otherwise, which have no header for the delete above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    operator delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double secondsFor(benchmark::IterationCount n, F&& f) {
    const auto start = Clock::now();
    for (benchmark::IterationCount i = 0; i < n; ++i)
        f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string textOf(int n) {
    static const char* const kTexts[] = {"好的，收到", "明天上午十点开会，记得带上材料。",
                                         "OK", "这个方案我看了，整体没问题，细节再对一下",
                                         "Let's meet at the lobby at 3pm [微笑]"};
    return std::string(kTexts[n % 5]) + " #" + std::to_string(n);
}

// One process-wide setting: the UI environment, the app, a store with the
// conversations the benchmarks open.
struct World : ChatBenchWorld {
    World() {
        // The smoke run's conversations are smaller; the paged one still
        // passes the 500 rows its memory figures read.
        fill("13900100000", static_cast<int>(bench::sized(100000, 2000)));
        fill("13900005000", static_cast<int>(bench::sized(5000, 500)));
        fill("13900002000", static_cast<int>(bench::sized(2000, 600)));
        fill(kOrdinaryPeer, kLongTextChatLength);
        std::string huge;
        while (huge.size() < 256 * 1024)
            huge += "这个方案我看了，整体没问题，细节再对一下。Let's meet at the lobby at 3pm. ";
        fill(kLongTextPeer, kLongTextChatLength, huge.substr(0, 256 * 1024 - 64));
    }

    static constexpr const char* kOrdinaryPeer = "13900000040";
    static constexpr const char* kLongTextPeer = "13900000041";
    static constexpr int kLongTextChatLength = 40;

    // `count` messages; the newest says `last` when one is given.
    void fill(const std::string& peer, int count, const std::string& last = {}) {
        store->dbQueue().inDatabase([&](store::Database& db) {
            (void)db.exec("begin");
            for (int i = 0; i < count; ++i) {
                char date[32];
                std::snprintf(date, sizeof date, "2026-%02d-%02d %02d:%02d:%02d", 1 + i / 40000,
                              1 + i / 1440 % 28, i / 60 % 24, i % 60, i % 60);
                store->insertMessageInfoAndMode(
                    std::string("chat"), std::string("XMPP_MODE_IS_CHAT"), peer,
                    peer + "-" + std::to_string(i),
                    i == count - 1 && !last.empty() ? last : textOf(i), std::string("model_0"),
                    std::string(date), std::string("1"), std::string(i % 3 ? "2" : "1"),
                    std::string("0"), std::string("kovara"), std::string("kovara"),
                    std::string("kovara"), std::string("kovara"), db);
            }
            (void)db.exec("commit");
        });
    }

    std::shared_ptr<IMInfoViewController> chatWith(const std::string& peer) {
        IMInfoViewController::Dependencies deps;
        deps.store = [s = store] { return s; };
        deps.app = &env.app();
        deps.engine = engine;
        deps.memberRecords = [](const std::vector<std::string>&) {
            return std::vector<foundation::Json>{};
        };
        auto chat = std::make_shared<IMInfoViewController>(deps);
        IMChatOpening opening;
        opening.imMode = "chat";
        opening.imJID = peer;
        opening.otherName = peer;
        chat->applyOpening(opening);
        return chat;
    }
};

World& world() {
    static World* w = new World();  // lives to the end of the process
    return *w;
}

// The same page read with bare SQL and its texts drawn with bare pango. The
// query is the one a plain program would write for a one-to-one chat's
// rows, which the conversation's date index serves.
void barePageAndDraw(const std::string& peer) {
    std::vector<std::string> texts;
    world().store->dbQueue().inDatabase([&](store::Database& db) {
        (void)db.forEachRow(
            "select Message from Message_Info_Table where PhoneJID=? and "
            "RoomJID='XMPP_MODE_IS_CHAT' order by Date desc, id desc limit 13;",
            {peer}, [&](const store::Row& row) { texts.push_back(row.string(0)); });
    });
    drawPageWithPango(texts, world().bareFrame);
}

void BM_OpenChatOf100000(benchmark::State& state) {
    auto& w = world();
    const std::string peer = "13900100000";
    const auto start = Clock::now();
    for (auto _ : state) {
        openToFirstFrame(w, w.chatWith(peer));
    }
    const double app = std::chrono::duration<double>(Clock::now() - start).count();
    const double bare = secondsFor(state.iterations(), [&] { barePageAndDraw(peer); });
    state.counters["ratio"] = bare / app;
    // As the project room's open reports them, so the two opens compare.
    state.counters["app_ms"] = app * 1e3 / static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bare * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OpenChatOf100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenChatWithALongText(benchmark::State& state) {
    auto& w = world();
    double longOpen = 0;
    double ordinaryOpen = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        openToFirstFrame(w, w.chatWith(World::kLongTextPeer));
        const auto between = Clock::now();
        openToFirstFrame(w, w.chatWith(World::kOrdinaryPeer));
        ordinaryOpen += std::chrono::duration<double>(Clock::now() - between).count();
        longOpen += std::chrono::duration<double>(between - start).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ratio_long_text"] = ordinaryOpen / longOpen;
    state.counters["long_ms"] = longOpen * 1e3 / n;
    state.counters["ordinary_ms"] = ordinaryOpen * 1e3 / n;
}
BENCHMARK(BM_OpenChatWithALongText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArrivalIntoChatOf5000(benchmark::State& state) {
    auto& w = world();
    const std::string peer = "13900005000";
    auto chat = w.chatWith(peer);
    auto nav = std::make_shared<ui::NavigationController>(chat);
    auto window = w.ui.showWindow(nav);
    window->layoutIfNeeded();
    // Every row of the conversation shown, as after paging through it.
    while (chat->core().rows().hasOlder())
        chat->core().loadOlderPage();
    window->layoutIfNeeded();
    int n = 0;
    double storing = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        const std::string id = "arrival-" + std::to_string(n++);
        const auto storeStart = Clock::now();
        w.store->receivedIMToDBandMode(std::string("chat"), std::string("XMPP_MODE_IS_CHAT"), peer,
                                       id, std::string("新消息"), std::string("model_0"),
                                       std::string("2026-12-31 23:59:59"), std::string("1"),
                                       std::string("2"), std::string("0"), std::string("kovara"),
                                       std::string("kovara"), std::string("kovara"),
                                       std::string("kovara"), std::string("kovara"));
        storing += std::chrono::duration<double>(Clock::now() - storeStart).count();
        chat->core().IMInfoNewMessage({{"RefreshMsgJID", peer}, {"RefreshMsgCount", "1"}});
        window->layoutIfNeeded();
    }
    // The main thread's part: without the store write the engine makes.
    const double app = std::chrono::duration<double>(Clock::now() - start).count() - storing;
    const MessageInfo last = chat->core().rows().rows().back();
    const int index = chat->core().rows().size() - 1;
    const double bare = secondsFor(state.iterations(), [&] {
        auto cell = chat->core().cells().build(last, index);
        benchmark::DoNotOptimize(chat->core().cells().height(last));
        benchmark::DoNotOptimize(cell);
    });
    state.counters["ratio"] = bare / app;
    state.counters["app_us"] = app * 1e6 / state.iterations();
    state.counters["bare_us"] = bare * 1e6 / state.iterations();
    state.counters["storing_us"] = storing * 1e6 / state.iterations();
    state.counters["rows"] = chat->core().rows().size();
    window.reset();
    nav.reset();
    chat.reset();
    w.ui.advance(0);
}
BENCHMARK(BM_ArrivalIntoChatOf5000)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(bench::iterations(500));

double heapInUse() {
    return static_cast<double>(gLiveBytes.load(std::memory_order_relaxed));
}

// The process's resident memory in MiB (VmRSS).
double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:"))
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
}

// Bytes freed and still held by the heap (glibc's arenas), in MiB: what
// blocks of many sizes made and dropped leave behind.
double heapHeldFreeMiB() {
#if defined(__GLIBC__)
    return static_cast<double>(mallinfo2().fordblks) / (1 << 20);
#else
    return 0;
#endif
}

// The screen drawn into the app's frame buffer, as the window draws a frame.
void drawFrame(ChatBenchWorld& w) {
    cairo_t* cr = cairo_create(w.appFrame.surface());
    const auto drawn = render::drawScreen(cr, 2, true);
    cairo_destroy(cr);
    cairo_surface_flush(w.appFrame.surface());
    benchmark::DoNotOptimize(drawn);
}

constexpr double kArrivalGap = 0.025;

void BM_ArrivalsIntoAGrowingChat(benchmark::State& state) {
    const int kArrivals = static_cast<int>(bench::sized(5000, 200));
    const int kWindow = static_cast<int>(bench::sized(1000, 50));
    auto& w = world();
    int round = 0;
    for (auto _ : state) {
        const std::string peer = "1390700" + std::to_string(1000 + round++);
        // The conversation list in a window of its own, listening as it does
        // while shown; the chat, empty, in another.
        IMListViewController::Dependencies listDeps;
        listDeps.store = [s = w.store] { return s; };
        listDeps.app = &w.env.app();
        auto list = std::make_shared<IMListViewController>(listDeps);
        auto listNav = std::make_shared<ui::NavigationController>(list);
        auto listWindow = w.ui.showWindow(listNav);
        auto chat = w.chatWith(peer);
        auto nav = std::make_shared<ui::NavigationController>(chat);
        auto window = w.ui.showWindow(nav);
        window->layoutIfNeeded();

        drawFrame(w);
        std::uint64_t placedBefore = 0;
        std::vector<double> times;
        times.reserve(kArrivals);
        double rssAt500 = 0, rssAt1000 = 0, rssAt2500 = 0, heapAt4000 = 0, heldAt500 = 0;
        std::map<int, std::pair<int, double>> heapAtRows;  // rows -> (arrival, heap)
        for (int n = 0; n < kArrivals; ++n) {
            char date[32];
            std::snprintf(date, sizeof date, "2026-12-01 %02d:%02d:%02d", n / 3600, n / 60 % 60,
                          n % 60);
            const auto start = Clock::now();
            w.store->receivedIMToDBandMode(
                std::string("chat"), std::string("XMPP_MODE_IS_CHAT"), peer,
                peer + "-" + std::to_string(n), textOf(n), std::string("model_0"),
                std::string(date), std::string("1"), std::string("2"), std::string("0"),
                std::string("kovara"), std::string("kovara"), std::string("kovara"),
                std::string("kovara"), std::string("kovara"));
            chat->core().IMInfoNewMessage({{"RefreshMsgJID", peer}, {"RefreshMsgCount", "1"}});
            foundation::NotificationCenter::defaultCenter().post(
                "ListNewMessage", foundation::Json::array({"chat", peer}));
            window->layoutIfNeeded();
            listWindow->layoutIfNeeded();
            // What the arrival handed back to the main thread (the list's
            // badge count, read off it) runs, as the app's loop runs it; left
            // queued it piled up here, 63 bytes an arrival, and was taken for
            // what the chat holds.
            foundation::RunLoop::main().runUntilIdle();
            // Arrivals 25 ms apart, as a busy sender's, each drawn in a frame
            // as the window draws it: the scroll to the newest row goes on
            // meanwhile, so the frame shows the rows part of the way there.
            w.ui.advance(kArrivalGap);
            drawFrame(w);
            if (n + 1 == kArrivals - kWindow)
                placedBefore = render::placedPictureCount();
            times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            if (n + 1 == 500) {
                rssAt500 = residentMiB();
                heldAt500 = heapHeldFreeMiB();
            }
            if (n + 1 == 1000)
                rssAt1000 = residentMiB();
            if (n + 1 == 2500)
                rssAt2500 = residentMiB();
            // The heap at the first arrival of the second half that left
            // this many rows in the window: compared with the end at the same
            // count, the window's fill does not count as growth.
            if (n + 1 >= kArrivals / 2)
                heapAtRows.try_emplace(static_cast<int>(chat->core().rows().size()), n,
                                       heapInUse());
            if (n + 1 == 4000)
                heapAt4000 = heapInUse();
        }
        double first = 0, last = 0;
        for (int i = 0; i < kWindow; ++i) {
            first += times[i];
            last += times[kArrivals - kWindow + i];
        }
        const double app = [&] {
            double total = 0;
            for (double t : times)
                total += t;
            return total;
        }();
        // The bare part of an arrival: the new row's cell built and measured.
        const MessageInfo newest = chat->core().rows().rows().back();
        const int index = chat->core().rows().size() - 1;
        const double bare = secondsFor(kArrivals, [&] {
            auto cell = chat->core().cells().build(newest, index);
            benchmark::DoNotOptimize(chat->core().cells().height(newest));
            benchmark::DoNotOptimize(cell);
        });
        state.counters["ratio"] = bare / app;
        state.counters["ratio_last_to_first"] = first / last;
        state.counters["first_1000_ms"] = first * 1000;
        state.counters["last_1000_ms"] = last * 1000;
        state.counters["rows"] = chat->core().rows().size();
        state.counters["listed"] = static_cast<double>(list->listArray().size());
        state.counters["rss_mib_1000"] = rssAt1000;
        state.counters["rss_mib_2500"] = rssAt2500;
        state.counters["rss_mib_5000"] = residentMiB();
        // Flat once the row window is full: what the last 4,500 arrivals added.
        state.counters["rss_mib_growth_500_to_5000"] = residentMiB() - rssAt500;
        // Of which freed but kept by the heap.
        state.counters["heap_held_free_mib_growth_500_to_5000"] = heapHeldFreeMiB() - heldAt500;
        // Pictures filtered anew onto the pixel grid over the last thousand
        // frames, per frame: the new row's bubble and avatar, not every
        // picture on screen again.
        state.counters["placed_pictures_per_arrival"] =
            static_cast<double>(render::placedPictureCount() - placedBefore) / kWindow;
        // What the C++ heap grew by over the last thousand arrivals, per arrival.
        state.counters["heap_bytes_per_arrival_last_1000"] = (heapInUse() - heapAt4000) / 1000;
        // The same at the same number of rows in the window: what arrivals
        // leave behind, whatever the window's fill.
        if (auto same = heapAtRows.find(static_cast<int>(chat->core().rows().size()));
            same != heapAtRows.end() && same->second.first < kArrivals - 1)
            state.counters["heap_bytes_per_arrival_same_rows"] =
                (heapInUse() - same->second.second) / (kArrivals - 1 - same->second.first);
        window.reset();
        nav.reset();
        chat.reset();
        listWindow.reset();
        listNav.reset();
        list.reset();
        w.ui.advance(0);
    }
}
BENCHMARK(BM_ArrivalsIntoAGrowingChat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(1));

void BM_PagingToTheTopOf2000(benchmark::State& state) {
    auto& w = world();
    const std::string peer = "13900002000";
    double app = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto chat = w.chatWith(peer);
        auto nav = std::make_shared<ui::NavigationController>(chat);
        auto window = w.ui.showWindow(nav);
        window->layoutIfNeeded();
        state.ResumeTiming();
        const auto start = Clock::now();
        while (chat->core().rows().hasOlder()) {
            chat->core().loadOlderPage();
            window->layoutIfNeeded();
        }
        app += std::chrono::duration<double>(Clock::now() - start).count();
        state.PauseTiming();
        window.reset();
        nav.reset();
        chat.reset();
        w.ui.advance(0);
        state.ResumeTiming();
    }
    const int total = w.store->getMessageCountByPhoneId(peer, "chat");
    const double bare = secondsFor(state.iterations(), [&] {
        for (int remaining = total - 13; remaining > 0; remaining -= 13) {
            const int count = std::min(13, remaining);
            benchmark::DoNotOptimize(
                w.store->getTopMessageInfo(count, remaining - count, peer, "chat"));
        }
    });
    state.counters["ratio"] = bare / app;
}
BENCHMARK(BM_PagingToTheTopOf2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PagingMemoryOf2000(benchmark::State& state) {
    auto& w = world();
    const std::string peer = "13900002000";
    for (auto _ : state) {
        const double before = heapInUse();
        auto chat = w.chatWith(peer);
        auto nav = std::make_shared<ui::NavigationController>(chat);
        auto window = w.ui.showWindow(nav);
        window->layoutIfNeeded();
        const double opened = heapInUse();
        const int firstRows = chat->core().rows().size();
        double peak = opened;
        double at500 = 0;
        int rowsAt500 = 0;
        while (chat->core().rows().hasOlder()) {
            chat->core().loadOlderPage();
            window->layoutIfNeeded();
            const double now = heapInUse();
            peak = std::max(peak, now);
            if (rowsAt500 == 0 && chat->core().rows().size() >= 500) {
                at500 = now;
                rowsAt500 = chat->core().rows().size();
            }
        }
        const double at2000 = heapInUse();
        const int rows = chat->core().rows().size();
        window.reset();
        nav.reset();
        chat.reset();
        w.ui.advance(0);

        // The same rows' records alone, as the store hands them out.
        const double bareBefore = heapInUse();
        auto records = w.store->getTopMessageInfo(rows, 0, peer, "chat");
        const double bareAfter = heapInUse();
        benchmark::DoNotOptimize(records);

        state.counters["rows"] = rows;
        state.counters["open_bytes"] = opened - before;
        state.counters["bytes_per_row_500"] = (at500 - opened) / (rowsAt500 - firstRows);
        state.counters["bytes_per_row_2000"] = (at2000 - opened) / (rows - firstRows);
        // What each further row costs once the cells near the screen are built.
        state.counters["bytes_per_row_500_to_2000"] = (at2000 - at500) / (rows - rowsAt500);
        state.counters["peak_bytes"] = peak - before;
        state.counters["record_bytes_per_row"] = (bareAfter - bareBefore) / rows;
    }
}
BENCHMARK(BM_PagingMemoryOf2000)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(1));

}  // namespace

// The heap set up as the app sets it up at its start.
int main(int argc, char** argv) {
    foundation::fixHeapBounds();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
