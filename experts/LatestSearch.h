#pragma once
// Runs keystroke searches on a background queue and hands the main queue only
// the result of the newest one: a search overtaken by a newer keystroke is
// skipped or its result dropped, so a slow older search never replaces a
// newer result and the list being drawn is never rebuilt under it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/DispatchQueue.h"

namespace experts {

template <class Result>
class LatestSearch {
  public:
    using Work = std::function<std::shared_ptr<Result>(std::uint64_t generation)>;
    using Deliver = std::function<void(std::shared_ptr<Result>)>;

    LatestSearch(foundation::QueuePtr background, foundation::QueuePtr main)
        : background_(std::move(background)), main_(std::move(main)) {}

    // `work` (given the search's number) runs on the background queue, `deliver` on the main queue; both
    // only while no newer search has started. Answers the search's number.
    std::uint64_t run(Work work, Deliver deliver) {
        const std::uint64_t generation = ++generation_;
        latest_->store(generation);
        background_->async([latest = latest_, generation, main = main_, work = std::move(work),
                            deliver = std::move(deliver)] {
            if (latest->load() != generation)
                return;  // a newer keystroke came in meanwhile
            auto result = work(generation);
            main->async([latest, generation, result = std::move(result), deliver] {
                if (latest->load() == generation && deliver)
                    deliver(result);
            });
        });
        return generation;
    }
    // Drops every search still running.
    void cancel() { latest_->store(++generation_); }
    std::uint64_t generation() const { return generation_; }

  private:
    foundation::QueuePtr background_;
    foundation::QueuePtr main_;
    std::shared_ptr<std::atomic<std::uint64_t>> latest_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint64_t generation_ = 0;
};

}  // namespace experts
