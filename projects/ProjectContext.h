#pragma once
// What every project screen is made from: the app core, the notification
// centre, the server calls, and what other folders draw: the person card a
// staff item opens and the five-step progress line (the shell gives them;
// without them a staff item only shows and the progress area stays empty).
// A screen fills the defaults it is not given.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "projects/ProjectServer.h"

class MySingleton;

namespace foundation {
class NotificationCenter;
}
namespace ui {
struct Rect;
class View;
class ViewController;
}

namespace projects {

struct ProjectContext {
    MySingleton* app = nullptr;                        // default MySingleton::instance()
    foundation::NotificationCenter* center = nullptr;  // default the default centre
    std::shared_ptr<ProjectServer> server;             // default the app's client
    std::function<std::shared_ptr<ui::ViewController>(const std::string& mobile)> makePersonCard;
    // The five-step progress line of a project that is not drawn with the
    // stage strip (the project room's; the shell gives it).
    std::function<std::shared_ptr<ui::View>(const ui::Rect& frame, const std::string& status)>
        makeProgressLine;

    // This context with every default filled.
    ProjectContext resolved() const;
};

// What the project screens show the user, through the app's prompts.
class ProjectPrompts {
  public:
    explicit ProjectPrompts(MySingleton& app) : app_(app) {}
    // The "温馨提示" alert with the single "确定".
    void alert(const std::string& text) const;
    void waitingStart(const std::string& text) const;
    void waitingEnd() const;
    // The end of a call: the waiting view goes; a failed reply shows its
    // alert (the server's `descKey` text or the fixed one) and answers false.
    bool replied(const foundation::Json& reply, const foundation::Status& error,
                 std::string_view descKey = "desc") const;
    // The short toast that removes itself.
    void toast(const std::string& text) const;

  private:
    MySingleton& app_;
};

// The back button ("RPW_back.png", 20 x 20) that pops `screen`.
void installBackButton(ui::ViewController& screen);

// The project steps the engine announces (applyForToEndItem, posted on its
// queue), handed to `handle` on the main queue while `screen` is alive and
// until stopObservingProjectSteps.
void observeProjectSteps(foundation::NotificationCenter& center, ui::ViewController& screen,
                         std::function<void(ui::ViewController& screen, const foundation::Json& userInfo)> handle);
void stopObservingProjectSteps(foundation::NotificationCenter& center, ui::ViewController& screen);

}  // namespace projects
