// The service desk chat's business actions: the rating sheet and its levels,
// the finish request with the chat's ids, what a success changes in the chat
// and what a failure says; the flow action opens the track.

#include "business/actions/BusinessChatActions.h"

#include <cstdlib>

#include "business/testing/BusinessTest.h"
#include "business/track/TDBusHistoryViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace business {
namespace {

using foundation::Json;

// A chat screen as far as the actions see it.
class FakeChat : public ui::ViewController, public chatcore::ChatWorkItemHost {
  public:
    chatcore::ChatWorkItem& workItem() override { return item; }
    // The business actions never reach the chat's core.
    chatcore::ChatCore& workItemCore() override { std::abort(); }
    // Host and screen are one object here, so both end together, which is what the actions assume
    // when they tie the host's lifetime to the screen's.
    ui::ViewController& workItemScreen() override { return *this; }
    void workItemClosed() override { ++closed; }
    void workItemChanged() override { ++changed; }
    void workItemRemoveMessage(const std::string&) override {}
    void setWorkItemPanel(std::shared_ptr<ui::View>) override {}
    std::shared_ptr<ui::View> workItemPanel() const override { return nullptr; }
    // Returns a reference, so the empty object has to be a member and not a temporary.
    const Json& currentExpertAccInfo() override { return none; }

    chatcore::ChatWorkItem item;
    int closed = 0;
    int changed = 0;
    Json none = Json::object();
};

class ChatActionsTest : public testing::BusinessTest {
  protected:
    // Starts in state "17", so a later "18" can only come from a successful rating. The chat sits
    // in a navigation controller because the flow action pushes onto one.
    ChatActionsTest() {
        chat->item.imViewType = IMChatOpening::kBusiness;
        chat->item.businessId = "NB3";
        chat->item.businessType = "0";
        chat->item.queState = "17";
        nav = std::make_shared<ui::NavigationController>(chat);
        window = ui.showWindow(nav);
        ui.advance(0.3);
    }
    // Goes the user's way: open the sheet, press a button, let the animations run out. The ASSERT
    // leaves this helper only, not the test that called it.
    void rateWithButton(int index) {
        actions->handle(*chat, "close");
        auto sheet = actions->currentSheet();
        ASSERT_TRUE(sheet);
        sheet->clickButton(index);
        ui.advance(0.5);
    }

    std::shared_ptr<FakeChat> chat = std::make_shared<FakeChat>();
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    // Member initialisers run before the constructor's body but after the base class is built, so
    // app() and fake are ready here.
    std::shared_ptr<BusinessChatActions> actions =
        std::make_shared<BusinessChatActions>(BusinessChatDependencies{&app(), fake});
};

TEST_F(ChatActionsTest, TheRatingSheetOffersTheFiveLevelsAndCancel) {
    actions->handle(*chat, "close");
    auto sheet = actions->currentSheet();
    ASSERT_TRUE(sheet);
    std::vector<std::string> titles;
    for (int i = 0; i < sheet->numberOfButtons(); ++i)
        titles.push_back(sheet->buttonTitleAtIndex(i));
    EXPECT_EQ(titles, (std::vector<std::string>{"非常满意", "满意", "一般", "不满意", "非常不满意", "取消"}));
    EXPECT_EQ(sheet->cancelButtonIndex(), 5);
    // Cancel is a button like the others to the sheet. It has no level, so no request may go out.
    sheet->clickButton(5);
    ui.advance(0.5);
    EXPECT_TRUE(fake->calls.empty());
}

TEST_F(ChatActionsTest, ALevelFinishesTheOpportunityAndTheChatShowsItFinished) {
    // Button 0 is the best rating and must travel as "5", with the ids the fixture gave the chat.
    rateWithButton(0);
    ASSERT_EQ(fake->fieldsOf("applyFinishOrFinsh"),
              std::vector<Json>{(Json{{"oper_type", "18"}, {"com_level", "5"}, {"business_id", "NB3"},
                                      {"sj_type", "0"}})});
    EXPECT_EQ(prompts->waitingTexts().back(), "加载中...");
    // The new state does not depend on BUSINESS_STATUS: the success handler sets "18" itself.
    fake->answer("applyFinishOrFinsh", {{"STATUS", "0"}, {"BUSINESS_STATUS", "18"}});
    EXPECT_FALSE(prompts->waiting());
    EXPECT_EQ(prompts->hints().back(), "评价成功");
    EXPECT_EQ(chat->item.queState, "18");
    EXPECT_TRUE(chat->item.isReload);
    EXPECT_EQ(chat->changed, 1);
}

TEST_F(ChatActionsTest, AFailedRatingSaysWhyAndChangesNothing) {
    // Three ways to fail: the server refuses with a reason, the connection fails, or the call
    // succeeds with an empty reply. The first reply carries both "DESC" and "desc" with different
    // texts, to prove that the lower-case one is shown.
    struct Case {
        Json reply;
        foundation::Status error;
        const char* message;
    } cases[] = {
        {{{"STATUS", "1"}, {"DESC", "x"}, {"desc", "商机当前状态不能进行该操作"}}, foundation::Status::ok(),
         "商机当前状态不能进行该操作"},
        {nullptr, foundation::Status::error("offline"), "连接失败，请检查你的网络设置。"},
        {nullptr, foundation::Status::ok(), "当前服务器繁忙或网络异常,请稍后再试!"},
    };
    for (const Case& c : cases) {
        // Button 4 is level "1". Each round needs a sheet of its own, since choosing a button
        // releases the one before.
        rateWithButton(4);
        EXPECT_EQ(fake->fieldsOf("applyFinishOrFinsh").back()["com_level"], "1");
        fake->answer("applyFinishOrFinsh", c.reply, c.error);
        EXPECT_EQ(prompts->alerts().back().message, c.message);
        EXPECT_EQ(prompts->alerts().back().title, "温馨提示");
    }
    // Checked after the loop, so it covers the three failures together: the state is still the
    // fixture's "17" and the chat was never notified.
    EXPECT_EQ(chat->item.queState, "17");
    EXPECT_FALSE(chat->item.isReload);
    EXPECT_EQ(chat->changed, 0);
}

TEST_F(ChatActionsTest, AReplyAfterTheChatIsGoneOnlyTakesTheWaitingViewDown) {
    rateWithButton(1);
    // The window, the navigation controller and the fixture each hold the chat. Once they let go,
    // the expired weak pointer proves that the pending request does not keep it alive.
    window.reset();
    nav.reset();
    std::weak_ptr<FakeChat> gone = chat;
    chat.reset();
    ASSERT_TRUE(gone.expired());
    // A success, so the handler runs past the failure branch to the point where it finds the chat
    // gone and must return without touching it.
    fake->answer("applyFinishOrFinsh", {{"STATUS", "0"}});
    EXPECT_FALSE(prompts->waiting());
}

TEST_F(ChatActionsTest, TheFlowActionOpensTheTrackOfTheChatsOpportunity) {
    actions->handle(*chat, "flow");
    ui.advance(0.5);
    auto* track = dynamic_cast<TDBusHistoryViewController*>(nav->topViewController());
    ASSERT_TRUE(track);
    EXPECT_EQ(track->businessId, "NB3");
    // The test sends no query itself: opening the track asks for the history, with the id handed
    // over from the chat.
    EXPECT_EQ(fake->fieldsOf("qryBusinessTrack"), std::vector<Json>{(Json{{"business_id", "NB3"}})});
}

}  // namespace
}  // namespace business
