#pragma once
// The operator's SMS gateway as the test double plays it: every text the
// servers "send" to a phone is kept here, and the control API reads them back
// (GET /_control/sms), so a test or a person at the window can type the code
// a real phone would have received. Verification codes are four digits; a
// code lives five minutes and a number gets a new one at most once a minute.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

namespace devserver {

class SmsOutbox {
  public:
    static constexpr std::size_t kMaxKept = 1000;

    // `to` is the number as the phone gave it (with its dialling code).
    void send(std::string to, std::string text, std::int64_t now);
    // Oldest first; only texts whose number ends with `to` when it is given.
    foundation::Json sent(std::string_view to) const;
    void clear();

  private:
    struct Text {
        std::string to;
        std::string text;
        std::int64_t time = 0;
    };
    mutable std::mutex mutex_;
    std::deque<Text> texts_;
};

class VerificationCodes {
  public:
    static constexpr std::int64_t kLifetimeSeconds = 5 * 60;
    static constexpr std::int64_t kResendSeconds = 60;
    // Wrong tries a code survives; the next one throws it away.
    static constexpr int kMaxWrongTries = 5;

    enum class Check { kAccepted, kWrong, kExpired };

    // A fresh code for `number`, or nothing when one was sent within the
    // last minute (the server then answers "already sent").
    std::optional<std::string> issue(const std::string& number, std::int64_t now);
    // An accepted code is used up. A number that was never sent a code, or
    // whose code is older than its lifetime, counts as expired.
    Check take(const std::string& number, std::string_view code, std::int64_t now);
    void clear();

  private:
    struct Code {
        std::string code;
        std::int64_t sentAt = 0;
        int wrongTries = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Code> codes_;
};

}  // namespace devserver
