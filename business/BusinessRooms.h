#pragma once
// What the business screens share beyond the server: the rooms' prefixes,
// a room's unread count in the store, the defaults of their contexts and
// their root view.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/RoomIdPrefixes.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class IMDBAction;
class MySingleton;

namespace foundation {
class NotificationCenter;
}

namespace business {

class BusinessServer;

inline constexpr const char* kIsCanPushToBusinessList = "isCanPushToBusinessList";

// The unread count of a room's conversation row; 0 without a store or row.
std::int64_t roomUnread(IMDBAction* store, const std::string& jid);

// Fills what a screen's context left empty: the app, its store, its server
// client and the default notification centre.
void fillDefaults(MySingleton*& app, std::function<std::shared_ptr<IMDBAction>()>& store,
                  std::shared_ptr<BusinessServer>& server, foundation::NotificationCenter*& center);

// The screens' one alert: "温馨提示" with the message and "确定"; nothing
// for an empty message.
void showBusinessAlert(MySingleton& app, const std::string& message);

// The grey root view of a business screen.
std::shared_ptr<ui::View> makeRootView();

// Styles the screen's navigation bar and puts the back button in it; `back`
// runs while the screen lives.
void setUpBackButton(ui::ViewController& screen, std::function<void()> back);

}  // namespace business
