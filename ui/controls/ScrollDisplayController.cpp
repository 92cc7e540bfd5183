#include "ui/controls/ScrollDisplayController.h"

#include <algorithm>
#include <chrono>

#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/ScreenTimer.h"
#include "ui/controls/WebImageLoader.h"

namespace {

foundation::Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<foundation::Clock::Duration>(
        std::chrono::duration<double>(s));
}

ui::Image imageNamed(const std::string& name) {
    return media::ImageResources::shared().imageNamed(name);
}

// Shows the picture at `url` as the button's background once it arrives.
void loadBackground(const std::shared_ptr<ui::Button>& button, const std::string& url) {
    std::weak_ptr<ui::Button> weak = button;
    WebImageLoader::shared().loadImage(url, [weak](ui::Image image) {
        if (auto target = weak.lock(); target && !image.isNull()) {
            target->setBackgroundImage(std::move(image));
        }
    });
}

}  // namespace

ScrollDisplayController::ScrollDisplayController(
    std::vector<std::shared_ptr<ui::ViewController>> controllers)
    : controllers_(std::move(controllers)) {}

ScrollDisplayController::~ScrollDisplayController() {
    if (timer_) {
        timer_->invalidate();
    }
}

std::shared_ptr<ui::ViewController> ScrollDisplayController::pictureButtonPage(
    std::size_t index, std::shared_ptr<ui::Button> button) {
    button->setTag(kPictureTagBase + static_cast<int>(index));
    auto weak = ui::alive(this);
    button->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
        auto self = weak.lock();
        if (self) {
            self->changeImageByTarget(static_cast<ui::Button&>(sender));
        }
    });
    auto page = std::make_shared<ui::ViewController>();
    page->setView(std::move(button));
    return page;
}

std::shared_ptr<ScrollDisplayController> ScrollDisplayController::initWithImgNames(
    const std::vector<std::string>& names) {
    auto carousel = std::make_shared<ScrollDisplayController>(
        std::vector<std::shared_ptr<ui::ViewController>>{});
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        button->setImage(imageNamed(names[i]));
        carousel->controllers_.push_back(carousel->pictureButtonPage(i, std::move(button)));
    }
    return carousel;
}

std::shared_ptr<ScrollDisplayController> ScrollDisplayController::initWithImgPaths(
    const std::vector<ImagePathEntry>& paths) {
    auto carousel = std::make_shared<ScrollDisplayController>(
        std::vector<std::shared_ptr<ui::ViewController>>{});
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const ImagePathEntry& entry = paths[i];
        auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        if (const auto* address = std::get_if<ImageAddress>(&entry)) {
            loadBackground(button, address->url);
        } else if (const auto* text = std::get_if<std::string>(&entry)) {
            loadBackground(button, isNetPath(entry) ? *text : WebImageLoader::fileURL(*text));
        } else {
            button->setImage(imageNamed("error"));
        }
        carousel->controllers_.push_back(carousel->pictureButtonPage(i, std::move(button)));
    }
    return carousel;
}

bool ScrollDisplayController::isURL(const ImagePathEntry& entry) {
    return std::holds_alternative<ImageAddress>(entry);
}

bool ScrollDisplayController::isNetPath(const ImagePathEntry& entry) {
    const auto* text = std::get_if<std::string>(&entry);
    return text && text->find("http") != std::string::npos &&
           text->find("://") != std::string::npos;
}

void ScrollDisplayController::changeImageByTarget(ui::Button& button) {
    if (auto d = delegate()) {
        d->scrollDisplayViewControllerDidSelectedIndex(*this, button.tag() - kPictureTagBase);
    }
}

void ScrollDisplayController::setAutoCycle(bool autoCycle) {
    autoCycle_ = autoCycle;
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    if (!autoCycle_) {
        return;
    }
    // The timer holds the carousel weakly, so that a carousel let go of stops paging.
    timer_ = ui::screenTimer(this, seconds(duration_),
                             [](ScrollDisplayController& self) { self.circulateScroll(); });
}

void ScrollDisplayController::setDuration(double seconds) {
    duration_ = seconds;
    setAutoCycle(autoCycle_);
}

void ScrollDisplayController::setShowPageControl(bool show) {
    showPageControl_ = show;
    if (pageControl_) {
        pageControl_->setHidden(!show);
    }
}

void ScrollDisplayController::setPageControlOffset(double offset) {
    pageControlOffset_ = offset;
    placePageControl();
}

void ScrollDisplayController::placePageControl() {
    if (!pageControl_ || !isViewLoaded()) {
        return;
    }
    const ui::Rect b = view()->bounds();
    const ui::Size dots = pageControl_->sizeThatFits(b.size);
    pageControl_->setFrame({(b.width() - dots.width) / 2,
                            b.height() + pageControlOffset_ - dots.height, dots.width,
                            dots.height});
}

void ScrollDisplayController::setCurrentPage(int page) {
    if (page == currentPage_) {
        return;
    }
    // A page that is not there is not asked for.
    if (page < 0 || page >= static_cast<int>(controllers_.size())) {
        return;
    }
    const auto direction = page < currentPage_ ? ui::PageViewController::Direction::Reverse
                                               : ui::PageViewController::Direction::Forward;
    currentPage_ = page;
    if (pageVC_) {
        pageVC_->setViewControllers({controllers_[static_cast<std::size_t>(page)]}, direction,
                                    true);
    }
}

int ScrollDisplayController::indexOf(const ui::ViewController* page) const {
    auto it = std::find_if(controllers_.begin(), controllers_.end(),
                           [page](const auto& c) { return c.get() == page; });
    return it == controllers_.end() ? -1 : static_cast<int>(it - controllers_.begin());
}

int ScrollDisplayController::shownIndex() const {
    if (!pageVC_) {
        return -1;
    }
    const auto shown = pageVC_->viewControllers();
    return shown.empty() ? -1 : indexOf(shown.front().get());
}

void ScrollDisplayController::circulateScroll() {
    const int index = shownIndex();
    if (index < 0) {
        return;
    }
    const auto next = static_cast<std::size_t>(index + 1) % controllers_.size();
    auto weak = ui::alive(this);
    pageVC_->setViewControllers(
        {controllers_[next]}, ui::PageViewController::Direction::Forward, true,
        [weak](bool finished) {
            auto self = weak.lock();
            if (self && finished) {
                self->configPageControl();
            }
        });
}

void ScrollDisplayController::configPageControl() {
    const int index = shownIndex();
    if (pageControl_ && index >= 0) {
        pageControl_->setCurrentPage(index);
    }
}

void ScrollDisplayController::viewDidLoad() {
    if (controllers_.empty()) {
        return;
    }
    ui::View* root = view();
    pageVC_ = std::make_shared<ui::PageViewController>();
    pageVC_->setDataSource(this);
    pageVC_->setDelegate(this);
    addChildViewController(pageVC_);
    pageVC_->view()->setFrame(root->bounds());
    pageVC_->view()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                         ui::Autoresizing::FlexibleHeight);
    root->addSubview(pageVC_->viewShared());
    pageVC_->didMoveToParentViewController(this);
    pageVC_->setViewControllers({controllers_.front()}, ui::PageViewController::Direction::Forward,
                                true);

    pageControl_ = std::make_shared<ui::PageControl>();
    pageControl_->setNumberOfPages(static_cast<int>(controllers_.size()));
    pageControl_->setUserInteractionEnabled(false);
    pageControl_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                                      ui::Autoresizing::FlexibleRightMargin |
                                      ui::Autoresizing::FlexibleTopMargin);
    root->addSubview(pageControl_);
    placePageControl();

    setAutoCycle(autoCycle_);
    setShowPageControl(showPageControl_);
    setPageControlOffset(pageControlOffset_);
}

std::shared_ptr<ui::ViewController> ScrollDisplayController::viewControllerBefore(
    ui::PageViewController& /*pages*/, ui::ViewController& current) {
    const int index = indexOf(&current);
    if (index < 0) {
        return nullptr;
    }
    if (index > 0) {
        return controllers_[static_cast<std::size_t>(index - 1)];
    }
    // A single page does not wrap onto itself.
    return canCycle_ && controllers_.size() > 1 ? controllers_.back() : nullptr;
}

std::shared_ptr<ui::ViewController> ScrollDisplayController::viewControllerAfter(
    ui::PageViewController& /*pages*/, ui::ViewController& current) {
    const int index = indexOf(&current);
    if (index < 0) {
        return nullptr;
    }
    if (index + 1 < static_cast<int>(controllers_.size())) {
        return controllers_[static_cast<std::size_t>(index + 1)];
    }
    return canCycle_ && controllers_.size() > 1 ? controllers_.front() : nullptr;
}

void ScrollDisplayController::didFinishAnimating(ui::PageViewController& /*pages*/,
                                                 bool /*finished*/,
                                                 ui::ViewController& /*previous*/, bool completed) {
    if (!completed) {
        return;
    }
    configPageControl();
    if (auto d = delegate()) {
        d->scrollDisplayViewControllerCurrentIndex(*this, shownIndex());
    }
}
