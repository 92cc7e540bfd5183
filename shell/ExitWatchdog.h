#pragma once
// TERM and INT end the app within a bounded time, whatever its threads are
// doing. The first signal asks the main loop to stop, and the orderly exit
// (shell::quitApp, then the return from main) follows; when that has not
// ended the process after the grace period, or a second signal comes, the
// watchdog closes the stores (their queues finish the block they run, so
// the files stay whole) and ends the process at once, with no destructor
// run on objects other threads may still be using. Closing the stores has
// a bound of its own: a store stuck in a block still lets the process end
// (SQLite's journal keeps its file whole).
//
// The signal handler only writes to a pipe; the watchdog reads it on a
// thread of its own, so a busy main thread does not hold it up. It is made
// once and never destroyed: it must outlive the statics an exit destroys.
// Its deadlines run on the clock it was given.

#include <atomic>
#include <functional>
#include <memory>

#include "platform/foundation/Clock.h"

namespace shell {

class ExitWatchdog {
  public:
    struct Actions {
        // From the watchdog's thread: stop the main loop (must be thread-safe).
        std::function<void()> askToQuit;
        // Close the stores before the process ends.
        std::function<void()> closeStores;
        // End the process now.
        std::function<void()> exitNow;
    };

    static constexpr auto kDefaultGrace = std::chrono::seconds(5);
    static constexpr auto kDefaultCloseBound = std::chrono::seconds(2);

    ExitWatchdog(Actions actions, std::shared_ptr<foundation::Clock> clock,
                 foundation::Clock::Duration grace = kDefaultGrace,
                 foundation::Clock::Duration closeBound = kDefaultCloseBound);
    ExitWatchdog(const ExitWatchdog&) = delete;
    ExitWatchdog& operator=(const ExitWatchdog&) = delete;

    // Starts the watchdog's thread.
    void start();
    // Routes TERM and INT to this watchdog (one per process).
    void installSignalHandlers();
    // What the signal handler does; safe in one.
    void signalReceived();

    // The process's own actions: close the two shared stores; flush the
    // standard streams and _exit(0).
    static void closeSharedStores();
    static void exitProcess();

  private:
    void run();
    void hardExit();
    bool waitForByte(foundation::Clock::TimePoint deadline);

    Actions actions_;
    std::shared_ptr<foundation::Clock> clock_;
    foundation::Clock::Duration grace_;
    foundation::Clock::Duration closeBound_;
    int pipe_[2] = {-1, -1};
};

}  // namespace shell
