#pragma once
// A view controller: one screen, or a container of screens. It makes its view
// on first use (loadView(), then viewDidLoad()) and hears when that view comes
// on and goes off screen (will/did appear, will/did disappear, always in
// pairs and in that order), when it moves to or from a parent, and when it is
// presented or dismissed.
//
// Ownership: a parent owns its children, a presenter the controller it
// presents, a window its root controller. Create controllers with
// std::make_shared.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NavigationItem.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

namespace ui {

class NavigationController;
class TabBarController;

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
  public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // --- The view ---
    // Loads the view when it is not loaded yet.
    View* view();
    std::shared_ptr<View> viewShared();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);
    // Makes the view; the default is a plain view of the screen's size that
    // follows its superview's size.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    // --- Appearance ---
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return appearance_; }
    // Between viewWillAppear and viewWillDisappear.
    bool isVisible() const {
        return appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared;
    }

    // --- Title and bar items ---
    const std::string& title() const { return title_; }
    // Also the navigation item's and the tab bar item's title.
    void setTitle(std::string title);
    NavigationItem& navigationItem() { return navigationItem_; }
    TabBarItem& tabBarItem() { return tabBarItem_; }
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBar_ = hides; }
    // Whether the view runs under a translucent navigation bar (true, the
    // default) or starts below it.
    bool extendsUnderTopBar() const { return extendsUnderTopBar_; }
    void setExtendsUnderTopBar(bool extends) { extendsUnderTopBar_ = extends; }

    // --- Containment ---
    ViewController* parentViewController() const { return parent_; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const {
        return children_;
    }
    // Calls willMoveToParentViewController(this) on the child; the container
    // calls didMoveToParentViewController when its transition is over.
    void addChildViewController(std::shared_ptr<ViewController> child);
    // Calls didMoveToParentViewController(null); the container calls
    // willMoveToParentViewController(null) before.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
    virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }
    // The nearest ancestor of that kind.
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;
    bool isMovingToParentViewController() const { return movingTo_; }
    bool isMovingFromParentViewController() const { return movingFrom_; }

    // --- Modal presentation ---
    // Covers the screen with `controller`'s view (sliding up when animated,
    // in 0.35 s on the clock). Presented from the outermost container; a
    // controller that already presents one refuses (nothing happens).
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // On the presenter: dismisses what it presents (and what that presents).
    // On the presented controller: asks its presenter.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return presented_.get(); }
    ViewController* presentingViewController() const { return presenting_; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    virtual bool prefersStatusBarHidden() const { return false; }

    // --- Appearance forwarding, for containers ---
    // Sends will-appear (or will-disappear) to this controller and the
    // children it shows, unless already in that state.
    void beginAppearanceTransition(bool appearing, bool animated);
    // Sends the matching did-appear or did-disappear.
    void endAppearanceTransition();

    Responder* nextResponder() const override;

  protected:
    // The children that appear and disappear with this controller: the
    // default is every child whose view is inside this controller's view.
    virtual std::vector<ViewController*> childrenForAppearance() const;
    // The frame the content of a child gets (containers lay children out).
    void setMovingToParent(bool moving) { movingTo_ = moving; }
    void setMovingFromParent(bool moving) { movingFrom_ = moving; }

  private:
    friend class NavigationController;
    friend class TabBarController;
    friend class Window;

    ViewController* presentationHost();
    void finishDismissal(bool animated, std::function<void()> completion);

    std::shared_ptr<View> view_;
    std::string title_;
    NavigationItem navigationItem_;
    TabBarItem tabBarItem_;
    bool hidesBottomBar_ = false;
    bool extendsUnderTopBar_ = true;
    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;
    Appearance appearance_ = Appearance::Disappeared;
    bool appearanceAnimated_ = false;
    bool movingTo_ = false;
    bool movingFrom_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool loadingView_ = false;
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

}  // namespace ui
