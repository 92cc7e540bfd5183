#pragma once
// A row of tabs, each a view controller, one of them on screen. A tap on a
// tab asks the delegate, switches to it (appearance callbacks to the screen
// going and the one coming) and tells the delegate; a tap on the tab already
// selected tells the delegate again and, for a navigation controller, pops it
// to its root.

#include <memory>
#include <vector>

#include "platform/ui/TabBar.h"
#include "platform/ui/ViewController.h"

namespace ui {

class TabBarController;

class TabBarControllerDelegate {
  public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController& tabs, ViewController& controller) {
        (void)tabs;
        (void)controller;
        return true;
    }
    virtual void didSelectViewController(TabBarController& tabs, ViewController& controller) {
        (void)tabs;
        (void)controller;
    }
};

class TabBarController : public ViewController {
  public:
    TabBarController();
    ~TabBarController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                            bool animated = false);
    // -1 when there are no tabs.
    int selectedIndex() const { return selected_; }
    // Switches without asking or telling the delegate, as on the phone.
    void setSelectedIndex(int index);
    ViewController* selectedViewController() const;
    void setSelectedViewController(const ViewController* controller);

    TabBar* tabBar();
    // Not owned.
    TabBarControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TabBarControllerDelegate* delegate) { delegate_ = delegate; }

    // What a user's tap on tab `index` does.
    void tapTab(int index);

    // The bar hides while a pushed screen asks for it.
    void setTabBarHiddenByContent(bool hidden);
    Rect contentFrame() const;

    void loadView() override;
    void viewWillLayoutSubviews() override;

  protected:
    std::vector<ViewController*> childrenForAppearance() const override;

  private:
    void show(int index);
    void updateBar();

    std::vector<std::shared_ptr<ViewController>> tabs_;
    int selected_ = -1;
    std::shared_ptr<TabBar> bar_;
    bool barHiddenByContent_ = false;
    TabBarControllerDelegate* delegate_ = nullptr;
};

using TabBarControllerPtr = std::shared_ptr<TabBarController>;

}  // namespace ui
