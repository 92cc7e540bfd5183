/*
 * Turns the project screens' server calls into blocking requests made as one fixed user. The
 * overrides differ just in the service path, and a shared helper sends the request, picks the
 * status and hands over the answer. The reply therefore runs inside the screen's own call, before
 * it returns.
 */
#pragma once
// The project module's server calls as one user makes them on the stack:
// the token and the mobile added to each request, as the app's client adds
// them.

#include <string>

#include "projects/ProjectContext.h"
#include "tests/integration/questions/WorkRoomMember.h"

namespace integration {

class StackProjectServer final : public projects::ProjectServer {
  public:
    explicit StackProjectServer(std::string phone) : phone_(std::move(phone)) {}
    void projectDetail(const foundation::Json& r, Reply reply) override { call("businessService/getProjectDetails", r, reply); }
    void endItem(const foundation::Json& r, Reply reply) override { call("businessService/applyClosureAndClosure", r, reply); }
    void taskList(const foundation::Json& r, Reply reply) override { call("businessService/getTaskList", r, reply); }
    void taskDetail(const foundation::Json& r, Reply reply) override { call("businessService/getTaskDeatails", r, reply); }
    void handleTask(const foundation::Json& r, Reply reply) override { call("businessService/operateTask", r, reply); }
    void feedbackList(const foundation::Json& r, Reply reply) override { call("HdBusinessService/monthlyFeedBackList", r, reply); }
    void addFeedback(const foundation::Json& r, Reply reply) override { call("HdBusinessService/memberMonthlyFeedBack", r, reply); }
    void addGrade(const foundation::Json& r, Reply reply) override { call("HdBusinessService/cusManagerScore", r, reply); }

  private:
    // A null answer is reported as a transport error. Any other answer goes out as ok, even a
    // refusal: {"STATUS":"1"} arrives with an ok status, so the caller must read STATUS itself.
    void call(const std::string& method, const foundation::Json& request, const Reply& reply) {
        const foundation::Json answer = rest(method, request, phone_);
        reply(answer, answer.is_null() ? foundation::Status::error("transport") : foundation::Status::ok());
    }
    std::string phone_;
};

}  // namespace integration
