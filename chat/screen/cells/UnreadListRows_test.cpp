// The voice and expression rows of the unread-message list, on their own:
// no screen makes their list yet.

#include <gtest/gtest.h>

#include "chat/screen/cells/TDEmojiCell.h"
#include "chat/screen/cells/TDVoiceCell.h"
#include "chat/screen/core/ChatVoice.h"
#include "chat/screen/testing/FakeChatFileTransfer.h"
#include "platform/av/AudioPlayer.h"
#include "platform/av/AudioSystem.h"
#include "platform/av/CafFile.h"
#include "platform/av/testing/AudioFixtures.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Button.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "store/messages/testing/MessageStoreTest.h"

namespace {

// The tests read the app's own pictures from the source tree, so they need no installed resources.
const std::filesystem::path kImages = std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images";

// Gives each test a message store, a fake file transfer, a null audio system and a notification
// center of its own. The tests move time themselves with ui.advance().
class UnreadListRows : public MessageStoreTest {
  protected:
    UnreadListRows() {
        // The picture folder belongs to a shared object, so it is remembered here and put back in
        // the destructor; otherwise later tests would read from kImages.
        previous_ = media::ImageResources::shared().folder();
        media::ImageResources::shared().reset(kImages, 2);
        // At 2.2 seconds the length is cut to "02", and the clip ends between the wave ticks at
        // 2.0 and 2.5 seconds.
        transfer->clip = av::encodeIma4Caf(av::testing::tone(2.2), 8000).value();
    }
    ~UnreadListRows() override { media::ImageResources::shared().reset(previous_, 2); }

    // Returns void because ASSERT_EQ leaves the function with a plain return. A failure ends this
    // helper, not the test that called it.
    void storeVoice(const std::string& id, const std::string& length) {
        ASSERT_EQ(store->receivedIMToDBandMode(std::string("chat"), std::string("XMPP_MODE_IS_CHAT"),
                                               std::string("13900000001"), id, std::string("body"),
                                               std::string("model_0"), std::string("2026-01-05 09:00:00"),
                                               std::string("3"), std::string("2"), std::string("1"),
                                               std::string("kovara"), std::string("00/01/clip.caf"), std::string("NO"),
                                               std::string("kovara"), length),
                  0);
    }
    // Fills the row before returning it, so a row with the length "kovara" has already asked for
    // its download when the test gets it.
    std::shared_ptr<TDVoiceCell> voiceRow(const std::string& id, const std::string& length) {
        TDVoiceCell::Services s;
        s.app = &env.app();
        // The lambda holds its own shared pointer to the store, so the row reads and writes the
        // same store the test checks.
        s.store = [db = store] { return db; };
        s.files = transfer;
        // A private center lets a test count the stop notices of its own row.
        s.center = &center;
        auto cell = std::make_shared<TDVoiceCell>(s);
        cell->setMsgDict({{"MessageID", id},
                          {"bigImageOrRecordURL", "group1/M00/00/01/clip.caf"},
                          {"bigImaggOrRecordName", "kovara"},
                          {"smallImageNameOrRecordTime", length}});
        cell->layoutVoiceCell();
        return cell;
    }
    bool waveIs(TDVoiceCell& cell, const char* name) {
        // Pictures read once are kept: the same picture shares its pixels.
        const auto expected = media::ImageResources::shared().imageNamed(name);
        const auto& shown = cell.voiceImageView()->image();
        return !shown.isNull() && shown.pixels() == expected.pixels();
    }

    // Shares its name with the namespace. That works because the lookup of a name before :: skips
    // objects, so ui::ControlEvent still compiles inside the tests.
    ui::testing::UiTestEnvironment ui;
    av::ScopedNullAudioSystem audio;
    foundation::NotificationCenter center;
    std::shared_ptr<chatcore::testing::FakeChatFileTransfer> transfer =
        std::make_shared<chatcore::testing::FakeChatFileTransfer>();
    std::filesystem::path previous_;
};

// Follows the path without a tap: an unknown length makes the layout fetch the clip, and the
// answer fills both the label and the store.
TEST_F(UnreadListRows, AnUnmeasuredVoiceRowFetchesAtOnceAndShowsTheLength) {
    storeVoice("v1", "kovara");
    auto row = voiceRow("v1", "kovara");
    EXPECT_EQ(row->voiceDateLabel()->text(), "--\"");
    ASSERT_EQ(transfer->downloaded.size(), 1u);
    // The leading "group1/" of the message's address is not part of the download address.
    EXPECT_EQ(transfer->downloaded[0], "http://files.test/dfs/download/M00/00/01/clip.caf");
    // The fake transfer answers when the queue runs, so until this call the label still shows the
    // placeholder.
    ui.advance(0);
    // The length set by a download ends in a curly quote, the one set by a layout in a straight
    // one.
    EXPECT_EQ(row->voiceDateLabel()->text(), "02\xE2\x80\x9C");
    EXPECT_EQ(store->GetOneMessageInfoByID("v1").mSmallImageNameOrRecordTime, "02");
    EXPECT_EQ(row->imPlayTag(), "v1");  // set by the fill although nothing plays
}

// Walks through one whole play: tap, download, start, one wave cycle, end of the clip and the
// return to rest.
TEST_F(UnreadListRows, PlayDownloadsThenPlaysCyclingTheWaveAndRests) {
    storeVoice("v2", "02");
    auto row = voiceRow("v2", "02");
    EXPECT_EQ(row->voiceDateLabel()->text(), "02\"");
    int stops = 0;
    // The observer writes to a local variable, so it is removed at the end of the test, before
    // that variable is gone.
    center.addObserver(this, chatcore::kModifyIsStopMusicNotice, [&](const auto&) { ++stops; });
    row->playButton()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(stops, 1);
    ui.advance(0);  // the download lands and the clip starts
    ASSERT_EQ(row->imPlayTag(), "v2");
    // Each 0.5 s: no wave, then the three pictures in turn.
    ui.advance(0.5);
    EXPECT_TRUE(row->voiceImageView()->image().isNull());
    ui.advance(0.5);
    EXPECT_TRUE(waveIs(*row, "IM-Play-L1.png"));
    ui.advance(0.5);
    EXPECT_TRUE(waveIs(*row, "IM-Play-L2.png"));
    // At the third tick 1.5 seconds have been played, and the fraction is dropped.
    EXPECT_EQ(row->voiceDateLabel()->text(), "01\"");
    ui.advance(0.5);
    EXPECT_TRUE(waveIs(*row, "IM-Play-L3.png"));
    // The clip ends at 2.2 s: the row rests on the third picture and the stored length.
    ui.advance(1);
    // Time now stands at 3.0 seconds, past the end at 2.2, so the finish block has cleared the
    // tag.
    EXPECT_EQ(row->imPlayTag(), chatcore::kNotPlayRecorder);
    EXPECT_TRUE(waveIs(*row, "IM-Play-L3.png"));
    EXPECT_EQ(row->voiceDateLabel()->text(), "02\"");
    // Samples divided by the rate of 8000 give seconds: about 17600 of them show that the clip was
    // heard to its end.
    EXPECT_NEAR(static_cast<double>(audio->sinks().back()->samples().size()) / 8000, 2.2, 0.02);
    center.removeObserver(this);
}

TEST_F(UnreadListRows, PlayingAgainRestartsFromTheBeginning) {
    storeVoice("v3", "02");
    // Put where the row looks for local clips, under the last part of its address, so the tap
    // plays at once.
    av::testing::writeBytes(std::filesystem::path(env.app().getAvInfoPath()) / "clip.caf", transfer->clip);
    auto row = voiceRow("v3", "02");
    row->playButton()->sendActions(ui::ControlEvent::TouchUpInside);
    ui.advance(1.2);
    EXPECT_NEAR(row->imPlayer()->currentTime(), 1.2, 0.01);
    // The second tap comes 1.2 seconds into the clip. The row must still carry its tag, but with a
    // new player that starts at zero.
    row->playButton()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(row->imPlayTag(), "v3");
    EXPECT_NEAR(row->imPlayer()->currentTime(), 0, 0.01);
    // Each player opens a sink of its own: two sinks with the first one closed mean that the clips
    // do not sound together.
    EXPECT_EQ(audio->sinks().size(), 2u);
    EXPECT_FALSE(audio->sinks()[0]->isOpen());
    EXPECT_TRUE(transfer->downloaded.empty());
}

// Covers both cases of an expression row: a file that is in the folder animates, a missing one is
// asked for from the server.
TEST_F(UnreadListRows, AnExpressionRowAnimatesItsFileOrWaitsForIt) {
    const auto folder = std::filesystem::path(env.app().getExprfilePath());
    std::filesystem::create_directories(folder);
    // A bundled picture is copied under the name the dictionary gives, so the row finds it without
    // a request.
    std::filesystem::copy_file(kImages / "td_phrase_01.gif", folder / "exp_wave.gif");
    TDEmojiCell here(&env.app(), [db = store] { return db; });
    here.setInfoDict({{"MessageID", "e1"}, {"bigImageOrRecordURL", "exp_wave.gif"}, {"smallImageURL", "NO"}});
    here.showEmojiImage();
    ASSERT_NE(here.iecGifImageView(), nullptr);
    EXPECT_TRUE(here.iecGifImageView()->animation().isAnimated());
    EXPECT_TRUE(here.emojiImageView()->isHidden());
    here.showEmojiImage();  // a second fill replaces the animated view
    // Counts the views with the animated view's tag; a second fill that only added a view would
    // give 2.
    int animated = 0;
    for (const auto& view : here.contentView()->subviews())
        animated += view->tag() == TDEmojiCell::kGifViewTag;
    EXPECT_EQ(animated, 1);

    TDEmojiCell missing(&env.app(), [db = store] { return db; });
    missing.setInfoDict({{"MessageID", "e2"}, {"bigImageOrRecordURL", "exp_gone.gif"}, {"smallImageURL", "NO"}});
    missing.showEmojiImage();
    // No animated view is made without a file; the ordinary image view shows a picture meanwhile.
    EXPECT_EQ(missing.iecGifImageView(), nullptr);
    EXPECT_FALSE(missing.emojiImageView()->image().isNull());  // the loading picture
    const auto asked = server->requestsOf("get_expression_url");
    // Exactly one request, and it is for the missing file: the row that had its file asked for
    // nothing.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["527_name"], "exp_gone.gif");
}

}  // namespace
