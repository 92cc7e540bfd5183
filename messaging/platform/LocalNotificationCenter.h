#pragma once
// Local notifications of the phone, as the engine presents them. The
// application core reads the user info when the user opens one.

#include <string>

#include "platform/foundation/Json.h"

namespace messaging {

struct LocalNotification {
    std::string alertAction;
    std::string alertBody;
    // Empty: no sound.
    std::string soundName;
    // Text values only ("type", "name", "alertViewTag", ...).
    foundation::Json userInfo = foundation::Json::object();
};

class LocalNotificationCenter {
  public:
    virtual ~LocalNotificationCenter() = default;

    // Presents at once, whatever the application's state.
    virtual void presentLocalNotificationNow(const LocalNotification& notification) = 0;
};

// Drops every notification: a build without a notification service.
class NoLocalNotificationCenter final : public LocalNotificationCenter {
  public:
    void presentLocalNotificationNow(const LocalNotification&) override {}
};

}  // namespace messaging
