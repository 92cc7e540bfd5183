#pragma once
// What the chat screen's integration tests share: a terminal (an account of
// the stack with an engine signed in to Prosody, the devserver as its file
// server) and a chat screen over one terminal's engine and store, pushed in
// a window as the app pushes it.

#include <memory>
#include <string>

#include "app/testing/AppTestEnvironment.h"
#include "chat/screen/IMInfoViewController.h"
#include "chat/screen/core/ChatEngine.h"
#include "messaging/testing/EngineRig.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/EngineOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {

struct Terminal {
    std::string user;
    messaging::testing::EngineRig rig;

    explicit Terminal(std::string name) : user(std::move(name)), rig(user) {
        EXPECT_TRUE(AdminApi(stack()).createUser(user, passwordOf(user)).isOk());
        signInOnStack(rig.services(), user);
        rig.services().settings.fileServerBase = stack().httpBase;
    }
    bool signIn() {
        rig.engine().xmppInit();
        return waitUntil([&] { return rig.engine().isXmppStatus() == kXmppStatusConnected; });
    }
    std::string statusOf(const std::string& id) { return rig.statusOf(id); }
    std::vector<MessageInfo> rowsWith(const std::string& peer) {
        return rig.store().getAllInfoByMode("chat", peer);
    }
};

struct OpenChat {
    std::shared_ptr<IMInfoViewController> chat;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

// The chat with `jid` in `mode` over `rig`'s engine and store; `deps` gives
// what else the screen should use (file transfers, pictures, library).
inline OpenChat openChatOn(ui::testing::UiTestEnvironment& ui, AppTestEnvironment& env,
                           messaging::testing::EngineRig& rig, const std::string& mode,
                           const std::string& jid, IMInfoViewController::Dependencies deps = {}) {
    deps.store = [engine = rig.enginePtr()] { return engine->store(); };
    deps.app = &env.app();
    deps.engine = chatcore::engineOf(rig.enginePtr());
    deps.center = &rig.center();
    deps.memberRecords = [](const std::vector<std::string>& mobiles) {
        std::vector<foundation::Json> out;
        for (const auto& m : mobiles)
            out.push_back({{"mobile", m}, {"name", m}, {"deptname", ""}});
        return out;
    };
    OpenChat open;
    open.chat = std::make_shared<IMInfoViewController>(deps);
    IMChatOpening opening;
    opening.imMode = mode;
    opening.imJID = jid;
    opening.otherName = jid;
    open.chat->applyOpening(opening);
    open.nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    open.window = ui.showWindow(open.nav);
    open.nav->pushViewController(open.chat, false);
    ui.advance(1);
    return open;
}

}  // namespace integration
