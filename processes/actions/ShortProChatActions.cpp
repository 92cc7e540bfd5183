/*
 * Runs what a process room's chat asks for. "flow" pushes the trail screen; "urge", "cancel" and
 * "close" each build a new TDShortProIMProcess on the chat's record and start it, and other
 * actions are ignored. The result comes back through handleMethodResult, which updates the chat's
 * work item.
 */
#include "processes/actions/ShortProChatActions.h"

#include "app/MySingleton.h"
#include "platform/ui/Alive.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "processes/ProcessServer.h"
#include "processes/actions/TDShortProFlowViewController.h"
#include "processes/actions/TDShortProIMProcess.h"

namespace processes {

ShortProChatActions::ShortProChatActions(ShortProChatDependencies deps) : deps_(std::move(deps)) {
    if (!deps_.app)
        deps_.app = &MySingleton::instance();
    if (!deps_.server)
        deps_.server = ProcessServer::jsonRpc();
}

void ShortProChatActions::handle(chatcore::ChatWorkItemHost& host, const std::string& action,
                                 const foundation::Json& info) {
    ui::ViewController& screen = host.workItemScreen();
    if (action == "flow") {
        auto trail = std::make_shared<TDShortProFlowViewController>(*deps_.app, deps_.server);
        trail->sid = foundation::jsonMemberTextOr(info, "sid", "");
        if (auto* nav = screen.navigationController())
            nav->pushViewController(std::move(trail), true);
        return;
    }
    if (action != "urge" && action != "cancel" && action != "close")
        return;
    // The process can outlive the chat's screen, so the view is looked up when the sheet opens and
    // is null once the screen is gone.
    auto weakScreen = ui::alive(&screen);
    auto process = std::make_shared<TDShortProIMProcess>(
        *deps_.app, deps_.server,
        [weakScreen]() -> ui::View* {
            auto s = weakScreen.lock();
            return s ? s->view() : nullptr;
        },
        deps_.placeholderHandler);
    process->proInfo = info.is_object() ? info : foundation::Json::object();
    // The host is the screen: gone with it.
    ui::Alive<chatcore::ChatWorkItemHost> chat(screen.shared_from_this(), &host);
    // A withdrawal sets state "4" and a closing "3", both before workItemClosed() runs. An urge
    // matches neither and leaves the chat open.
    process->handleMethodResult = chat.bind([](chatcore::ChatWorkItemHost& target, int kind, const foundation::Json&) {
        if (kind == TDShortProIMProcess::kRetreated || kind == TDShortProIMProcess::kClosed) {
            target.workItem().queState = kind == TDShortProIMProcess::kRetreated ? "4" : "3";
            target.workItem().isReload = true;
            target.workItemClosed();
        }
    });
    // The rating sheet refers to its process weakly, so this reference keeps the process alive
    // while the sheet is open. The next action replaces it.
    current_ = process;
    if (action == "urge")
        process->alertShortProAction();
    else if (action == "cancel")
        process->RetreatShortProAction();
    else
        process->endShortProAction();
}

// The hook shares ownership of the handler, so the caller may drop the result.
std::shared_ptr<ShortProChatActions> installShortProChatActions(ShortProChatDependencies deps) {
    auto actions = std::make_shared<ShortProChatActions>(std::move(deps));
    chatcore::workItemHooks().shortProcess =
        [actions](chatcore::ChatWorkItemHost& host, const std::string& action, const std::string&,
                  const foundation::Json& info) { actions->handle(host, action, info); };
    return actions;
}

}  // namespace processes
