#include "shell/ExitWatchdog.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VESKO_LEAK_CHECK_AT_EXIT 1
#endif
#endif

#ifdef VESKO_LEAK_CHECK_AT_EXIT
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

#include "store/contacts/DBAction.h"
#include "store/messages/IMDBAction.h"

namespace shell {

namespace {

// How often a wait looks at the clock: the clock may be a test's, moved
// from another thread, and it has no way to wake a poll().
constexpr int kLookMs = 20;

std::atomic<ExitWatchdog*> signalTarget{nullptr};

// Up to `size - 1` bytes of a small /proc file, empty when unreadable.
std::string readProcFile(const std::string& path) {
    char text[4096];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

// The sanitizer build checks for leaks as the process exits and names what
// it found through an llvm-symbolizer child, which takes seconds. A forced
// end cuts that check short; the child, its pipe gone, would then write
// "LLVM ERROR: IO failure on output stream: Broken pipe", "pure virtual
// method called" and "terminate called without an active exception" to our
// standard error after the app has ended. It ends with the app instead.
void endLeakCheckSymbolizer() {
#ifdef VESKO_LEAK_CHECK_AT_EXIT
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        const std::string children =
            readProcFile(std::string("/proc/self/task/") + task->d_name + "/children");
        const char* at = children.c_str();
        while (*at) {
            char* end = nullptr;
            const long pid = std::strtol(at, &end, 10);
            if (end == at)
                break;
            at = end;
            if (pid > 0 && readProcFile("/proc/" + std::to_string(pid) + "/comm")
                                   .rfind("llvm-symbolizer", 0) == 0)
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }
    ::closedir(tasks);
#endif
}

void onSignal(int) {
    if (ExitWatchdog* w = signalTarget.load())
        w->signalReceived();
}

}  // namespace

ExitWatchdog::ExitWatchdog(Actions actions, std::shared_ptr<foundation::Clock> clock,
                           foundation::Clock::Duration grace,
                           foundation::Clock::Duration closeBound)
    : actions_(std::move(actions)), clock_(std::move(clock)), grace_(grace),
      closeBound_(closeBound) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        pipe_[0] = pipe_[1] = -1;
}

void ExitWatchdog::start() {
    std::thread([this] { run(); }).detach();
}

void ExitWatchdog::installSignalHandlers() {
    signalTarget.store(this);
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void ExitWatchdog::signalReceived() {
    const char one = 1;
    if (pipe_[1] >= 0)
        (void)!::write(pipe_[1], &one, 1);
}

bool ExitWatchdog::waitForByte(foundation::Clock::TimePoint deadline) {
    for (;;) {
        const bool forever = deadline == foundation::Clock::TimePoint::max();
        if (!forever && clock_->now() >= deadline)
            return false;
        pollfd p{pipe_[0], POLLIN, 0};
        if (::poll(&p, 1, forever ? -1 : kLookMs) > 0) {
            char byte;
            if (::read(pipe_[0], &byte, 1) == 1)
                return true;
        }
    }
}

void ExitWatchdog::run() {
    ::pthread_setname_np(::pthread_self(), "vesko-exit");
    if (pipe_[0] < 0)
        return;
    waitForByte(foundation::Clock::TimePoint::max());
    // The orderly exit ends the process within the grace period from the
    // signal, not counting the time of work it ran outside the bound; a
    // second signal says not to wait for it.
    const auto signalled = clock_->now();
    if (actions_.askToQuit)
        actions_.askToQuit();
    for (;;) {
        if (waitForByte(signalled + grace_ + timeOutside()))
            break;
        // The phase first: work that ended before it was read has added its
        // time. This thread may have been stopped through all of that work
        // (the leak check stops every thread) and only now sees the time.
        const int phase = phase_.load();
        if (phase == kOutsideTheBound) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
            continue;
        }
        if (clock_->now() >= signalled + grace_ + timeOutside())
            break;
    }
    hardExit();
}

foundation::Clock::Duration ExitWatchdog::timeOutside() const {
    return foundation::Clock::Duration(outside_.load());
}

bool ExitWatchdog::beginOrderlyExit() {
    int expected = kRunning;
    return phase_.compare_exchange_strong(expected, kOrderly) || expected == kOrderly;
}

void ExitWatchdog::waitForTheEnd() {
    for (;;)
        ::pause();
}

bool ExitWatchdog::runOutsideTheBound(const std::function<void()>& work) {
    int expected = kOrderly;
    if (!phase_.compare_exchange_strong(expected, kOutsideTheBound))
        return false;
    const auto started = clock_->now();
    work();
    // Added before the phase changes back, so the watchdog that sees the
    // work done sees its time too.
    outside_.fetch_add((clock_->now() - started).count());
    phase_.store(kOrderly);
    return true;
}

void ExitWatchdog::checkLeaksNow() {
#ifdef VESKO_LEAK_CHECK_AT_EXIT
    runOutsideTheBound([] { __lsan_do_leak_check(); });
#endif
}

void ExitWatchdog::hardExit() {
    // Claim the end. Work the main thread runs outside the bound is waited
    // for; what is left of the exit after it gets the close bound (a second
    // signal, still in the pipe, ends it at once).
    int seen = phase_.load();
    for (;;) {
        if (seen == kOutsideTheBound) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
            seen = phase_.load();
            if (seen != kOutsideTheBound) {
                waitForByte(clock_->now() + closeBound_);
                seen = phase_.load();
            }
            continue;
        }
        if (phase_.compare_exchange_weak(seen, kForced))
            break;
    }
    // Closing may wait on a store's queue, and even ending the process
    // flushes the standard streams; this bound ends it whatever held it up.
    const auto closeDeadline = clock_->now() + closeBound_;
    std::thread([this, closeDeadline] {
        while (clock_->now() < closeDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
        if (actions_.exitNow)
            actions_.exitNow(kForcedExitStatus);
    }).detach();
    // Once the orderly exit has begun it may be destroying what closing the
    // stores reaches: ending the process is all that is left to do. Before
    // it, nothing else closes them.
    if (seen != kOrderly && actions_.closeStores)
        actions_.closeStores();
    if (actions_.exitNow)
        actions_.exitNow(kForcedExitStatus);
}

void ExitWatchdog::startLeakCheckSymbolizer() {
#ifdef VESKO_LEAK_CHECK_AT_EXIT
    // Naming any address starts the child, which then stays for the run.
    char name[256];
    __sanitizer_symbolize_pc(reinterpret_cast<void*>(&ExitWatchdog::startLeakCheckSymbolizer),
                             "%f", name, sizeof name);
#endif
}

void ExitWatchdog::closeSharedStores() {
    IMDBAction::closeForExit();
    if (auto contacts = DBAction::existingInstance())
        contacts->resetDb();
}

[[noreturn]] void ExitWatchdog::exitProcess(int status) {
    endLeakCheckSymbolizer();
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace shell
