// The voice panel and its press-to-talk recorder on the virtual clock: a
// clip under one whole second is thrown away, a longer one shows in its slot
// and a recording stops by itself at 60 s; and the clip views, which play
// one at a time and delete their file.

#include <gtest/gtest.h>

#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Window.h"
#include "questions/ask/TDAskQueAudioCell.h"
#include "questions/ask/TDAudioView.h"
#include "questions/ask/testing/AskTest.h"

namespace questions {
namespace {

// Puts the voice panel in a real window, with the app, the notification centre and the alert
// replaced by the test's own, so that posted notices can be counted and alerts read back as text.
class VoiceSlotsTest : public testing::AskTest {
  protected:
    VoiceSlotsTest() {
        host = std::make_shared<ui::ViewController>();
        window = ui.showWindow(std::make_shared<ui::NavigationController>(host));
        area = std::make_shared<ui::View>(ui::Rect{0, 300, 320, 110});
        host->view()->addSubview(area);
        TDRecord::Parts parts;
        parts.app = &app();
        parts.center = &center;
        parts.alert = [this](const std::string& message) { alerts.push_back(message); };
        cell = std::make_shared<TDAskQueAudioCell>(parts);
        cell->initWithQueAudioCellBySupView(*area, host.get());
        // The tests compare the whole list of played sounds, so the player is reset for each one.
        av::SystemSounds::shared().reset(std::filesystem::path(APP_SOURCE_DIR) /
                                         "shell/resources/sounds");
    }
    void hold(int slot, double seconds) { recordClip(*cell, slot, seconds); }
    // Searches the slot's subviews for a clip view; null means that the slot is empty.
    TDAudioView* clipIn(int slot) {
        for (const auto& v : cell->getShowContentViewByIndex(slot)->subviews())
            if (auto* clip = dynamic_cast<TDAudioView*>(v.get()))
                return clip;
        return nullptr;
    }
    std::vector<std::string> sounds() { return av::SystemSounds::shared().played(); }

    std::shared_ptr<ui::ViewController> host;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> area;
    std::shared_ptr<TDAskQueAudioCell> cell;
    std::vector<std::string> alerts;
};

TEST_F(VoiceSlotsTest, AClipUnderOneSecondIsThrownAway) {
    // 0.7 s truncates to 0 whole seconds, which is the discard case. The press sound has played by
    // then, but the release sound belongs to kept clips only.
    hold(0, 0.7);
    EXPECT_TRUE(cell->getAskQueAudioFilePathList().empty());
    EXPECT_EQ(clipsOnDisk(), 0u);
    EXPECT_EQ(sounds(), std::vector<std::string>{"IM-Rec-Touch-Down"});
    EXPECT_FALSE(cell->tdRecord().isRecording());
}

TEST_F(VoiceSlotsTest, AHeldButtonRecordsIntoItsSlotWithTheMeterShowing) {
    int stops = 0;
    // The handler counts into a local variable, so it is removed at the end of the test, before
    // that variable goes away.
    center.addObserver(this, kModifyIsStopMusicNotice, [&](const auto&) { ++stops; });
    cell->speakButtonByIndex(1)->sendActions(ui::ControlEvent::TouchDown);
    EXPECT_EQ(stops, 1);
    ASSERT_TRUE(cell->tdRecord().isRecording());
    ui::View* overlay = cell->tdRecord().recorderView();
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isHidden());
    EXPECT_EQ(overlay->superview(), host->view());
    // The last 0.1 s tick falls at about 2.1 s, which truncates to 2: the label reads 2 seconds
    // and the bar stands at 2 of 60.
    ui.advance(2.15);
    EXPECT_EQ(dynamic_cast<ui::Label*>(overlay->viewWithTag(1503))->text(), "2\"");
    EXPECT_NEAR(dynamic_cast<ui::ProgressView*>(overlay->viewWithTag(1502))->progress(), 2 / 60.0,
                1e-9);
    ui.advance(1.0);
    // Letting go outside the button keeps the clip as well.
    cell->speakButtonByIndex(1)->sendActions(ui::ControlEvent::TouchUpOutside);
    // The clock moves on a little before the slot is checked, giving the finish step time to run.
    ui.advance(0.1);
    EXPECT_TRUE(overlay->isHidden());
    ASSERT_NE(clipIn(1), nullptr);
    const auto paths = cell->getAskQueAudioFilePathList();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(paths[0]));
    EXPECT_EQ(std::filesystem::path(paths[0]).parent_path(), tmpFolder());
    // The file name starts with the asker and a dash and ends with the recorder suffix, all inside
    // the module's temporary folder.
    EXPECT_TRUE(paths[0].starts_with((tmpFolder() / testing::kAsker).string() + "-"));
    EXPECT_TRUE(paths[0].ends_with("-recorder.caf"));
    EXPECT_EQ(sounds(), (std::vector<std::string>{"IM-Rec-Touch-Down", "IM-Rec-Touch-Up"}));
    center.removeObserver(this);
}

TEST_F(VoiceSlotsTest, ARecordingStopsByItselfAtSixtySeconds) {
    cell->speakButtonByIndex(0)->sendActions(ui::ControlEvent::TouchDown);
    // One second past the limit: the tick that reads 60 ends the recording, so the count stays at
    // 60 and not 61.
    ui.advance(61);
    EXPECT_FALSE(cell->tdRecord().isRecording());
    EXPECT_EQ(cell->tdRecord().imTimerNum(), 60);
    ASSERT_EQ(cell->getAskQueAudioFilePathList().size(), 1u);
    // Lifting the finger later changes nothing.
    cell->speakButtonByIndex(0)->sendActions(ui::ControlEvent::TouchUpInside);
    ui.advance(0.1);
    // recording_ is already false, so the late release neither adds a second clip nor touches the
    // first.
    EXPECT_EQ(cell->getAskQueAudioFilePathList().size(), 1u);
    EXPECT_EQ(clipsOnDisk(), 1u);
}

TEST_F(VoiceSlotsTest, ANewClipReplacesTheSlotsEarlierOneAndSlotsKeepTheirOrder) {
    // Slot 2 is filled before slot 0 to show that the list follows slot order, not recording
    // order: first[0] is slot 0's clip and first[1] is slot 2's.
    hold(2, 1.5);
    hold(0, 1.5);
    const auto first = cell->getAskQueAudioFilePathList();
    ASSERT_EQ(first.size(), 2u);
    hold(2, 2.5);
    const auto now = cell->getAskQueAudioFilePathList();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0], first[0]);
    // Only slot 2's path changes. Three files are on disk: the two clips in the slots and the
    // replaced one.
    EXPECT_NE(now[1], first[1]);
    EXPECT_TRUE(std::filesystem::exists(first[1]));  // the replaced clip's file stays
    EXPECT_EQ(clipsOnDisk(), 3u);
}

TEST_F(VoiceSlotsTest, AClipsDeleteButtonRemovesItsFileAndEmptiesTheSlot) {
    hold(0, 1.5);
    ASSERT_NE(clipIn(0), nullptr);
    const std::string file = cell->getAskQueAudioFilePathList().at(0);
    // The button runs delBtnAction, which removes the file and then the view, so both the slot and
    // the disk are checked.
    clipIn(0)->delBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(clipIn(0), nullptr);
    EXPECT_FALSE(std::filesystem::exists(file));
    // An emptied slot must accept a new clip.
    hold(0, 1.5);
    EXPECT_EQ(cell->getAskQueAudioFilePathList().size(), 1u);
}

TEST_F(VoiceSlotsTest, WithoutAMicrophoneTheUserIsToldAndNothingRecords) {
    // With no input the session does not become ready, so startRecordViewBySupView alerts and
    // returns before record() and before the press sound.
    av::ScopedNullAudioSystem deaf;  // no input
    hold(0, 2);
    EXPECT_EQ(alerts, std::vector<std::string>{"此设备无音频输入功能!"});
    EXPECT_TRUE(cell->getAskQueAudioFilePathList().empty());
    EXPECT_TRUE(sounds().empty());
}

TEST_F(VoiceSlotsTest, OneClipPlaysAtATimeWithItsIconSteppingEveryHalfSecond) {
    // The clips last 3.5 s, longer than the 2.5 s of icon steps watched below, so the first one
    // does not end in the middle of the check.
    hold(0, 3.5);
    hold(1, 3.5);
    TDAudioView* a = clipIn(0);
    TDAudioView* b = clipIn(1);
    ASSERT_TRUE(a && b);
    a->tapAudioViewAction();
    EXPECT_TRUE(a->isPlaying());
    std::vector<bool> blank;
    for (int i = 0; i < 5; ++i) {
        ui.advance(0.5);
        blank.push_back(a->playIconImageView()->image().isNull());
    }
    // The ticks at 0.5 to 2.5 s draw blank, L1, L2, L3 and blank, so only the first and the last
    // image are null.
    EXPECT_EQ(blank, (std::vector<bool>{true, false, false, false, true}));
    // The second clip's start posts the stop notice, which the first one observes; neither view
    // knows of the other.
    b->tapAudioViewAction();  // starting the second stops the first
    EXPECT_FALSE(a->isPlaying());
    EXPECT_TRUE(b->isPlaying());
    b->tapAudioViewAction();
    EXPECT_FALSE(b->isPlaying());
    ui.advance(5);
    // A clip plays to its end and stops by itself.
    a->tapAudioViewAction();
    // 5 s covers the whole 3.5 s clip, so the player's finish block has called stopAudio.
    ui.advance(5);
    EXPECT_FALSE(a->isPlaying());
}

TEST_F(VoiceSlotsTest, AClipWhoseFileIsGoneStaysIdle) {
    auto clip = std::make_shared<TDAudioView>(&center);
    clip->initWithAudioViewByFilePath((tmpFolder() / "missing.caf").string());
    EXPECT_TRUE(clip->delBtn()->isHidden());
    // No player can be made for the missing file, so startAudio returns before isPlaying_ is set.
    clip->tapAudioViewAction();
    EXPECT_FALSE(clip->isPlaying());
}

}  // namespace
}  // namespace questions
