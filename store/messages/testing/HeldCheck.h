#pragma once
// Tests: holds the whole-file check of every message store opened meanwhile
// before it reads anything, until release() or the end of the scope.

#include <functional>
#include <future>
#include <utility>

#include "store/messages/DatabaseQueue.h"

namespace store {

class HeldCheck {
  public:
    // `onHeld` runs on the check's thread as it is held.
    explicit HeldCheck(std::function<void()> onHeld = nullptr) {
        DatabaseQueue::setCheckDelayForTesting(
            [onHeld = std::move(onHeld), check = release_.get_future().share()] {
                if (onHeld)
                    onHeld();
                check.wait();
            });
    }
    HeldCheck(const HeldCheck&) = delete;
    HeldCheck& operator=(const HeldCheck&) = delete;
    ~HeldCheck() { release(); }

    // The check goes on; checks started later are not held.
    void release() {
        if (!std::exchange(released_, true))
            release_.set_value();
        DatabaseQueue::setCheckDelayForTesting(nullptr);
    }

  private:
    std::promise<void> release_;
    bool released_ = false;
};

}  // namespace store
