#pragma once
// Waiting for what the stack and the screens do, never for a time: a machine
// under load (two test runs at once, a build beside them) takes longer for
// everything, so each wait names its condition and has a generous bound.

#include <chrono>
#include <string>
#include <vector>

#include "tests/integration/AdminApi.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

namespace integration {

// Until Prosody has `user` (an account name) among the room's occupants: the
// join went through, so what is said in the room from now reaches them.
inline bool waitUntilInRoom(const std::string& room, const std::string& user) {
    const std::string jid = stack().jidOf(user);
    return waitUntil([&] {
        const auto occupants = AdminApi(stack()).occupants(stack().roomJidOf(room));
        if (!occupants)
            return false;
        for (const std::string& occupant : *occupants)
            if (occupant == jid)
                return true;
        return false;
    });
}

// Until neither `view` nor what holds it slides or fades and touches are
// taken again: a tap during a slide would be the slide's.
inline bool waitUntilStill(const ui::View& view) {
    return waitUntil([&] {
        for (const ui::View* v = &view; v; v = v->superview())
            if (ui::Animator::isAnimating(*v))
                return false;
        return !ui::Application::shared().isIgnoringInteractionEvents();
    });
}

// The navigation's top screen once it is a T that has appeared (its slide
// over); null when it did not within the bound.
template <class T>
T* waitForTop(ui::NavigationController& nav) {
    T* top = nullptr;
    const bool appeared = waitUntil([&] {
        top = dynamic_cast<T*>(nav.topViewController());
        return top && top->appearance() == ui::ViewController::Appearance::Appeared;
    });
    return appeared ? top : nullptr;
}

}  // namespace integration
