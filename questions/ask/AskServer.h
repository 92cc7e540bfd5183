#pragma once
// The server calls of the ask screen and its urgent panel: the urgent
// information of the signed-in user and the weekly first-question tip. The
// app's own go through the shared JsonRpcMethods (completions on the main
// queue); tests hand the screen a fake or a client of a devserver.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

class JsonRpcMethods;

namespace questions {

class AskServer {
  public:
    // (reply or null, error or ok)
    using Callback =
        std::function<void(const foundation::Json& reply, const foundation::Status& error)>;

    virtual ~AskServer() = default;

    // questionservice/qryurgentinfo for the signed-in user.
    virtual void urgentInfo(Callback callback) = 0;
    // questionservice/isWeekFirstQuestion {phone_no}.
    virtual void weekFirstQuestion(const std::string& mobile, Callback callback) = 0;

    // The calls of `client`; null: the shared client of the moment.
    static std::shared_ptr<AskServer> jsonRpc(std::shared_ptr<JsonRpcMethods> client = nullptr);
};

}  // namespace questions
