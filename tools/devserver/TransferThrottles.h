#pragma once
// Downloads that tests slow to a standstill: the next matching download sends
// the file up to a byte offset, then holds the rest until the test releases
// it (or the server stops), the way a slow network keeps a phone waiting in
// the middle of a video. Unlike a cut, the connection stays open and the
// transfer ends whole.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tools/devserver/TransferRules.h"

namespace devserver {

class TransferThrottles {
  public:
    // One held transfer.
    class Hold {
      public:
        explicit Hold(std::uint64_t after) : after_(after) {}
        std::uint64_t after() const { return after_; }
        // Blocks until released.
        void wait() {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [&] { return open_; });
        }
        void release() {
            {
                std::lock_guard lock(mutex_);
                open_ = true;
            }
            released_.notify_all();
        }

      private:
        const std::uint64_t after_;
        std::mutex mutex_;
        std::condition_variable released_;
        bool open_ = false;
    };

    // `times` 0 means until released.
    void add(std::string pathPrefix, std::uint64_t afterBytes, int times) {
        std::lock_guard lock(mutex_);
        rules_.add(std::move(pathPrefix), afterBytes, times);
    }
    // Takes one use of the first matching rule: the hold for this transfer.
    std::shared_ptr<Hold> take(std::string_view path) {
        std::lock_guard lock(mutex_);
        const auto after = rules_.take(path);
        if (!after)
            return nullptr;
        auto hold = std::make_shared<Hold>(*after);
        if (shutDown_)
            hold->release();
        holds_.push_back(hold);
        return hold;
    }
    // Lets every held transfer go on and forgets the rules.
    void releaseAll() {
        std::vector<std::shared_ptr<Hold>> holds;
        {
            std::lock_guard lock(mutex_);
            rules_.clear();
            holds.swap(holds_);
        }
        for (auto& hold : holds)
            hold->release();
    }
    // The server is stopping: nothing is held from now on.
    void shutdown() {
        {
            std::lock_guard lock(mutex_);
            shutDown_ = true;
        }
        releaseAll();
    }

  private:
    std::mutex mutex_;
    TransferRules rules_;
    std::vector<std::shared_ptr<Hold>> holds_;
    bool shutDown_ = false;
};

}  // namespace devserver
