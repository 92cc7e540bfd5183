#pragma once
// A stack of view controllers with a navigation bar: push slides a new
// screen in from the right, pop slides it out (0.35 s on the clock when
// animated). Appearance callbacks go to the screen coming and the screen
// going; a pushed screen's didMoveToParentViewController runs when it is on,
// a popped one's when it is off.

#include <memory>
#include <vector>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"

namespace ui {

class NavigationController;

class NavigationControllerDelegate {
  public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController& nav, ViewController& controller,
                                        bool animated) {
        (void)nav;
        (void)controller;
        (void)animated;
    }
    virtual void didShowViewController(NavigationController& nav, ViewController& controller,
                                       bool animated) {
        (void)nav;
        (void)controller;
        (void)animated;
    }
};

class NavigationController : public ViewController {
  public:
    static constexpr double kTransitionDuration = 0.35;

    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                            bool animated = false);
    ViewController* topViewController() const {
        return stack_.empty() ? nullptr : stack_.back().get();
    }
    // The top controller, or what it presents.
    ViewController* visibleViewController() const;

    // A controller already in a container is not pushed.
    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // The popped controller; null at the root.
    std::shared_ptr<ViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    // Empty when `controller` is not on the stack.
    std::vector<std::shared_ptr<ViewController>> popToViewController(
        const ViewController* controller, bool animated);

    NavigationBar* navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    // Not owned.
    NavigationControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(NavigationControllerDelegate* delegate) { delegate_ = delegate; }

    // Where a controller's view goes: under the bar when the bar is
    // translucent and the controller extends under it, below it otherwise.
    Rect contentFrame(const ViewController* controller) const;

    void loadView() override;
    void viewWillLayoutSubviews() override;

  protected:
    std::vector<ViewController*> childrenForAppearance() const override;

  private:
    void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                    bool push, bool animated, std::vector<std::shared_ptr<ViewController>> leaving);
    void finishTransitionNow();
    void updateBar();
    void updateBottomBar();

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
    NavigationControllerDelegate* delegate_ = nullptr;
    // A running animated transition, finished early by the next change.
    std::function<void()> pendingFinish_;
    // The field that had the keyboard in a covered screen, by screen: it
    // takes it again when that screen is shown once more.
    std::vector<std::pair<const ViewController*, std::weak_ptr<View>>> coveredResponders_;
};

using NavigationControllerPtr = std::shared_ptr<NavigationController>;

}  // namespace ui
