#pragma once
// The server calls of the project screens (businessService for the project,
// its tasks and its rating; HdBusinessService for the monthly feedback).
// The app's own go through the shared JsonRpcMethods, whose wrappers add the
// token and the user's mobile and call back on the main queue; tests hand
// the screens a fake or a client of a devserver.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

class JsonRpcMethods;

namespace projects {

class ProjectServer {
  public:
    // (reply or null, error or ok)
    using Reply = std::function<void(const foundation::Json& reply, const foundation::Status& error)>;
    virtual ~ProjectServer() = default;

    virtual void projectDetail(const foundation::Json& request, Reply reply) = 0;  // getProjectDetails
    virtual void endItem(const foundation::Json& request, Reply reply) = 0;        // applyClosureAndClosure
    virtual void taskList(const foundation::Json& request, Reply reply) = 0;       // getTaskList
    virtual void taskDetail(const foundation::Json& request, Reply reply) = 0;     // getTaskDeatails
    virtual void handleTask(const foundation::Json& request, Reply reply) = 0;     // operateTask
    virtual void feedbackList(const foundation::Json& request, Reply reply) = 0;   // monthlyFeedBackList
    virtual void addFeedback(const foundation::Json& request, Reply reply) = 0;    // memberMonthlyFeedBack
    virtual void addGrade(const foundation::Json& request, Reply reply) = 0;       // cusManagerScore

    // The calls of `client`; null: the shared client of the moment.
    static std::shared_ptr<ProjectServer> jsonRpc(std::shared_ptr<JsonRpcMethods> client = nullptr);
};

}  // namespace projects
