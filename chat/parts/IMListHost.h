#pragma once
// What the conversation list asks of the application delegate, which sits
// above it: the badge counters, the tabs, and the chat screen to push when a
// conversation opens. The delegate registers itself at launch; without one
// (tests of the list alone) badges and tabs are left alone and opening a
// conversation pushes nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/parts/IMChatOpening.h"

namespace ui {
class ViewController;
}

class IMListHost {
  public:
    virtual ~IMListHost() = default;

    // "initial", "add" or "reduce" by `num` for the counter the JID chooses.
    virtual void changeBadgeMode(const std::string& mode, std::int64_t num,
                                 const std::optional<std::string>& fromJID) = 0;
    // The tab whose navigation controller shows the conversation list (or
    // the question list) on top; -1 when none does.
    virtual int getMsgListInTabbarIndex() = 0;
    virtual int getTDQueInTabbarIndex() = 0;
    // The badge text of the tab at `index`; empty removes it.
    virtual void setBadgeValue(const std::string& value, int index) = 0;
    virtual void setIconBadgeNumber(std::int64_t number) = 0;
    // Pops the navigation controller of tab `index` to its root, not animated.
    virtual void popTabToRoot(int index) = 0;
    // Shows the tab at `index` (the message tab is 1); nothing when it shows.
    virtual void setSelectedBar(int index) = 0;
    // The chat screen for a conversation; null when there is none to show.
    virtual std::shared_ptr<ui::ViewController> makeChatScreen(const IMChatOpening& opening) = 0;
    // Creates a group-send conversation for the numbers (the engine's
    // startGS): its JID; "all_sms_friends" when none of them uses the app;
    // "" when refused.
    virtual std::string startGS(const std::vector<std::string>& numbers) = 0;
};

// The registered host; null when none is. Main thread only.
IMListHost* imListHost();
// Not owned; null unregisters.
void setIMListHost(IMListHost* host);
