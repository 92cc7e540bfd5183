// A group send and the support chat in the whole app on the stack, as a new
// user does them: 张伟 (13800000001) signs in with the company directory,
// taps "群发" on the message tab, picks 王芳 and 李娜 and writes once; each
// of them receives the message as a one-to-one message from him, and his row
// is delivered. On the personal page "客服" opens the chat with the support
// account (10000, "客服中心"), which receives what he writes there.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "account/MineViewController.h"
#include "app/MySingleton.h"
#include "app/MySingletonCustomInfo.h"
#include "chat/parts/IMListViewController.h"
#include "chat/screen/IMInfoViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/ui/NavigationController.h"
#include "shell/AppDelegate.h"
#include "shell/VeskoMain.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/Waits.h"
#include "tests/integration/XmppTestClient.h"
#include "ui/controls/ColleaguePickerViewController.h"

namespace integration {
namespace {

const std::string kUser = "13800000001";  // 张伟
const std::vector<std::string> kRecipients = {"13800000002", "13800000003"};  // 王芳, 李娜
const std::string kSupport = "10000";

std::unique_ptr<XmppTestClient> signedIn(const std::string& user) {
    auto client = std::make_unique<XmppTestClient>(stack());
    EXPECT_TRUE(client->connect(user, stack().account(user).password, "ios").isOk()) << user;
    return client;
}

bool carries(const Element& e, const std::string& text) {
    return e.name == "message" && e.childText("body").find(text) != std::string::npos;
}

TEST(GroupSendAndSupport, AGroupSendFromTheListReachesEachPickedColleagueAndTheSupportChatOpens) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    std::vector<std::unique_ptr<XmppTestClient>> recipients;
    for (const auto& user : kRecipients)
        recipients.push_back(signedIn(user));
    auto support = signedIn(kSupport);

    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), kUser, true);
    ASSERT_TRUE(delegate);
    struct Quit {
        AppDelegate& app;
        ~Quit() { shell::quitApp(app, MySingleton::instance()); }
    } quit{*delegate};
    MySingleton& app = MySingleton::instance();

    // The message tab's "群发": the picker lists the directory's colleagues.
    delegate->setSelectedBar(1);
    foundation::RunLoop::main().runUntilIdle();
    auto* nav = dynamic_cast<ui::NavigationController*>(delegate->getTabbarViewControllers().at(1).get());
    ASSERT_NE(nav, nullptr);
    auto list = std::dynamic_pointer_cast<IMListViewController>(nav->viewControllers().front());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->navigationItem().rightBarButtonItem());
    EXPECT_EQ(list->navigationItem().rightBarButtonItem()->title(), "群发");
    // The directory and who uses the app come with the first sign-in; they
    // are two answers, and either may come first.
    ASSERT_TRUE(waitUntil([&] {
        auto contacts = app.contactsStore();
        return contacts && contacts->isVeskoUserForMobile(kRecipients[0]) &&
               contacts->isVeskoUserForMobile(kRecipients[1]);
    }));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& mobile : kRecipients)
            if (searchSharedColleagues(mobile).size() != 1)
                return false;
        return true;
    })) << "the directory never came";
    list->showGroupSendPicker();
    auto* picker = waitForTop<controls::ColleaguePickerViewController>(*nav);
    ASSERT_NE(picker, nullptr);
    // Everyone but the user.
    EXPECT_FALSE(picker->rows().empty());
    for (const auto& row : picker->rows())
        EXPECT_NE(row.mobile, kUser);
    picker->searchFor(kUser);
    EXPECT_TRUE(picker->rows().empty());
    for (const auto& mobile : kRecipients) {
        picker->searchFor(mobile);
        ASSERT_EQ(picker->rows().size(), 1u) << mobile;
        picker->toggleRow(0);
    }
    picker->doneAction();
    auto* chat = waitForTop<IMInfoViewController>(*nav);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->imMode, "gs");
    EXPECT_EQ(chat->imJID.rfind("Ios_GS_", 0), 0u) << chat->imJID;

    const std::string text = "各位好，明天九点开会";
    chat->core().textView()->setText(text);
    chat->core().sendDraft();
    ASSERT_TRUE(waitUntil([&] {
        return chat->core().rows().size() > 0 &&
               chat->core().rows().row(0).mMessageStatus.value_or("") == "2";
    })) << "the contacts service never confirmed the group send";
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        auto got = recipients[i]->waitFor([&](const Element& e) { return carries(e, text); });
        ASSERT_TRUE(got) << kRecipients[i];
        EXPECT_EQ(got->attr("type"), "chat");
        EXPECT_EQ(got->attr("from").rfind(kUser + "@", 0), 0u) << got->attr("from");
    }
    nav->popToRootViewController(false);

    // The personal page's "客服": the support account's chat.
    ASSERT_TRUE(waitUntil([&] { return app.getCustomInfoValueForKey(kCustomInfoSupportUserNameKey) == kSupport; }));
    delegate->setSelectedBar(4);
    foundation::RunLoop::main().runUntilIdle();
    auto* mineNav = dynamic_cast<ui::NavigationController*>(delegate->getTabbarViewControllers().at(4).get());
    ASSERT_NE(mineNav, nullptr);
    auto* mine = dynamic_cast<account::MineViewController*>(mineNav->viewControllers().at(0).get());
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(mine->navigationItem().leftBarButtonItem());
    EXPECT_EQ(mine->navigationItem().leftBarButtonItem()->title(), "客服");
    mine->chatVeskoGroup();
    auto* supportChat = waitForTop<IMInfoViewController>(*mineNav);
    ASSERT_NE(supportChat, nullptr);
    EXPECT_EQ(supportChat->imMode, "chat");
    EXPECT_EQ(supportChat->imJID, kSupport);
    EXPECT_EQ(supportChat->otherName, "客服中心");
    const std::string question = "怎么修改登录密码？";
    supportChat->core().textView()->setText(question);
    supportChat->core().sendDraft();
    auto asked = support->waitFor([&](const Element& e) { return carries(e, question); });
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->attr("from").rfind(kUser + "@", 0), 0u);
    mineNav->popToRootViewController(false);
}

}  // namespace
}  // namespace integration
