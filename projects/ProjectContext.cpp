#include "projects/ProjectContext.h"

#include "app/MySingleton.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/NavigationBarStyle.h"

namespace projects {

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

void ProjectPrompts::toast(const std::string& text) const {
    if (auto prompts = app_.userPrompts())
        prompts->showHint(foundation::localizedString(text));
}

void installBackButton(ui::ViewController& screen) {
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    navstyle::setLeftBarButtonItem(
        screen.navigationItem(), "RPW_back.png", "RPW_back_press.png",
        [weak] {
            auto s = weak.lock();
            if (auto* nav = s ? s->navigationController() : nullptr)
                nav->popViewController(true);
        },
        20, 20);
}

}  // namespace projects
