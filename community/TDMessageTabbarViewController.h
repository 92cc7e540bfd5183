#pragma once
// The community module: three tabs (the question square, the forum "八卦" and
// the community page "我") inside the navigation controller the found page
// presents. The navigation title and right button follow the selected tab;
// the back button forgets the questions paid for during the visit and closes
// the module.

#include <memory>
#include <string>
#include <vector>

#include "community/CommunityContext.h"
#include "platform/ui/TabBarController.h"

namespace community {

class TDMessageTabbarViewController : public ui::TabBarController,
                                      public ui::TabBarControllerDelegate {
  public:
    explicit TDMessageTabbarViewController(CommunityContext context = {});
    ~TDMessageTabbarViewController() override;

    static const std::vector<std::string>& titleAry();

    void addView(std::shared_ptr<ui::ViewController> screen, const std::string& title,
                 const std::string& image, const std::string& selectedImage);
    void pushToAddView();
    void backFirstPageAction();
    // The right bar button of the selected tab.
    void installRightButton();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldSelectViewController(ui::TabBarController& tabs, ui::ViewController& controller) override;
    void didSelectViewController(ui::TabBarController& tabs, ui::ViewController& controller) override;

  private:
    CommunityContext context_;
    std::vector<std::shared_ptr<ui::ViewController>> tabs_;
};

}  // namespace community
