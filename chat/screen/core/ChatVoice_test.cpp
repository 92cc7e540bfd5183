/*
 * Exercises voice messages through a whole chat screen: touch events go to the speak button or a
 * bubble, the test clock is moved by ui.advance(), and settle() lets pending work finish. Results
 * are read from the rows, the store, the files on disk, the fake transfer, the messages the engine
 * sent and the alert window. Most cases record from a generated WAV; those that depend on exact
 * sample counts or on a failing device install a microphone fed by hand. The fixture has to set up
 * audio and transfer before a test opens the chat.
 */
#include "chat/screen/core/ChatVoice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/foundation/TemporaryDirectory.h"

#include "chat/screen/cells/IMRecCell.h"
#include "chat/screen/testing/FakeChatFileTransfer.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "messaging/body/MessageBody.h"
#include "platform/av/AudioDecoder.h"
#include "platform/av/AudioSystem.h"
#include "platform/av/CafFile.h"
#include "platform/av/testing/AudioFixtures.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"

namespace chatscreen {
namespace {

using chatcore::ChatVoice;

using FakeTransfer = chatcore::testing::FakeChatFileTransfer;

// A microphone the test feeds by hand: its samples come when the test says,
// as a device hands over its buffers, and it can fail as a device can.
class HandFedAudioSystem final : public av::AudioSystem {
  public:
    // The blocks of the running recording. The system and the source it gives away share one Line,
    // so feed() and fail() still reach the recorder after the source has changed hands.
    struct Line {
        av::AudioSource::SampleBlock samples;
        av::AudioSource::EndBlock end;
    };
    class Source final : public av::AudioSource {
      public:
        explicit Source(std::shared_ptr<Line> line) : line_(std::move(line)) {}
        // Produces no sound by itself: it keeps the two blocks for feed() and fail() and reports a
        // successful start.
        foundation::Status start(int, SampleBlock onSamples, EndBlock onEnd) override {
            line_->samples = std::move(onSamples);
            line_->end = std::move(onEnd);
            return foundation::Status::ok();
        }
        // Empties the shared Line, so what a test feeds after the stop goes nowhere.
        void stop() override { *line_ = {}; }
        // The name record() compares with when it opens the overlay.
        std::string name() const override { return "microphone"; }

      private:
        std::shared_ptr<Line> line_;
    };

    // Playback is left to the null system; just the input is special here.
    std::shared_ptr<av::AudioSink> makeSink() override { return sinks_.makeSink(); }
    std::unique_ptr<av::AudioSource> makeInput() override { return std::make_unique<Source>(line_); }
    bool inputAvailable() const override { return true; }

    // Hands over the samples at once and does not move the clock, so a test that needs the meter
    // to tick also calls ui.advance(). Without a running recording the samples are dropped.
    void feed(double seconds) {
        const auto samples = av::testing::tone(seconds);
        if (line_->samples)
            line_->samples(samples);
    }
    // Ends the recording as unsuccessful, the way a lost device would.
    void fail(const std::string& why) {
        if (line_->end)
            line_->end(false, why);
    }

  private:
    av::NullAudioSystem sinks_;
    std::shared_ptr<Line> line_ = std::make_shared<Line>();
};

// Installs a hand-fed microphone for the life of a test.
class ScopedHandFedInput {
  public:
    // The system in use is remembered before the swap and put back at the end, so this can be
    // placed over the audio system the fixture has installed.
    ScopedHandFedInput() : previous_(av::AudioSystem::currentShared()) { av::AudioSystem::setCurrent(input_); }
    ~ScopedHandFedInput() { av::AudioSystem::setCurrent(previous_); }
    HandFedAudioSystem* operator->() { return input_.get(); }

  private:
    std::shared_ptr<av::AudioSystem> previous_;
    std::shared_ptr<HandFedAudioSystem> input_ = std::make_shared<HandFedAudioSystem>();
};

// An open chat with a fake file server and a microphone playing a tone, plus helpers to press the
// button, store received clips and read what the user would see.
class ChatVoiceTest : public testing::IMInfoTest {
  protected:
    ChatVoiceTest() {
        transfer = std::make_shared<FakeTransfer>();
        files = transfer;
        // The clip downloads hand out. It lasts 4.2 s, which is why tests expect the length "04"
        // after a fetch.
        transfer->clip = av::encodeIma4Caf(av::testing::tone(4.2), 8000).value();
        // The alert window is shared by the whole process. It is emptied before and after a test,
        // so lastAlert() does not report another test's alert.
        ui::AlertWindow::shared().reset();
    }
    ~ChatVoiceTest() override { ui::AlertWindow::shared().reset(); }

    ChatVoice& voice() { return chat->core().voice(); }
    ui::Button* speak() {
        return dynamic_cast<ui::Button*>(chat->core().inputBar()->viewWithTag(chatcore::ChatCore::kHoldToTalkTag));
    }
    // A whole press: down, the time held, then the release, inside the button unless told
    // otherwise. settle() lets the upload and the send that follow finish before the caller checks
    // them.
    void hold(double seconds, std::uint32_t release = ui::ControlEvent::TouchUpInside) {
        speak()->sendActions(ui::ControlEvent::TouchDown);
        ui.advance(seconds);
        speak()->sendActions(release);
        settle();
    }
    std::filesystem::path avFolder() { return env.app().getAvInfoPath(); }
    // Compared with the number of rows to show that a dropped recording leaves no file behind.
    std::size_t clipsOnDisk() {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(avFolder()))
            n += e.path().extension() == ".caf";
        return n;
    }
    std::string lastAlert() {
        // Searches from the newest overlay back and passes over those that are no alerts. An empty
        // text means no alert is up.
        const auto& overlays = ui::AlertWindow::shared().overlays();
        for (auto it = overlays.rbegin(); it != overlays.rend(); ++it)
            if (auto* alert = dynamic_cast<ui::AlertView*>(it->get()))
                return alert->message();
        return {};
    }
    // A voice row as reception stores it.
    void storeVoice(const std::string& id, const std::string& listened, const std::string& length,
                    const std::string& path, int minute) {
        char date[32];
        // The minute orders the rows and has to stay below 60 to make a valid time.
        std::snprintf(date, sizeof date, "2026-01-05 09:%02d:00", minute);
        // A failed ASSERT leaves this helper but not the test that called it. listened and length
        // go into the same fields that an own clip fills with "YES" and its seconds.
        ASSERT_EQ(store->receivedIMToDBandMode(std::string("chat"), std::string("XMPP_MODE_IS_CHAT"),
                                               std::string("13900000001"), id,
                                               *messaging::body::voiceBody("group1/M00/" + path),
                                               std::string("model_0"), std::string(date), std::string("3"),
                                               std::string("2"), std::string("0"), std::string("kovara"), path,
                                               listened, std::string("kovara"), length),
                  0);
    }
    // Looks the cell up afresh at each call, which matters after a row was reloaded. Null when the
    // row is not loaded or is no voice row.
    IMRecCell* cellFor(const std::string& id) {
        auto index = chat->core().rows().indexOf(id);
        return index ? dynamic_cast<IMRecCell*>(chat->core().rows().cellAt(*index).get()) : nullptr;
    }

    foundation::testing::TemporaryDirectory wavs;
    // Declared after wavs because its initializer writes into that folder. Members are destroyed
    // in reverse order, so the folder also outlives the audio system.
    av::ScopedNullAudioSystem audio{av::testing::writeToneWav(wavs / "speech.wav", 30.0)};
    std::shared_ptr<FakeTransfer> transfer;
};

TEST_F(ChatVoiceTest, NoOlderPageLoadsWhileAClipIsRecorded) {
    // Forty rows are more than the chat loads at first, so an older page is left to load.
    for (int i = 1; i <= 40; ++i)
        storeVoice("v" + std::to_string(i), "YES", "02", "00/01/v.caf", i);
    open("chat", "13900000001");
    const int shown = chat->core().rows().size();
    ASSERT_TRUE(chat->core().rows().hasOlder());
    auto* table = chat->core().tableView();
    // Moves to the very top, where the offset is the negative top inset, and calls the scroll
    // handler directly.
    auto toTop = [&] {
        table->setContentOffset({0, -table->contentInset().top}, false);
        chat->core().scrollViewDidScroll(*table);
    };
    chat->core().voiceToggle();
    settle();
    speak()->sendActions(ui::ControlEvent::TouchDown);
    ASSERT_TRUE(voice().isRecording());
    toTop();
    // Reaching the top must change nothing while the button is held.
    EXPECT_EQ(chat->core().rows().size(), shown);
    speak()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    toTop();
    // One extra row could be the clip just recorded, so only a growth beyond that shows that an
    // older page came in.
    EXPECT_GT(chat->core().rows().size(), shown + 1);
}

TEST_F(ChatVoiceTest, HoldingTheSpeakButtonRecordsStoresUploadsThenSends) {
    open("chat", "13900000001");
    chat->core().voiceToggle();
    settle();
    speak()->sendActions(ui::ControlEvent::TouchDown);
    ASSERT_TRUE(voice().isRecording());
    auto* overlay = voice().recorderView();
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isHidden());
    auto* seconds = dynamic_cast<ui::Label*>(overlay->viewWithTag(ChatVoice::kSecondsTag));
    EXPECT_EQ(seconds->text(), "0\"");
    // The timer ticks each 0.1 s, so 2.15 s is past the tick at which the recorder's time reaches
    // two whole seconds.
    ui.advance(2.15);  // the meter reads whole seconds at its 0.1 s ticks
    EXPECT_EQ(seconds->text(), "2\"");
    EXPECT_NEAR(dynamic_cast<ui::ProgressView*>(overlay->viewWithTag(ChatVoice::kProgressTag))->progress(), 2 / 60.0,
                1e-9);
    // The tone peaks just under half scale: 100a is 49.99, so the bar is 48 high from y 70.
    EXPECT_EQ(overlay->viewWithTag(ChatVoice::kLevelBarTag)->frame(), (ui::Rect{0, 70, 150, 48}));
    // Together with the 2.15 s before, the button is held for 3.55 s. The row must then say "03",
    // as fractions are cut off.
    ui.advance(1.4);
    speak()->sendActions(ui::ControlEvent::TouchUpOutside);  // letting go outside sends too
    settle();
    EXPECT_TRUE(overlay->isHidden());

    ASSERT_EQ(chat->core().rows().size(), 1);
    const MessageInfo row = chat->core().rows().row(0);
    const std::string id = row.mMessageID.value_or("");
    EXPECT_EQ(row.mStyle, "3");
    EXPECT_EQ(row.mSmallImageNameOrRecordTime, "03");
    // An own clip counts as listened from the start.
    EXPECT_EQ(row.mSmallImageURL, "YES");
    ASSERT_EQ(transfer->uploaded.size(), 1u);
    const auto clip = std::filesystem::path(transfer->uploaded[0]);
    // The row stores just the file's name, and the upload must have taken that same file.
    EXPECT_EQ(clip.filename().string(), row.mBigImaggOrRecordName.value_or(""));
    auto decoded = av::decodeAudioFile(clip);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->codec, "adpcm_ima_qt");
    // The tolerance leaves room for the codec's last packet: 3.55 s at 8000 Hz is 28400 frames,
    // padded to 444 packets of 64 frames, or 3.552 s.
    EXPECT_NEAR(decoded->durationSeconds(), 3.55, 0.02);

    // The body goes out once the server answered, with the stored file id.
    ASSERT_EQ(engine_->sent.size(), 1u);
    EXPECT_EQ(engine_->sent[0].body, *messaging::body::voiceBody("group1/M00/00/01/rec-3f2a.caf"));
    EXPECT_TRUE(engine_->sent[0].storedFirst);
    // The row was first stored with placeholder texts. After the send, the store must hold the
    // server's file id and the body that went out.
    const MessageInfo stored = store->GetOneMessageInfoByID(id);
    EXPECT_EQ(stored.mBigImageOrRecordURL, "group1/M00/00/01/rec-3f2a.caf");
    EXPECT_EQ(stored.mMessage, engine_->sent[0].body);
}

// The length of an own clip is hidden while it is being sent; the server's
// receipt brings it back without the chat being opened again.
TEST_F(ChatVoiceTest, TheOwnLengthShowsOnceTheServerHasTheClip) {
    open("chat", "13900000001");
    chat->core().voiceToggle();
    settle();
    hold(2.5);
    ASSERT_EQ(chat->core().rows().size(), 1);
    const std::string id = chat->core().rows().row(0).mMessageID.value_or("");
    ASSERT_NE(cellFor(id), nullptr);
    // Still hidden although the upload is through, as no receipt has come.
    EXPECT_TRUE(cellFor(id)->ircTimeLabel()->isHidden());
    // The engine writes the receipt's status, then tells the open chat.
    ASSERT_EQ(store->changeStatus(1, id), 0);
    center.post("IMchangeMessageStatus", foundation::Json::array({id, 1}));
    // Looked up again, because the notice may have given the row another cell.
    ASSERT_NE(cellFor(id), nullptr);
    EXPECT_FALSE(cellFor(id)->ircTimeLabel()->isHidden());
    EXPECT_EQ(cellFor(id)->ircTimeLabel()->text(), "02\"");
}

TEST_F(ChatVoiceTest, AQuestionChatStoresAQuestionVoiceAndSendsItsBody) {
    open("chat", "13900000001", "张伟", "Q-77", true);
    hold(2.5);
    ASSERT_EQ(chat->core().rows().size(), 1);
    const std::string id = chat->core().rows().row(0).mMessageID.value_or("");
    const MessageInfo stored = store->TDGetOneMessageInfoByID(id, std::string("Q-77"));
    // The recorder asked for the style "3"; a question chat stores its own style instead and keeps
    // the subtype.
    EXPECT_EQ(stored.mStyle, "1001");
    EXPECT_EQ(stored.mQueSubtype, "4");
    EXPECT_EQ(stored.mSmallImageNameOrRecordTime, "02");
    ASSERT_EQ(engine_->sent.size(), 1u);
    // The whole body is compared, so the order of its fields is checked along with the question id
    // and the file id.
    EXPECT_EQ(engine_->sent[0].body,
              "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=1001|||subtype=4|||bizid=Q-77"
              "|||fileid=group1/M00/00/01/rec-3f2a.caf|||filename=iphone_recorder_file|||filesize=2012|||filetype=call");
}

TEST_F(ChatVoiceTest, PressesShorterThanASecondOrLongerThanAMinute) {
    struct Case {
        const char* name;
        // Seconds the button is held. In the 75 s case the release comes 15 s after the recorder
        // was stopped by the limit, and must not send a second time.
        double held;
        int rows;
        const char* length;
    };
    const std::vector<Case> cases{
        {"0.9 s sends nothing and leaves no file", 0.9, 0, nullptr},
        {"75 s stops and sends at the 60 s tick", 75, 1, "60"},
    };
    open("chat", "13900000001");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The chat stays open from case to case, so a case is judged by the rows it adds. The old
        // count is also the index of the new row.
        const int before = chat->core().rows().size();
        hold(c.held);
        EXPECT_FALSE(voice().isRecording());
        EXPECT_EQ(chat->core().rows().size() - before, c.rows);
        if (c.length)
            EXPECT_EQ(chat->core().rows().row(before).mSmallImageNameOrRecordTime, c.length);
        EXPECT_EQ(clipsOnDisk(), static_cast<std::size_t>(chat->core().rows().size()));
    }
    // Over both cases: the short press must not have reached the server.
    EXPECT_EQ(transfer->uploaded.size(), 1u);
}

// Less than a whole second recorded is thrown away without a word, a tap
// too short for the microphone to hand over a single sample included; a
// whole second or more is sent.
TEST_F(ChatVoiceTest, ARecordingUnderASecondIsDroppedWithoutAWord) {
    // Installed before the press, so the recorder opens this input and gets exactly the samples
    // fed below.
    ScopedHandFedInput input;
    // Just under a second fills the clip's last packet up to a whole second.
    av::testing::writeBytes(wavs / "padded.caf",
                            av::encodeIma4Caf(av::testing::tone(0.995), 8000).value());
    // Checks the premise of the 0.995 s case: 7960 frames fill 124.4 packets of 64, stored as 125,
    // which is 8000 frames or exactly 1 s. The file's length alone could not tell this clip from
    // one to keep.
    ASSERT_EQ(static_cast<int>(av::decodeAudioFile(wavs / "padded.caf")->durationSeconds()), 1);
    const struct {
        const char* name;
        double seconds;
        const char* length;  // none: nothing is sent
    } cases[] = {
        {"a tap too short for a sample", 0, nullptr},  // the input hands over nothing
        {"half a second", 0.5, nullptr},
        {"just under a second", 0.995, nullptr},  // its clip holds a whole second
        {"a second", 1.0, "01"},
        {"a second and a half", 1.5, "01"},
    };
    open("chat", "13900000001");
    // Counts the cases that send, since the uploads of the whole test add up.
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::AlertWindow::shared().reset();
        const int before = chat->core().rows().size();
        speak()->sendActions(ui::ControlEvent::TouchDown);
        ASSERT_TRUE(voice().isRecording());
        // For the case of 0 the press is released without a sample, so the recorder ends with
        // nothing recorded instead of a short clip.
        if (c.seconds > 0) {
            input->feed(c.seconds);
            ui.advance(c.seconds);
        }
        speak()->sendActions(ui::ControlEvent::TouchUpInside);
        settle();
        EXPECT_FALSE(voice().isRecording());
        // Silence is part of the rule: a recording that is too short must not look like an error.
        EXPECT_EQ(lastAlert(), "");
        EXPECT_EQ(chat->core().rows().size() - before, c.length ? 1 : 0);
        if (c.length) {
            ++sent;
            EXPECT_EQ(chat->core().rows().row(before).mSmallImageNameOrRecordTime, c.length);
        }
        EXPECT_EQ(transfer->uploaded.size(), sent);
        EXPECT_EQ(clipsOnDisk(), static_cast<std::size_t>(chat->core().rows().size()));
    }
}

// A recording that fails is never sent; the storage's fault is named as
// such, as for a message that cannot be saved, any other as the recording's.
TEST_F(ChatVoiceTest, AFailedRecordingIsNeverSentAndSaysWhy) {
    ScopedHandFedInput input;
    const struct {
        const char* name;
        // What goes wrong, run after two seconds were fed and before the release, so neither case
        // can pass as a recording that is too short.
        std::function<void()> fail;
        const char* alert;
    } cases[] = {
        {"the microphone is lost", [&] { input->fail("device lost"); }, "录音失败，未发送!"},
        // The voice folder goes away under the recorder: the clip cannot be written.
        {"the storage cannot take the clip", [&] { std::filesystem::remove_all(avFolder()); },
         "消息保存失败，未发送。"},
    };
    open("chat", "13900000001");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::AlertWindow::shared().reset();
        speak()->sendActions(ui::ControlEvent::TouchDown);
        ASSERT_TRUE(voice().isRecording());
        input->feed(2);
        ui.advance(2);
        // The button is still down here. The release that follows must not send what had been
        // recorded.
        c.fail();
        speak()->sendActions(ui::ControlEvent::TouchUpInside);
        settle();
        // The chat stays open for both cases, so the count of 0 also shows that no earlier case
        // left a row.
        EXPECT_EQ(chat->core().rows().size(), 0);
        EXPECT_TRUE(transfer->uploaded.empty());
        EXPECT_TRUE(engine_->sent.empty());
        EXPECT_EQ(lastAlert(), c.alert);
    }
}

// The length a clip goes out with is what it holds, as its receiver
// measures it, also when the microphone hands over its last samples after
// the meter's last tick.
TEST_F(ChatVoiceTest, TheSentLengthIsWhatTheClipHolds) {
    ScopedHandFedInput input;
    open("chat", "13900000001");
    speak()->sendActions(ui::ControlEvent::TouchDown);
    ASSERT_TRUE(voice().isRecording());
    input->feed(3.95);
    // The last tick falls at 3.9 s, so the meter stands at 3 when the button is let go.
    ui.advance(3.95);
    auto* seconds = dynamic_cast<ui::Label*>(voice().recorderView()->viewWithTag(ChatVoice::kSecondsTag));
    EXPECT_EQ(seconds->text(), "3\"");
    // Makes 4.10 s in all without moving the clock. A length taken from the meter would be "03";
    // the clip itself gives "04".
    input->feed(0.15);  // with the release, before another tick
    speak()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    ASSERT_EQ(chat->core().rows().size(), 1);
    ASSERT_EQ(transfer->uploaded.size(), 1u);
    auto decoded = av::decodeAudioFile(transfer->uploaded[0]);
    ASSERT_TRUE(decoded);
    EXPECT_NEAR(decoded->durationSeconds(), 4.1, 0.01);
    EXPECT_EQ(chat->core().rows().row(0).mSmallImageNameOrRecordTime, "04");
}

TEST_F(ChatVoiceTest, NoMicrophoneAlertsAndRecordsNothing) {
    // With no WAV to read, the null audio system has no input to offer.
    audio->setInputWav({});
    open("chat", "13900000001");
    // The release is part of the press, and must stay without effect after a start that failed.
    hold(3);
    EXPECT_EQ(lastAlert(), "此设备无音频输入功能!");
    EXPECT_EQ(chat->core().rows().size(), 0);
}

TEST_F(ChatVoiceTest, ARefusedUploadFailsTheRowWithoutSending) {
    // The server answers, but not with a usable file id, which has to count as a failed upload.
    transfer->answer = std::string("short");
    open("chat", "13900000001");
    hold(2.5);
    ASSERT_EQ(chat->core().rows().size(), 1);
    // The failed status has to reach both the row on screen and the store, so it is still there
    // when the chat is opened again.
    EXPECT_EQ(chat->core().rows().row(0).mMessageStatus, "4");
    EXPECT_EQ(store->GetOneMessageInfoByID(chat->core().rows().row(0).mMessageID.value_or("")).mMessageStatus, "4");
    EXPECT_TRUE(engine_->sent.empty());
}

TEST_F(ChatVoiceTest, PlayingAnimatesTheRowByIdAndMarksTheClipListened) {
    // Enough history that an older page loads while the clip plays.
    for (int i = 0; i < 20; ++i)
        storeMessage("chat", "13900000001", "old-" + std::to_string(i), "早先的消息", "2", i);
    // The clip is already in the voice folder under the name the row refers to, so the tap plays
    // it without a download.
    av::testing::writeBytes(avFolder() / "clip-a.caf", transfer->clip);
    // Stored as not listened, and at minute 50, after the twenty text messages at minutes 0 to 19.
    storeVoice("voice-a", "NO", "04", "00/01/clip-a.caf", 50);
    open("chat", "13900000001");
    IMRecCell* cell = cellFor("voice-a");
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->ircNoPlayImage()->isHidden());
    EXPECT_EQ(cell->ircTimeLabel()->text(), "04\"");

    cell->ircBubbleBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(voice().imPlayTag(), "voice-a");
    ui.advance(0.5);
    EXPECT_TRUE(cell->ircPlayImageView()->image().isNull());  // the first step shows no wave
    // Rows shift under the playing clip: the display still follows its message.
    ASSERT_GT(chat->core().rows().loadOlderPage(), 0);
    chat->core().reloadTable();
    // Now 1.5 s into the clip. The ticks at 1.0 and 1.5 s came after the rows had shifted; the
    // label shows the whole second and a wave is back.
    ui.advance(1.0);
    EXPECT_EQ(cell->ircTimeLabel()->text(), "01\"");
    EXPECT_FALSE(cell->ircPlayImageView()->image().isNull());

    // 5.5 s in all, past the end of the 4.2 s clip, so the player finishes by itself and nobody
    // taps.
    ui.advance(4);
    EXPECT_EQ(voice().imPlayTag(), chatcore::kNotPlayRecorder);
    EXPECT_TRUE(cell->ircNoPlayImage()->isHidden());
    // The length from the store replaces the elapsed seconds.
    EXPECT_EQ(cell->ircTimeLabel()->text(), "04\"");
    EXPECT_EQ(store->GetOneMessageInfoByID("voice-a").mSmallImageURL, "YES");
    const auto sinks = audio->sinks();
    ASSERT_FALSE(sinks.empty());
    // At 8000 samples a second, 4.2 s are 33600 samples: the clip was played whole.
    EXPECT_NEAR(static_cast<double>(sinks.back()->samples().size()) / 8000, 4.2, 0.02);
}

TEST_F(ChatVoiceTest, TappingAPlayingBubbleStopsItAndASecondBubbleTakesOver) {
    av::testing::writeBytes(avFolder() / "clip-a.caf", transfer->clip);
    av::testing::writeBytes(avFolder() / "clip-b.caf", transfer->clip);
    storeVoice("voice-a", "YES", "04", "00/01/clip-a.caf", 1);
    storeVoice("voice-b", "YES", "04", "00/01/clip-b.caf", 2);
    open("chat", "13900000001");
    cellFor("voice-a")->ircBubbleBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    ui.advance(1);
    // Tapped while the first clip still plays. The tag has to pass straight to the second message.
    cellFor("voice-b")->ircBubbleBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(voice().imPlayTag(), "voice-b");
    // The same bubble again: this time the tap means stop.
    cellFor("voice-b")->ircBubbleBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(voice().imPlayTag(), chatcore::kNotPlayRecorder);
    // Includes the sink of the first clip, which was stopped by the second tap and not by its own
    // bubble.
    for (const auto& sink : audio->sinks())
        EXPECT_FALSE(sink->isOpen());
}

TEST_F(ChatVoiceTest, AMissingClipIsFetchedWhenDrawnAndPlaysAfterATap) {
    // The clip is not on disk, and the stored length is no number, so a correct length later on
    // can only come from the file.
    storeVoice("voice-c", "NO", "kovara", "00/01/clip-c.caf", 3);
    transfer->failDownloads = true;
    open("chat", "13900000001");
    // The background fetch of the built row failed: the bubble is back, no alert.
    ASSERT_EQ(transfer->downloaded.size(), 1u);
    EXPECT_EQ(transfer->downloaded[0], "http://files.test/dfs/download/M00/00/01/clip-c.caf");
    IMRecCell* cell = cellFor("voice-c");
    // The mark for an unknown length, set by the failed fetch.
    EXPECT_EQ(cell->ircTimeLabel()->text(), "--\"");
    EXPECT_TRUE(cell->ircBubbleBtn()->isEnabled());
    // The user asked for nothing yet, so a failed background fetch stays silent.
    EXPECT_EQ(lastAlert(), "");

    transfer->failDownloads = false;
    cell->ircBubbleBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    // The length is measured from the clip itself, then the clip plays.
    EXPECT_EQ(store->GetOneMessageInfoByID("voice-c").mSmallImageNameOrRecordTime, "04");
    EXPECT_EQ(voice().imPlayTag(), "voice-c");
    // Looked up again because the download reloads the row. The label still shows the length, as
    // no play tick has replaced it with the elapsed time.
    EXPECT_EQ(cellFor("voice-c")->ircTimeLabel()->text(), "04\"");
}

TEST_F(ChatVoiceTest, AFailedFetchAfterATapSaysSo) {
    storeVoice("voice-d", "NO", "kovara", "00/01/clip-d.caf", 3);
    transfer->failDownloads = true;
    open("chat", "13900000001");
    // Opening the chat already made a silent attempt that failed. This tap starts a second one,
    // and its failure has to be reported.
    cellFor("voice-d")->ircBubbleBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    EXPECT_EQ(lastAlert(), "语音加载出错!");
    // Nothing may count as playing when the clip never arrived.
    EXPECT_EQ(voice().imPlayTag(), chatcore::kNotPlayRecorder);
}

}  // namespace
}  // namespace chatscreen
