#pragma once
// The square tab of the community module: a two-segment bar ("最新动态",
// "最热讨论") with a green underline over a pager of two square lists. A tap
// on a segment shows its list; a swipe selects the segment of the list it
// brought.

#include <memory>
#include <vector>

#include "community/CommunityContext.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/ScrollDisplayController.h"

namespace community {

class TDSquareListViewController;

class TDQuestionSquareViewController : public ui::ViewController,
                                       public ScrollDisplayControllerDelegate {
  public:
    static constexpr double kBarHeight = 40;

    explicit TDQuestionSquareViewController(CommunityContext context = {});
    ~TDQuestionSquareViewController() override;

    std::shared_ptr<TDSquareListViewController> latestVCWithType(unsigned type);
    void changeSelectPage(ui::Button& button);
    void scrollDisplayViewControllerCurrentIndex(ScrollDisplayController& carousel, int index) override;

    const std::vector<std::shared_ptr<ui::Button>>& btns() const { return btns_; }
    ui::Button* currentBtn() const { return currentBtn_; }
    ui::View* lineView() const { return lineView_.get(); }
    ScrollDisplayController* sdVC() const { return sdVC_.get(); }
    TDSquareListViewController* list(int index) const;

    void loadView() override;
    void viewDidLoad() override;

  private:
    void select(ui::Button& button);

    CommunityContext context_;
    std::shared_ptr<ui::View> titleLabelView_;
    std::vector<std::shared_ptr<ui::Button>> btns_;
    ui::Button* currentBtn_ = nullptr;
    std::shared_ptr<ui::View> lineView_;
    std::shared_ptr<ScrollDisplayController> sdVC_;
    std::vector<std::shared_ptr<TDSquareListViewController>> lists_;
};

}  // namespace community
