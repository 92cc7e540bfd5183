/*
 * Runs each picture's fetch as a small state machine held in one map entry per key. start creates
 * the entry and run makes an attempt, whose answer comes to ended; that drops the entry on
 * success, schedules run again after a pause, or marks it failed. A failed entry stays in the map,
 * which is what blocks start until retry removes it.
 */
#include "chat/screen/core/ThumbnailFetches.h"

#include "platform/foundation/DispatchQueue.h"

namespace chatcore {

ThumbnailFetches::ThumbnailFetches(Outcomes outcomes) : outcomes_(std::move(outcomes)) {}

ThumbnailFetches::~ThumbnailFetches() {
    lifetime_.end();
}

void ThumbnailFetches::start(const std::string& key, Attempt attempt) {
    if (fetches_.count(key))
        return;
    fetches_[key].attempt = std::move(attempt);
    run(key);
}

bool ThumbnailFetches::isFailed(const std::string& key) const {
    const auto it = fetches_.find(key);
    return it != fetches_.end() && it->second.failed;
}

bool ThumbnailFetches::retry(const std::string& key) {
    const auto it = fetches_.find(key);
    if (it == fetches_.end() || !it->second.failed)
        return false;
    // The attempt is moved out before the entry is erased; start then finds no entry and counts
    // from zero again.
    Attempt attempt = std::move(it->second.attempt);
    fetches_.erase(it);
    start(key, std::move(attempt));
    return true;
}

void ThumbnailFetches::run(const std::string& key) {
    const auto it = fetches_.find(key);
    if (it == fetches_.end())
        return;
    ++it->second.attempts;
    const auto alive = lifetime_.of(this);
    // A copy: the attempt may answer at once, and the answer may drop the entry.
    const Attempt attempt = it->second.attempt;
    const bool started =
        attempt && attempt(alive.bind([key](ThumbnailFetches& self, bool arrived) {
            self.ended(key, arrived);
        }));
    if (started)
        return;
    // Nothing to fetch from: no more attempts, and it fails once the row is up.
    if (const auto now = fetches_.find(key); now != fetches_.end())
        now->second.attempts = kMaxAttempts;
    foundation::DispatchQueue::main()->async(
        alive.bind([key](ThumbnailFetches& self) { self.ended(key, false); }));
}

void ThumbnailFetches::ended(const std::string& key, bool arrived) {
    const auto it = fetches_.find(key);
    // An answer for a dropped or already failed entry changes nothing, so the failure is reported
    // once.
    if (it == fetches_.end() || it->second.failed)
        return;
    if (arrived) {
        // The entry goes before the callback runs, so the owner may start the same key again from
        // inside it.
        fetches_.erase(it);
        if (outcomes_.arrived)
            outcomes_.arrived(key);
        return;
    }
    const int attempts = it->second.attempts;
    if (attempts >= kMaxAttempts) {
        it->second.failed = true;
        if (outcomes_.failed)
            outcomes_.failed(key);
        return;
    }
    std::chrono::nanoseconds pause = kFirstPause;
    // The pause doubles for each attempt after the first: 2 s after one attempt, 4 s after two.
    // The third failure never gets here.
    for (int i = 1; i < attempts; ++i)
        pause *= 2;
    foundation::DispatchQueue::main()->asyncAfter(
        pause, lifetime_.bind(this, [key](ThumbnailFetches& self) { self.run(key); }));
}

}  // namespace chatcore
