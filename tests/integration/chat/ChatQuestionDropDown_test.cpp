// A question chat's question against the operator's servers: the question
// asked through the server client comes back in the chat's drop-down,
// and is kept for the next opening.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/MySingleton.h"
#include "app/testing/AppTestEnvironment.h"
#include "chat/screen/IMInfoViewController.h"
#include "chat/screen/QuestionDetailSource.h"
#include "chat/screen/TDShowQueDetailView2.h"
#include "chat/screen/testing/FakeChatEngine.h"
#include "net/JsonRpcMethods.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextView.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "tests/integration/ClockPump.h"
#include "tests/integration/ServerClientOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

// The server side is real and the messaging side is not: a client signed in to the devserver asks
// a question, then a chat screen over a fake engine is opened with the id the server gave. The
// steps depend on each other, sign-in, token, question, screen, so each waits for the reply before
// it. The screen gets the question's text through a detail source built on the same client.
constexpr const char* kUser = "13800000001";  // a demo account of the stack

TEST(ChatQuestionOnStack, TheQuestionDropsDownFromTheServerAndIsKept) {
    ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
    ui::testing::UiTestEnvironment ui;
    AppTestEnvironment env;
    env.app().setUserMobile(kUser);
    // Declared before the client and the screen, which are both set up with it, so it outlives
    // them.
    foundation::NotificationCenter center;
    auto client = JsonRpcMethods::create(env.app(), serverOptionsOnStack(center));
    auto pump = [&](const std::function<bool()>& done) { return pumpUntil(ui, done, 0.1); };

    // The call returns at once with a shared flag that is set later, so it is polled while the
    // queue is pumped; the token request works the same way.
    const auto signedIn = signInWithClient(*client, kUser);
    ASSERT_TRUE(pump([&] { return *signedIn; }));
    const auto gotToken = requestToken(*client, kUser);
    ASSERT_TRUE(pump([&] { return *gotToken; }));
    std::string questionId;
    client->TDJsonAskQuestion({{"question_content", "三楼打印机卡纸"}, {"is_urgent", "N"}},
                              [&](const foundation::Json& reply, const foundation::Status&) {
                                  // Only a reply with status "0" fills the id. After any other
                                  // reply it stays empty, and the wait below fails instead of
                                  // opening a chat without a question.
                                  if (reply.is_object() && reply.value("status", "") == "0")
                                      questionId = reply.value("question_id", "");
                              });
    ASSERT_TRUE(pump([&] { return !questionId.empty(); }));

    auto& pictures = media::ImageResources::shared();
    const auto previousPictures = pictures.folder();
    pictures.reset(std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
    IMInfoViewController::Dependencies deps;
    deps.app = &env.app();
    deps.center = &center;
    // No messages are exchanged here, so a fake engine is enough, and the member lookups below are
    // stubbed to find nobody.
    deps.engine = std::make_shared<chatcore::testing::FakeChatEngine>();
    deps.memberRecords = [](const std::vector<std::string>&) { return std::vector<foundation::Json>{}; };
    deps.queryRoomMembers = [](const foundation::Json&) {};
    deps.questionDetails = makeAppQuestionDetailSource(env.app(), client);
    auto chat = std::make_shared<IMInfoViewController>(deps);
    IMChatOpening opening;
    opening.imMode = "room";
    // The room's name is built from the question's id, which is also passed by itself as queId: id
    // 42 gives qa_42.
    opening.imJID = "qa_" + questionId;
    opening.otherName = "专家[N-1]";
    opening.queId = questionId;
    opening.isShowQuestionMsg = true;
    chat->applyOpening(opening);
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    auto window = ui.showWindow(nav);
    nav->pushViewController(chat, false);
    ui.advance(1);

    // The bar's "问题", as the user taps it.
    const auto& items = chat->navigationItem().rightBarButtonItems();
    ASSERT_EQ(items.size(), 2u);
    items.back()->trigger();
    auto* detail = chat->queDetailView();
    // The text view stays hidden until the question's text has come, so its appearance marks the
    // end of the fetch.
    ASSERT_TRUE(pump([&] { return !detail->textView()->isHidden(); }));
    EXPECT_EQ(detail->textView()->text(), "三楼打印机卡纸");
    EXPECT_TRUE(detail->isShowingQueDetail());
    // The kept file is named after the user and the question, joined by an underscore, so for id
    // 42 the name ends in _42.
    const auto kept = std::filesystem::path(env.app().getTDQuestionDetailDocument()) /
                      (std::string(kUser) + "_" + questionId);
    EXPECT_TRUE(std::filesystem::exists(kept));

    // The screen is released while the environment and the notification centre still exist, and
    // the clock then runs on so that work it left queued can finish.
    window.reset();
    nav.reset();
    chat.reset();
    ui.advance(1);
    pictures.reset(previousPictures, 2);
}

}  // namespace
}  // namespace integration
