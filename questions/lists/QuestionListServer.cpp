#include "questions/lists/QuestionListServer.h"

#include "net/JsonRpcMethods.h"

namespace questions {
namespace {

class AppQuestionListServer : public QuestionListServer {
  public:
    explicit AppQuestionListServer(std::shared_ptr<JsonRpcMethods> client)
        : client_(std::move(client)) {}

    void queryMyQuestions(const std::string& page, const std::string& spTag, Reply reply) override {
        client().TDJsonQueryMyQueListByPageNo(page, spTag, std::move(reply));
    }
    void queryExpertGroups(const std::string& page, const std::string& tag, Reply reply) override {
        client().TDJsonQueryFindExperListByPageNo(page, tag, std::move(reply));
    }
    void queryMyShortProcesses(const std::string& page, const std::string& spTag,
                               Reply reply) override {
        client().TDJsonQueryMyShortProListByPageNo(page, spTag, std::move(reply));
    }
    void questionDetail(const std::string& questionId, Reply reply) override {
        client().TDJsonGetQuestionDetailById(questionId, std::move(reply));
    }
    void handleQuestion(const foundation::Json& params, Reply reply) override {
        client().TDJsonQuestionsBusiness(params, std::move(reply));
    }

  private:
    JsonRpcMethods& client() { return client_ ? *client_ : JsonRpcMethods::instance(); }

    std::shared_ptr<JsonRpcMethods> client_;
};

}  // namespace

std::shared_ptr<QuestionListServer> makeAppQuestionListServer(std::shared_ptr<JsonRpcMethods> client) {
    return std::make_shared<AppQuestionListServer>(std::move(client));
}

}  // namespace questions
