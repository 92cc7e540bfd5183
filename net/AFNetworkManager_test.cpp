// The download manager against a local file server that answers ranges with
// an ETag, honours If-Range and can break a transfer off half-way.

#include "net/AFNetworkManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "net/NetError.h"
#include "net/testing/NetTestSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/testing/ExitRace.h"
#include "platform/http/testing/LocalServer.h"

namespace {

using foundation::Json;
using foundation::Status;
using net::testing::runMainUntil;
namespace files = foundation::files;

// Serves one 6000-byte body from memory on two routes and records what clients ask, so the tests
// can compare requests, files and callbacks. "/file" answers from the asked offset to the end,
// checks If-Range, and can hold a reply or break it off; "/ranged" answers exactly the range asked
// for. Handlers run on the server's threads, so a test takes the mutex to read the records or to
// change the body between requests. DownloadTest points a manager at these routes and runs the
// main queue until its callbacks arrive.
class FileServer {
  public:
    FileServer() {
        server.server().Get("/file",
                            [this](const httplib::Request& request, httplib::Response& response) {
                                serve(request, response);
                            });
        server.server().Get("/ranged", [this](const httplib::Request& request, httplib::Response& response) {
            serveRange(request, response);
        });
        server.start();
    }

    void serve(const httplib::Request& request, httplib::Response& response) {
        std::string body;
        std::string etag;
        std::optional<std::size_t> cut;
        {
            // Takes one consistent snapshot of body, tag and cut, and clears the cut so that it
            // hits a single request: the retry after a broken transfer runs through.
            std::lock_guard lock(mutex);
            ++hits;
            ranges.push_back(request.get_header_value("Range"));
            ifRanges.push_back(request.get_header_value("If-Range"));
            body = content;
            etag = tag;
            cut = cutAfter;
            cutAfter.reset();
        }
        // Waits outside the lock, so a test can still take the mutex while a reply is held.
        if (hold)
            server.holdUntilReleased();
        response.set_header("ETag", etag);
        std::size_t from = 0;
        // A stale If-Range makes the range void, and the whole body then goes out from offset 0
        // with the new tag.
        const bool rangeValid =
            !request.has_header("If-Range") || request.get_header_value("If-Range") == etag;
        // The handler slices the body itself. The parsed ranges are cleared on each path, because
        // the library would otherwise apply them to the reply a second time.
        auto& asked = const_cast<httplib::Ranges&>(request.ranges);
        if (!asked.empty() && rangeValid) {
            from = static_cast<std::size_t>(asked[0].first);
            if (from >= body.size()) {
                asked.clear();
                response.status = 416;
                response.set_header("Content-Range", "bytes */" + std::to_string(body.size()));
                return;
            }
        }
        asked.clear();
        // The end of the asked range is ignored: 100-149 is answered with 100-5999. The range-read
        // test needs this as its wrong answer.
        if (from > 0) {
            response.status = 206;
            response.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                     std::to_string(body.size() - 1) + "/" +
                                                     std::to_string(body.size()));
        }
        const std::string part = body.substr(from);
        // The provider runs after this handler has returned, so it holds its own copies of the
        // bytes and the cut. The full length is announced even when a cut follows, which lets the
        // client notice the loss.
        response.set_content_provider(
            part.size(), "application/octet-stream",
            [part, cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // The cut counts from the start of this reply, not of the file. With a cut of 1000
                // the first call sends at most 1000 bytes, and the call at offset 1000 ends the
                // connection.
                if (cut && offset >= *cut)
                    return false;  // the connection drops here
                std::size_t n = std::min(length, part.size() - offset);
                if (cut)
                    n = std::min(n, *cut - offset);
                sink.write(part.data() + offset, n);
                return true;
            });
    }

    // Exactly the one range asked for, as a file server answers it.
    void serveRange(const httplib::Request& request, httplib::Response& response) {
        auto& asked = const_cast<httplib::Ranges&>(request.ranges);
        const std::string& body = content;
        if (asked.size() != 1 || asked[0].first < 0) {
            response.status = 400;
            return;
        }
        const auto first = static_cast<std::size_t>(asked[0].first);
        // A negative end stands for an open range and becomes the last byte.
        auto last = asked[0].second < 0 ? body.size() - 1 : static_cast<std::size_t>(asked[0].second);
        asked.clear();
        if (first >= body.size()) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(body.size()));
            return;
        }
        // A range that runs past the end is shortened: 5990-6039 becomes 5990-5999, ten bytes.
        last = std::min(last, body.size() - 1);
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                 std::to_string(body.size()));
        response.set_content(body.substr(first, last - first + 1), "application/octet-stream");
    }

    std::string url() { return server.url("/file"); }

    http::testing::LocalServer server;
    std::mutex mutex;
    int hits = 0;
    std::vector<std::string> ranges;
    std::vector<std::string> ifRanges;
    // The letter changes at 3000, so a range across the middle shows an offset that is wrong by
    // even one byte.
    std::string content = std::string(3000, 'a') + std::string(3000, 'b');
    std::string tag = "\"v1\"";
    std::optional<std::size_t> cutAfter;
    // Atomic because the handler reads it without the mutex.
    std::atomic<bool> hold{false};
};

class DownloadTest : public ::testing::Test {
  protected:
    DownloadTest() : fixture(server.url()) {
        // Partial files and finished files get separate folders under the test's own root. Neither
        // folder is created here; a test that puts a file there beforehand makes the folder first.
        net::AFNetworkManager::Options options;
        options.addresses = fixture.client->addresses();
        options.cacheFolder = fixture.env.root().path() / "cache";
        manager = net::AFNetworkManager::create(fixture.env.app(), options);
        folder = (fixture.env.root().path() / "dest").string();
    }

    // The callbacks keep a reference to this object, so it must live until the transfer ends or
    // another request has replaced them.
    struct Result {
        bool success = false;
        bool failure = false;
        Status error;
        std::vector<std::pair<std::int64_t, std::int64_t>> progress;
        bool done() const { return success || failure; }
    };

    net::AFNetworkManager::DownloadCallbacks callbacks(Result& result) {
        net::AFNetworkManager::DownloadCallbacks c;
        c.progress = [&result](std::int64_t done, std::int64_t total) {
            result.progress.emplace_back(done, total);
        };
        c.success = [&result](const http::Response&) { result.success = true; };
        c.failure = [&result](const Status& error) {
            result.failure = true;
            result.error = error;
        };
        return c;
    }

    std::string read(const std::string& name) {
        // A missing file gives a text that no test serves, so a comparison fails readably.
        return files::readFile(std::filesystem::path(folder) / name).valueOr("<missing>");
    }

    // The order matters: the server must be running before the fixture takes its URL, and the
    // manager is released before the fixture whose app it refers to.
    FileServer server;
    net::testing::ClientFixture fixture;
    std::shared_ptr<net::AFNetworkManager> manager;
    std::string folder;
};

TEST_F(DownloadTest, ACutTransferResumesWithARangeAndItsValidator) {
    server.cutAfter = 1000;
    Result first;
    manager->setDownloadWithURL(server.url(), folder, "f.bin", callbacks(first));
    ASSERT_TRUE(runMainUntil([&] { return first.done(); }));
    EXPECT_TRUE(first.failure);
    EXPECT_FALSE(manager->isInDownQueueByURL(server.url()));
    // The 1000 bytes received before the break must survive the failure, since the next request
    // resumes from them.
    EXPECT_EQ(files::sizeOf(manager->partialFileForUrl(server.url())).valueOr(0), 1000u);

    Result second;
    manager->setDownloadWithURL(server.url(), folder, "f.bin", callbacks(second));
    ASSERT_TRUE(runMainUntil([&] { return second.done(); }));
    ASSERT_TRUE(second.success) << second.error.message();
    EXPECT_EQ(read("f.bin"), server.content);
    std::lock_guard lock(server.mutex);
    EXPECT_EQ(server.ranges.back(), "bytes=1000-");
    EXPECT_EQ(server.ifRanges.back(), server.tag);
    ASSERT_FALSE(second.progress.empty());
    // Progress counts the resumed part: 1000 bytes on disk plus 5000 received make 6000 of 6000.
    EXPECT_EQ(second.progress.back(), (std::pair<std::int64_t, std::int64_t>(6000, 6000)));
    EXPECT_FALSE(files::exists(manager->partialFileForUrl(server.url())));
}

TEST_F(DownloadTest, AChangedFileComesWholeInsteadOfSplicedOntoStaleBytes) {
    server.cutAfter = 1000;
    Result first;
    manager->setDownloadWithURL(server.url(), folder, "f.bin", callbacks(first));
    ASSERT_TRUE(runMainUntil([&] { return first.done(); }));
    {
        std::lock_guard lock(server.mutex);
        // A splice would give 1000 old bytes and 4000 new ones, also 5000 in all, so the test
        // compares the content and not just the size.
        server.content = std::string(5000, 'z');
        server.tag = "\"v2\"";
    }
    Result second;
    manager->setDownloadWithURL(server.url(), folder, "f.bin", callbacks(second));
    ASSERT_TRUE(runMainUntil([&] { return second.done(); }));
    ASSERT_TRUE(second.success);
    EXPECT_EQ(read("f.bin"), std::string(5000, 'z'));
}

TEST_F(DownloadTest, ACompletePartialAnswered416IsFinished) {
    const auto partial = manager->partialFileForUrl(server.url());
    ASSERT_TRUE(files::createDirectories(partial.parent_path()).isOk());
    // All 6000 bytes are put in place by hand, so the request starts at 6000 and meets the 416
    // whose total equals the partial's size.
    ASSERT_TRUE(files::writeAtomically(partial, server.content).isOk());
    Result result;
    manager->setDownloadWithURL(server.url(), folder, "f.bin", callbacks(result));
    ASSERT_TRUE(runMainUntil([&] { return result.done(); }));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(read("f.bin"), server.content);
}

TEST_F(DownloadTest, AJoinedRequestTakesOverTheCallbacksAndGetsItsOwnCopy) {
    // Holding the reply keeps the first transfer in flight until the second request has joined it.
    // No body bytes have left by then, which is why the first callbacks see no progress at all.
    server.hold = true;
    Result first;
    Result second;
    manager->setDownloadWithURL(server.url(), folder, "first.bin", callbacks(first));
    manager->setDownloadWithURL(server.url(), folder, "second.bin", callbacks(second));
    EXPECT_TRUE(manager->isInDownQueueByURL(server.url()));
    server.server.release();
    ASSERT_TRUE(runMainUntil([&] { return second.done(); }));
    EXPECT_TRUE(second.success);
    EXPECT_FALSE(first.done());
    EXPECT_TRUE(first.progress.empty());
    EXPECT_EQ(read("first.bin"), server.content);
    EXPECT_EQ(read("second.bin"), server.content);
    std::lock_guard lock(server.mutex);
    // A single hit proves that both files came from one transfer.
    EXPECT_EQ(server.hits, 1);
}

TEST_F(DownloadTest, AnExistingDestinationIsReplaced) {
    ASSERT_TRUE(files::createDirectories(folder).isOk());
    ASSERT_TRUE(files::writeAtomically(std::filesystem::path(folder) / "f.bin", "old").isOk());
    Result result;
    manager->setDownloadWithURL(server.url(), folder, "f.bin", callbacks(result));
    ASSERT_TRUE(runMainUntil([&] { return result.done(); }));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(read("f.bin"), server.content);
}

TEST_F(DownloadTest, NamesFromTheNetworkMustBePlainFileNames) {
    // A parent step, a subfolder, an empty name and a bare parent folder are each refused through
    // the failure callback, and the zero hits below show that no request was sent.
    for (const char* name : {"../escape.bin", "a/b", "", ".."}) {
        Result result;
        manager->setDownloadWithURL(server.url(), folder, name, callbacks(result));
        ASSERT_TRUE(runMainUntil([&] { return result.done(); }));
        EXPECT_TRUE(result.failure) << name;
        EXPECT_EQ(result.error.code(), net::kClientErrorCode);
    }
    std::lock_guard lock(server.mutex);
    EXPECT_EQ(server.hits, 0);
}

TEST_F(DownloadTest, WithoutASuccessCallbackTheFileStaysInTheCache) {
    Result result;
    auto c = callbacks(result);
    c.success = nullptr;
    manager->setDownloadWithURL(server.url(), folder, "f.bin", std::move(c));
    // No callback will report success here, so the test waits for the URL to leave the queue
    // instead.
    ASSERT_TRUE(runMainUntil([&] { return !manager->isInDownQueueByURL(server.url()); }));
    EXPECT_FALSE(result.done());
    EXPECT_EQ(files::readFile(manager->partialFileForUrl(server.url())).valueOr(""),
              server.content);
    EXPECT_FALSE(files::exists(std::filesystem::path(folder) / "f.bin"));
}

// Reading ahead of a download: exactly the range asked for, cut at the
// file's end, nothing past it; a server that answers another range, or
// none, is an error rather than wrong bytes.
TEST_F(DownloadTest, ARangeReadGetsExactlyItsBytesOrAnError) {
    const std::string ranged = server.server.url("/ranged");
    // An empty expected string is a successful read of no bytes, as at offset 6000, and differs
    // from no value, which is an error.
    struct Case {
        std::string url;
        std::uint64_t offset;
        std::size_t length;
        std::optional<std::string> expected;  // nothing: an error
    };
    const std::vector<Case> cases = {
        {ranged, 2990, 20, std::string(10, 'a') + std::string(10, 'b')},
        {ranged, 5990, 50, std::string(10, 'b')},
        {ranged, 6000, 10, std::string()},
        // Answers from the offset to the end, more than was asked.
        {server.url(), 100, 50, std::nullopt},
        {server.server.url("/missing"), 0, 10, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " @" + std::to_string(c.offset));
        auto got = manager->readRange(c.url, c.offset, c.length);
        // Stops the test on a mismatch, so the result is not dereferenced below when it holds an
        // error.
        ASSERT_EQ(got.isOk(), c.expected.has_value()) << (got ? std::string() : got.status().message());
        if (c.expected)
            EXPECT_EQ(*got, *c.expected);
    }
    EXPECT_FALSE(manager->isInDownQueueByURL(ranged)) << "no download of its own";
}

TEST_F(DownloadTest, NothingHappensWithoutAUrl) {
    Result result;
    manager->setDownloadWithURL("", folder, "f.bin", callbacks(result));
    EXPECT_FALSE(manager->isInDownQueueByURL(""));
    // The condition never holds, so the main queue runs for the full 50 ms and a late callback
    // would have time to show up.
    runMainUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(result.done());
}

// The messaging engine's thread asks for the shared download manager when a
// message brings a file, and an upload's runner goes on with its manager on
// its own thread; either may happen while the process exits, after the app
// returned from main and the statics go. Both reach living managers.
TEST(SharedManagers, OutliveTheProcessExit) {
    using net::AFNetworkManager;
    // Functions rather than references, so each use asks for the manager anew. The shared pointer
    // in the first one is gone when it returns, so the reference is good only while the process
    // itself keeps the manager.
    const std::vector<std::pair<const char*, std::function<AFNetworkManager&()>>> managers{
        {"download",
         []() -> AFNetworkManager& { return *AFNetworkManager::sharedDownloadManagerPtr(); }},
        {"upload", []() -> AFNetworkManager& { return AFNetworkManager::sharedUploadManager(); }},
    };
    for (const auto& entry : managers) {
        SCOPED_TRACE(entry.first);
        // Copied into both callables, so neither depends on the loop's entry.
        const auto manager = entry.second;
        foundation::testing::expectUsableWhileExiting(
            [manager] { (void)manager(); },
            [manager] { (void)manager().addresses().businessBase.size(); });
    }
}

}  // namespace
