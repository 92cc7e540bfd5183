// Property lists and user defaults against bare libplist and bare POSIX
// writes. Each app benchmark times its raw baseline for the same number of
// iterations after its own loop and reports `ratio` = baseline time / app
// time (1.0: as fast as the baseline).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <plist/plist.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using foundation::Json;
using foundation::PropertyList;
using foundation::UserDefaults;

// A signed-in user's defaults: account keys, a few records, and the list of
// registered users, which grows with the directory.
Json typicalStore() {
    Json store = Json::object();
    for (int i = 0; i < 40; ++i) {
        store["Setting_" + std::to_string(i)] = "value " + std::to_string(i);
    }
    store["User_Mobile"] = "13800000000";
    store["User_NickName"] = "张三";
    store["CloudSync_Switch"] = "CloudSync_Yes";
    // The long array gives the store its bulk: 2000 strings from "13800000000" to "13800001999".
    // The LL suffix keeps the sum in 64 bits, since the first number is already beyond a 32-bit
    // int.
    Json users = Json::array();
    for (int i = 0; i < 2000; ++i) {
        users.push_back(std::to_string(13800000000LL + i));
    }
    store["VeskoUserArray"] = users;
    Json records = Json::array();
    for (int i = 0; i < 5; ++i) {
        records.push_back({{"name", "user" + std::to_string(i)},
                           {"User_Signin_Status", "is_Already_Signin"},
                           {"User_LastTime", "20140305102030"}});
    }
    store["User_DB_Array"] = records;
    return store;
}

// Runs f n times between two clock readings, so reading the clock adds next to nothing to each
// pass. The result is the total, not the time of one pass.
template <typename F>
double secondsFor(benchmark::IterationCount n, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < n; ++i) {
        f();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both times are totals over state.iterations() passes, so call this after the benchmark loop.
// With 1000 iterations, 0.2 s for the app and 0.1 s for the baseline give baseline_us = 100 and
// ratio = 0.5. An app time of zero reports a ratio of 0 instead of dividing by it.
void report(benchmark::State& state, double appSeconds, double baselineSeconds) {
    state.counters["baseline_us"] = baselineSeconds * 1e6 / static_cast<double>(state.iterations());
    state.counters["ratio"] = appSeconds > 0 ? baselineSeconds / appSeconds : 0;
}

// Goes through libplist's node tree, so xml has to be a property list that libplist can read. The
// string is built with an explicit length because binary data may hold zero bytes, and it copies
// the buffer before libplist frees it.
std::string binaryOf(const std::string& xml) {
    plist_t tree = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &tree);
    char* raw = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree, &raw, &length);
    std::string binary(raw, length);
    plist_to_bin_free(raw);
    plist_free(tree);
    return binary;
}

// PropertyList::parse (guards, conversion to Json) against libplist's parse
// and free alone.
void parseBenchmark(benchmark::State& state, const std::string& bytes, bool binary) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto parsed = PropertyList::parse(bytes);
        benchmark::DoNotOptimize(parsed);
    }
    const double app =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double baseline = secondsFor(state.iterations(), [&] {
        // The tree is freed inside the timed pass, just as `parsed` is destroyed at the end of
        // each pass of the app's loop.
        plist_t tree = nullptr;
        const auto length = static_cast<uint32_t>(bytes.size());
        if (binary) {
            plist_from_bin(bytes.data(), length, &tree);
        } else {
            plist_from_xml(bytes.data(), length, &tree);
        }
        benchmark::DoNotOptimize(tree);
        plist_free(tree);
    });
    // Counts the input of the app's loop only; the baseline runs after that loop has ended and
    // adds nothing to the library's own timing.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    report(state, app, baseline);
}

void BM_PropertyListParseXml(benchmark::State& state) {
    parseBenchmark(state, PropertyList::toXml(typicalStore()).value(), false);
}
BENCHMARK(BM_PropertyListParseXml)->UseRealTime();

void BM_PropertyListParseBinary(benchmark::State& state) {
    // The conversion happens once, before the clock starts, so only parsing is timed.
    parseBenchmark(state, binaryOf(PropertyList::toXml(typicalStore()).value()), true);
}
BENCHMARK(BM_PropertyListParseBinary)->UseRealTime();

// One setting changed and synchronized, against writing the same bytes with
// bare POSIX calls in the same durable way (temporary file, fsync, rename).
void BM_UserDefaultsSetAndSynchronize(benchmark::State& state) {
    // Declared before `defaults`, so the directory is removed only after the object that keeps its
    // file there is gone.
    foundation::testing::TemporaryDirectory temp;
    UserDefaults defaults(temp / "prefs.plist");
    const Json store = typicalStore();
    for (const auto& [key, value] : store.items()) {
        defaults.set(key, value);
    }
    int counter = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The counter gives every pass a value different from the last one, so no pass
        // synchronizes an unchanged setting.
        defaults.set("User_TimeStamp", std::to_string(++counter));
        benchmark::DoNotOptimize(defaults.synchronize());
    }
    const double app =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Taken after the loop, so it includes the last User_TimeStamp. Building the XML stays outside
    // the baseline's time, which covers the file calls alone.
    const std::string xml = PropertyList::toXml(defaults.dictionaryRepresentation()).value();
    const std::string target = (temp / "raw.plist").string();
    const std::string temporary = target + ".tmp";
    const double baseline = secondsFor(state.iterations(), [&] {
        // The temporary file lies beside the target because rename replaces a file in one step
        // only within one file system. The fsync comes before the rename so that the target's name
        // never points to contents not yet flushed.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        benchmark::DoNotOptimize(::write(fd, xml.data(), xml.size()));
        ::fsync(fd);
        ::close(fd);
        ::rename(temporary.c_str(), target.c_str());
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
    report(state, app, baseline);
}
// Wall time, because waiting for the disk in fsync hardly shows in CPU time.
BENCHMARK(BM_UserDefaultsSetAndSynchronize)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
