#pragma once
// Records voice from the current AudioSystem's input into an IMA4 CAF file at
// 8 kHz mono, as the phone's recorder does: prepare, record, a level meter
// (peak power in decibels since the last refresh), the time recorded, stop,
// and a finish block that says whether the file was written. Main thread
// only; samples arrive on the source's thread and are kept under a lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/av/AudioSource.h"

namespace av {

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
  public:
    // Runs on the main queue after stop(); `successfully` false when nothing
    // could be recorded or the file could not be written (then no file exists).
    using FinishBlock = std::function<void(AudioRecorder& recorder, bool successfully)>;

    static constexpr int kSampleRate = 8000;
    // Level of silence, as the phone reports it.
    static constexpr float kSilenceDecibels = -160.0f;

    explicit AudioRecorder(std::filesystem::path file);
    ~AudioRecorder();

    const std::filesystem::path& url() const { return file_; }
    void setMeteringEnabled(bool enabled) { metering_ = enabled; }
    void setFinishBlock(FinishBlock block) { finish_ = std::move(block); }

    // False when the folder cannot hold the file or there is no input.
    bool prepareToRecord();
    // False when the input cannot start.
    bool record();
    // Ends the recording, writes the file and then calls the finish block.
    void stop();
    bool isRecording() const;

    // Seconds recorded so far.
    double currentTime() const;
    void updateMeters();
    // Peak of the frames since the previous updateMeters(), in dBFS (0 the loudest).
    float peakPowerForChannel(int channel) const;
    float averagePowerForChannel(int channel) const;

    // Why the last recording failed: the input handed over no sample before
    // the stop (a tap too short to hold one; nothing went wrong), the input
    // or the encoding failed, or the file could not be written (the
    // storage's fault: a full disk, a folder that went away).
    enum class Failure { kNone, kNothingRecorded, kFailed, kNotWritten };
    Failure failure() const { return failure_; }

    bool deleteRecording();
    // What is recorded from ("microphone", or "file <name>" for a stand-in); empty before prepareToRecord().
    std::string inputName() const { return source_ ? source_->name() : std::string(); }

  private:
    struct Shared;
    std::filesystem::path file_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<AudioSource> source_;
    bool prepared_ = false;
    bool recording_ = false;
    bool metering_ = false;
    Failure failure_ = Failure::kNone;
    float peakDb_ = kSilenceDecibels;
    float averageDb_ = kSilenceDecibels;
    FinishBlock finish_;
};

}  // namespace av
