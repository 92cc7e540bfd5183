#pragma once
// The app leaving the screen and coming back, as the phone would tell it:
// the window minimised and restored, or, in a run without a window, the
// signals SIGUSR1 (to the background) and SIGUSR2 (back to the foreground).
// Each drives the application delegate's background and foreground steps.

#include <csignal>
#include <functional>
#include <memory>
#include <thread>

class AppDelegate;

namespace shell {

class AppLifecycle {
  public:
    explicit AppLifecycle(std::shared_ptr<AppDelegate> delegate);

    // Resigns active, then enters the background; nothing when already there.
    void enterBackground();
    // Enters the foreground, then becomes active; nothing when already there.
    void enterForeground();
    void setVisible(bool visible) { visible ? enterForeground() : enterBackground(); }
    bool isInBackground() const { return background_; }

  private:
    std::weak_ptr<AppDelegate> delegate_;
    bool background_ = false;  // touched on the main thread only
};

// SIGUSR1 and SIGUSR2 as calls of `handler` (false: background, true:
// foreground) on the main queue. The signal handler only writes a byte to
// a pipe; a thread of its own reads it and posts the call. One at a time.
class LifecycleSignals {
  public:
    static constexpr int kBackgroundSignal = SIGUSR1;
    static constexpr int kForegroundSignal = SIGUSR2;

    explicit LifecycleSignals(std::function<void(bool visible)> handler);
    ~LifecycleSignals();
    LifecycleSignals(const LifecycleSignals&) = delete;
    LifecycleSignals& operator=(const LifecycleSignals&) = delete;

    bool isInstalled() const { return installed_; }

  private:
    void watch();

    std::function<void(bool)> handler_;
    std::thread watcher_;
    struct sigaction previousBackground_ {};
    struct sigaction previousForeground_ {};
    bool installed_ = false;
};

}  // namespace shell
