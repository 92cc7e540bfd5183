/*
 * Forwards the calls of a question chat to the JSON-RPC client, one client method per call.
 * Arguments go through unchecked and the reply callback is moved along, so answers and errors
 * reach the caller as the client delivers them. The only state is the optional client given at
 * construction, so calls need no set order here.
 */
#include "questions/chat/QuestionChatServer.h"

#include "net/JsonRpcMethods.h"

namespace questions {

namespace {

class AppQuestionChatServer : public QuestionChatServer {
  public:
    explicit AppQuestionChatServer(std::shared_ptr<JsonRpcMethods> client)
        : client_(std::move(client)) {}

    void handleQuestion(const foundation::Json& params, Reply reply) override {
        // The move leaves this method's reply spent; code added after the call must not invoke it.
        client().TDJsonQuestionsBusiness(params, std::move(reply));
    }
    void queryEvaluationInfo(const foundation::Json& query, Reply reply) override {
        client().TDJsonQueryEndCaseRateList(query, std::move(reply));
    }
    void restartGradeCauseOptions(const std::string& mobile, const std::string& level,
                                  Reply reply) override {
        client().TDJsonRestartGradeCauseOptionsByPhoneNo(mobile, level, std::move(reply));
    }
    void evaluationTwice(const foundation::Json& rating, Reply reply) override {
        client().TDJsonEvaluationTwice(rating, std::move(reply));
    }
    void queryRewardTotal(Reply reply) override {
        client().TDJsonSearchAwardMoney("", std::move(reply));
    }
    void rewardOfRedPacket(const foundation::Json& award, Reply reply) override {
        client().TDJsonAwardExpertWithInfo(award, std::move(reply));
    }
    void queryFlowLocus(const std::string& questionId, Reply reply) override {
        client().TDJsonQuestionFlowList(questionId, std::move(reply));
    }
    void rateExpert(const foundation::Json& rating, Reply reply) override {
        client().TDJsonRateExpert(rating, std::move(reply));
    }
    // Takes no Reply, so the caller cannot learn the outcome here.
    void expertRateEnd(const foundation::Json& room) override {
        client().TDJsonQueryExpertRateEnd(room);
    }
    void queryExpertFlow(const std::string& groupId, Reply reply) override {
        client().TDJsonExpertFlowList(groupId, std::move(reply));
    }

  private:
    // Decided on every call: a null client_ falls back to the shared instance, which is not
    // touched before the first such call.
    JsonRpcMethods& client() { return client_ ? *client_ : JsonRpcMethods::instance(); }

    // Shared ownership keeps an injected client alive as long as this object.
    std::shared_ptr<JsonRpcMethods> client_;
};

}  // namespace

std::shared_ptr<QuestionChatServer> makeAppQuestionChatServer(std::shared_ptr<JsonRpcMethods> client) {
    return std::make_shared<AppQuestionChatServer>(std::move(client));
}

}  // namespace questions
