// The server session a sign-in opened, across a restart of the app wired as
// the process entry wires it: the restart signs nobody in again (the gesture
// lock stands in front), so the calls that need the session (a room's
// history, the chat history, the photo and status queries) must still have
// it, or every one of them answers "用户未登录".

#include <gtest/gtest.h>

#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "tests/integration/SignInOnStack.h"

namespace integration {
namespace {

TEST(SessionRestart, ASignedInSessionOutlivesARestart) {
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), "13800000004");
    ASSERT_TRUE(delegate);

    // The restart: a new server client over the same documents folder.
    shell::AppConfiguration config = stackConfiguration();
    config.documentsRoot = root.path().string();
    shell::installNeighbours(MySingleton::instance(), config);

    bool done = false;
    foundation::Json reply;
    foundation::Status status = foundation::Status::error("no reply");
    JsonRpcMethods::instance().JsonSynChatMessageByJID(
        "13800000002", [&](const foundation::Json& answer, const foundation::Status& outcome) {
            reply = answer;
            status = outcome;
            done = true;
        });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(status.isOk()) << status.message();
    EXPECT_EQ(reply.value("status", ""), "0") << reply.dump();
}

}  // namespace
}  // namespace integration
