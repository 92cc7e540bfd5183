#pragma once
// The find-expert screen, the person card and the department description as
// the running app opens them: their hosts answer from the app's stores, its
// server client and the messaging engine. The launcher of the home tab opens
// the find-expert screen through here.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

class MySingleton;

namespace shell {

struct ExpertScreenRoutes {
    // Shows a screen above the find-expert screen (its navigation pushes it).
    std::function<void(std::shared_ptr<ui::ViewController>)> push;
    // Closes the find-expert screen and opens the room's chat through the
    // conversation list.
    std::function<void(const std::string& room)> openRoom;
};

// Null when the signed-in user's directory or message store cannot be
// opened; the user is told which, in an alert, and nothing opens.
std::shared_ptr<ui::ViewController> makeFindExpertScreen(MySingleton& app,
                                                         ExpertScreenRoutes routes);

// The person card of a mobile number (the chat's member list opens it);
// null when the signed-in user has no stores yet.
std::shared_ptr<ui::ViewController> makePersonCard(MySingleton& app, const std::string& mobile);

}  // namespace shell
