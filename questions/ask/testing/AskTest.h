/*
 * Gives tests a signed-in ask screen environment whose server and submitter are scripted.
 * `FakeAskServer` replies inside the call with whatever its `urgent` and `week` fields hold, while
 * `FakeSubmitter` keeps each callback until the test calls `answer`, so the waiting state can be
 * looked at. `askContext` wires both into the screen under test, and `recordClip` presses a talk
 * button while the virtual clock moves on. The constructor fills process-wide picture and sound
 * registries, which the destructor resets.
 */
#pragma once
// What the ask screen's tests run in: a virtual clock and a 320 x 568
// screen, a services object on a private folder tree with the user 03
// signed in, recorded prompts, the app's pictures and sounds, the null audio
// system with a spoken WAV as microphone, and fakes of the server calls and
// of the submitter.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/AppTestEnvironment.h"
#include "platform/av/AudioSystem.h"
#include "platform/av/SystemSounds.h"
#include "platform/av/testing/AudioFixtures.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "questions/AskSubmission.h"
#include "questions/ask/AskServer.h"
#include "questions/ask/TDAskQuestionViewController.h"

namespace questions::testing {

inline constexpr const char* kAsker = "13800000003";

class FakeAskServer : public AskServer {
  public:
    // Both parts reach the callback as they stand, so a failure can be paired with a reply.
    struct Answer {
        foundation::Json reply;
        foundation::Status error;
    };
    void urgentInfo(Callback callback) override {
        ++urgentCalls;
        answer(urgent, std::move(callback));
    }
    void weekFirstQuestion(const std::string& mobile, Callback callback) override {
        weekMobiles.push_back(mobile);
        answer(week, std::move(callback));
    }

    Answer urgent{{{"status", "0"}, {"is_urgent", "Y"}, {"time_left", "0"}}, {}};
    Answer week{{{"status", "0"}, {"flag", "1"}}, {}};
    int urgentCalls = 0;
    std::vector<std::string> weekMobiles;

  private:
    static void answer(const Answer& a, Callback callback) {
        if (callback)
            callback(a.reply, a.error);
    }
};

class FakeSubmitter : public AskSubmitting {
  public:
    void submitQuestion(const AskForm& form,
                        std::function<void(const AskOutcome&)> done) override {
        forms.push_back(form);
        pending.push_back(std::move(done));
    }
    void submitShortProcess(const AskForm& form, const ShortProFields& fields,
                            std::function<void(const AskOutcome&)> done) override {
        // Both kinds of submission land in `forms` but only this one in `processes`: after a
        // question and a short process, `forms` has two entries and the process's fields are at
        // index 0.
        forms.push_back(form);
        processes.push_back(fields);
        pending.push_back(std::move(done));
    }
    std::vector<ShortProFields> processes;
    // Answers the oldest submission.
    void answer(const AskOutcome& outcome) {
        // Taken off the queue before it runs, so a callback that submits again leaves the queue in
        // order. Needs at least one pending submission, as `front` on an empty deque is undefined.
        auto done = std::move(pending.front());
        pending.pop_front();
        done(outcome);
    }
    std::vector<AskForm> forms;
    std::deque<std::function<void(const AskOutcome&)>> pending;
};

class AskTest : public ::testing::Test {
  protected:
    AskTest() {
        env.defaults().set("User_Mobile", std::string(kAsker));
        env.app().setUserPrompts(prompts);
        const auto resources = std::filesystem::path(APP_SOURCE_DIR) / "shell/resources";
        media::ImageResources::shared().reset(resources / "images", 2);
        av::SystemSounds::shared().reset(resources / "sounds");
    }
    ~AskTest() override {
        media::ImageResources::shared().reset({}, 1);
        av::SystemSounds::shared().reset({});
    }

    MySingleton& app() { return env.app(); }
    // The ask screen's context over this fixture's fakes.
    AskQuestionContext askContext() {
        AskQuestionContext context;
        // The context borrows the app and the centre, so it must not be used after the fixture is
        // gone.
        context.app = &app();
        context.center = &center;
        context.server = server;
        context.submitter = submitter;
        return context;
    }
    // Holds the press-to-talk button of `slot` for `seconds`, then lets go.
    void recordClip(TDAskQueAudioCell& cell, int slot, double seconds) {
        cell.speakButtonByIndex(slot)->sendActions(ui::ControlEvent::TouchDown);
        // The hold is measured on the virtual clock, so a long clip costs no real waiting; the 0.1
        // at the end lets work due just after the release run.
        ui.advance(seconds);
        cell.speakButtonByIndex(slot)->sendActions(ui::ControlEvent::TouchUpInside);
        ui.advance(0.1);
    }
    std::filesystem::path tmpFolder() { return app().getTDTmpFileDocument(); }
    std::size_t clipsOnDisk() {
        // Looks only at files directly in the folder; each comparison adds 1 or 0.
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(tmpFolder()))
            n += e.path().extension() == ".caf";
        return n;
    }

    ui::testing::UiTestEnvironment ui;
    AppTestEnvironment env;
    foundation::NotificationCenter center;
    std::shared_ptr<RecordingUserPrompts> prompts = std::make_shared<RecordingUserPrompts>();
    foundation::testing::TemporaryDirectory wavs;
    // Declared after `wavs`, since its initialiser writes the WAV into that folder; members are
    // built in this order and destroyed in reverse.
    av::ScopedNullAudioSystem audio{av::testing::writeToneWav(wavs / "speech.wav", 90.0)};
    std::shared_ptr<FakeAskServer> server = std::make_shared<FakeAskServer>();
    std::shared_ptr<FakeSubmitter> submitter = std::make_shared<FakeSubmitter>();
};

}  // namespace questions::testing
