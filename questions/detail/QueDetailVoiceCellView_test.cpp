// The voice row: known clips at once, placeholders while downloading, each
// address downloaded once, a second filling replacing the first, and
// leaving stopping every clip.

#include "questions/detail/QueDetailVoiceCellView.h"

#include <gtest/gtest.h>

#include <fstream>

#include "media/VoiceClipCache.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "questions/ask/TDAudioView.h"

namespace questions {
namespace {

using foundation::Json;
namespace fs = std::filesystem;

constexpr const char* kBase = "http://files.test/dfs/download/M00/";

class VoiceRowTest : public ::testing::Test {
  protected:
    struct Pending {
        std::string folder;
        std::string name;
        std::function<void(bool)> done;
    };

    std::string address(const std::string& name) { return std::string(kBase) + name; }
    // A clip already downloaded and mapped.
    void keep(const std::string& name) {
        cache->fetch(address(name), nullptr);
        auto d = std::move(downloads.back());
        downloads.pop_back();
        std::ofstream(fs::path(d.folder) / d.name) << "caf";
        d.done(true);
    }
    void complete(std::size_t i) {
        std::ofstream(fs::path(downloads.at(i).folder) / downloads.at(i).name) << "caf";
        downloads.at(i).done(true);
    }
    int viewsIn(int slot) { return static_cast<int>(row->slotView(slot)->subviews().size()); }

    ui::testing::UiTestEnvironment ui;
    foundation::NotificationCenter center;
    foundation::testing::TemporaryDirectory dir;
    std::vector<Pending> downloads;
    std::shared_ptr<media::VoiceClipCache> cache = std::make_shared<media::VoiceClipCache>(
        dir.path(), "13800000003_Voice.plist", kBase,
        [this](const std::string&, const std::string& folder, const std::string& name,
               std::function<void(bool)> done) { downloads.push_back({folder, name, std::move(done)}); });
    std::shared_ptr<QueDetailVoiceCellView> row = std::make_shared<QueDetailVoiceCellView>(cache, &center);
};

TEST_F(VoiceRowTest, KnownClipsShowAtOnceAndTheOthersAfterTheirDownload) {
    keep("a.caf");
    const Json voices = Json::array({{{"ATTACHMENT_URL", address("a.caf")}},
                                     {{"ATTACHMENT_URL", address("b.caf")}},
                                     {{"ATTACHMENT_URL", 7}},
                                     {{"ATTACHMENT_URL", address("d.caf")}}});
    row->initWithVoiceList(voices);
    ASSERT_NE(row->clipAt(0), nullptr);
    EXPECT_EQ(row->clipAt(0)->getAudioFilePath(), (dir.path() / media::VoiceClipCache::fileNameFor(address("a.caf"))).string());
    EXPECT_TRUE(row->isWaitingAt(1));
    EXPECT_EQ(row->clipAt(2), nullptr);  // no address
    EXPECT_EQ(downloads.size(), 1u);     // the fourth has no slot
    complete(0);
    ASSERT_NE(row->clipAt(1), nullptr);
    EXPECT_FALSE(row->isWaitingAt(1));
    EXPECT_EQ(viewsIn(1), 1);
}

TEST_F(VoiceRowTest, FillingAgainReplacesTheClipsInsteadOfStackingThem) {
    keep("a.caf");
    const Json voices = Json::array({{{"ATTACHMENT_URL", address("a.caf")}},
                                     {{"ATTACHMENT_URL", address("b.caf")}}});
    row->initWithVoiceList(voices);
    row->initWithVoiceList(voices);
    EXPECT_EQ(viewsIn(0), 1);
    EXPECT_EQ(viewsIn(1), 1);
    // Still one download for the address, and its end fills the row once.
    ASSERT_EQ(downloads.size(), 1u);
    complete(0);
    EXPECT_EQ(viewsIn(1), 1);
    ASSERT_NE(row->clipAt(1), nullptr);
}

TEST_F(VoiceRowTest, LeavingTakesEveryClipAwayAndALateDownloadPlacesNothing) {
    keep("a.caf");
    row->initWithVoiceList(Json::array({{{"ATTACHMENT_URL", address("a.caf")}},
                                        {{"ATTACHMENT_URL", address("b.caf")}}}));
    row->removeDetailVoiceSubViews();
    EXPECT_EQ(row->clipAt(0), nullptr);
    EXPECT_EQ(viewsIn(0), 0);
    EXPECT_EQ(viewsIn(1), 0);
    complete(0);
    EXPECT_EQ(row->clipAt(1), nullptr);
}

TEST_F(VoiceRowTest, AnAddressOutsideTheFileServerKeepsItsPlaceholder) {
    row->initWithVoiceList(Json::array({{{"ATTACHMENT_URL", "http://elsewhere.test/x.caf"}}}));
    EXPECT_TRUE(downloads.empty());
    EXPECT_TRUE(row->isWaitingAt(0));
    EXPECT_EQ(row->clipAt(0), nullptr);
}

}  // namespace
}  // namespace questions
