#pragma once
// A row of pages shown one at a time, swiped between: view controllers
// given by the owner, or pictures (by name, path or web address) shown as
// tappable full-size buttons. It can wrap from the last page to the first
// and back, page forward by itself at a fixed interval, and show page dots
// near its bottom edge. Swipes and picture taps go to the delegate.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/PageViewController.h"
#include "platform/ui/ViewController.h"

class ScrollDisplayController;

class ScrollDisplayControllerDelegate {
  public:
    virtual ~ScrollDisplayControllerDelegate() = default;
    // A picture page was tapped.
    virtual void scrollDisplayViewControllerDidSelectedIndex(ScrollDisplayController& carousel,
                                                             int index) {
        (void)carousel;
        (void)index;
    }
    // A swipe settled on a page (automatic paging is not reported).
    virtual void scrollDisplayViewControllerCurrentIndex(ScrollDisplayController& carousel,
                                                         int index) {
        (void)carousel;
        (void)index;
    }
};

// An address object.
struct ImageAddress {
    std::string url;
};
// A picture entry: an address, a text (a web address or a file path), or
// anything else (monostate), which shows the "error" picture.
using ImagePathEntry = std::variant<std::monostate, ImageAddress, std::string>;

class ScrollDisplayController : public ui::ViewController,
                                public ui::PageViewControllerDataSource,
                                public ui::PageViewControllerDelegate {
  public:
    static constexpr int kPictureTagBase = 1000;

    // Keeps a copy of the pages. Make it with std::make_shared.
    explicit ScrollDisplayController(std::vector<std::shared_ptr<ui::ViewController>> controllers);
    ~ScrollDisplayController() override;

    // Pages of pictures from the app's resources, by name.
    static std::shared_ptr<ScrollDisplayController> initWithImgNames(
        const std::vector<std::string>& names);
    // Pages of pictures loaded from addresses, web or file.
    static std::shared_ptr<ScrollDisplayController> initWithImgPaths(
        const std::vector<ImagePathEntry>& paths);

    static bool isURL(const ImagePathEntry& entry);
    // A text holding both "http" and "://".
    static bool isNetPath(const ImagePathEntry& entry);

    const std::vector<std::shared_ptr<ui::ViewController>>& controllers() const {
        return controllers_;
    }
    // Made at load; null before, and for a carousel without pages.
    ui::PageViewController* pageVC() const { return pageVC_.get(); }
    ui::PageControl* pageControl() const { return pageControl_.get(); }
    std::shared_ptr<ScrollDisplayControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollDisplayControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    bool autoCycle() const { return autoCycle_; }
    // Starts (or stops) paging forward every `duration` seconds.
    void setAutoCycle(bool autoCycle);
    bool canCycle() const { return canCycle_; }
    // Whether swipes wrap around at both ends.
    void setCanCycle(bool canCycle) { canCycle_ = canCycle; }
    bool showPageControl() const { return showPageControl_; }
    void setShowPageControl(bool show);
    double duration() const { return duration_; }
    // A running timer restarts with the new interval.
    void setDuration(double seconds);
    // The page last asked for here; swipes and automatic paging leave it.
    int currentPage() const { return currentPage_; }
    void setCurrentPage(int page);
    double pageControlOffset() const { return pageControlOffset_; }
    // Moves the dots' bottom edge that far below the view's bottom edge.
    void setPageControlOffset(double offset);
    // Whether the paging timer is running.
    bool isCycling() const { return timer_ != nullptr; }

    // A picture button's action: reports its page to the delegate.
    void changeImageByTarget(ui::Button& button);
    // The timer's action: one page forward, the first after the last.
    void circulateScroll();
    // The dots follow the page on screen.
    void configPageControl();

    void viewDidLoad() override;

    // --- The page view controller's data source and delegate ---
    std::shared_ptr<ui::ViewController> viewControllerBefore(ui::PageViewController& pages,
                                                             ui::ViewController& current) override;
    std::shared_ptr<ui::ViewController> viewControllerAfter(ui::PageViewController& pages,
                                                            ui::ViewController& current) override;
    void didFinishAnimating(ui::PageViewController& pages, bool finished,
                            ui::ViewController& previous, bool completed) override;

  private:
    // The index of a page; -1 for none of ours.
    int indexOf(const ui::ViewController* page) const;
    // The page on screen, or -1.
    int shownIndex() const;
    std::shared_ptr<ui::ViewController> pictureButtonPage(std::size_t index,
                                                          std::shared_ptr<ui::Button> button);
    void placePageControl();

    std::vector<std::shared_ptr<ui::ViewController>> controllers_;
    std::shared_ptr<ui::PageViewController> pageVC_;
    std::shared_ptr<ui::PageControl> pageControl_;
    std::weak_ptr<ScrollDisplayControllerDelegate> delegate_;
    bool autoCycle_ = true;
    bool canCycle_ = true;
    bool showPageControl_ = true;
    double duration_ = 3.0;
    int currentPage_ = 0;
    double pageControlOffset_ = 0;
    std::shared_ptr<foundation::Timer> timer_;
};

using ScrollDisplayControllerPtr = std::shared_ptr<ScrollDisplayController>;
