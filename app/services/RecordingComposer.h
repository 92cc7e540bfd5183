#pragma once
// What the tests' recording composers (text message, mail) have in common:
// each logs what it was asked, keeps the one composition it was opened with
// and answers its completion once a test finishes it with a result.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/services/DeviceServices.h"

template <typename Composition, typename Result>
class RecordingComposer : public RecordingServiceLog {
  public:
    std::optional<Composition> open() const {
        std::lock_guard lock(mutex_);
        return open_;
    }

    // Closes the open composition and runs its completion with `result`;
    // false when nothing is open.
    bool finish(Result result) {
        Composition composition;
        std::function<void(Result, const Composition&)> completion;
        {
            std::lock_guard lock(mutex_);
            if (!open_)
                return false;
            composition = std::move(*open_);
            open_.reset();
            completion = std::move(completion_);
        }
        if (completion)
            completion(result, composition);
        return true;
    }

  protected:
    // Logs `request` and keeps `composition` open until it is finished.
    void keep(const std::string& request, Composition composition,
              std::function<void(Result, const Composition&)> completion) {
        record(request);
        std::lock_guard lock(mutex_);
        open_ = std::move(composition);
        completion_ = std::move(completion);
    }

  private:
    mutable std::mutex mutex_;
    std::optional<Composition> open_;
    std::function<void(Result, const Composition&)> completion_;
};
