// A service desk chat as the app runs it: the chat screen in business mode
// with the business actions installed. In state "17" its panel offers the
// close item, which rates the opportunity (not the question rating); a level
// finishes it, the input goes, and leaving reloads the opener. The other
// work-item actions do nothing to the opportunity.

#include <gtest/gtest.h>

#include "business/BusinessServer.h"
#include "business/actions/BusinessChatActions.h"
#include "business/testing/BusinessTest.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "platform/ui/ActionSheet.h"

namespace business {
namespace {

using foundation::Json;

class ServiceDeskChat : public chatscreen::testing::IMInfoTest {
  protected:
    ServiceDeskChat() {
        env.app().setUserPrompts(prompts);
        actions = installBusinessChatActions({&env.app(), fake});
        // What reaches the questions' hook: nothing may, in a business chat.
        chatcore::workItemHooks().questions = [this](chatcore::ChatWorkItemHost&, const std::string& action,
                                                     const std::string&, const Json&) {
            questionActions.push_back(action);
        };
    }
    ~ServiceDeskChat() override {
        chatcore::workItemHooks().business = nullptr;
        chatcore::workItemHooks().questions = nullptr;
    }

    void openDesk(const std::string& state) {
        IMChatOpening opening;
        opening.imMode = "room";
        opening.imJID = "dorva_7_13800000001_1";
        opening.otherName = "商机";
        opening.imViewType = IMChatOpening::kBusiness;
        opening.businessId = "NB3";
        opening.businessType = "0";
        opening.queState = state;
        opening.isReloadTableView = [this](bool reload) { reloads.push_back(reload); };
        push(opening);
    }
    std::vector<std::string> itemKeys() {
        std::vector<std::string> keys;
        for (const auto& item : chat->core().panelItems())
            keys.push_back(item.key);
        return keys;
    }

    std::shared_ptr<RecordingUserPrompts> prompts = std::make_shared<RecordingUserPrompts>();
    std::shared_ptr<testing::FakeBusinessServer> fake = std::make_shared<testing::FakeBusinessServer>();
    std::shared_ptr<BusinessChatActions> actions;
    std::vector<std::string> questionActions;
    std::vector<bool> reloads;
};

TEST_F(ServiceDeskChat, TheCloseItemRatesTheOpportunityAndTheChatShowsItFinished) {
    openDesk("17");
    const auto keys = itemKeys();
    ASSERT_NE(std::find(keys.begin(), keys.end(), "Fun_Close"), keys.end());
    EXPECT_FALSE(chat->core().inputOff());

    chat->chatPanelItemSelected("Fun_Close");
    auto sheet = actions->currentSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "非常满意");
    EXPECT_TRUE(questionActions.empty());
    sheet->clickButton(0);
    ui.advance(0.5);
    ASSERT_EQ(fake->fieldsOf("applyFinishOrFinsh").size(), 1u);
    EXPECT_EQ(fake->fieldsOf("applyFinishOrFinsh")[0],
              (Json{{"oper_type", "18"}, {"com_level", "5"}, {"business_id", "NB3"}, {"sj_type", "0"}}));
    ASSERT_TRUE(fake->answer("applyFinishOrFinsh", {{"STATUS", "0"}}));
    settle();
    EXPECT_EQ(chat->queState, "18");
    EXPECT_TRUE(chat->core().inputOff());
    EXPECT_EQ(prompts->hints().back(), "评价成功");

    chat->backAction();
    ui.advance(1);
    EXPECT_EQ(reloads, std::vector<bool>{true});
}

TEST_F(ServiceDeskChat, BeforeTheApplicationToFinishThereIsNoCloseAndTheRatingItemDoesNothing) {
    openDesk("16");
    const auto keys = itemKeys();
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "Fun_Close"), keys.end());
    // The rating of a question or an expert group is not a business's.
    chat->onClickPost();
    EXPECT_EQ(actions->currentSheet(), nullptr);
    EXPECT_TRUE(fake->calls.empty());
    // The trail is the opportunity's track.
    EXPECT_TRUE(chat->hasFlow());
    chat->gotoFlow();
    settle();
    EXPECT_EQ(fake->fieldsOf("qryBusinessTrack"), std::vector<Json>{(Json{{"business_id", "NB3"}})});
}

TEST_F(ServiceDeskChat, AClosedOpportunityHasNoInput) {
    for (const char* state : {"2", "3", "4", "18"}) {
        openDesk(state);
        EXPECT_TRUE(chat->core().inputOff()) << state;
        nav->popViewController(false);
        settle();
    }
}

}  // namespace
}  // namespace business
