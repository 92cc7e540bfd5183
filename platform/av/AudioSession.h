#pragma once
// The app's one audio session: the category it is set to (playing only, or
// playing and recording) and whether it is active. Setting play-and-record
// fails when the machine has nothing to record from.

#include <mutex>
#include <string>

#include "platform/foundation/Result.h"

namespace av {

class AudioSession {
  public:
    enum class Category { Ambient, Playback, PlayAndRecord };

    static AudioSession& shared();

    foundation::Status setCategory(Category category);
    Category category() const;
    foundation::Status setActive(bool active);
    bool isActive() const;
    bool inputAvailable() const;

  private:
    mutable std::mutex mutex_;
    Category category_ = Category::Ambient;
    bool active_ = false;
};

}  // namespace av
