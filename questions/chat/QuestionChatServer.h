#pragma once
// The server calls of a question chat (actions, rating, rewards, trail).
// Every reply comes on the main queue as (reply or null, error or ok); a
// screen reads its members through the foundation's readers only.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

class JsonRpcMethods;

namespace questions {

class QuestionChatServer {
  public:
    using Reply = std::function<void(const foundation::Json& reply, const foundation::Status& error)>;

    virtual ~QuestionChatServer() = default;
    // questionservice/handlequestion: urge, close with a rating, reopen, cancel.
    virtual void handleQuestion(const foundation::Json& params, Reply reply) = 0;
    // evaluation/queryEvaluationInfo: the rating levels.
    virtual void queryEvaluationInfo(const foundation::Json& query, Reply reply) = 0;
    // questionservice/restartGradeCauseOptions: the causes of a level.
    virtual void restartGradeCauseOptions(const std::string& mobile, const std::string& level,
                                          Reply reply) = 0;
    // questionservice/restartGradeCause {optype "1", qid, point, expert,
    // cause_content, cause_option}: a closed question rated again.
    virtual void evaluationTwice(const foundation::Json& rating, Reply reply) = 0;
    // staffservice/qryRewardTotal: the user's reward balance and amounts.
    virtual void queryRewardTotal(Reply reply) = 0;
    // staffservice/rewardOfRedPacket {operator, receiver, money, question_id}.
    virtual void rewardOfRedPacket(const foundation::Json& award, Reply reply) = 0;
    // questionservice/queryFlowLocus: the question's trail.
    virtual void queryFlowLocus(const std::string& questionId, Reply reply) = 0;

    // --- Expert groups ---
    // staffservice/estimate {type "2", estimate_level, expert, group_id, score}.
    virtual void rateExpert(const foundation::Json& rating, Reply reply) = 0;
    // expertService/expertgroupnotice {group_id}: the group's rating ended;
    // nothing is answered.
    virtual void expertRateEnd(const foundation::Json& room) = 0;
    // expertService/queryFindExpertTrack: the group's trail.
    virtual void queryExpertFlow(const std::string& groupId, Reply reply) = 0;
};

// Over the server client (null: the app's).
std::shared_ptr<QuestionChatServer> makeAppQuestionChatServer(
    std::shared_ptr<JsonRpcMethods> client = nullptr);

}  // namespace questions
