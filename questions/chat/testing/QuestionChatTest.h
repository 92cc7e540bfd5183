#pragma once
// A question chat over a real message store with the question module
// installed into the chat core's hook, against a server that records each
// call and answers when the test says.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/RecordedCalls.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "platform/ui/ActionSheet.h"
#include "questions/chat/QuestionChatActions.h"
#include "questions/chat/QuestionChatServer.h"

namespace questions::testing {

class FakeQuestionChatServer : public QuestionChatServer, public RecordedCalls {
  public:
    using Reply = QuestionChatServer::Reply;

    void handleQuestion(const foundation::Json& params, Reply reply) override {
        record("handlequestion", params, std::move(reply));
    }
    void queryEvaluationInfo(const foundation::Json& query, Reply reply) override {
        record("queryEvaluationInfo", query, std::move(reply));
    }
    void restartGradeCauseOptions(const std::string& mobile, const std::string& level,
                                  Reply reply) override {
        record("restartGradeCauseOptions", {{"phone_no", mobile}, {"sel_level", level}}, std::move(reply));
    }
    void evaluationTwice(const foundation::Json& rating, Reply reply) override {
        record("restartGradeCause", rating, std::move(reply));
    }
    void queryRewardTotal(Reply reply) override {
        record("qryRewardTotal", foundation::Json::object(), std::move(reply));
    }
    void rewardOfRedPacket(const foundation::Json& award, Reply reply) override {
        record("rewardOfRedPacket", award, std::move(reply));
    }
    void queryFlowLocus(const std::string& questionId, Reply reply) override {
        record("queryFlowLocus", {{"question_id", questionId}}, std::move(reply));
    }
    void rateExpert(const foundation::Json& rating, Reply reply) override {
        record("estimate", rating, std::move(reply));
    }
    void expertRateEnd(const foundation::Json& room) override {
        record("expertgroupnotice", room, nullptr);
    }
    void queryExpertFlow(const std::string& groupId, Reply reply) override {
        record("queryFindExpertTrack", {{"group_id", groupId}}, std::move(reply));
    }
};

class QuestionChatTest : public chatscreen::testing::IMInfoTest {
  protected:
    static constexpr const char* kRoom = "dorva_1_13800000001_0_7_1";
    static constexpr const char* kExpert = "13800000002";

    QuestionChatTest() {
        actions = installQuestionChatActions({&env.app(), server, [this] { return store; }});
    }
    ~QuestionChatTest() override {
        chatcore::workItemHooks().questions = nullptr;
        // Calls left unanswered hold the actions and the screens.
        server->calls.clear();
    }

    // A question message of the room ("51" a notice), in state `state`.
    void storeQuestion(const std::string& id, const std::string& text, int minute,
                       const std::string& state = "1", const std::string& subtype = "1",
                       const std::string& sender = kExpert) {
        char date[32];
        std::snprintf(date, sizeof date, "2026-01-05 09:%02d:00", minute);
        // A notice row carries its measured height, as the app stores it.
        const bool notice = subtype == "51";
        const std::string height =
            notice ? std::to_string(env.app().getAndCacheIMCellHeightForMessage(
                         text, id, std::string("1001"), std::string()))
                   : std::string("kovara");
        ASSERT_EQ(store->TDReceivedIMToDBandMode(
                      "room", std::string(kRoom), sender, id, text, std::string("model_0"),
                      std::string(date), std::string("1001"), std::string(notice ? "3" : "2"),
                      std::string("0"), std::string("0"), std::string("kovara"), height,
                      std::string("kovara"), std::string("kovara"),
                      foundation::Json{{"bizid", "Q1"}, {"qno", "N-7"}, {"state", state},
                                       {"subtype", subtype}, {"TDmessageBG", sender}}),
                  0);
    }

    // Opens the question's chat as its detail screen does.
    void openQuestion(const std::string& state, const std::string& expert,
                      foundation::Json row = foundation::Json::object()) {
        IMChatOpening opening = questionOpening();
        opening.imViewType = IMChatOpening::kQuestionDetail;
        opening.queState = state;
        opening.firstExp = expert;
        if (!row.contains("asker"))
            row["asker"] = "tester";
        if (!row.contains("serial_no"))
            row["serial_no"] = "N-7";
        opening.listQueInfo = row;
        push(opening);
    }

    // Opens the question's chat as the conversation list does: it knows
    // only what the store kept.
    void openFromList() {
        IMChatOpening opening = questionOpening();
        opening.queState = storedState();
        push(opening);
    }

    // What every opening of the question's chat names: its room and question.
    static IMChatOpening questionOpening() {
        IMChatOpening opening;
        opening.imMode = "room";
        opening.imJID = kRoom;
        opening.otherName = "tester[N-7]";
        opening.queId = "Q1";
        opening.isShowQuestionMsg = true;
        return opening;
    }

    RecordingUserPrompts& prompts() {
        return *std::dynamic_pointer_cast<RecordingUserPrompts>(env.app().userPrompts());
    }
    std::string lastAlert() {
        const auto alerts = prompts().alerts();
        return alerts.empty() ? std::string() : alerts.back().message;
    }
    std::string storedState() {
        return store->TDGetQuestionsHandleStatusByJID(kRoom, std::string("Q1")).value_or("");
    }
    // The keys of the panel's items now.
    std::vector<std::string> panelKeys() {
        std::vector<std::string> keys;
        for (const auto& item : chat->core().panelItems())
            keys.push_back(item.key);
        return keys;
    }
    // Confirms the sheet the chat shows ("确定").
    void confirmSheet() {
        auto sheet = chat->confirmationSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->clickButton(sheet->firstOtherButtonIndex());
        ui.advance(1);
    }

    std::shared_ptr<FakeQuestionChatServer> server = std::make_shared<FakeQuestionChatServer>();
    std::shared_ptr<QuestionChatActions> actions;
};

}  // namespace questions::testing
