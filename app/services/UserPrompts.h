#pragma once
// What the services singleton shows the user: alerts with buttons, short
// hints, the blocking waiting view. The window installs an implementation
// drawn with the UI toolkit; until then (and in tests) RecordingUserPrompts
// keeps what was asked so it can be looked at and answered.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct AlertRequest {
    std::string title;
    std::string message;
    // Index 0 when present; the other buttons follow from 1 (from 0 without it).
    std::optional<std::string> cancelButton;
    std::vector<std::string> otherButtons;
    int tag = 0;
};

class UserPrompts {
  public:
    // The index of the button the user tapped.
    using ButtonHandler = std::function<void(int buttonIndex)>;

    virtual ~UserPrompts() = default;

    // `handler` may be empty: the alert then only informs.
    virtual void showAlert(const AlertRequest& alert, ButtonHandler handler) = 0;
    // Takes down every alert up with `tag` whose cause has ended, as if
    // never answered: no handler runs.
    virtual void dismissAlerts(int tag) = 0;
    // A short text that goes away by itself.
    virtual void showHint(const std::string& text) = 0;
    // The blocking waiting view with a text, until appWaitingEnd().
    virtual void appWaitingStart(const std::string& text) = 0;
    virtual void appWaitingEnd() = 0;
};

class RecordingUserPrompts : public UserPrompts {
  public:
    struct Shown {
        AlertRequest alert;
        ButtonHandler handler;
        bool up = true;  // false once dismissAlerts took it down
    };

    void showAlert(const AlertRequest& alert, ButtonHandler handler) override {
        std::lock_guard lock(mutex_);
        alerts_.push_back({alert, std::move(handler)});
    }
    void dismissAlerts(int tag) override {
        std::lock_guard lock(mutex_);
        for (Shown& s : alerts_) {
            if (s.alert.tag == tag)
                s.up = false;
        }
    }
    void showHint(const std::string& text) override {
        std::lock_guard lock(mutex_);
        hints_.push_back(text);
    }
    void appWaitingStart(const std::string& text) override {
        std::lock_guard lock(mutex_);
        waiting_ = text;
        waitingTexts_.push_back(text);
    }
    void appWaitingEnd() override {
        std::lock_guard lock(mutex_);
        waiting_.reset();
    }

    std::vector<AlertRequest> alerts() const {
        std::lock_guard lock(mutex_);
        std::vector<AlertRequest> shown;
        for (const Shown& s : alerts_)
            shown.push_back(s.alert);
        return shown;
    }
    // The alerts shown and not taken down by dismissAlerts.
    std::vector<AlertRequest> alertsUp() const {
        std::lock_guard lock(mutex_);
        std::vector<AlertRequest> up;
        for (const Shown& s : alerts_) {
            if (s.up)
                up.push_back(s.alert);
        }
        return up;
    }
    std::vector<std::string> hints() const {
        std::lock_guard lock(mutex_);
        return hints_;
    }
    std::optional<std::string> waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    std::vector<std::string> waitingTexts() const {
        std::lock_guard lock(mutex_);
        return waitingTexts_;
    }
    // Answers the alert shown `fromEnd` places before the newest one, as the
    // user's tap would; false when there is no such alert.
    bool tap(int buttonIndex, std::size_t fromEnd = 0) {
        ButtonHandler handler;
        {
            std::lock_guard lock(mutex_);
            if (fromEnd >= alerts_.size())
                return false;
            handler = alerts_[alerts_.size() - 1 - fromEnd].handler;
        }
        if (handler)
            handler(buttonIndex);
        return true;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Shown> alerts_;
    std::vector<std::string> hints_;
    std::optional<std::string> waiting_;
    std::vector<std::string> waitingTexts_;
};
