#pragma once
// The server calls of the question, expert-group and short-process lists and
// of the question detail. Every reply comes on the main queue as (reply or
// null, error or ok); the screens read its members through the foundation's
// readers only.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

class JsonRpcMethods;

namespace questions {

class QuestionListServer {
  public:
    using Reply = std::function<void(const foundation::Json& reply, const foundation::Status& error)>;

    virtual ~QuestionListServer() = default;
    // questionservice/qryquestionlistwithtag: a page of the user's questions.
    virtual void queryMyQuestions(const std::string& page, const std::string& spTag, Reply reply) = 0;
    // staffservice/findExpertGroup: a page of the user's expert groups.
    virtual void queryExpertGroups(const std::string& page, const std::string& tag, Reply reply) = 0;
    // spservice/queryMySpInfoList: a page of the user's short processes.
    virtual void queryMyShortProcesses(const std::string& page, const std::string& spTag,
                                       Reply reply) = 0;
    // questionservice/qryquestion: one question with its attachments.
    virtual void questionDetail(const std::string& questionId, Reply reply) = 0;
    // questionservice/handlequestion: the asker's reopen.
    virtual void handleQuestion(const foundation::Json& params, Reply reply) = 0;
};

// Over the server client (null: the app's).
std::shared_ptr<QuestionListServer> makeAppQuestionListServer(
    std::shared_ptr<JsonRpcMethods> client = nullptr);

}  // namespace questions
