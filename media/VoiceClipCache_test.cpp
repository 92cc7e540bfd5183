/*
 * Runs the cache against a downloader that only queues its requests, in a temporary folder. Each
 * test fetches first and then, where a download was queued, ends it through complete, choosing
 * separately whether a file appears and what is reported. The checks look at the callbacks'
 * results, the queue and the map file on disk.
 */
#include "media/VoiceClipCache.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TemporaryDirectory.h"

namespace media {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBase = "http://files.test/dfs/download/M00/";

class VoiceClipCacheTest : public ::testing::Test {
  protected:
    // The arguments of one download call, kept until a test ends it by calling done.
    struct Pending {
        std::string url;
        std::string folder;
        std::string name;
        std::function<void(bool)> done;
    };

    foundation::testing::TemporaryDirectory dir;
    std::vector<Pending> downloads;
    // Declared after dir and downloads because it uses both: the folder lies in dir, and the
    // lambda appends to downloads through this.
    std::shared_ptr<VoiceClipCache> cache = std::make_shared<VoiceClipCache>(
        dir.path() / "audio", "13800000003_Voice.plist", kBase,
        [this](const std::string& url, const std::string& folder, const std::string& name,
               std::function<void(bool)> done) {
            downloads.push_back({url, folder, name, std::move(done)});
        });

    // The downloader writes the file (or not) and reports.
    void complete(std::size_t index, bool writeFile, bool ok) {
        auto& d = downloads.at(index);
        // The folder exists by now, because fetch creates it before it calls the downloader.
        if (writeFile)
            std::ofstream(fs::path(d.folder) / d.name) << "caf bytes";
        d.done(ok);
    }
    foundation::Json map() { return foundation::PropertyList::readFile(cache->mapFile()).value(); }
};

TEST_F(VoiceClipCacheTest, OneDownloadPerAddressAndTheMapOnlyAfterTheFile) {
    const std::string url = std::string(kBase) + "00/01/voice.caf";
    std::vector<std::optional<fs::path>> got;
    cache->fetch(url, [&](auto file) { got.push_back(file); });
    cache->fetch(url, [&](auto file) { got.push_back(file); });
    // The second fetch joined the first, so one completion answers both.
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].name, VoiceClipCache::fileNameFor(url));
    EXPECT_FALSE(fs::exists(cache->mapFile()));
    complete(0, true, true);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(*got[0], cache->folder() / VoiceClipCache::fileNameFor(url));
    EXPECT_EQ(map()[url], VoiceClipCache::fileNameFor(url));
    // Known now: no second download.
    cache->fetch(url, [&](auto file) { got.push_back(file); });
    EXPECT_EQ(downloads.size(), 1u);
    EXPECT_EQ(got.size(), 3u);
}

TEST_F(VoiceClipCacheTest, ADownloadThatWroteNothingIsNeverRecorded) {
    const std::string url = std::string(kBase) + "a.caf";
    // Starts with a value, so the check for nothing below also proves that the callback ran.
    std::optional<fs::path> got = fs::path("unset");
    cache->fetch(url, [&](auto file) { got = file; });
    complete(0, false, true);  // reported done, but no file
    EXPECT_FALSE(got);
    EXPECT_FALSE(fs::exists(cache->mapFile()));
    // The next fetch tries again.
    cache->fetch(url, [&](auto file) { got = file; });
    ASSERT_EQ(downloads.size(), 2u);
    complete(1, true, false);  // failed after a partial file
    EXPECT_FALSE(got);
    EXPECT_FALSE(fs::exists(cache->mapFile()));
}

TEST_F(VoiceClipCacheTest, OnlyTheFileServersDownloadPathsAreFetched) {
    // In turn: another host, another scheme, the bare base, a path that climbs out, a query, a
    // control character and an empty address.
    for (const std::string url :
         {std::string("http://evil.test/dfs/download/M00/a.caf"), std::string("file:///etc/passwd"),
          std::string(kBase), std::string(kBase) + "../../etc/passwd", std::string(kBase) + "a?b",
          std::string(kBase) + "a\nb", std::string("")}) {
        bool called = false;
        cache->fetch(url, [&](auto file) {
            called = true;
            EXPECT_FALSE(file) << url;
        });
        // A refusal calls back before fetch returns, so called can be checked at once.
        EXPECT_TRUE(called) << url;
    }
    EXPECT_TRUE(downloads.empty());
}

TEST_F(VoiceClipCacheTest, AMapEntryIsTrustedOnlyForItsOwnFileThatExists) {
    const std::string url = std::string(kBase) + "b.caf";
    fs::create_directories(cache->folder());
    // An entry pointing elsewhere, and one whose file is gone.
    ASSERT_TRUE(foundation::PropertyList::writeFile(cache->mapFile(), {{url, "../../x.caf"}}));
    EXPECT_FALSE(cache->localFile(url));
    ASSERT_TRUE(foundation::PropertyList::writeFile(cache->mapFile(),
                                                    {{url, VoiceClipCache::fileNameFor(url)}}));
    // The name is right now, but the file is still absent.
    EXPECT_FALSE(cache->localFile(url));
    // One byte is enough, as localFile turns down only an empty file.
    std::ofstream(cache->folder() / VoiceClipCache::fileNameFor(url)) << "x";
    EXPECT_TRUE(cache->localFile(url));
}

TEST_F(VoiceClipCacheTest, TwoDownloadsEndingInTurnKeepBothEntries) {
    const std::string a = std::string(kBase) + "a.caf";
    const std::string b = std::string(kBase) + "b.caf";
    cache->fetch(a, nullptr);
    cache->fetch(b, nullptr);
    // The later request ends first. Ending a then has to add to the map that b wrote; a map
    // remembered from before would lose b's entry.
    complete(1, true, true);
    complete(0, true, true);
    EXPECT_EQ(map().size(), 2u);
}

}  // namespace
}  // namespace media
