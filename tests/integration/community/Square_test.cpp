// The community in the whole app on the stack. 张伟 (13800000001) opens it
// from the found tab and reads the seeded featured question "SQ1" (5
// e-coins): first with too few e-coins, then through a charge that fails,
// then through one whose reply is lost (the server charged: the app asks
// again and opens it), and again after leaving and coming back, without a
// second charge; a question published meanwhile is paid at once. On the
// ordinary "SQ2" he answers anonymously, praises 刘洋's answer, and 王芳
// (13800000002, through the forum directly) comments on his answer: his
// engine gets the comment notice. He deletes his answer, signs in for the
// day and settles in as an expert of two professions.

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <optional>
#include <string>

#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "community/TDMessageTabbarViewController.h"
#include "community/detail/CommentBar.h"
#include "community/detail/TDChatDetailViewController.h"
#include "community/detail/TDSQuareDetailViewController.h"
#include "community/me/MyEntriesScreen.h"
#include "community/me/SquareSettingViewController.h"
#include "community/me/TDMyInfoViewController.h"
#include "community/square/PaidReadingPanel.h"
#include "community/square/SquareReading.h"
#include "community/square/TDQuestionSquareViewController.h"
#include "community/square/TDSquareListViewController.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/ui/NavigationController.h"
#include "processes/found/TDFoundViewController.h"
#include "shell/AppDelegate.h"
#include "shell/VeskoMain.h"
#include "tests/integration/SignInOnStack.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "tests/integration/community/CommunityOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using foundation::Json;
using foundation::RunLoop;

const std::string kReader = "13800000001";
const std::string kExpert = "13800000002";

// The reader's own calls go through the app's client: a token asked for him
// elsewhere would end the app's.
Json appForum(net::RestOp op, const Json& fields) {
    std::optional<Json> reply;
    JsonRpcMethods::instance().rest(op, fields, [&](const Json& r, const foundation::Status&) { reply = r; });
    waitUntil([&] { return reply.has_value(); });
    return reply.value_or(Json());
}

std::string balance(const std::string& phone) {
    return foundation::jsonMemberTextOr(appForum(net::RestOp::kECoinCheck, {{"phone_no", phone}}), "dorvi_count");
}

void setBalance(const std::string& phone, int count) {
    post("/_control/forum/ecoins", {{"mobile", phone}, {"count", std::to_string(count)}});
}

class CommunityOnStack : public CommunityAppTest {
  protected:
    bool hinted(const std::string& text) {
        for (const auto& hint : prompts->hints())
            if (hint == text)
                return true;
        return false;
    }
    community::TDSquareListViewController* latest(ui::NavigationController* module) {
        auto* tabs = module ? dynamic_cast<community::TDMessageTabbarViewController*>(
                                  module->viewControllers().at(0).get())
                            : nullptr;
        if (!tabs)
            return nullptr;
        auto& square = static_cast<community::TDQuestionSquareViewController&>(*tabs->viewControllers()[0]);
        return square.list(0);
    }
    int rowOf(community::TDSquareListViewController& list, const std::string& id) {
        const auto& rows = list.squareMd().squareMessArr();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (foundation::jsonMemberTextOr(rows[i], "QUESTION_ID") == id)
                return static_cast<int>(i);
        return -1;
    }
    // A tap on the question's card; true when the panel asked to pay.
    bool tap(community::TDSquareListViewController& list, const std::string& id) {
        const int row = rowOf(list, id);
        if (row < 0)
            return false;
        list.didSelectRow(*list.tableView(), {row, 0});
        RunLoop::main().runUntilIdle();
        return list.panel() != nullptr;
    }
};

TEST_F(CommunityOnStack, PaidReadingAnswersPraiseCommentsSignInAndSettleIn) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    if (!post("/_control/forum/ecoins", {{"mobile", kReader}, {"count", "3"}}).is_object())
        GTEST_SKIP() << "the stack has no forum routes";
    auto* module = launchCommunity(kReader);
    ASSERT_NE(module, nullptr);
    MySingleton& app = MySingleton::instance();
    auto* list = latest(module);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rowOf(*list, "SQ1") >= 0 && rowOf(*list, "SQ2") >= 0; }));

    // Too few e-coins: told so, nothing charged.
    ASSERT_TRUE(tap(*list, "SQ1"));
    list->panel()->confirmButton()->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(waitUntil([&] { return lastAlert() == "e币余额不足"; })) << lastAlert();
    EXPECT_EQ(balance(kReader), "3");

    // A charge that fails on its way: the question is asked again, still
    // unpaid, so the payment failed; nothing charged.
    setBalance(kReader, 100);
    control().Post("/_control/fail?path=/voktForum/CXF/rest/knowledgeCommunity/ECoinUpdate&status=500&times=1",
                   "{}", "application/json");
    ASSERT_TRUE(tap(*list, "SQ1"));
    list->panel()->confirmButton()->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(waitUntil([&] { return hinted("支付失败"); }));
    EXPECT_EQ(balance(kReader), "100");
    EXPECT_EQ(module->viewControllers().size(), 1u);

    // The reply is lost after the server charged: the app finds the
    // question paid and opens it.
    control().Post("/_control/mangle?how=arrays&path=/voktForum/CXF/rest/knowledgeCommunity/ECoinUpdate&times=1",
                   "", "application/json");
    ASSERT_TRUE(tap(*list, "SQ1"));
    list->panel()->confirmButton()->sendActions(ui::ControlEvent::TouchUpInside);
    community::TDSQuareDetailViewController* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = top<community::TDSQuareDetailViewController>(module)); }))
        << lastAlert();
    EXPECT_EQ(detail->questionId(), "SQ1");
    EXPECT_EQ(balance(kReader), "95");
    ASSERT_TRUE(waitUntil([&] { return detail->title() == "精选"; }));
    ASSERT_FALSE(detail->questionAry().empty());
    EXPECT_EQ(foundation::jsonMemberTextOr(detail->questionAry()[0]["answerList"], "PHONE_NO"), kExpert);

    // Back and again: open at once.
    detail->backFirstView();
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(tap(*list, "SQ1"));
    ASSERT_TRUE(waitUntil([&] { return top<community::TDSQuareDetailViewController>(module) != nullptr; }));
    module->popViewController(false);

    // Leaving the module forgets the visit's record; the server's list says read.
    auto* tabs = dynamic_cast<community::TDMessageTabbarViewController*>(module->viewControllers().at(0).get());
    tabs->backFirstPageAction();
    ASSERT_TRUE(waitUntil([&] { return delegate->MainTabBarController()->presentedViewController() == nullptr; }));
    EXPECT_TRUE(community::paidQuestionIds(app.userDefaults()).empty());
    module = openCommunity(*delegate);
    ASSERT_NE(module, nullptr);
    list = latest(module);
    ASSERT_TRUE(waitUntil([&] { return list && rowOf(*list, "SQ1") >= 0; }));
    EXPECT_FALSE(tap(*list, "SQ1"));
    EXPECT_EQ(balance(kReader), "95");
    ASSERT_TRUE(waitUntil([&] { return top<community::TDSQuareDetailViewController>(module) != nullptr; }));
    module->popViewController(false);

    // A question published now, paid at once with a balance that covers it.
    const Json published = post("/_control/forum/square",
                                {{"creater", kExpert}, {"desc", "光猫如何恢复出厂设置？"}, {"type", "2"}, {"cost", "7"}});
    const std::string fresh = published.value("question_id", "");
    ASSERT_FALSE(fresh.empty());
    list->refreshList();
    ASSERT_TRUE(waitUntil([&] { return rowOf(*list, fresh) >= 0; }));
    ASSERT_TRUE(tap(*list, fresh)) << lastAlert() << " "
                                   << list->squareMd().squareMessArr()[static_cast<std::size_t>(rowOf(*list, fresh))].dump();
    list->panel()->confirmButton()->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(waitUntil([&] {
        auto* d = top<community::TDSQuareDetailViewController>(module);
        return d && d->questionId() == fresh;
    })) << lastAlert();
    EXPECT_EQ(balance(kReader), "88");
    module->popViewController(false);

    // SQ2: an anonymous answer.
    EXPECT_FALSE(tap(*list, "SQ2"));
    ASSERT_TRUE(waitUntil([&] {
        detail = top<community::TDSQuareDetailViewController>(module);
        return detail && detail->title() == "好问题";
    }));
    ASSERT_EQ(detail->answerAry().size(), 1u);
    const std::string theirs = foundation::jsonMemberTextOr(detail->answerAry()[0], "COMMENT_ID");
    detail->writeBar()->chooseIsShowUserName();
    detail->writeBar()->contentText()->setText("先确认终端的注册账号没有被别处占用。");
    detail->writeBar()->send();
    ASSERT_TRUE(waitUntil([&] { return detail->answerAry().size() == 2; })) << lastAlert();
    const Json mine = detail->answerAry()[1];
    EXPECT_EQ(mine["IS_ANONYMITY"], "1");
    EXPECT_EQ(mine["PHONE_NO"], kReader);
    const std::string myAnswer = foundation::jsonMemberTextOr(mine, "COMMENT_ID");
    const Json seenByOthers = forum(kExpert, "qryCommentList", {{"trash_id", "SQ2"}, {"type", "7"}, {"start", "1"}, {"row", "10"}});
    EXPECT_EQ(seenByOthers["comment_list"][1]["PHONE_NO"], "");
    EXPECT_EQ(seenByOthers["comment_list"][1]["COMMENTATOR_NAME"], "");

    // A praise of 刘洋's answer.
    detail->suportToAnswerList(theirs);
    ASSERT_TRUE(waitUntil([&] { return detail->answerAry()[0]["IS_PRAISED"] == "1"; }));
    EXPECT_EQ(detail->answerAry()[0]["PRAISE_COUNT"], "1");

    // 王芳 comments on his answer: his engine hears of it.
    EXPECT_EQ(forum(kExpert, "addComments", {{"content", "这个办法有效。"}, {"is_anonymity", "0"}, {"talk_id", myAnswer},
                                             {"notify_phones", ""}, {"type", "9"}})["status"],
              "0");
    ASSERT_TRUE(waitUntil([&] { return notices > 0; }));
    // The in-app notice "您的回答有一条新的评论！": a tap opens the answer's comments.
    ui::View* banner = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (banner = delegate->window()->viewWithTag(AppDelegate::kBannerTag)); }));
    ui::testing::tap(*banner);
    ui::NavigationController* presented = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        presented = dynamic_cast<ui::NavigationController*>(module->presentedViewController());
        return presented != nullptr;
    }));
    auto* opened = dynamic_cast<community::TDChatDetailViewController*>(presented->topViewController());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->themId(), myAnswer);
    ASSERT_TRUE(waitUntil([&] { return opened->commentAry().size() == 1; }));
    opened->backFirstPageAction();
    ASSERT_TRUE(waitUntil([&] { return module->presentedViewController() == nullptr; }));

    detail->pushToAnswerDetailView(myAnswer);
    community::TDChatDetailViewController* comments = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        comments = top<community::TDChatDetailViewController>(module);
        return comments && comments->commentAry().size() == 1;
    }));
    EXPECT_EQ(comments->commentAry()[0]["COMMENTATOR_NAME"], "王芳");
    comments->writeBar()->contentText()->setText("谢谢！");
    comments->writeBar()->send();
    ASSERT_TRUE(waitUntil([&] { return comments->commentAry().size() == 2; })) << lastAlert();
    comments->backFirstPageAction();
    RunLoop::main().runUntilIdle();

    // His own answer deleted.
    ASSERT_TRUE(waitUntil([&] { return detail->answerAry().size() == 2; }));
    detail->deleteAnswerList(myAnswer);
    ASSERT_TRUE(waitUntil([&] { return detail->answerAry().size() == 1; })) << lastAlert();
    detail->backFirstView();
    RunLoop::main().runUntilIdle();

    // The community page: a sign-in, once, and the settle-in.
    tabs = dynamic_cast<community::TDMessageTabbarViewController*>(module->viewControllers().at(0).get());
    tabs->tapTab(2);
    auto* me = dynamic_cast<community::TDMyInfoViewController*>(tabs->viewControllers().at(2).get());
    ASSERT_NE(me, nullptr);
    ASSERT_TRUE(waitUntil([&] { return foundation::jsonMemberText(me->infoDic(), "is_signed") == "0"; }));
    EXPECT_EQ(foundation::jsonMemberText(me->infoDic(), "role_type"), "3");
    me->signIn();
    me->signIn();  // a double tap signs in once
    ASSERT_TRUE(waitUntil([&] { return foundation::jsonMemberText(me->infoDic(), "dorvi_count") == "93"; }))
        << me->infoDic().dump() << " " << lastAlert();
    EXPECT_EQ(foundation::jsonMemberText(me->infoDic(), "is_signed"), "1");
    EXPECT_NE(lastAlert(), "今天已经签到过了");
    me->signIn();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(balance(kReader), "93");

    // "我的回答" and "我的评论": what he wrote from his other phone too, opening where it was written.
    EXPECT_EQ(forum(kReader, "addComments", {{"content", "补充：也可以重启注册服务。"}, {"is_anonymity", "0"},
                                             {"talk_id", "SQ2"}, {"notify_phones", ""}, {"type", "7"}})["status"],
              "0");
    EXPECT_EQ(forum(kReader, "addComments", {{"content", "学习了。"}, {"is_anonymity", "0"}, {"talk_id", theirs},
                                             {"notify_phones", ""}, {"type", "9"}})["status"],
              "0");
    struct Entries {
        int row;
        const char* text;
        std::string on;
    };
    for (const Entries& entries : {Entries{0, "补充：也可以重启注册服务。", "SQ2"}, Entries{2, "学习了。", theirs}}) {
        me->didSelectRow(*me->infoTableView(), {1, entries.row});
        community::MyEntriesScreen* list = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            list = top<community::MyEntriesScreen>(module);
            return list && !list->dataSource().empty();
        })) << lastAlert();
        EXPECT_EQ(list->dataSource()[0]["COMMENT_DESC"], entries.text);
        EXPECT_EQ(list->dataSource()[0]["TALK_ID"], entries.on);
        list->didSelectRow(*list->tableListView(), {0, 0});
        RunLoop::main().runUntilIdle();
        EXPECT_NE(top<community::MyEntriesScreen>(module), list) << "the entry opens where it was written";
        module->popViewController(false);
        module->popViewController(false);
        RunLoop::main().runUntilIdle();
    }

    me->didSelectRow(*me->infoTableView(), {1, 3});
    community::SquareSettingViewController* settle = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        settle = top<community::SquareSettingViewController>(module);
        return settle && settle->sqSettingMd().allProfessionArr().size() == 6;
    }));
    settle->didSelectRow(*settle->settingTableView(), {0, 0});
    settle->didSelectRow(*settle->settingTableView(), {0, 1});
    EXPECT_EQ(settle->sqSettingMd().professionIds(), "2");  // a new choice replaces the oldest
    bool submitted = false;
    settle->sqSettingMd().settledProfessionandCallBack([&](const foundation::Status& e) { submitted = e.isOk(); });
    ASSERT_TRUE(waitUntil([&] { return submitted; }));
    EXPECT_EQ(appForum(net::RestOp::kProfessionalsOption, {{"phone_no", kReader}})["CHOOSE_PRO_ID"], "2");

}

}  // namespace
}  // namespace integration
