#pragma once
// What a process room's chat does with its process: the handler the app
// installs into the chat core's short-process hook. "urge", "cancel" and
// "close" run the process actions on the chat's record; a finished
// withdrawal or closing turns the chat's actions and input off; "flow"
// opens the trail.
//
// Main thread only.

#include <memory>
#include <string>

#include "chat/screen/core/ChatWorkItem.h"
#include "platform/foundation/Json.h"

class MySingleton;

namespace processes {

class ProcessServer;
class TDShortProIMProcess;

struct ShortProChatDependencies {
    MySingleton* app = nullptr;              // default MySingleton::instance()
    std::shared_ptr<ProcessServer> server;   // default the app's client
    std::string placeholderHandler;          // the handler id that stands for none
};

class ShortProChatActions : public std::enable_shared_from_this<ShortProChatActions> {
  public:
    explicit ShortProChatActions(ShortProChatDependencies deps);

    void handle(chatcore::ChatWorkItemHost& host, const std::string& action,
                const foundation::Json& info);
    // The action object of the last action, while it works.
    std::shared_ptr<TDShortProIMProcess> current() const { return current_; }

  private:
    ShortProChatDependencies deps_;
    std::shared_ptr<TDShortProIMProcess> current_;
};

std::shared_ptr<ShortProChatActions> installShortProChatActions(ShortProChatDependencies deps = {});

}  // namespace processes
