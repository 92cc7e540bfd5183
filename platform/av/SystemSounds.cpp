#include "platform/av/SystemSounds.h"

#include <algorithm>
#include <chrono>

#include "platform/av/AudioSystem.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"

namespace av {

using foundation::Result;
using foundation::Status;

SystemSounds::SystemSounds(std::filesystem::path folder) : folder_(std::move(folder)) {}

SystemSounds& SystemSounds::shared() {
    // Never destroyed: the messaging engine's thread may still play the
    // new-message sound while the process exits.
    static auto* sounds = new SystemSounds({});
    return *sounds;
}

void SystemSounds::reset(std::filesystem::path folder) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
    cache_.clear();
    played_.clear();
}

void SystemSounds::setListener(std::function<void(const std::string&)> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

std::vector<std::string> SystemSounds::played() const {
    std::lock_guard lock(mutex_);
    return played_;
}

Result<std::shared_ptr<const DecodedAudio>> SystemSounds::load(const std::string& name) {
    std::filesystem::path folder;
    {
        std::lock_guard lock(mutex_);
        if (auto it = cache_.find(name); it != cache_.end())
            return it->second;
        folder = folder_;
    }
    const std::filesystem::path asked(name);
    if (name.empty() || asked.is_absolute() || asked.has_parent_path() || name == "." || name == "..")
        return Status::error("not a sound name: " + name);
    if (folder.empty())
        return Status::error("no sounds folder");
    std::vector<std::filesystem::path> candidates;
    if (asked.has_extension())
        candidates.push_back(folder / asked);
    candidates.push_back(folder / (name + ".caf"));
    candidates.push_back(folder / (name + ".wav"));
    for (const auto& file : candidates) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec))
            continue;
        auto decoded = decodeAudioFile(file);
        if (!decoded)
            return decoded.status();
        auto audio = std::make_shared<const DecodedAudio>(std::move(decoded.value()));
        std::lock_guard lock(mutex_);
        cache_[name] = audio;
        return std::shared_ptr<const DecodedAudio>(audio);
    }
    return Status::error("no sound named " + name);
}

namespace {

// A sound that has played out closes its device: an open output keeps the
// audio driver (and its threads) running while the app has nothing to play.
void closeWhenPlayedOut(std::weak_ptr<AudioSink> weak, foundation::Clock::Duration after) {
    foundation::DispatchQueue::main()->asyncAfter(after, [weak] {
        auto sink = weak.lock();
        if (!sink)
            return;
        if (sink->queuedFrames() > 0) {
            closeWhenPlayedOut(weak, std::chrono::milliseconds(500));
            return;
        }
        sink->close();
    });
}

}  // namespace

Status SystemSounds::play(const std::string& name) {
    auto audio = load(name);
    if (!audio)
        return audio.status();
    auto sink = AudioSystem::currentShared()->makeSink();
    if (!sink)
        return Status::error("no audio output");
    if (auto s = sink->open((*audio)->format); !s)
        return s;
    sink->enqueue((*audio)->samples);
    closeWhenPlayedOut(sink, std::chrono::duration_cast<foundation::Clock::Duration>(
                                 std::chrono::duration<double>((*audio)->durationSeconds() + 0.5)));
    std::function<void(const std::string&)> listener;
    {
        std::lock_guard lock(mutex_);
        // Sounds that have played out let go of their device.
        std::erase_if(active_, [](const std::shared_ptr<AudioSink>& s) { return s->queuedFrames() == 0; });
        active_.push_back(sink);
        played_.push_back(name);
        listener = listener_;
    }
    if (listener)
        listener(name);
    return Status::ok();
}

}  // namespace av
