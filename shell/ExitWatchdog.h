#pragma once
// TERM and INT end the app within a bounded time, whatever its threads are
// doing. The first signal asks the main loop to stop, and the orderly exit
// (shell::quitApp, then the return from main) follows; when that has not
// ended the process after the grace period, or a second signal comes, the
// watchdog ends it at once, with no destructor run on objects other threads
// may still be using, and with kForcedExitStatus.
//
// The two ends never run over each other. The main thread claims the exit
// as it leaves its loop (beginOrderlyExit); from then on the orderly exit
// owns every object it destroys, and a forced end touches none of them: it
// only ends the process. A forced end that comes first (the main thread
// never left its loop) closes the stores before it ends the process (their
// queues finish the block they run, so the files stay whole), and a main
// thread that leaves its loop after that waits for the end instead of
// destroying anything. Closing the stores has a bound of its own: a store
// stuck in a block still lets the process end (SQLite's journal keeps its
// file whole).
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
        // End the process now, with this status.
        std::function<void(int status)> exitNow;
    };

    // The status of a forced end; an orderly exit ends with 0.
    static constexpr int kForcedExitStatus = 3;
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

    // From the main thread as it leaves its loop to exit: true when the
    // orderly exit is its to run; false when a forced end has begun, and the
    // caller must touch nothing more (waitForTheEnd).
    bool beginOrderlyExit();
    // Never returns: the forced end under way ends the process.
    [[noreturn]] static void waitForTheEnd();

    // From the main thread, once the orderly exit has begun: runs `work`
    // outside the grace period, whose end moves on by the time `work` took.
    // The watchdog may not even run meanwhile (the leak check stops every
    // thread) and only see the time once it is over. A second signal
    // meanwhile waits for it to finish and then gives what is left of the
    // exit the close bound. False, with `work` not run, when a forced end
    // has begun. For the sanitizer build's leak check, which stops every
    // thread for as long as the heap takes to scan (seconds, more on a
    // loaded machine or after a long run): cut short, its verdict is lost
    // and the exit reads as forced though the app's own exit was done.
    bool runOutsideTheBound(const std::function<void()>& work);
    // The sanitizer build's leak check, now, outside the bound (the one at
    // exit then does not run again); nothing in other builds.
    void checkLeaksNow();

    // The sanitizer build checks for leaks as the process exits, with every
    // other thread stopped, and the watchdog cannot cut that short. Matching
    // the system libraries' allocations to their suppressions names each
    // one's first frame through an llvm-symbolizer child; started at that
    // point, the child is forked from a process of hundreds of megabytes and
    // then loads LLVM, which was half the check. This starts it at launch,
    // while the process is small; the check at exit only asks it. Nothing in
    // other builds.
    static void startLeakCheckSymbolizer();

    // The process's own actions: close the two shared stores; flush the
    // standard streams and _exit with the status.
    static void closeSharedStores();
    [[noreturn]] static void exitProcess(int status);

  private:
    void run();
    void hardExit();
    // What work outside the bound took so far.
    foundation::Clock::Duration timeOutside() const;
    bool waitForByte(foundation::Clock::TimePoint deadline);

    Actions actions_;
    std::shared_ptr<foundation::Clock> clock_;
    foundation::Clock::Duration grace_;
    foundation::Clock::Duration closeBound_;
    int pipe_[2] = {-1, -1};

    enum Phase : int { kRunning, kOrderly, kForced, kOutsideTheBound };
    std::atomic<int> phase_{kRunning};
    std::atomic<foundation::Clock::Duration::rep> outside_{0};
};

}  // namespace shell
