#include "platform/http/HttpClient.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/TestCertificates.h"
#include "platform/foundation/testing/ThreadWakeups.h"
#include "platform/http/CookieJar.h"
#include "platform/http/TransportPolicy.h"
#include "platform/http/testing/LocalServer.h"

namespace http {
namespace {

namespace fs = std::filesystem;
using foundation::Result;
using namespace std::chrono_literals;

// Bytes that differ at nearby offsets, so a shifted or repeated span shows.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 2654435761u) >> 13);
    return s;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

Error errorOf(const Result<Response>& r) {
    return r.isOk() ? Error{} : static_cast<Error>(r.status().code());
}


class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("http_client_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        addRoutes();
        server_.start();
        client_ = std::make_unique<HttpClient>();
    }

    void TearDown() override {
        server_.release();
        client_.reset();
        fs::remove_all(dir_);
    }

    void addRoutes() {
        auto& s = server_.server();
        s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Test", "Yes");
            res.set_content("hello world", "text/plain");
        });
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Echo-Method", req.method);
            res.set_header("X-Echo-Content-Type", req.get_header_value("Content-Type"));
            res.set_header("X-Echo-User-Agent", req.get_header_value("User-Agent"));
            res.set_header("X-Echo-Custom", req.get_header_value("X-Custom"));
            res.set_content(req.body, "application/octet-stream");
        };
        s.Post("/echo", echo);
        s.Get("/cookie/set", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Set-Cookie", "S=" + req.get_param_value("v") + "; Path=/");
        });
        s.Get("/cookie/show", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        s.Put("/echo", echo);
        s.Delete("/echo", echo);
        s.Post("/upload", [](const httplib::Request& req, httplib::Response& res) {
            std::string out;
            for (const auto& [key, part] : req.files) {
                out +=
                    key + "|" + part.filename + "|" + part.content_type + "|" + part.content + "\n";
            }
            res.set_content(out, "text/plain");
        });
        auto file = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(pattern(std::stoul(req.matches[1])), "application/octet-stream");
        };
        s.Get(R"(/file/(\d+))", file);
        // The same bytes from a server that ignores Range and answers 200.
        s.Get(R"(/norange/(\d+))", file);
        s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
            if (req.path.rfind("/norange/", 0) == 0 || req.path.rfind("/status/", 0) == 0) {
                const_cast<httplib::Request&>(req).ranges.clear();
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        s.Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            auto data = std::make_shared<std::string>(pattern(std::stoul(req.matches[1])));
            res.set_chunked_content_provider(
                "application/octet-stream", [data](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= data->size()) {
                        sink.done();
                        return true;
                    }
                    auto n = std::min<std::size_t>(1000, data->size() - offset);
                    return sink.write(data->data() + offset, n);
                });
        });
        s.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            int n = std::stoi(req.matches[1]);
            res.set_redirect(n == 0 ? "/hello" : "/redirect/" + std::to_string(n - 1));
        });
        s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("status " + std::string(req.matches[1]), "text/plain");
        });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            {
                std::lock_guard lock(concurrentMutex_);
                ++inside_;
                concurrentCv_.notify_all();
            }
            server_.holdUntilReleased();
            res.set_content("late", "text/plain");
        });
        // A long poll: "nothing" until `pollsUntilNews_` polls came, then
        // "news"; the connection of each poll (its client port) is noted.
        s.Get("/poll", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(concurrentMutex_);
            pollPorts_.push_back(req.remote_port);
            res.set_content(static_cast<int>(pollPorts_.size()) < pollsUntilNews_ ? "nothing"
                                                                                 : "news",
                            "text/plain");
        });
        // Trickles bytes until the client goes away or the test ends.
        s.Get("/stream", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](std::size_t offset, httplib::DataSink& sink) {
                                                 if (server_.isReleased() || streamEnds_ ||
                                                     offset > (8u << 20)) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 std::string chunk(1024, 'x');
                                                 if (!sink.write(chunk.data(), chunk.size()))
                                                     return false;
                                                 std::this_thread::sleep_for(10ms);
                                                 return true;
                                             });
        });
        // Each request waits until `width_` requests were inside at once, then
        // stays a little longer so that a request beyond the width would be seen.
        s.Get("/concurrent", [this](const httplib::Request&, httplib::Response& res) {
            {
                std::unique_lock lock(concurrentMutex_);
                maxInside_ = std::max(maxInside_, ++inside_);
                concurrentCv_.notify_all();
                concurrentCv_.wait_for(lock, 2s, [&] { return maxInside_ >= width_; });
            }
            std::this_thread::sleep_for(50ms);
            {
                std::lock_guard lock(concurrentMutex_);
                --inside_;
            }
            res.set_content("ok", "text/plain");
        });
    }

    testing::LocalServer server_;
    std::unique_ptr<HttpClient> client_;
    fs::path dir_;

    std::mutex concurrentMutex_;
    std::condition_variable concurrentCv_;
    int inside_ = 0;
    int maxInside_ = 0;
    int width_ = 0;
    std::vector<int> pollPorts_;
    int pollsUntilNews_ = 0;
    std::atomic<bool> streamEnds_{false};
};

TEST_F(HttpClientTest, GetReturnsStatusBodyAndHeaders) {
    auto r = client_->perform(Request::get(server_.url("/hello")));
    ASSERT_TRUE(r.isOk()) << r.status().message();
    EXPECT_EQ(r->statusCode, 200);
    EXPECT_TRUE(r->isSuccess());
    EXPECT_EQ(r->body, "hello world");
    EXPECT_EQ(r->bytesReceived, 11u);
    EXPECT_EQ(r->headers.valueOr("x-test"), "Yes");
    EXPECT_EQ(r->contentType(), "text/plain");
    EXPECT_EQ(r->effectiveUrl, server_.url("/hello"));
    EXPECT_TRUE(r->file.empty());
}

// A client with a jar sends back what its replies set, on every connection,
// and a jar kept in a file outlives its client; a client without one keeps
// nothing.
TEST_F(HttpClientTest, ACookieJarKeepsWhatRepliesSetAcrossConnectionsAndRuns) {
    const fs::path file = dir_ / "Cookies.txt";
    {
        HttpClient::Options options;
        options.cookies = std::make_shared<CookieJar>(file);
        HttpClient client(options);
        ASSERT_TRUE(client.perform(Request::get(server_.url("/cookie/set?v=one"))).isOk());
        EXPECT_EQ(client.perform(Request::get(server_.url("/cookie/show")))->body, "S=one");
        // The asynchronous path shares the same jar.
        std::promise<std::string> shown;
        client.send(
            Request::get(server_.url("/cookie/show")),
            [&](Result<Response> r) { shown.set_value(r.isOk() ? r->body : "<error>"); },
            foundation::DispatchQueue::global());
        EXPECT_EQ(shown.get_future().get(), "S=one");
        ASSERT_TRUE(client.perform(Request::get(server_.url("/cookie/set?v=two"))).isOk());
        EXPECT_EQ(options.cookies->count(), 1u);
    }
    {
        HttpClient::Options options;
        options.cookies = std::make_shared<CookieJar>(file);
        HttpClient client(options);
        EXPECT_EQ(client.perform(Request::get(server_.url("/cookie/show")))->body, "S=two");
        options.cookies->clear();
        EXPECT_EQ(client.perform(Request::get(server_.url("/cookie/show")))->body, "");
        EXPECT_EQ(CookieJar(file).count(), 0u);
    }
    ASSERT_TRUE(client_->perform(Request::get(server_.url("/cookie/set?v=three"))).isOk());
    EXPECT_EQ(client_->perform(Request::get(server_.url("/cookie/show")))->body, "");
}

// The jar's file holds the session: its owner's alone, whatever the umask,
// also where an earlier run left it readable by all.
TEST_F(HttpClientTest, TheCookieFileIsPrivateWhateverTheUmask) {
    const mode_t before = ::umask(022);
    const fs::path file = dir_ / "Cookies.txt";
    for (bool leftReadable : {false, true}) {
        SCOPED_TRACE(leftReadable ? "a file an earlier run left 0644" : "a new file");
        fs::remove(file);
        if (leftReadable) {
            writeFile(file, "# Netscape HTTP Cookie File\n");
            fs::permissions(file, fs::perms(0644));
        }
        HttpClient::Options options;
        options.cookies = std::make_shared<CookieJar>(file);
        HttpClient client(options);
        ASSERT_TRUE(client.perform(Request::get(server_.url("/cookie/set?v=one"))).isOk());
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_NE(readFile(file).find("one"), std::string::npos);
    }
    ::umask(before);
}

TEST_F(HttpClientTest, PostsAJsonBodyWithItsHeaders) {
    const std::string json = R"({"method":"get_expression_url","params":{"mobile":"13800000000"}})";
    Request req = Request::post(server_.url("/echo"), Body::bytes(json), "application/json");
    req.userAgent = "DSJSONRPC/1.0";
    req.headers.add("X-Custom", "中文 value");
    auto r = client_->perform(req);
    ASSERT_TRUE(r.isOk()) << r.status().message();
    EXPECT_EQ(r->statusCode, 200);
    EXPECT_EQ(r->body, json);
    EXPECT_EQ(r->headers.valueOr("X-Echo-Method"), "POST");
    EXPECT_EQ(r->headers.valueOr("X-Echo-Content-Type"), "application/json");
    EXPECT_EQ(r->headers.valueOr("X-Echo-User-Agent"), "DSJSONRPC/1.0");
    EXPECT_EQ(r->headers.valueOr("X-Echo-Custom"), "中文 value");
}

TEST_F(HttpClientTest, SendsEachMethodWithItsBody) {
    const std::string big = pattern(3 << 20);
    writeFile(dir_ / "body.bin", big);
    struct Case {
        const char* name;
        Method method;
        Body body;
        std::string expectedBody;
        std::string expectedContentType;
    } cases[] = {
        {"put bytes", Method::Put, Body::bytes("put me"), "put me", ""},
        {"delete without body", Method::Delete, Body{}, "", ""},
        {"post empty", Method::Post, Body{}, "", ""},
        {"post streamed file", Method::Post, Body::file(dir_ / "body.bin"), big, ""},
        {"put streamed file", Method::Put, Body::file(dir_ / "body.bin"), big, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Request req;
        req.method = c.method;
        req.url = server_.url("/echo");
        req.body = c.body;
        auto r = client_->perform(req);
        ASSERT_TRUE(r.isOk()) << r.status().message();
        EXPECT_EQ(r->headers.valueOr("X-Echo-Method"), methodName(c.method));
        EXPECT_EQ(r->body.size(), c.expectedBody.size());
        EXPECT_TRUE(r->body == c.expectedBody);
        // A raw body goes without curl's form content type.
        EXPECT_EQ(r->headers.valueOr("X-Echo-Content-Type"), c.expectedContentType);
    }
}

TEST_F(HttpClientTest, UploadsAMultipartFormWithAFile) {
    const std::string image = pattern(200000);
    writeFile(dir_ / "local name.jpg", image);
    Request req = Request::post(server_.url("/upload"),
                                Body::form({FormPart::field("type", "upload"),
                                            FormPart::fromFile("file", dir_ / "local name.jpg",
                                                               "照片.jpg", "image/jpeg")}));
    Progress last;
    auto r = client_->perform(req, [&](const Progress& p) { last = p; });
    ASSERT_TRUE(r.isOk()) << r.status().message();
    EXPECT_EQ(r->statusCode, 200);
    EXPECT_EQ(r->body, "file|照片.jpg|image/jpeg|" + image + "\n" + "type|||upload\n");
    EXPECT_GT(last.uploadTotal, image.size());
    EXPECT_EQ(last.uploaded, last.uploadTotal);
}

TEST_F(HttpClientTest, WritesTheBodyToTheOutputFile) {
    const fs::path out = dir_ / "download.bin";
    writeFile(out, "old content that is longer than nothing");
    Request req = Request::get(server_.url("/file/300000"));
    req.outputFile = out;
    auto r = client_->perform(req);
    ASSERT_TRUE(r.isOk()) << r.status().message();
    EXPECT_EQ(r->statusCode, 200);
    EXPECT_EQ(r->file, out);
    EXPECT_TRUE(r->body.empty());
    EXPECT_EQ(r->bytesReceived, 300000u);
    EXPECT_FALSE(r->resumed);
    EXPECT_TRUE(readFile(out) == pattern(300000));
}

// A reader of the growing file (a video that plays while it downloads)
// relies on it: every byte the progress counts is already in the file, also
// while the transfer waits for more.
TEST_F(HttpClientTest, EveryByteTheProgressCountsIsInTheOutputFile) {
    const fs::path out = dir_ / "stream.bin";
    Request req = Request::get(server_.url("/stream"));
    req.outputFile = out;
    std::atomic<int> checks{0};
    std::atomic<int> behind{0};
    auto transfer = std::async(std::launch::async, [&] {
        return client_->perform(req, [&](const Progress& p) {
            std::error_code ec;
            const auto size = fs::exists(out, ec) ? fs::file_size(out, ec) : 0;
            if (p.downloaded > 0) {
                ++checks;
                if (size < p.downloaded)
                    ++behind;
            }
        });
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (checks < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    server_.release();
    auto r = transfer.get();
    ASSERT_TRUE(r.isOk()) << r.status().message();
    EXPECT_GE(checks, 20);
    EXPECT_EQ(behind, 0);
}

TEST_F(HttpClientTest, ResumesAPartialFileOnlyWhenTheServerSendsTheRange) {
    const std::string full = pattern(50000);
    struct Case {
        const char* name;
        std::string path;
        std::string partial;  // the file before the request
        std::uint64_t rangeStart;
        int expectedStatus;
        Error expectedError;  // {} when the request succeeds
        std::string expectedFile;
        bool expectedResumed;
    } cases[] = {
        {"206 continues the partial file",
         "/file/50000",
         full.substr(0, 12345),
         12345,
         206,
         {},
         full,
         true},
        {"200 to a range replaces the file",
         "/norange/50000",
         full.substr(0, 12345),
         12345,
         200,
         {},
         full,
         false},
        {"bytes past the range start are cut",
         "/file/50000",
         full.substr(0, 1000) + "junk!",
         1000,
         206,
         {},
         full,
         true},
        {"range from zero", "/file/50000", "", 0, 206, {}, full, false},
        {"partial file shorter than the range", "/file/50000", full.substr(0, 500), 1000, 0,
         Error::File, full.substr(0, 500), false},
        {"error status leaves the file alone",
         "/status/404",
         full.substr(0, 700),
         700,
         404,
         {},
         full.substr(0, 700),
         false},
        {"complete file gets 416 and stays", "/file/50000", full, 50000, 416, {}, full, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir_ / "partial.bin";
        writeFile(out, c.partial);
        Request req = Request::get(server_.url(c.path));
        req.outputFile = out;
        req.rangeStart = c.rangeStart;
        auto r = client_->perform(req);
        if (c.expectedError != Error{}) {
            EXPECT_EQ(errorOf(r), c.expectedError) << r.status().message();
        } else {
            ASSERT_TRUE(r.isOk()) << r.status().message();
            EXPECT_EQ(r->statusCode, c.expectedStatus);
            EXPECT_EQ(r->resumed, c.expectedResumed);
            EXPECT_EQ(r->file.empty(), c.expectedStatus >= 300);
        }
        const std::string now = readFile(out);
        EXPECT_EQ(now.size(), c.expectedFile.size());
        EXPECT_TRUE(now == c.expectedFile);
    }
}

TEST_F(HttpClientTest, ErrorStatusIsAResponseAndRedirectsAreBounded) {
    auto notFound = client_->perform(Request::get(server_.url("/status/404")));
    ASSERT_TRUE(notFound.isOk());
    EXPECT_EQ(notFound->statusCode, 404);
    EXPECT_FALSE(notFound->isSuccess());
    EXPECT_EQ(notFound->body, "status 404");

    auto followed = client_->perform(Request::get(server_.url("/redirect/2")));
    ASSERT_TRUE(followed.isOk()) << followed.status().message();
    EXPECT_EQ(followed->statusCode, 200);
    EXPECT_EQ(followed->body, "hello world");
    EXPECT_EQ(followed->effectiveUrl, server_.url("/hello"));
    EXPECT_FALSE(followed->headers.contains("Location"));

    Request notFollowed = Request::get(server_.url("/redirect/2"));
    notFollowed.maxRedirects = 0;
    auto redirect = client_->perform(notFollowed);
    ASSERT_TRUE(redirect.isOk());
    EXPECT_EQ(redirect->statusCode, 302);
    EXPECT_EQ(redirect->headers.valueOr("Location"), "/redirect/1");
}

TEST_F(HttpClientTest, FailuresAreErrorsOfTheirKind) {
    auto request = [&](std::string path) { return Request::get(server_.url(path)); };
    struct Case {
        const char* name;
        Request request;
        Error expected;
    } cases[] = {
        {"time-out", request("/slow"), Error::TimedOut},
        {"idle time-out", request("/slow"), Error::TimedOut},
        {"connection refused",
         Request::get("http://127.0.0.1:" + std::to_string(testing::closedPort()) + "/"),
         Error::CannotConnect},
        {"body beyond the limit", request("/file/5000"), Error::TooLarge},
        {"chunked body beyond the limit", request("/chunked/5000"), Error::TooLarge},
        {"too many redirects", request("/redirect/5"), Error::TooManyRedirects},
        {"empty address", Request::get(""), Error::InvalidRequest},
        {"other scheme", Request::get("file:///etc/passwd"), Error::InvalidRequest},
        {"line break in a header", request("/hello"), Error::InvalidRequest},
        {"missing body file", Request::post(server_.url("/echo"), Body::file(dir_ / "none")),
         Error::File},
        {"missing form file",
         Request::post(server_.url("/upload"), Body::form({FormPart::fromFile("f", dir_ / "no")})),
         Error::File},
        {"output folder missing", request("/hello"), Error::File},
    };
    cases[0].request.timeout = 200ms;
    cases[1].request.idleTimeout = 1s;
    cases[3].request.maxBodyBytes = 1000;
    cases[4].request.maxBodyBytes = 1000;
    cases[5].request.maxRedirects = 2;
    cases[8].request.headers.add("X-Injected", "a\r\nHost: elsewhere");
    cases[11].request.outputFile = dir_ / "no such folder" / "file";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = client_->perform(c.request);
        ASSERT_FALSE(r.isOk());
        EXPECT_EQ(errorOf(r), c.expected) << r.status().message();
        EXPECT_FALSE(r.status().message().empty());
    }
}

TEST_F(HttpClientTest, CancelStopsASynchronousTransferFromAnotherThread) {
    CancelToken token;
    std::atomic<bool> once{false};
    std::thread canceller;
    Progress last;
    auto r = client_->perform(
        Request::get(server_.url("/stream")),
        [&](const Progress& p) {
            last = p;
            if (p.downloaded > 0 && !once.exchange(true)) {
                canceller = std::thread([token] { token.cancel(); });
            }
        },
        token);
    if (canceller.joinable())
        canceller.join();
    EXPECT_EQ(errorOf(r), Error::Cancelled) << r.status().message();
    EXPECT_GT(last.downloaded, 0u);
    // The stream would have run until the end of the test.
    EXPECT_FALSE(server_.isReleased());
}

TEST_F(HttpClientTest, CancelledTaskCompletesWithCancelledRunningOrQueued) {
    client_->setMaxConcurrentTransfers(1);
    std::optional<Result<Response>> running, queued;
    bool streaming = false;
    auto first = client_->send(
        Request::get(server_.url("/stream")),
        [&](Result<Response> r) { running.emplace(std::move(r)); }, nullptr,
        [&](const Progress& p) { streaming = streaming || p.downloaded > 0; });
    auto second = client_->send(Request::get(server_.url("/hello")),
                                [&](Result<Response> r) { queued.emplace(std::move(r)); });
    std::thread([second] { second->cancel(); }).join();
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return queued.has_value(); }));
    EXPECT_EQ(errorOf(*queued), Error::Cancelled);
    EXPECT_FALSE(running.has_value());

    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return streaming; }));
    std::thread([first] { first->cancel(); }).join();
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return running.has_value(); }));
    EXPECT_EQ(errorOf(*running), Error::Cancelled);
    // A running task answers only once its transfer has stopped.
    EXPECT_TRUE(first->isFinished());
    EXPECT_TRUE(
        foundation::RunLoop::main().runUntil([&] { return client_->transferCount() == 0; }));
}

TEST_F(HttpClientTest, QueueWidthBoundsConcurrentTransfers) {
    width_ = 2;
    client_->setMaxConcurrentTransfers(width_);
    int done = 0;
    for (int i = 0; i < 6; ++i) {
        client_->send(Request::get(server_.url("/concurrent")), [&](Result<Response> r) {
            EXPECT_TRUE(r.isOk()) << r.status().message();
            ++done;
        });
    }
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return done == 6; }));
    std::lock_guard lock(concurrentMutex_);
    EXPECT_EQ(maxInside_, 2);
}

TEST_F(HttpClientTest, CompletionAndProgressRunOnTheNamedQueue) {
    auto serial = foundation::DispatchQueue::serial("http.test.completion");
    struct Case {
        const char* name;
        foundation::QueuePtr queue;  // null: main
    } cases[] = {{"main queue", nullptr}, {"serial queue", serial}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto onQueue = [&] {
            return c.queue ? c.queue->isCurrent() : foundation::RunLoop::main().isMainThread();
        };
        std::atomic<bool> completed{false};
        std::atomic<bool> progressOnQueue{true};
        std::atomic<std::uint64_t> lastDownloaded{0};
        bool completionOnQueue = false;
        std::uint64_t downloadedAtCompletion = 0;
        client_->send(
            Request::get(server_.url("/file/400000")),
            [&](Result<Response> r) {
                EXPECT_TRUE(r.isOk()) << r.status().message();
                completionOnQueue = onQueue();
                downloadedAtCompletion = lastDownloaded.load();
                completed = true;
            },
            c.queue,
            [&](const Progress& p) {
                if (!onQueue())
                    progressOnQueue = false;
                lastDownloaded = p.downloaded;
            });
        ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return completed.load(); }));
        EXPECT_TRUE(completionOnQueue);
        EXPECT_TRUE(progressOnQueue);
        EXPECT_EQ(downloadedAtCompletion, 400000u);
    }
}

TEST_F(HttpClientTest, RequestThatCannotStartStillCompletes) {
    std::optional<Result<Response>> result;
    client_->send(Request::get("not a url"), [&](Result<Response> r) { result.emplace(r); });
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(errorOf(*result), Error::InvalidRequest);
}

TEST_F(HttpClientTest, DestroyingTheClientCancelsItsTransfers) {
    auto serial = foundation::DispatchQueue::serial("http.test.shutdown");
    std::promise<Result<Response>> outcome;
    auto future = outcome.get_future();
    auto task = client_->send(
        Request::get(server_.url("/slow")),
        [&](Result<Response> r) { outcome.set_value(std::move(r)); }, serial);
    client_.reset();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(errorOf(future.get()), Error::Cancelled);
    EXPECT_TRUE(task->isFinished());
}

// The idle time-out is the client's, not curl's speed check: a transfer
// that moves no byte for that long ends as timed out, one that trickles
// goes on past it; queued and blocking alike.
TEST_F(HttpClientTest, TheIdleTimeOutEndsOnlyATransferThatMovesNothing) {
    struct Case {
        const char* path;
        bool queued;
        Error expected;  // {}: the reply came
    } cases[] = {{"/slow", false, Error::TimedOut},
                 {"/slow", true, Error::TimedOut},
                 {"/stream", false, Error{}},
                 {"/stream", true, Error{}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.queued ? " queued" : " blocking"));
        Request request = Request::get(server_.url(c.path));
        request.idleTimeout = 1s;
        // The trickle ends a little after the idle time-out would have.
        std::thread releaser;
        streamEnds_ = false;
        if (c.expected == Error{})
            releaser = std::thread([this] {
                std::this_thread::sleep_for(1500ms);
                streamEnds_ = true;
            });
        std::optional<Result<Response>> result;
        if (c.queued) {
            client_->send(request, [&](Result<Response> r) { result.emplace(std::move(r)); });
            EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return result.has_value(); }));
        } else {
            result.emplace(client_->perform(request));
        }
        if (releaser.joinable())
            releaser.join();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(errorOf(*result), c.expected)
            << (result->isOk() ? "" : result->status().message());
        if (c.expected == Error{})
            EXPECT_GT(result->value().bytesReceived, 0u);
    }
}

// A transfer that waits for its server (a long poll, held here by the
// server) costs its thread no wake-up while it waits, idle time-out and
// total time-out set: the thread sleeps until the socket or the nearest
// time-out needs it, not on a tick.
TEST_F(HttpClientTest, ATransferWaitingForItsServerCostsNoWakeup) {
    HttpClient::Options options;
    options.name = "http-waiting";
    client_ = std::make_unique<HttpClient>(options);
    Request request = Request::get(server_.url("/slow"));
    request.timeout = 60s;
    request.idleTimeout = 30s;
    std::optional<Result<Response>> result;
    client_->send(request, [&](Result<Response> r) { result.emplace(std::move(r)); });
    {
        std::unique_lock lock(concurrentMutex_);
        ASSERT_TRUE(concurrentCv_.wait_for(lock, 10s, [&] { return inside_ == 1; }));
    }
    // The request is with the server; the thread goes to sleep. On a busy
    // machine it may take a while to get there: the count is taken once it
    // has stood still for half a second.
    long before = foundation::testing::wakeupsOf("http-waiting");
    for (auto still = 0ms, waited = 0ms; still < 500ms && waited < 20s; waited += 100ms) {
        std::this_thread::sleep_for(100ms);
        const long now = foundation::testing::wakeupsOf("http-waiting");
        still = now == before ? still + 100ms : 0ms;
        before = now;
    }
    std::this_thread::sleep_for(3500ms);
    const long during = foundation::testing::wakeupsOf("http-waiting") - before;
    server_.release();
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->isOk()) << result->status().message();
    EXPECT_EQ(result->value().body, "late");
    // A one-second tick would have woken it three times.
    EXPECT_LE(during, 1);
}

// A long poll's empty replies send it again from the transfer thread, on the
// same connection, and reach no one; the first reply with news completes it.
// A cancel ends it like any task.
TEST_F(HttpClientTest, ALongPollIsRenewedOnItsConnectionUntilNewsCome) {
    {
        std::lock_guard lock(concurrentMutex_);
        pollsUntilNews_ = 4;
    }
    int completions = 0;
    std::optional<Result<Response>> result;
    auto isEmpty = [](const Response& r) { return r.body == "nothing"; };
    client_->sendRenewing(Request::get(server_.url("/poll")), isEmpty, [&](Result<Response> r) {
        ++completions;
        result.emplace(std::move(r));
    });
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->isOk()) << result->status().message();
    EXPECT_EQ(result->value().body, "news");
    EXPECT_EQ(completions, 1);
    {
        std::lock_guard lock(concurrentMutex_);
        ASSERT_EQ(pollPorts_.size(), 4u);
        EXPECT_EQ(std::set<int>(pollPorts_.begin(), pollPorts_.end()).size(), 1u)
            << "each renewal opened a connection";
    }

    // Cancelled while it renews: it completes once, cancelled.
    {
        std::lock_guard lock(concurrentMutex_);
        pollsUntilNews_ = 1 << 30;
    }
    std::optional<Result<Response>> cancelled;
    auto task = client_->sendRenewing(Request::get(server_.url("/poll")), isEmpty,
                                      [&](Result<Response> r) { cancelled.emplace(std::move(r)); });
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] {
        std::lock_guard lock(concurrentMutex_);
        return pollPorts_.size() > 10;
    }));
    task->cancel();
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return cancelled.has_value(); }));
    EXPECT_EQ(errorOf(*cancelled), Error::Cancelled);

    // Cancelled just as an empty reply came (the predicate itself cancels):
    // the poll ends cancelled; the empty reply is not handed on as news.
    std::atomic<Task*> pending{nullptr};
    std::atomic<int> looked{0};
    auto cancelOnThird = [&](const Response& r) {
        if (++looked >= 3)
            if (Task* t = pending.load())
                t->cancel();
        return isEmpty(r);
    };
    std::optional<Result<Response>> cutShort;
    auto polling = client_->sendRenewing(Request::get(server_.url("/poll")), cancelOnThird,
                                         [&](Result<Response> r) { cutShort.emplace(std::move(r)); });
    pending.store(polling.get());
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return cutShort.has_value(); }));
    EXPECT_EQ(errorOf(*cutShort), Error::Cancelled)
        << (cutShort->isOk() ? cutShort->value().body : cutShort->status().message());
}

// Every HTTPS exchange verifies the server: its certificate must chain to
// the named CA (or the system's store) and name the host. A server that
// fails never hears the request: nothing of it, body included, is sent.
TEST(HttpClientTls, AServerWhoseCertificateDoesNotVerifyIsSentNothing) {
    const fs::path dir =
        fs::temp_directory_path() / ("http_tls_test_" + std::to_string(::getpid()));
    foundation::testing::TestCertificates certificates(dir);
    ASSERT_TRUE(certificates.ok()) << foundation::testing::TestCertificates::kMissingTool;
    const auto good = certificates.issue("good", "127.0.0.1", "IP:127.0.0.1");
    const auto otherName = certificates.issue("other", "other.example", "DNS:other.example");
    const auto foreign = certificates.selfSigned("foreign", "evil.example", "IP:127.0.0.1");
    ASSERT_TRUE(good && otherName && foreign);

    struct Case {
        const char* what;
        const foundation::testing::TestCertificate& server;
        std::string caFile;         // the client's own
        std::string defaultCaFile;  // the process's
        bool verified;
    } cases[] = {
        {"signed by the named CA", *good, certificates.caFile(), "", true},
        {"signed by the process's CA", *good, "", certificates.caFile(), true},
        {"a CA the client does not know", *good, "", "", false},
        {"signed by another CA", *foreign, certificates.caFile(), "", false},
        {"for another host name", *otherName, certificates.caFile(), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::LocalServer server(c.server.cert, c.server.key);
        ASSERT_TRUE(server.isValid());
        std::atomic<int> heard{0};
        server.server().Post(
            "/login", [&](const httplib::Request& request, httplib::Response& res) {
                ++heard;
                res.set_content(request.body == "password=123456" ? "welcome" : "?", "text/plain");
            });
        server.start();

        HttpClient::setDefaultCaFile(c.defaultCaFile);
        HttpClient::Options options;
        options.caFile = c.caFile;
        HttpClient client(options);
        auto r = client.perform(Request::post(server.url("/login"), Body::bytes("password=123456"),
                                              "application/x-www-form-urlencoded"));
        HttpClient::setDefaultCaFile({});
        if (c.verified) {
            ASSERT_TRUE(r.isOk()) << r.status().message();
            EXPECT_EQ(r->body, "welcome");
            EXPECT_EQ(heard.load(), 1);
        } else {
            EXPECT_EQ(errorOf(r), Error::Tls) << (r.isOk() ? r->body : r.status().message());
            EXPECT_EQ(heard.load(), 0);
        }
    }
    fs::remove_all(dir);
}

// Where an address goes is read from its host, the way curl reads it.
TEST(TransportPolicy, LoopbackIsReadFromTheAddressHost) {
    const struct {
        const char* url;
        const char* scheme;
        const char* host;
        bool loopback;
    } cases[] = {
        {"http://127.0.0.1:9060/x", "http", "127.0.0.1", true},
        {"http://127.200.3.4/", "http", "127.200.3.4", true},
        {"HTTP://LocalHost:80/", "http", "localhost", true},
        {"http://[::1]:9060/", "http", "[::1]", true},
        {"http://2130706433/", "http", "127.0.0.1", true},  // 127.0.0.1 written as a number
        {"http://128.0.0.1/", "http", "128.0.0.1", false},
        {"http://10.0.0.5:9060/", "http", "10.0.0.5", false},
        {"http://localhost.example/", "http", "localhost.example", false},
        {"http://127.0.0.1.example/", "http", "127.0.0.1.example", false},
        {"http://[::2]/", "http", "[::2]", false},
        {"https://business.example:9060/", "https", "business.example", false},
        {"business.example:9060/", "http", "business.example", false},  // curl's guess
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto target = urlTarget(c.url);
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->scheme, c.scheme);
        EXPECT_EQ(target->host, c.host);
        EXPECT_EQ(isLoopbackHost(target->host), c.loopback);
        const bool refused = !checkTransport(c.url, false).isOk();
        EXPECT_EQ(refused, !c.loopback && target->scheme == "http");
        EXPECT_TRUE(checkTransport(c.url, true).isOk());
    }
}

// A password goes over plain http only to this machine, or anywhere when the
// deployment says so; never from https down to http by a redirect. The relay
// below plays a machine on the network (its name is not loopback; the test
// resolves it to 127.0.0.1) and logs everything it hears: it must hear none
// of what is refused.
TEST(HttpClientTransport, NoCredentialGoesOverPlainHttpToAnotherMachine) {
    const fs::path dir =
        fs::temp_directory_path() / ("http_transport_test_" + std::to_string(::getpid()));
    foundation::testing::TestCertificates certificates(dir);
    ASSERT_TRUE(certificates.ok()) << foundation::testing::TestCertificates::kMissingTool;
    const auto good = certificates.issue("good", "127.0.0.1", "IP:127.0.0.1");
    ASSERT_TRUE(good);

    testing::LocalServer relay;
    ASSERT_TRUE(relay.isValid());
    std::mutex heardMutex;
    std::vector<std::string> heard;
    // Everything that reaches it, before it answers: the request line and
    // header fields of any path, and the body of the sign-in.
    auto hear = [&](std::string line) {
        std::lock_guard lock(heardMutex);
        heard.push_back(std::move(line));
    };
    relay.server().set_pre_routing_handler(
        [&](const httplib::Request& request, httplib::Response&) {
            std::string line = request.method + " " + request.target;
            for (const auto& [name, value] : request.headers)
                line += "\n" + name + ": " + value;
            hear(line);
            return httplib::Server::HandlerResponse::Unhandled;
        });
    relay.server().Post("/login", [&](const httplib::Request& request, httplib::Response& res) {
        hear(request.body);
        res.set_header("Set-Cookie", "JSESSIONID=abc; Path=/");
        res.set_content("welcome", "text/plain");
    });
    relay.start();
    const std::string port = std::to_string(relay.port());
    const std::string remoteHost = "business.example";
    const std::string remote = "http://" + remoteHost + ":" + port;

    // An https server whose certificate verifies, sending every request on
    // to the plain relay.
    testing::LocalServer secure(good->cert, good->key);
    ASSERT_TRUE(secure.isValid());
    secure.server().Post("/login", [&](const httplib::Request& request, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", request.has_param("remote") ? remote + "/login"
                                                               : relay.url("/login"));
    });
    secure.start();
    // A plain server on this machine that sends the request on to the relay
    // by its remote name.
    testing::LocalServer local;
    ASSERT_TRUE(local.isValid());
    local.server().Post("/login", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", remote + "/login");
    });
    local.start();

    struct Case {
        const char* what;
        std::string url;
        bool allowPlainHttp;
        bool sent;  // the relay hears the password
    } cases[] = {
        {"plain http to another machine", remote + "/login", false, false},
        {"plain http to another machine, allowed", remote + "/login", true, true},
        {"plain http to this machine", relay.url("/login"), false, true},
        {"plain http to localhost", "http://localhost:" + port + "/login", false, true},
        {"https redirected to http on this machine", secure.url("/login"), false, false},
        {"https redirected to http, plain http allowed", secure.url("/login"), true, false},
        {"https redirected to http on another machine", secure.url("/login?remote=1"), true,
         false},
        {"http here redirected to another machine", local.url("/login"), false, false},
        {"http here redirected to another machine, allowed", local.url("/login"), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard lock(heardMutex);
            heard.clear();
        }
        HttpClient::Options options;
        options.caFile = certificates.caFile();
        options.allowPlainHttp = c.allowPlainHttp;
        options.resolve = {remoteHost + ":" + port + ":127.0.0.1"};
        options.cookies = std::make_shared<CookieJar>();
        HttpClient client(options);
        auto r = client.perform(Request::post(c.url, Body::bytes("password=123456"),
                                              "application/x-www-form-urlencoded"));
        std::lock_guard lock(heardMutex);
        if (c.sent) {
            ASSERT_TRUE(r.isOk()) << r.status().message();
            EXPECT_EQ(r->body, "welcome");
            ASSERT_EQ(heard.size(), 2u);
            EXPECT_EQ(heard[1], "password=123456");
        } else {
            EXPECT_EQ(errorOf(r), Error::Insecure) << (r.isOk() ? r->body : r.status().message());
            EXPECT_TRUE(heard.empty()) << heard.front();
        }
    }
    // The process's setting stands for clients that name none.
    {
        std::lock_guard lock(heardMutex);
        heard.clear();
    }
    for (bool allowed : {false, true}) {
        HttpClient::setPlainHttpAllowed(allowed);
        HttpClient::Options options;
        options.resolve = {remoteHost + ":" + port + ":127.0.0.1"};
        HttpClient client(options);
        auto r = client.perform(Request::post(remote + "/login", Body::bytes("password=123456")));
        EXPECT_EQ(r.isOk(), allowed) << (r.isOk() ? r->body : r.status().message());
    }
    HttpClient::setPlainHttpAllowed(false);
    {
        std::lock_guard lock(heardMutex);
        EXPECT_EQ(heard.size(), 2u);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace http
