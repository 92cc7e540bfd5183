/*
 * Exercises the audio layer from encoded bytes to the device: decoding and format conversion, the
 * paced null sink and file source, recording, playing, system sounds and the SDL backend.
 * Generated tones are encoded, decoded or played, and the results are checked by frame count, so
 * at 8000 Hz an advance of 500 ms stands for 4000 frames. The paced cases install a virtual clock
 * before the null audio system and move time with advance(). The SDL cases at the end run real SDL
 * and steer it through SDL_AUDIODRIVER, a process-wide setting that carries over between tests.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/av/AudioDecoder.h"
#include "platform/av/AudioPlayer.h"
#include "platform/av/AudioRecorder.h"
#include "platform/av/AudioSession.h"
#include "platform/av/AudioSource.h"
#include "platform/av/AudioSystem.h"
#include "platform/av/CafFile.h"
#include "platform/av/SdlAudio.h"
#include "platform/av/SystemSounds.h"
#include "platform/av/testing/AudioFixtures.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/foundation/testing/ExitRace.h"

namespace av {
namespace {

using namespace std::chrono_literals;
using foundation::ScopedVirtualClock;
using foundation::testing::TemporaryDirectory;

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened gives an empty string, not an error.
std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The messaging engine's thread plays the new-message sound; it may do so
// while the process exits, after the app returned from main and the statics
// go. It reaches the living audio system, never one the teardown destroyed.
TEST(AudioSystemTest, OutlivesTheProcessExit) {
    foundation::testing::expectUsableWhileExiting(
        [] { AudioSystem::setCurrent(std::make_shared<NullAudioSystem>()); },
        [] { (void)AudioSystem::currentShared(); });
}

// decodeAudio receives bytes alone, so the container and codec must come from the content. The WAV
// case is written under a .caf name to show that the extension plays no part.
TEST(AudioDecoder, DecodesEveryVoiceFormatByContentWhateverItIsCalled) {
    std::vector<std::int16_t> pcm = testing::tone(1.0);
    TemporaryDirectory dir;
    const auto wav = testing::writeToneWav(dir / "clip.caf", 1.0);  // a misleading name
    struct Case {
        const char* name;
        std::string bytes;
        const char* container;
        const char* codec;
        double seconds;
    };
    const std::vector<Case> cases{
        {"WAV", readAll(wav), "wav", "pcm_s16le", 1.0},
        {"IMA4 in CAF (our recordings)", encodeIma4Caf(pcm, 8000).value(), "caf", "adpcm_ima_qt", 1.0},
        {"iLBC in CAF (the phones' recordings)", testing::ilbcCaf(3.0), "caf", "ilbc", 2.99},
        {"AMR-NB", testing::amrFile(2.0), "amr", "amrnb", 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decodeAudio(c.bytes);
        // The assertion stops the whole test, because the checks below dereference the result; the
        // trace names the case that failed.
        ASSERT_TRUE(decoded) << decoded.status().message();
        EXPECT_EQ(decoded->container, c.container);
        EXPECT_EQ(decoded->codec, c.codec);
        EXPECT_EQ(decoded->format.sampleRate, 8000);
        EXPECT_EQ(decoded->format.channels, 1);
        // The margin covers packet padding: filling up a last IMA4 packet of 64 frames adds at
        // most 63 frames, under 8 ms at 8000 Hz.
        EXPECT_NEAR(decoded->durationSeconds(), c.seconds, 0.05);
    }
}

TEST(AudioDecoder, Ima4KeepsTheSpeechItWasGiven) {
    const auto pcm = testing::tone(0.5, 8000, 300);
    auto decoded = decodeAudio(encodeIma4Caf(pcm, 8000).value());
    ASSERT_TRUE(decoded);
    // The decoder may return more than went in, since the encoder pads to whole packets: 4000
    // samples need 63 packets, which decode to 4032. The comparison below covers just the original
    // length.
    ASSERT_GE(decoded->samples.size(), pcm.size());
    // Error and energy are summed over the whole clip before dividing, so samples of value zero
    // cause no division by zero.
    double err = 0, energy = 0;
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        err += std::pow(decoded->samples[i] - pcm[i], 2);
        energy += std::pow(pcm[i], 2);
    }
    EXPECT_LT(err / energy, 0.01);  // better than 20 dB signal to noise
}

TEST(AudioDecoder, RefusesWhatIsNotSoundWithAClearError) {
    const std::string ima4 = encodeIma4Caf(testing::tone(1.0), 8000).value();
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The cut at 60 bytes keeps the 8-byte file header, the 44-byte desc chunk, the word "data"
    // and half of that chunk's 8-byte size. The PNG signature gets an explicit length and a run of
    // zero bytes, so that case is not merely a very short input.
    const std::vector<Case> cases{
        {"empty", ""},
        {"text", "this is not a sound file at all, just words"},
        {"a CAF header and nothing after it", ima4.substr(0, 60)},
        {"a PNG", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decodeAudio(c.bytes);
        EXPECT_FALSE(decoded);
        EXPECT_FALSE(decoded.status().message().empty());
    }
}

TEST(AudioDecoder, ConvertsToTheFormatAsked) {
    // One second of 8000 Hz mono becomes 48000 Hz stereo. The duration must still come out near
    // 1.0, which it would not if samples of both channels were counted as frames.
    auto decoded = decodeAudio(encodeIma4Caf(testing::tone(1.0), 8000).value(), {48000, 2});
    ASSERT_TRUE(decoded);
    // The extra parentheses keep the macro from splitting the braced value at its comma.
    EXPECT_EQ(decoded->format, (AudioFormat{48000, 2}));
    EXPECT_NEAR(decoded->durationSeconds(), 1.0, 0.02);
}

TEST(NullAudioSink, PlaysAtRealTimePaceOnTheClockAndKeepsEverySample) {
    ScopedVirtualClock clock;
    NullAudioSink sink;
    ASSERT_TRUE(sink.open({8000, 1}));
    const auto pcm = testing::tone(2.0);
    sink.enqueue(pcm);
    // Queueing alone plays nothing; the count moves with the clock.
    EXPECT_EQ(sink.playedFrames(), 0);
    clock->advance(500ms);
    EXPECT_EQ(sink.playedFrames(), 4000);
    // A second that passes while paused must not count as played, neither now nor after resuming.
    sink.setPaused(true);
    clock->advance(1s);
    EXPECT_EQ(sink.playedFrames(), 4000);
    sink.setPaused(false);
    // Ten seconds is far more than the 1.5 s left, so the count has to stop at the 16000 frames
    // that were queued rather than follow the clock.
    clock->advance(10s);
    EXPECT_EQ(sink.playedFrames(), 16000);
    EXPECT_EQ(sink.queuedFrames(), 0);
    EXPECT_EQ(sink.samples(), pcm);
    sink.close();
    // The count taken at closing stays readable afterwards; the player tests below rely on it.
    EXPECT_EQ(sink.framesPlayedAtClose(), 16000);
}

TEST(WavFileSource, DeliversTheFileAtRealTimePaceThenEnds) {
    ScopedVirtualClock clock;
    TemporaryDirectory dir;
    const auto wav = testing::writeToneWav(dir / "speech.wav", 1.0, 16000);  // resampled to 8 kHz
    WavFileSource source(wav);
    std::size_t frames = 0;
    int ends = 0;
    ASSERT_TRUE(source.start(8000, [&](auto block) { frames += block.size(); }, [&](bool ok, auto) {
        EXPECT_TRUE(ok);
        ++ends;
    }));
    clock->advance(500ms);
    EXPECT_EQ(frames, 4000u);
    // Only half a second of sound is left, so the advance runs well past the end: the frames stop
    // at 8000 and the end is reported once, not again for the extra time.
    clock->advance(2s);
    EXPECT_EQ(frames, 8000u);
    EXPECT_EQ(ends, 1);
}

// Gives each recording test a virtual clock, a scratch folder and a null audio system whose input
// is a five-second tone. A test makes a recorder, advances the clock to feed it, stops it, and
// runs due work before it reads the finish result.
class AudioRecorderTest : public ::testing::Test {
  protected:
    // Counts the calls as well as keeping the last result, so a finish reported twice is noticed.
    struct Finish {
        int calls = 0;
        bool ok = false;
    };
    // The finish block keeps a reference to `finish`, which therefore has to outlive the recorder;
    // the tests declare it first, so it is destroyed last.
    std::shared_ptr<AudioRecorder> makeRecorder(const std::filesystem::path& file, Finish& finish) {
        auto recorder = std::make_shared<AudioRecorder>(file);
        recorder->setMeteringEnabled(true);
        recorder->setFinishBlock([&finish](AudioRecorder&, bool ok) {
            ++finish.calls;
            finish.ok = ok;
        });
        return recorder;
    }

    // The declaration order matters: the audio system's initialiser writes its input file into
    // dir_, so the folder must exist by then. Destruction runs in reverse, so the audio system
    // goes before the folder and the clock.
    ScopedVirtualClock clock_;
    TemporaryDirectory dir_;
    ScopedNullAudioSystem audio_{testing::writeToneWav(dir_ / "mic.wav", 5.0)};
};

TEST_F(AudioRecorderTest, RecordsIma4CafWithMetersAndTime) {
    Finish finish;
    auto recorder = makeRecorder(dir_ / "rec.caf", finish);
    ASSERT_TRUE(recorder->prepareToRecord());
    ASSERT_TRUE(recorder->record());
    // No time has passed yet, so no input has arrived and the meter must show the silence level
    // rather than a leftover value.
    recorder->updateMeters();
    EXPECT_EQ(recorder->peakPowerForChannel(0), AudioRecorder::kSilenceDecibels);
    clock_->advance(1500ms);
    EXPECT_DOUBLE_EQ(recorder->currentTime(), 1.5);
    recorder->updateMeters();
    // Half scale is 20 * log10(0.5), about -6.02 dB.
    EXPECT_NEAR(recorder->peakPowerForChannel(0), -6.0, 0.5);  // the tone is at half scale
    recorder->stop();
    // The finish block may be queued rather than called inside stop(), so due work runs before the
    // result is checked.
    clock_->runDue();
    EXPECT_EQ(finish.calls, 1);
    EXPECT_TRUE(finish.ok);
    auto decoded = decodeAudioFile(recorder->url());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->codec, "adpcm_ima_qt");
    EXPECT_NEAR(decoded->durationSeconds(), 1.5, 0.01);
}

TEST_F(AudioRecorderTest, AFileThatCannotBeWrittenIsReportedAsAFailure) {
    Finish finish;
    std::filesystem::create_directory(dir_ / "gone");
    auto recorder = makeRecorder(dir_ / "gone" / "rec.caf", finish);
    ASSERT_TRUE(recorder->record());
    // A second of input makes sure there is something to save; otherwise the failure would be
    // kNothingRecorded instead of kNotWritten. The folder vanishes only after recording has begun,
    // so it is the saving that fails.
    clock_->advance(1s);
    std::filesystem::remove_all(dir_ / "gone");
    recorder->stop();
    clock_->runDue();
    EXPECT_EQ(finish.calls, 1);
    EXPECT_FALSE(finish.ok);
    EXPECT_EQ(recorder->failure(), AudioRecorder::Failure::kNotWritten);
    EXPECT_FALSE(std::filesystem::exists(recorder->url()));
}

// A stop before the input handed over a sample is no fault of the input's
// or the storage's: the caller throws such a tap away without a word.
TEST_F(AudioRecorderTest, AStopBeforeTheFirstSampleRecordsNothing) {
    Finish finish;
    auto recorder = makeRecorder(dir_ / "rec.caf", finish);
    // The clock is never advanced between record() and stop(), so the paced input has had no
    // chance to deliver a block.
    ASSERT_TRUE(recorder->record());
    recorder->stop();
    clock_->runDue();
    EXPECT_EQ(finish.calls, 1);
    EXPECT_FALSE(finish.ok);
    EXPECT_EQ(recorder->failure(), AudioRecorder::Failure::kNothingRecorded);
    EXPECT_FALSE(std::filesystem::exists(recorder->url()));
}

TEST_F(AudioRecorderTest, NoInputMeansNoRecording) {
    // An empty path takes the input away. Preparing, recording and the session's PlayAndRecord
    // category must then all be refused at once, rather than fail later at the stop.
    audio_->setInputWav({});
    Finish finish;
    auto recorder = makeRecorder(dir_ / "rec.caf", finish);
    EXPECT_FALSE(recorder->prepareToRecord());
    EXPECT_FALSE(recorder->record());
    EXPECT_FALSE(AudioSession::shared().setCategory(AudioSession::Category::PlayAndRecord));
}

TEST(AudioPlayer, PlaysIntoTheSinkAndFinishesOnceAtTheEnd) {
    ScopedVirtualClock clock;
    ScopedNullAudioSystem audio;
    auto player = AudioPlayer::withData(testing::ilbcCaf(3.0));
    ASSERT_TRUE(player);
    int finished = 0;
    (*player)->setFinishBlock([&](AudioPlayer&, bool ok) {
        EXPECT_TRUE(ok);
        ++finished;
    });
    EXPECT_NEAR((*player)->duration(), 2.99, 0.02);
    ASSERT_TRUE((*player)->play());
    clock->advance(1s);
    EXPECT_NEAR((*player)->currentTime(), 1.0, 0.01);
    EXPECT_TRUE((*player)->isPlaying());
    // Together with the first second this passes the 2.99 s end, so the finish block is due, and
    // exactly once.
    clock->advance(3s);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE((*player)->isPlaying());
    ASSERT_EQ(audio->sinks().size(), 1u);
    // Frames divided by the 8000 Hz rate give seconds: about 23920 frames make 2.99 s. This shows
    // that the sound was played out before the sink closed, not cut off.
    EXPECT_NEAR(static_cast<double>(audio->sinks()[0]->framesPlayedAtClose()) / 8000, 2.99, 0.02);
}

TEST(AudioPlayer, StoppingEndsTheSoundWithoutTheFinishBlock) {
    ScopedVirtualClock clock;
    ScopedNullAudioSystem audio;
    auto player = AudioPlayer::withData(encodeIma4Caf(testing::tone(2.0), 8000).value());
    ASSERT_TRUE(player);
    int finished = 0;
    (*player)->setFinishBlock([&](AudioPlayer&, bool) { ++finished; });
    ASSERT_TRUE((*player)->play());
    clock->advance(500ms);
    (*player)->stop();
    // The remaining 1.5 s would be long over by now, so a finish block left pending by stop()
    // would have shown up.
    clock->advance(5s);
    EXPECT_EQ(finished, 0);
    // Half a second at 8000 Hz is 4000 frames; the 12000 still queued at the stop are never
    // played.
    EXPECT_EQ(audio->sinks()[0]->framesPlayedAtClose(), 4000);
    EXPECT_FALSE(audio->sinks()[0]->isOpen());
}

TEST(SystemSounds, PlaysResourcesByNameAndRefusesPathsOutOfTheFolder) {
    ScopedVirtualClock clock;
    ScopedNullAudioSystem audio;
    TemporaryDirectory dir;
    testing::writeBytes(dir / "IM-Rec-Touch-Down.caf", encodeIma4Caf(testing::tone(0.2), 8000).value());
    testing::writeToneWav(dir / "ping.wav", 0.1);
    SystemSounds sounds(dir.path());
    // A name works with or without its extension, and a bare name finds a .wav as well as a .caf.
    EXPECT_TRUE(sounds.play("IM-Rec-Touch-Down"));
    EXPECT_TRUE(sounds.play("IM-Rec-Touch-Down.caf"));
    EXPECT_TRUE(sounds.play("ping"));
    for (const char* bad : {"../IM-Rec-Touch-Down.caf", "/etc/passwd", "", "missing"})
        EXPECT_FALSE(sounds.play(bad)) << bad;
    // The names are kept as the caller gave them, in order, and refused ones leave no entry.
    EXPECT_EQ(sounds.played(), (std::vector<std::string>{"IM-Rec-Touch-Down", "IM-Rec-Touch-Down.caf", "ping"}));
    ASSERT_EQ(audio->sinks().size(), 3u);
    // The last term rounds up to whole 64-frame packets. Here 0.2 s is 1600 samples, exactly 25
    // packets, so it adds 0; a tone of 1610 samples would get 54 more and come to 1664.
    EXPECT_EQ(audio->sinks()[0]->samples().size(), 1600u + 0u * 64u + (64 - 1600 % 64) % 64);
}

TEST(SystemSounds, APlayedOutSoundLetsGoOfItsDevice) {
    ScopedVirtualClock clock;
    ScopedNullAudioSystem audio;
    TemporaryDirectory dir;
    testing::writeToneWav(dir / "ping.wav", 0.1);
    SystemSounds sounds(dir.path());
    ASSERT_TRUE(sounds.play("ping"));
    ASSERT_EQ(audio->sinks().size(), 1u);
    EXPECT_TRUE(audio->sinks()[0]->isOpen());
    clock->advance(1s);
    // The sound lasts 0.1 s and is over after the advance, but the device is let go by work on the
    // main run loop, which has to run before the check.
    foundation::RunLoop::main().runPending();
    EXPECT_FALSE(audio->sinks()[0]->isOpen());
}

// The driver is set without overwriting, so a value chosen by the environment wins. If that driver
// cannot open an output, the test is skipped rather than failed.
TEST(SdlAudioSink, PlaysThroughTheDummyDriver) {
    // CI sets SDL_AUDIODRIVER=dummy; here too, so no sound card is needed.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SdlAudioSink sink;
    auto opened = sink.open({8000, 1});
    if (!opened)
        GTEST_SKIP() << opened.message();
    const auto pcm = testing::tone(0.25);
    sink.enqueue(pcm);
    // SDL consumes the queue on its own thread, so exact counts would depend on timing. What holds
    // at any moment is the upper bound: played plus queued never exceeds the 2000 frames handed
    // over.
    EXPECT_LE(sink.playedFrames() + sink.queuedFrames(), static_cast<std::int64_t>(pcm.size()));
    sink.close();
    EXPECT_EQ(sink.queuedFrames(), 0);
}

// The dummy driver's capture device records silence: it is no microphone,
// and a recording takes the stand-in clip.
TEST(SdlAudioSystem, TheDummyDriverHasNoMicrophoneAndTheStandInIsRecorded) {
    // This one overwrites the variable, since another driver could offer a real microphone and
    // change the result.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_FALSE(SdlMicrophoneSource::available());
    // The file does not exist, yet input counts as available: a configured path is enough, and
    // makeInput() does not need to read it.
    SdlAudioSystem withStandIn("/nonexistent/stand-in.wav");
    EXPECT_TRUE(withStandIn.inputAvailable());
    EXPECT_NE(dynamic_cast<WavFileSource*>(withStandIn.makeInput().get()), nullptr);
    // Braces are needed here; with parentheses the line would declare a function instead of an
    // object.
    SdlAudioSystem without{std::filesystem::path()};
    EXPECT_FALSE(without.inputAvailable());
    EXPECT_EQ(without.makeInput(), nullptr);
}

// ALSA's library writes its own lines about every card it looks for; on a
// machine without one that was nine lines for every tone. The reason the
// output did not open carries them instead.
TEST(SdlAudioSink, ALSAWritesNothingOfItsOwnToStandardError) {
    const char* previous = std::getenv("SDL_AUDIODRIVER");
    // Copied at once, because the setenv below may invalidate the pointer getenv returned. The
    // pointer is afterwards used only to tell an unset variable from an empty one.
    const std::string kept = previous ? previous : "";
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    ::testing::internal::CaptureStderr();
    foundation::Status opened = foundation::Status::ok();
    // Opened twice because the error handler is installed once per process, and it must still hold
    // for the second sink.
    for (int tone = 0; tone < 2; ++tone) {
        SdlAudioSink sink;
        opened = sink.open({8000, 1});
        sink.close();
    }
    // The capture ends and the variable is restored before anything is checked, so a failed
    // expectation leaves neither behind.
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (previous)
        setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
    // With a sound card the open may succeed, which is fine; the reason is examined only when it
    // failed.
    if (!opened)
        EXPECT_NE(opened.message().find("audio"), std::string::npos) << opened.message();
}

TEST(SdlAudioSink, KeepsSdlAudioRunningOnlyWhileASinkIsOpen) {
    // SDL's audio driver may watch for sound cards on a thread of its own:
    // an app that plays nothing must not keep it running.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Something earlier in the process may already hold SDL audio, so the end is compared with
    // this state and not with "off".
    const bool before = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    // SDL counts the holds on a subsystem. Starting from 0, the expected count is 1 after the
    // first open, still 1 after the second, 2 once `other` acquires, 1 after close, still 1 after
    // the repeated close, and 0 after the release.
    detail::SdlAudioHold other;  // another player, holding audio meanwhile
    SdlAudioSink sink;
    auto opened = sink.open({8000, 1});
    if (!opened)
        GTEST_SKIP() << opened.message();
    ASSERT_TRUE(sink.open({16000, 1}));  // opening again takes no second hold
    ASSERT_TRUE(other.acquire());
    sink.close();
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);  // the other still plays
    sink.close();  // a second close gives nothing back twice
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    other.release();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, before);
}

}  // namespace
}  // namespace av
