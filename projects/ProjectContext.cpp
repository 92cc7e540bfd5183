/*
 * Gives the project screens their collaborators, their prompts and two pieces of screen wiring. A
 * screen's context is completed by filling its null members, and the app core in it is what
 * ProjectPrompts asks for the current prompts at each call. With no prompts set, nothing is shown,
 * yet a reply is still judged. The back button and the step observer hold their screen weakly, so
 * neither keeps it alive.
 */
#include "projects/ProjectContext.h"

#include "app/MySingleton.h"
#include "messaging/business/BusinessFlowMessages.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "projects/ProjectTexts.h"
#include "ui/controls/NavigationBarStyle.h"

namespace projects {

// Works on a copy, so members already given win. The two make functions have no default and may
// still be empty.
ProjectContext ProjectContext::resolved() const {
    ProjectContext c = *this;
    if (!c.app)
        c.app = &MySingleton::instance();
    if (!c.center)
        c.center = &foundation::NotificationCenter::defaultCenter();
    if (!c.server)
        c.server = ProjectServer::jsonRpc();
    return c;
}

// Unlike the waiting and toast texts, `text` is shown as passed, not looked up as a localization
// key.
void ProjectPrompts::alert(const std::string& text) const {
    if (auto prompts = app_.userPrompts())
        prompts->showAlert({foundation::localizedString("温馨提示"), text, foundation::localizedString("确定"),
                            {}, 0},
                           nullptr);
}

void ProjectPrompts::waitingStart(const std::string& text) const {
    if (auto prompts = app_.userPrompts())
        prompts->appWaitingStart(foundation::localizedString(text));
}

void ProjectPrompts::waitingEnd() const {
    if (auto prompts = app_.userPrompts())
        prompts->appWaitingEnd();
}

bool ProjectPrompts::replied(const foundation::Json& reply, const foundation::Status& error,
                             std::string_view descKey) const {
    // Runs before the check, so the waiting view ends on success and failure alike, and before an
    // alert appears.
    waitingEnd();
    const ReplyCheck check = checkReply(reply, error, descKey);
    if (!check.ok)
        alert(check.failure);
    return check.ok;
}

void ProjectPrompts::toast(const std::string& text) const {
    if (auto prompts = app_.userPrompts())
        prompts->showHint(foundation::localizedString(text));
}

void installBackButton(ui::ViewController& screen) {
    auto weak = ui::alive(&screen);
    navstyle::setLeftBarButtonItem(
        screen.navigationItem(), "RPW_back.png", "RPW_back_press.png",
        [weak] {
            auto s = weak.lock();
            if (auto* nav = s ? s->navigationController() : nullptr)
                nav->popViewController(true);
        },
        20, 20);
}

void observeProjectSteps(foundation::NotificationCenter& center, ui::ViewController& screen,
                         std::function<void(ui::ViewController&, const foundation::Json&)> handle) {
    auto weak = ui::alive(&screen);
    // Removing first makes a repeated call replace the screen's handler instead of adding a second
    // one.
    center.removeObserver(&screen, messaging::business::kApplyForToEndItem);
    center.addObserver(&screen, messaging::business::kApplyForToEndItem,
                       [weak, handle = std::move(handle)](const foundation::Notification& n) {
                           // `n` is only a reference, so its userInfo is copied into the block,
                           // which runs later.
                           foundation::DispatchQueue::main()->async([weak, handle, info = n.userInfo] {
                               // Locked on the main queue, since the screen may go between the
                               // post and this block; it then stays alive while `handle` runs.
                               if (auto s = weak.lock())
                                   handle(*s, info);
                           });
                       });
}

void stopObservingProjectSteps(foundation::NotificationCenter& center, ui::ViewController& screen) {
    center.removeObserver(&screen, messaging::business::kApplyForToEndItem);
}

}  // namespace projects
