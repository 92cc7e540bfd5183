#pragma once
// What a question chat does with its question: the dispatcher the app
// installs into the chat core's question hook (TDQuestionsHandle) with the
// four operations of the question service (urge, cancel, close with a
// rating, reopen), the rating that leads to a closing (levels, the rating
// sheet, the causes, the evaluation panel), the reward prompt after a
// closing and the trail.
//
// Every request shows the blocking waiting view and judges its reply in one
// way: an error shows the action's network text, no reply or no `status`
// its server text, `status` "0" runs the success steps, anything else the
// reply's `desc` or the action's refusal text. Replies reach the chat
// through its alive handle: what a reply means for the stored question is
// kept even when the chat was left meanwhile; the chat itself hears of it
// only while it lives.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/screen/core/ChatWorkItem.h"
#include "platform/foundation/Json.h"

class IMDBAction;
class KRAlbumActionSheet;
class MySingleton;

namespace ui {
class ActionSheet;
}  // namespace ui

namespace questions {

class QuestionChatServer;
class UnSatisfiedView;

struct QuestionChatDependencies {
    // Default MySingleton::instance().
    MySingleton* app = nullptr;
    // Default the app's server client.
    std::shared_ptr<QuestionChatServer> server;
    // The signed-in user's message store; default IMDBAction::instance.
    std::function<std::shared_ptr<IMDBAction>()> store;
};

// The rating sheet's buttons: the levels the user may choose ("ISCANCLICK"
// 1), in list order, then "取消"; answers the levels by button index.
std::vector<std::string> fillRatingSheet(ui::ActionSheet& sheet, const foundation::Json& evaluations);

class QuestionChatActions : public std::enable_shared_from_this<QuestionChatActions> {
  public:
    using Host = chatcore::ChatWorkItemHost;
    using Json = foundation::Json;

    explicit QuestionChatActions(QuestionChatDependencies deps);

    // The dispatcher: the service's operations ("td_cancelBusiness",
    // "td_endCase", "td_drive", "td_rate", "td_ReopenQuestion") and the
    // chat's "td_rateExpert" and "td_flow"; any other name does nothing.
    void TDQuestionsHandle(Host& host, const std::string& action, const std::string& target,
                           const Json& info);

    // {question_id, question_operation, question_owner_id}; for "7" also
    // estimator, expert and type "1".
    Json td_QuestionsInfoByType(Host& host, std::string_view code);
    // The chat's first expert; a department id is no expert ("").
    std::string TDGetHandleQuestionExpert(Host& host);

    // --- The operations ---
    void ex_handleTDCancelBusiness(Host& host);
    void ex_handleTDEndCase(Host& host, const Json& rating);
    void ex_driveTDBusiness(Host& host);
    void reopenTDQuestion(Host& host, const Json& info);

    // --- The rating before a closing ---
    // A question chat: refused while unassigned, else the levels; an expert
    // group's chat (kind 1): the levels of the group.
    void rateTDExpert(Host& host, const Json& info);
    void queryEndCaseRateList(Host& host, const Json& info);
    void showRateActionSheet(Host& host, const Json& evaluations, const std::string& ruleScore,
                             const Json& info);
    void getRestartGradeCauseOptions(Host& host, const Json& info);
    void showReasonWhileEvaluationLow(Host& host, const Json& info, const Json& causes);
    // An expert group's level goes to the server at once, and ends the group.
    void rateExpert(Host& host, const std::string& level, const std::string& ruleScore);

    // --- After a closing ---
    void searchIsAbleAward(Host& host);
    // The question's trail, or the expert group's.
    void gotoFlow(Host& host);

    // The sheet shown last (a confirmation or the rating levels), while it is up.
    std::shared_ptr<ui::ActionSheet> currentSheet() const;
    QuestionChatServer& server() { return *server_; }

  private:
    struct Texts;
    // `success` gets the chat, or null when it has gone meanwhile.
    void request(Host& host, const Json& params, const Texts& texts,
                 std::function<void(Host*, const Json& reply)> success);
    void showSheet(Host& host, std::shared_ptr<ui::ActionSheet> sheet, std::function<void(int)> chosen);
    void alert(const std::string& message, std::optional<std::string> title = "温馨提示",
               const std::string& button = "确定");
    // The question a reply is about, read from its chat when it was asked,
    // with the state it was asked in: the chat's and the stored row's.
    struct Question {
        std::string id;
        std::string room;
        std::string askedState;
        std::optional<std::string> askedStored;
    };
    Question questionOf(Host& host);
    // The state a successful cancel, close or reopen leaves: the reply's,
    // else the outcome the operation is known to have; stored, and given to
    // the chat when it is still there. The room's notice for this or a later
    // step can come before the reply: when the chat's state (with the chat
    // gone, the stored one) is no longer the one the request was asked in,
    // the notice has moved it on and the reply sets nothing back. Answers
    // whether the reply's state was taken.
    bool storeOutcome(Host* host, const Question& question, const Json& reply,
                      const std::string& known);
    void waitingStart(const std::string& text);
    void waitingEnd();

    MySingleton& app_;
    std::shared_ptr<QuestionChatServer> server_;
    std::function<std::shared_ptr<IMDBAction>()> store_;
    std::shared_ptr<KRAlbumActionSheet> tdActionSheet_;
};

// Puts the dispatcher into the chat core's question hook; the app calls it
// once when it starts.
std::shared_ptr<QuestionChatActions> installQuestionChatActions(QuestionChatDependencies deps = {});

}  // namespace questions
