#pragma once
// What the services singleton shows the user, drawn on the window: alerts
// with the toolkit's alert view (one hint alert at a time), hints as toasts
// and the blocking waiting view of the application delegate. Callers on any
// thread are served on the main queue.

#include <map>
#include <memory>

#include "app/services/UserPrompts.h"
#include "platform/ui/AlertView.h"

class WindowUserPrompts : public UserPrompts,
                          public std::enable_shared_from_this<WindowUserPrompts> {
  public:
    static std::shared_ptr<WindowUserPrompts> create();

    void showAlert(const AlertRequest& alert, ButtonHandler handler) override;
    void dismissAlerts(int tag) override;
    void showHint(const std::string& text) override;
    void appWaitingStart(const std::string& text) override;
    void appWaitingEnd() override;
    // Takes away the alerts up with this title and message (their cause
    // has ended) without a button's answer; none up: nothing.
    void dismissAlert(const std::string& title, const std::string& message);

    // The hint alert on screen, if one is.
    ui::AlertView* visibleHintAlert() const;

  private:
    WindowUserPrompts() = default;
    void show(const AlertRequest& alert, ButtonHandler handler);

    class Delegate;
    // Delegates live while their alert is up: the alert holds them weakly.
    struct Up {
        std::shared_ptr<Delegate> delegate;
        std::weak_ptr<ui::AlertView> alert;
    };
    std::map<const ui::AlertView*, Up> delegates_;
    std::weak_ptr<ui::AlertView> hintAlert_;
};
