// The forum in the whole app on the stack. 张伟 (13800000001) writes an
// anonymous post in the new post form with three pictures, one of which he
// unmarks in the browser: each of the other two goes up to the file server
// twice and the post carries their pairs. 王芳 (13800000002,
// through the forum directly) sees it without its writer, loads a
// thumbnail, likes and comments on it: 张伟's engine gets the comment
// notice, his forum tab shows the like and the comment, and he deletes the
// post from his own posts.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "community/TDMessageTabbarViewController.h"
#include "community/detail/TDChatDetailViewController.h"
#include "community/forum/TDAddQuestionViewController.h"
#include "community/forum/TalkListScreen.h"
#include "media/VHPhotoBrowser.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/ui/NavigationController.h"
#include "processes/found/TDFoundViewController.h"
#include "shell/AppDelegate.h"
#include "shell/VeskoMain.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/community/CommunityOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using foundation::Json;
using foundation::RunLoop;

const std::string kAuthor = "13800000001";
const std::string kOther = "13800000002";

community::PostPicture picture(std::uint32_t colour) {
    ui::Image full(media::Bitmap(320, 240, colour));
    return {ui::Image(media::Bitmap(80, 60, colour)), full};
}

using ForumOnStack = CommunityAppTest;

TEST_F(ForumOnStack, AnAnonymousPostWithPicturesIsSeenLikedCommentedAndDeleted) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    auto* module = launchCommunity(kAuthor);
    ASSERT_NE(module, nullptr);
    auto* tabs = dynamic_cast<community::TDMessageTabbarViewController*>(module->viewControllers().at(0).get());
    ASSERT_NE(tabs, nullptr);
    tabs->tapTab(1);
    RunLoop::main().runUntilIdle();
    auto* list = dynamic_cast<community::TDChatViewController*>(tabs->viewControllers().at(1).get());
    ASSERT_NE(list, nullptr);

    // "八卦一下": the form, three pictures, anonymous.
    tabs->pushToAddView();
    community::TDAddQuestionViewController* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = top<community::TDAddQuestionViewController>(module)) != nullptr; }));
    form->textContentView()->setText("机房新设备上架");
    form->chooseUname();
    form->addPictures({picture(0xFFE05A47), picture(0xFF3F8FD2), picture(0xFF2EB872)});
    // The second picture, looked at in the browser and unmarked, stays out of the post.
    form->showPicture(1);
    RunLoop::main().runUntilIdle();
    auto browser = photos::VHPhotoBrowser::shownOver(*form);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->marking());
    browser->MarkThisImage(0);
    browser->backAction();
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(form->pictures().size(), 2u);
    form->submitContent();
    EXPECT_TRUE(form->isSubmitting());
    ASSERT_TRUE(waitUntil([&] { return lastAlert() == "吐槽成功"; })) << lastAlert();
    EXPECT_EQ(top<community::TDAddQuestionViewController>(module), nullptr);

    // 王芳 sees it without its writer, with two pairs of the file server's pictures.
    const Json seen = forum(kOther, "showTalkList", {{"page", "1"}, {"page_size", "8"}});
    ASSERT_GE(seen["showTalkList"].size(), 1u) << seen.dump();
    const Json theirs = seen["showTalkList"][0];
    EXPECT_EQ(theirs["TALK_DESC"], "机房新设备上架");
    EXPECT_EQ(theirs["IS_ANONYMITY"], "1");
    EXPECT_EQ(theirs["PHONE_NO"], "");
    ASSERT_EQ(theirs["PIC_URL"].size(), 2u);
    const std::string thumbnail = theirs["PIC_URL"][0]["thumbnail"];
    const auto path = thumbnail.find("/dfs/download/M00/");
    ASSERT_NE(path, std::string::npos) << thumbnail;
    auto bytes = control().Get(thumbnail.substr(path));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->status, 200);
    EXPECT_EQ(bytes->body.substr(0, 3), std::string("\xFF\xD8\xFF"));
    EXPECT_NE(theirs["PIC_URL"][0]["original"], theirs["PIC_URL"][0]["thumbnail"]);
    const std::string id = theirs["THEME_ID"];

    // A like and a comment: the author's engine hears of the comment.
    EXPECT_EQ(forum(kOther, "setAndCancelPraise", {{"theme_id", id}, {"status", "1"}, {"type", "3"}})["status"], "0");
    EXPECT_EQ(forum(kOther, "addComments", {{"content", "设备很整齐"}, {"is_anonymity", "0"}, {"talk_id", id},
                                            {"target_phone", ""}, {"notify_phones", ""}, {"type", "5"}})["status"],
              "0");
    ASSERT_TRUE(waitUntil([&] { return notices > 0; }));

    // His forum tab, pulled down: his own post, liked once, one comment.
    list->refresh();
    ASSERT_TRUE(waitUntil([&] { return !list->dataSource().empty(); }));
    const Json mine = list->dataSource()[0];
    EXPECT_EQ(mine["THEME_ID"], id);
    EXPECT_EQ(mine["PHONE_NO"], kAuthor);
    EXPECT_EQ(mine["PRAISE_COUNT"], "1");
    EXPECT_EQ(mine["COMMENT_COUNT"], "1");
    EXPECT_EQ(mine["COMMENT"][0]["COMMENT_DESC"], "设备很整齐");

    // From his own posts, deleted.
    auto posts = std::make_shared<community::TDMyChatViewController>();
    module->pushViewController(posts, false);
    RunLoop::main().runUntilIdle();
    ASSERT_TRUE(waitUntil([&] { return posts->dataSource().size() == 1; })) << lastAlert();
    posts->deleteChatList(0);
    ASSERT_TRUE(waitUntil([&] { return posts->dataSource().empty(); })) << lastAlert();
    EXPECT_EQ(forum(kOther, "showTalkList", {{"page", "1"}, {"page_size", "8"}})["showTalkList"].size(), 0u);
}

}  // namespace
}  // namespace integration
