/*
 * Collects voice samples in memory while the input runs and encodes and writes them in one go at
 * stop(). The input's callbacks append to a Shared block under its mutex, along with peak and
 * energy sums that updateMeters() turns into decibels and resets. stop() halts the source, copies
 * the samples out, records the reason for any failure and queues the finish block on the main
 * queue. The recorder can be used again: a new record() clears the block and reuses the prepared
 * source.
 */
#include "platform/av/AudioRecorder.h"

#include <cmath>

#include "platform/av/AudioSystem.h"
#include "platform/av/CafFile.h"
#include "platform/foundation/DispatchQueue.h"

namespace av {

namespace {
// Nobody holds the button this long; past it the recorder keeps no more sound.
constexpr std::size_t kMaxFrames = static_cast<std::size_t>(AudioRecorder::kSampleRate) * 10 * 60;

// Full scale is 32768: that level gives 0 dB and 16384 about -6. Zero is caught first because its
// logarithm is minus infinity.
float toDecibels(double level) {
    if (level <= 0)
        return AudioRecorder::kSilenceDecibels;
    return std::max(AudioRecorder::kSilenceDecibels, static_cast<float>(20.0 * std::log10(level / 32768.0)));
}
}  // namespace

// What the input's callbacks and the recorder share, guarded by the mutex. The callbacks hold it
// weakly, so samples that arrive after the recorder is gone are dropped.
struct AudioRecorder::Shared {
    std::mutex mutex;
    std::vector<std::int16_t> samples;
    int peak = 0;             // since the last meter refresh
    double sumSquares = 0;    // since the last meter refresh
    std::size_t meterFrames = 0;
    bool failed = false;
    std::string failure;
};

AudioRecorder::AudioRecorder(std::filesystem::path file)
    : file_(std::move(file)), shared_(std::make_shared<Shared>()) {}

AudioRecorder::~AudioRecorder() {
    if (source_)
        source_->stop();
}

bool AudioRecorder::prepareToRecord() {
    // A failed attempt leaves prepared_ false, so a later call tries again. An empty parent path
    // means the current directory and is accepted.
    if (prepared_)
        return true;
    std::error_code ec;
    const auto folder = file_.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
        return false;
    source_ = AudioSystem::currentShared()->makeInput();
    if (!source_)
        return false;
    prepared_ = true;
    return true;
}

bool AudioRecorder::record() {
    if (recording_)
        return true;
    if (!prepareToRecord())
        return false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->samples.clear();
        shared_->samples.reserve(static_cast<std::size_t>(kSampleRate) * 60);
        shared_->peak = 0;
        shared_->sumSquares = 0;
        shared_->meterFrames = 0;
        shared_->failed = false;
    }
    std::weak_ptr<Shared> weak = shared_;
    auto onSamples = [weak](std::span<const std::int16_t> mono) {
        auto shared = weak.lock();
        if (!shared)
            return;
        std::lock_guard lock(shared->mutex);
        // The inner min keeps the unsigned subtraction from wrapping. With 100 frames of room and
        // 160 arriving, 100 are kept and 60 dropped; the meters count the kept ones.
        const std::size_t room = kMaxFrames - std::min(kMaxFrames, shared->samples.size());
        const auto take = mono.first(std::min(room, mono.size()));
        shared->samples.insert(shared->samples.end(), take.begin(), take.end());
        for (auto s : take) {
            const int a = std::abs(static_cast<int>(s));
            shared->peak = std::max(shared->peak, a);
            shared->sumSquares += static_cast<double>(s) * s;
        }
        shared->meterFrames += take.size();
    };
    auto onEnd = [weak](bool ok, const std::string& why) {
        if (ok)
            return;  // a source that ran out: the recording keeps what it has
        if (auto shared = weak.lock()) {
            std::lock_guard lock(shared->mutex);
            shared->failed = true;
            shared->failure = why;
        }
    };
    if (!source_->start(kSampleRate, onSamples, onEnd))
        return false;
    recording_ = true;
    return true;
}

bool AudioRecorder::isRecording() const { return recording_; }

void AudioRecorder::stop() {
    if (!recording_)
        return;
    recording_ = false;
    // Called before the lock is taken, since the source's callbacks take the same mutex.
    source_->stop();

    std::vector<std::int16_t> samples;
    bool failed = false;
    {
        std::lock_guard lock(shared_->mutex);
        samples = shared_->samples;
        failed = shared_->failed;
    }
    bool ok = !failed && !samples.empty();
    // A failed input outranks an empty recording, so kNothingRecorded means that no error was
    // reported.
    failure_ = failed            ? Failure::kFailed
               : samples.empty() ? Failure::kNothingRecorded
                                 : Failure::kNone;
    if (ok) {
        auto caf = encodeIma4Caf(samples, kSampleRate);
        if (!caf) {
            ok = false;
            failure_ = Failure::kFailed;
        } else if (!writeFileAtomically(file_, caf.value()).isOk()) {
            ok = false;
            failure_ = Failure::kNotWritten;
        }
    }
    if (!ok) {
        std::error_code ec;
        // Also removes an older file at this path, so a failed recording is not mistaken for the
        // previous one.
        std::filesystem::remove(file_, ec);
    }
    // The phone tells its delegate after the recorder has stopped, from the main loop.
    std::weak_ptr<AudioRecorder> weak = weak_from_this();
    foundation::DispatchQueue::main()->async([weak, ok] {
        auto self = weak.lock();
        if (self && self->finish_)
            self->finish_(*self, ok);
    });
}

double AudioRecorder::currentTime() const {
    std::lock_guard lock(shared_->mutex);
    return static_cast<double>(shared_->samples.size()) / kSampleRate;
}

void AudioRecorder::updateMeters() {
    if (!metering_)
        return;
    std::lock_guard lock(shared_->mutex);
    peakDb_ = toDecibels(shared_->peak);
    // The average is the root mean square. For samples 300 and -400 it is about 354, or -39.3 dB,
    // while the peak of 400 gives -38.3.
    averageDb_ = shared_->meterFrames > 0
                     ? toDecibels(std::sqrt(shared_->sumSquares / static_cast<double>(shared_->meterFrames)))
                     : kSilenceDecibels;
    // Starts the next interval. The sums also grow while metering is off, so the first refresh
    // after enabling covers all the time since they were last cleared.
    shared_->peak = 0;
    shared_->sumSquares = 0;
    shared_->meterFrames = 0;
}

float AudioRecorder::peakPowerForChannel(int channel) const { return channel == 0 ? peakDb_ : kSilenceDecibels; }

float AudioRecorder::averagePowerForChannel(int channel) const {
    return channel == 0 ? averageDb_ : kSilenceDecibels;
}

bool AudioRecorder::deleteRecording() {
    if (recording_)
        return false;
    std::error_code ec;
    // Also false when there was no file to delete.
    return std::filesystem::remove(file_, ec);
}

}  // namespace av
