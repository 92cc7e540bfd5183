#pragma once
// Small pictures fetched from the file server for rows that show them (the
// chat's picture rows, the latest messages' picture rows). A picture that
// does not arrive, or arrives as something that is no picture, is fetched
// again a few times after growing pauses; then it counts as failed and its
// rows show so, until a tap on one tries again. A row laid out again while
// its picture is on the way, or after it failed, starts nothing of its own.
//
// Keyed by whatever names one picture for its owner (a message id, a file
// address). Main thread only; what ends later reaches the owner only while
// this object lives.

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "platform/ui/Alive.h"

namespace chatcore {

class ThumbnailFetches {
  public:
    // Attempts at one picture, the first included, before it counts as
    // failed; the pause before the second doubles before each next.
    static constexpr int kMaxAttempts = 3;
    static constexpr std::chrono::seconds kFirstPause{2};

    // One attempt: starts fetching and calls `done` once, with true when the
    // picture is on the phone and shows, false when it is not. Answers false
    // at once (and never calls `done`) when there is nothing to fetch from.
    using Attempt = std::function<bool(std::function<void(bool arrived)> done)>;

    struct Outcomes {
        std::function<void(const std::string& key)> arrived;  // show the picture
        std::function<void(const std::string& key)> failed;   // show that it failed
    };

    explicit ThumbnailFetches(Outcomes outcomes);
    ~ThumbnailFetches();
    ThumbnailFetches(const ThumbnailFetches&) = delete;
    ThumbnailFetches& operator=(const ThumbnailFetches&) = delete;

    // Fetches `key` with `attempt` unless it is on its way or has failed.
    void start(const std::string& key, Attempt attempt);
    bool isFailed(const std::string& key) const;
    // A tap on a picture shown as failed: it is fetched again, as many
    // times anew. False (and nothing done) when it had not failed.
    bool retry(const std::string& key);

  private:
    struct Fetch {
        Attempt attempt;
        int attempts = 0;
        bool failed = false;
    };
    void run(const std::string& key);
    void ended(const std::string& key, bool arrived);

    Outcomes outcomes_;
    std::map<std::string, Fetch> fetches_;
    ui::Lifetime lifetime_;  // last: it ends first
};

}  // namespace chatcore
