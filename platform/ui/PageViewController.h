#pragma once
// Pages of view controllers side by side, one on screen; a horizontal swipe
// brings the page before or after it (asked of the data source as the finger
// moves), and setViewControllers() shows one in code, sliding when animated
// (0.3 s on the clock). The delegate hears when a user's swipe has settled.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"

namespace ui {

class PageViewController;

class PageViewControllerDataSource {
  public:
    virtual ~PageViewControllerDataSource() = default;
    virtual std::shared_ptr<ViewController> viewControllerBefore(PageViewController& pages,
                                                                 ViewController& current) = 0;
    virtual std::shared_ptr<ViewController> viewControllerAfter(PageViewController& pages,
                                                                ViewController& current) = 0;
};

class PageViewControllerDelegate {
  public:
    virtual ~PageViewControllerDelegate() = default;
    virtual void willTransitionTo(PageViewController& pages, ViewController& pending) {
        (void)pages;
        (void)pending;
    }
    // `completed`: the new page stayed (false: the finger let it go back).
    virtual void didFinishAnimating(PageViewController& pages, bool finished,
                                    ViewController& previous, bool completed) {
        (void)pages;
        (void)finished;
        (void)previous;
        (void)completed;
    }
};

class PageViewController : public ViewController {
  public:
    enum class Direction { Forward, Reverse };
    static constexpr double kAnimationDuration = 0.3;

    PageViewController();
    ~PageViewController() override;

    // Neither is owned.
    void setDataSource(PageViewControllerDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(PageViewControllerDelegate* delegate) { delegate_ = delegate; }

    // The page on screen (empty before the first setViewControllers).
    std::vector<std::shared_ptr<ViewController>> viewControllers() const;
    // Shows the first of `controllers`.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                            Direction direction, bool animated,
                            std::function<void(bool finished)> completion = {});
    PanGestureRecognizer* panGestureRecognizer() const { return pan_.get(); }

    void loadView() override;
    void viewWillLayoutSubviews() override;

  protected:
    std::vector<ViewController*> childrenForAppearance() const override;

  private:
    void panned(GestureRecognizer& g);
    void place(ViewController& c, double x);
    void show(std::shared_ptr<ViewController> next, Direction direction, bool animated,
              bool fromUser, std::function<void(bool)> completion);
    void dropNeighbour();

    PageViewControllerDataSource* dataSource_ = nullptr;
    PageViewControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<ViewController> current_;
    // The page being dragged in, and from which side.
    std::shared_ptr<ViewController> neighbour_;
    Direction neighbourSide_ = Direction::Forward;
    std::shared_ptr<PanGestureRecognizer> pan_;
    bool transitioning_ = false;
};

using PageViewControllerPtr = std::shared_ptr<PageViewController>;

}  // namespace ui
