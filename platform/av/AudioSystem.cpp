/*
 * Hands out playback sinks and recording sources through one replaceable, process-wide system. The
 * first request creates an SDL system unless setCurrent() has installed another, and a global
 * mutex guards the pointer. The SDL system prefers a microphone and falls back to a looping file;
 * the null system keeps its sinks so that tests can look into them.
 */
#include "platform/av/AudioSystem.h"

namespace av {

namespace {
std::mutex gMutex;
// Never destroyed: the messaging engine's thread may still play a sound
// while the process exits, after its static objects are gone.
std::shared_ptr<AudioSystem>& slot() {
    static auto* system = new std::shared_ptr<AudioSystem>;
    return *system;
}
}  // namespace

std::shared_ptr<AudioSystem> AudioSystem::currentShared() {
    std::lock_guard lock(gMutex);
    auto& s = slot();
    // Created under the lock, so two first callers share one system. It has no fallback file.
    if (!s)
        s = std::make_shared<SdlAudioSystem>();
    return s;
}

// The reference owns nothing: it stays valid only while the system is installed or held elsewhere.
// Across a possible setCurrent(), hold currentShared() instead.
AudioSystem& AudioSystem::current() { return *currentShared(); }

void AudioSystem::setCurrent(std::shared_ptr<AudioSystem> system) {
    std::lock_guard lock(gMutex);
    slot() = std::move(system);
}

// --- SdlAudioSystem ---

SdlAudioSystem::SdlAudioSystem(std::filesystem::path fallbackInputWav)
    : fallbackInputWav_(std::move(fallbackInputWav)) {}

std::shared_ptr<AudioSink> SdlAudioSystem::makeSink() { return std::make_shared<SdlAudioSink>(); }

std::unique_ptr<AudioSource> SdlAudioSystem::makeInput() {
    if (SdlMicrophoneSource::available())
        return std::make_unique<SdlMicrophoneSource>();
    if (!fallbackInputWav_.empty())
        return std::make_unique<WavFileSource>(fallbackInputWav_, /*loop=*/true);
    return nullptr;
}

bool SdlAudioSystem::inputAvailable() const {
    return SdlMicrophoneSource::available() || !fallbackInputWav_.empty();
}

// --- NullAudioSystem ---

NullAudioSystem::NullAudioSystem(std::filesystem::path inputWav) : inputWav_(std::move(inputWav)) {}

std::shared_ptr<AudioSink> NullAudioSystem::makeSink() {
    auto sink = std::make_shared<NullAudioSink>();
    std::lock_guard lock(mutex_);
    // Shared ownership keeps a sink readable after its player has let it go.
    sinks_.push_back(sink);
    return sink;
}

std::unique_ptr<AudioSource> NullAudioSystem::makeInput() {
    std::lock_guard lock(mutex_);
    if (inputWav_.empty())
        return nullptr;
    return std::make_unique<WavFileSource>(inputWav_, /*loop=*/true);
}

bool NullAudioSystem::inputAvailable() const {
    std::lock_guard lock(mutex_);
    return !inputWav_.empty();
}

void NullAudioSystem::setInputWav(std::filesystem::path inputWav) {
    std::lock_guard lock(mutex_);
    inputWav_ = std::move(inputWav);
}

std::vector<std::shared_ptr<NullAudioSink>> NullAudioSystem::sinks() const {
    std::lock_guard lock(mutex_);
    return sinks_;
}

ScopedNullAudioSystem::ScopedNullAudioSystem(std::filesystem::path inputWav)
    : system_(std::make_shared<NullAudioSystem>(std::move(inputWav))),
      previous_(AudioSystem::currentShared()) {
    // previous_ was fetched before this swap and is not null, since currentShared() creates a
    // system when none is set.
    AudioSystem::setCurrent(system_);
}

// Nested scopes must end in reverse order, or an outer system is put back too early.
ScopedNullAudioSystem::~ScopedNullAudioSystem() { AudioSystem::setCurrent(previous_); }

}  // namespace av
