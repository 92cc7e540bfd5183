/*
 * Turns leaving the screen and coming back into paired delegate steps, and two process signals
 * into calls on the main queue. A signal travels as one byte through a pipe to the watcher thread,
 * which posts the call. The pipe ends and the in-use flag belong to the whole process. The pipe
 * must exist before the handlers go in, and the watcher must be joined before the pipe is closed.
 */
#include "shell/AppLifecycle.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/foundation/AppState.h"
#include "platform/foundation/DispatchQueue.h"
#include "shell/AppDelegate.h"

namespace shell {

AppLifecycle::AppLifecycle(std::shared_ptr<AppDelegate> delegate) : delegate_(delegate) {}

void AppLifecycle::enterBackground() {
    auto delegate = delegate_.lock();
    if (!delegate || background_)
        return;
    // Set before the delegate runs, so a second call made from inside its steps returns at once.
    background_ = true;
    delegate->applicationWillResignActive();
    // What serves only the screen rests from here (frames, moving views,
    // screen timers); the connection and the app's timers go on.
    foundation::AppState::setInBackground(true);
    delegate->applicationDidEnterBackground();
}

void AppLifecycle::enterForeground() {
    auto delegate = delegate_.lock();
    if (!delegate || !background_)
        return;
    background_ = false;
    foundation::AppState::setInBackground(false);
    delegate->applicationWillEnterForeground();
    delegate->applicationDidBecomeActive();
}

namespace {

constexpr char kBackgroundByte = 'b';
constexpr char kForegroundByte = 'f';
constexpr char kStopByte = 'q';

// The pipe's write end for the signal handler; -1 when none is installed.
std::atomic<int> gWriteEnd{-1};
std::atomic<bool> gInUse{false};

void onSignal(int signal) {
    // A signal can land between a failing call and its errno check in the interrupted code, so the
    // value is put back after write().
    const int saved = errno;
    const int fd = gWriteEnd.load();
    if (fd >= 0) {
        const char byte =
            signal == LifecycleSignals::kBackgroundSignal ? kBackgroundByte : kForegroundByte;
        [[maybe_unused]] auto written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

int gReadEnd = -1;  // owned by the installed instance

}  // namespace

LifecycleSignals::LifecycleSignals(std::function<void(bool visible)> handler)
    : handler_(std::move(handler)) {
    // The exchange tests and claims in one step; a second instance stays uninstalled and its
    // destructor then touches nothing.
    if (gInUse.exchange(true))
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        gInUse = false;
        return;
    }
    gReadEnd = fds[0];
    gWriteEnd = fds[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(kBackgroundSignal, &action, &previousBackground_);
    sigaction(kForegroundSignal, &action, &previousForeground_);
    installed_ = true;
    watcher_ = std::thread([this] { watch(); });
}

LifecycleSignals::~LifecycleSignals() {
    if (!installed_)
        return;
    // The old handlers go back first. Bytes already in the pipe are read before the stop byte, so
    // signals caught earlier are still posted.
    sigaction(kBackgroundSignal, &previousBackground_, nullptr);
    sigaction(kForegroundSignal, &previousForeground_, nullptr);
    const int fd = gWriteEnd.exchange(-1);
    [[maybe_unused]] auto written = ::write(fd, &kStopByte, 1);
    watcher_.join();
    ::close(fd);
    ::close(gReadEnd);
    gReadEnd = -1;
    gInUse = false;
}

void LifecycleSignals::watch() {
    ::pthread_setname_np(::pthread_self(), "vesko-signals");
    for (;;) {
        char byte = 0;
        const auto got = ::read(gReadEnd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || byte == kStopByte)
            return;
        const bool visible = byte == kForegroundByte;
        // A copy travels with the block, which may run after this instance is gone.
        auto handler = handler_;
        foundation::DispatchQueue::main()->async([handler, visible] {
            if (handler)
                handler(visible);
        });
    }
}

}  // namespace shell
