#pragma once
// What tests set through the control API: canned failures, delays and holds
// for the requests whose path starts with a given prefix, and a journal of
// the last requests served. Delays wait on foundation::Clock, so a test under
// a virtual clock releases a held request by advancing time; a hold lasts
// until the test releases it, so a test waits for its own condition instead
// of guessing how long the hold must be.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"
#include "tools/devserver/ReplyMangler.h"

namespace devserver {

struct CannedReply {
    int status = 500;
    std::string contentType;
    std::string body;
};

struct ManglingRule {
    Mangling how = Mangling::kDrop;
    std::uint32_t seed = 0;
};

struct JournalEntry {
    std::int64_t sequence = 0;
    std::string method;
    std::string path;
    std::string query;
    int status = 0;
    std::string body;  // cut to kJournalBodyBytes
};

class TestHooks {
  public:
    static constexpr std::size_t kJournalEntries = 256;
    static constexpr std::size_t kJournalBodyBytes = 4096;

    // `times` 0 means until cleared; the first `skip` matching requests pass
    // untouched, so a test can fail a sequence half-way.
    void addFailure(std::string pathPrefix, CannedReply reply, int times, int skip = 0);
    void addDelay(std::string pathPrefix, std::chrono::milliseconds delay, int times);
    // The next `times` matching requests (0: every one until released) wait
    // until releaseHolds().
    void addHold(std::string pathPrefix, int times);
    // Lets every held request go on and forgets the holds; answers how many
    // requests were held.
    int releaseHolds();
    // The paths of the requests held now, in the order they came.
    std::vector<std::string> held() const;

    // JSON replies of the matching paths leave mangled; `times` 0 until
    // cleared; the first `skip` matching replies leave as they are.
    void addMangling(std::string pathPrefix, ManglingRule rule, int times, int skip = 0);
    void clearManglings();
    // Takes one use of the first mangling whose prefix matches, if any.
    std::optional<ManglingRule> takeMangling(std::string_view path);

    // Takes one use of the first failure whose prefix matches, if any.
    std::optional<CannedReply> takeFailure(std::string_view path);
    // Waits out the first matching hold or delay, if any. Returns at once
    // once shutdown() has been called.
    void delayIfAsked(std::string_view path);

    void record(JournalEntry entry);
    foundation::Json journal(std::string_view pathPrefix) const;

    void clear();
    // Releases every waiting delay for good; the server is stopping.
    void shutdown();

  private:
    struct Rule {
        std::string prefix;
        int remaining = 0;  // 0: no limit
        CannedReply reply;
        std::chrono::milliseconds delay{0};
        int skip = 0;  // matching requests still to let through
        ManglingRule mangling;
    };
    // One held request. The clock's callback may outlive the wait when it is
    // cut short, so it touches only this shared object.
    struct Waiter {
        std::mutex mutex;
        std::condition_variable wakeUp;
        bool released = false;
        std::string heldPath;  // empty for a delay
    };
    void holdUntilReleased(std::string_view path);
    static void release(Waiter& waiter);
    static std::optional<Rule> takeRule(std::vector<Rule>& rules, std::string_view path);
    void releaseWaitersLocked();

    mutable std::mutex mutex_;
    std::vector<Rule> failures_;
    std::vector<Rule> delays_;
    std::vector<Rule> holds_;
    std::vector<Rule> manglings_;
    std::deque<JournalEntry> journal_;
    std::int64_t nextSequence_ = 1;
    std::vector<std::shared_ptr<Waiter>> waiters_;
    bool shutDown_ = false;
};

}  // namespace devserver
