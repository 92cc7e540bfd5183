// The HTTP client against bare libcurl on the same loopback server. Each app
// benchmark times its raw baseline for the same number of iterations after
// its own loop and reports `ratio` = baseline time / app time (1.0: as fast as the baseline).

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/http/HttpClient.h"
#include "platform/http/testing/LocalServer.h"

namespace {

// 8 * 2^20 = 8,388,608 bytes.
constexpr std::size_t kBlobBytes = 8u << 20;
constexpr int kConcurrentRequests = 32;
// Has to divide kConcurrentRequests evenly: 32 / 4 gives each baseline thread 8 requests, while a
// width of 5 would give 6 each and only 30 in all.
constexpr int kWidth = 4;

// Started on first use and shared by all the benchmarks. The object is never deleted, so it keeps
// answering until the process ends and no static destructor takes it down.
http::testing::LocalServer& server() {
    static http::testing::LocalServer* s = [] {
        auto* s = new http::testing::LocalServer();
        // Static, so the handler below can use it without a capture and it lives as long as the
        // server does.
        static const std::string blob(kBlobBytes, 'b');
        // httplib closes a connection after a set number of requests; the high limit keeps
        // reconnects out of long loops on either side.
        s->server().set_keep_alive_max_count(1000000);
        s->server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"status":"0","result":"ok"})", "application/json");
        });
        s->server().Get("/blob", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(blob, "application/octet-stream");
        });
        s->start();
        return s;
    }();
    return *s;
}

// The process id keeps two runs at the same time from writing to the same file.
std::filesystem::path scratchFile(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string("bench_http_") + std::to_string(::getpid()) + "_" + name);
}

// Returns the total for all `n` calls, not the time of one. Callers pass state.iterations() after
// their own loop has ended, so both sides do the same number of rounds.
template <typename F>
double secondsFor(benchmark::IterationCount n, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < n; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, double appSeconds, double baselineSeconds, int perIteration,
            std::size_t bytesPerIteration = 0) {
    const double ops = static_cast<double>(state.iterations()) * perIteration;
    state.SetItemsProcessed(static_cast<std::int64_t>(ops));
    // Zero means the payload is not worth a throughput figure, and none is reported.
    if (bytesPerIteration) {
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesPerIteration));
    }
    state.counters["app_ns"] = appSeconds * 1e9 / ops;
    state.counters["baseline_ns"] = baselineSeconds * 1e9 / ops;
    state.counters["ratio"] = appSeconds > 0 ? baselineSeconds / appSeconds : 0;
}

// libcurl's write callback: it must return the number of bytes it was given, as any other count
// makes curl abort the transfer.
std::size_t appendTo(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One reused easy handle: the least a blocking request can cost.
class RawCurl {
  public:
    RawCurl() : easy_(curl_easy_init()) {
        // Keeps curl from using signals for its timeouts, which is required when handles run on
        // several threads, as in the concurrent baseline.
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &appendTo);
        // The handle keeps the address of body_, so the object has to stay where it was
        // constructed.
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
    }
    ~RawCurl() { curl_easy_cleanup(easy_); }

    // The handle keeps its connection open between calls, so only the first request to the server
    // pays for connecting.
    std::size_t get(const std::string& url) {
        body_.clear();
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        curl_easy_perform(easy_);
        return body_.size();
    }

    std::size_t getToFile(const std::string& url, const std::filesystem::path& path) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, nullptr);  // curl's own fwrite
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, f);
        curl_easy_perform(easy_);
        // Closing flushes what stdio still buffers; the file size read below would otherwise come
        // out short.
        std::fclose(f);
        // Options stay on the handle from one transfer to the next. Without this reset a later
        // get() would write to the closed file instead of body_.
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &appendTo);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
        return std::filesystem::file_size(path);
    }

  private:
    CURL* easy_;
    std::string body_;
};

// A blocking JSON-RPC sized call, as the server client makes off the main thread.
void BM_HttpSmallGet(benchmark::State& state) {
    // Calling server() here starts it, if need be, before the clock runs.
    const std::string url = server().url("/hello");
    http::HttpClient client;
    std::size_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto r = client.perform(http::Request::get(url));
        sink += r.isOk() ? r->body.size() : 0;
    }
    const double appSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Built before its timing begins, as the client was, so neither side is charged for setup,
    // though each opens its connection within its timed part.
    RawCurl raw;
    const double baseline = secondsFor(state.iterations(), [&] { sink += raw.get(url); });
    benchmark::DoNotOptimize(sink);
    report(state, appSeconds, baseline, 1);
}
// Wall time, because a request is mostly waiting and the server works on other threads, which this
// thread's CPU time would miss.
BENCHMARK(BM_HttpSmallGet)->UseRealTime();

void BM_HttpDownloadToMemory(benchmark::State& state) {
    const std::string url = server().url("/blob");
    http::HttpClient client;
    std::size_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto r = client.perform(http::Request::get(url));
        sink += r.isOk() ? r->body.size() : 0;
    }
    const double appSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    RawCurl raw;
    const double baseline = secondsFor(state.iterations(), [&] { sink += raw.get(url); });
    benchmark::DoNotOptimize(sink);
    report(state, appSeconds, baseline, 1, kBlobBytes);
}
BENCHMARK(BM_HttpDownloadToMemory)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_HttpDownloadToFile(benchmark::State& state) {
    const std::string url = server().url("/blob");
    const auto path = scratchFile("download");
    http::HttpClient client;
    std::size_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto req = http::Request::get(url);
        req.outputFile = path;
        auto r = client.perform(req);
        // The body goes to the file here, so the received count stands for the work done instead
        // of the body's size.
        sink += r.isOk() ? r->bytesReceived : 0;
    }
    const double appSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    RawCurl raw;
    const double baseline =
        secondsFor(state.iterations(), [&] { sink += raw.getToFile(url, path); });
    benchmark::DoNotOptimize(sink);
    // Only after the baseline, which writes to the same path.
    std::filesystem::remove(path);
    report(state, appSeconds, baseline, 1, kBlobBytes);
}
BENCHMARK(BM_HttpDownloadToFile)->UseRealTime()->Unit(benchmark::kMillisecond);

// Queued sends through the client's queue of 4, answered on a serial queue,
// against 4 threads that each loop over their share with one reused handle.
void BM_HttpConcurrentSends(benchmark::State& state) {
    const std::string url = server().url("/hello");
    http::HttpClient::Options options;
    options.maxConcurrentTransfers = kWidth;
    http::HttpClient client(options);
    // Being serial, it runs the replies one at a time.
    auto replies = foundation::DispatchQueue::serial("bench.http.replies");
    std::mutex mutex;
    std::condition_variable allDone;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Lives for one iteration and is captured by reference, so the wait below must see all 32
        // replies before the scope ends. The last reply counts and notifies under the lock, so the
        // waiter cannot go on until that reply has finished with it.
        int done = 0;
        for (int i = 0; i < kConcurrentRequests; ++i) {
            client.send(
                http::Request::get(url),
                [&](foundation::Result<http::Response>) {
                    std::lock_guard lock(mutex);
                    if (++done == kConcurrentRequests)
                        allDone.notify_one();
                },
                replies);
        }
        std::unique_lock lock(mutex);
        // The predicate also covers replies that all arrive before the wait begins, when the
        // notification finds nobody waiting.
        allDone.wait(lock, [&] { return done == kConcurrentRequests; });
    }
    const double appSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Created at full size and kept across iterations, so the handles never move and their
    // connections are reused. The threads are started anew each round, and that cost counts
    // towards the baseline.
    std::vector<RawCurl> handles(kWidth);
    const double baseline = secondsFor(state.iterations(), [&] {
        std::vector<std::thread> threads;
        for (auto& h : handles) {
            // Each thread gets a handle of its own, since a curl easy handle must not be used by
            // two threads at once.
            threads.emplace_back([&h, &url] {
                for (int i = 0; i < kConcurrentRequests / kWidth; ++i)
                    h.get(url);
            });
        }
        for (auto& t : threads)
            t.join();
    });
    // Both totals cover 32 requests an iteration, so the reported times are per request and
    // reflect the overlap of the transfers, not the latency of a single one.
    report(state, appSeconds, baseline, kConcurrentRequests);
}
BENCHMARK(BM_HttpConcurrentSends)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
