#pragma once
// Short sounds of the app's resources folder ("sms-received1.caf",
// "IM-Rec-Touch-Down"): decoded once, each play on a sink of its own so that
// sounds may overlap. A name without extension finds "<name>.caf", then
// ".wav". Names that would leave the folder are refused.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/av/AudioDecoder.h"
#include "platform/foundation/Result.h"

namespace av {

class SystemSounds {
  public:
    explicit SystemSounds(std::filesystem::path folder);

    // Starts the sound and returns at once.
    foundation::Status play(const std::string& name);
    // What was played, by name, oldest first (the window's hint, tests).
    std::vector<std::string> played() const;
    void setListener(std::function<void(const std::string& name)> listener);

    // The app's resources; nothing is found until the app names the folder.
    static SystemSounds& shared();
    void reset(std::filesystem::path folder);

  private:
    foundation::Result<std::shared_ptr<const DecodedAudio>> load(const std::string& name);

    mutable std::mutex mutex_;
    std::filesystem::path folder_;
    std::map<std::string, std::shared_ptr<const DecodedAudio>> cache_;
    std::vector<std::string> played_;
    std::vector<std::shared_ptr<AudioSink>> active_;
    std::function<void(const std::string&)> listener_;
};

}  // namespace av
