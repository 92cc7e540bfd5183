/*
 * Carries the project screens' requests to the JSON-RPC client. Each override picks one client
 * method and passes it with the request and reply to a single forwarding helper, which finds the
 * client and makes the call.
 */
#include "projects/ProjectServer.h"

#include "net/JsonRpcMethods.h"

namespace projects {

using foundation::Json;

namespace {

class JsonRpcProjectServer final : public ProjectServer {
  public:
    explicit JsonRpcProjectServer(std::shared_ptr<JsonRpcMethods> client) : client_(std::move(client)) {}

    void projectDetail(const Json& r, Reply reply) override { call(&JsonRpcMethods::TDItemDetail, r, reply); }
    void endItem(const Json& r, Reply reply) override { call(&JsonRpcMethods::TDEndItem, r, reply); }
    void taskList(const Json& r, Reply reply) override { call(&JsonRpcMethods::TDGetTaskList, r, reply); }
    void taskDetail(const Json& r, Reply reply) override { call(&JsonRpcMethods::TDTaskDetail, r, reply); }
    void handleTask(const Json& r, Reply reply) override { call(&JsonRpcMethods::TDHandleTask, r, reply); }
    void feedbackList(const Json& r, Reply reply) override { call(&JsonRpcMethods::TDFeedbackList, r, reply); }
    void addFeedback(const Json& r, Reply reply) override { call(&JsonRpcMethods::TDAddFeedBack, r, reply); }
    void addGrade(const Json& r, Reply reply) override { call(&JsonRpcMethods::TDaddGrade, r, reply); }

  private:
    // `Method` is deduced as a pointer to a JsonRpcMethods member, so one body serves all the
    // overrides.
    template <typename Method>
    void call(Method method, const Json& request, Reply& reply) {
        // The wrapper gets this local copy, so the caller's const request stays unchanged.
        Json params = request;
        (c().*method)(params, std::move(reply));
    }
    // The shared client may be replaced at start-up after a screen was made.
    JsonRpcMethods& c() const { return client_ ? *client_ : JsonRpcMethods::instance(); }
    // Null is kept as null and resolved again at each call, so a held server follows a replaced
    // shared client.
    std::shared_ptr<JsonRpcMethods> client_;
};

}  // namespace

std::shared_ptr<ProjectServer> ProjectServer::jsonRpc(std::shared_ptr<JsonRpcMethods> client) {
    return std::make_shared<JsonRpcProjectServer>(std::move(client));
}

}  // namespace projects
