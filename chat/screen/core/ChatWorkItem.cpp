/*
 * Holds the process-wide set of work-item hooks and calls one only if a handler is installed in
 * it.
 */
#include "chat/screen/core/ChatWorkItem.h"

namespace chatcore {

ChatWorkItemHooks& workItemHooks() {
    static ChatWorkItemHooks hooks;
    return hooks;
}

void callWorkItemHook(const WorkItemHook& hook, ChatWorkItemHost& host, const std::string& action,
                      const std::string& target, const foundation::Json& info) {
    if (hook)
        hook(host, action, target, info);
}

}  // namespace chatcore
