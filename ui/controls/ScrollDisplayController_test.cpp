#include "ui/controls/ScrollDisplayController.h"

#include <gtest/gtest.h>

#include "platform/ui/Label.h"
#include "ui/controls/WebImageLoader.h"
#include "ui/controls/testing/ControlsTestEnvironment.h"
#include "ui/controls/testing/SnapshotTest.h"

namespace {

using controls::testing::ControlsTestEnvironment;
using Pages = std::vector<std::shared_ptr<ui::ViewController>>;

struct RecordingDelegate : ScrollDisplayControllerDelegate {
    void scrollDisplayViewControllerDidSelectedIndex(ScrollDisplayController&, int i) override {
        tapped.push_back(i);
    }
    void scrollDisplayViewControllerCurrentIndex(ScrollDisplayController&, int i) override {
        swiped.push_back(i);
    }
    std::vector<int> tapped;
    std::vector<int> swiped;
};

struct RecordingLoader : WebImageLoader {
    void loadImage(const std::string& url, Completion done) override {
        urls.push_back(url);
        done(ui::Image(media::Bitmap(4, 4, media::argb(255, 255, 0, 0))));
    }
    std::vector<std::string> urls;
};

Pages makePages(int count) {
    Pages pages;
    for (int i = 0; i < count; ++i) {
        pages.push_back(std::make_shared<ui::ViewController>());
    }
    return pages;
}

class ScrollDisplayControllerTest : public ::testing::Test {
  protected:
    // Shown in the host at 320 x 160.
    std::shared_ptr<ScrollDisplayController> show(std::shared_ptr<ScrollDisplayController> c) {
        c->setDelegate(delegate_);
        env_.root().addChildViewController(c);
        c->view()->setFrame({0, 0, 320, 160});
        env_.host().addSubview(c->viewShared());
        c->didMoveToParentViewController(&env_.root());
        env_.advance(0.3);
        return c;
    }
    int shown(const ScrollDisplayController& c) {
        const auto on = c.pageVC()->viewControllers();
        for (std::size_t i = 0; i < c.controllers().size(); ++i) {
            if (!on.empty() && on.front() == c.controllers()[i]) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    ControlsTestEnvironment env_;
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
    Pages pages_ = makePages(3);
};

TEST_F(ScrollDisplayControllerTest, DefaultsAndNoTimerBeforeLoading) {
    auto carousel = std::make_shared<ScrollDisplayController>(pages_);
    EXPECT_EQ(carousel->controllers(), pages_);
    EXPECT_TRUE(carousel->autoCycle());
    EXPECT_TRUE(carousel->canCycle());
    EXPECT_TRUE(carousel->showPageControl());
    EXPECT_EQ(carousel->duration(), 3.0);
    EXPECT_EQ(carousel->currentPage(), 0);
    EXPECT_EQ(carousel->pageControlOffset(), 0);
    EXPECT_FALSE(carousel->isCycling());
    EXPECT_EQ(carousel->pageVC(), nullptr);
    carousel->circulateScroll();  // nothing shown yet: nothing happens
}

TEST_F(ScrollDisplayControllerTest, LoadingShowsTheFirstPageWithDotsAtTheBottom) {
    auto carousel = show(std::make_shared<ScrollDisplayController>(pages_));
    ASSERT_NE(carousel->pageVC(), nullptr);
    EXPECT_EQ(carousel->pageVC()->parentViewController(), carousel.get());
    EXPECT_EQ(carousel->pageVC()->view()->frame(), (ui::Rect{0, 0, 320, 160}));
    EXPECT_EQ(shown(*carousel), 0);

    auto* dots = carousel->pageControl();
    EXPECT_EQ(dots->numberOfPages(), 3);
    EXPECT_FALSE(dots->isUserInteractionEnabled());
    EXPECT_FALSE(dots->isHidden());
    EXPECT_EQ(dots->frame().maxY(), 160);
    EXPECT_EQ(dots->frame().midX(), 160);
    EXPECT_TRUE(carousel->isCycling());

    carousel->setPageControlOffset(-10);
    EXPECT_EQ(carousel->pageControl()->frame().maxY(), 150);
    carousel->setShowPageControl(false);
    EXPECT_TRUE(carousel->pageControl()->isHidden());
}

TEST_F(ScrollDisplayControllerTest, PagesForwardByItselfAndWrapsEvenWithoutCycling) {
    auto carousel = std::make_shared<ScrollDisplayController>(pages_);
    carousel->setCanCycle(false);
    show(carousel);
    for (int expected : {1, 2, 0}) {
        env_.advance(3);
        EXPECT_EQ(shown(*carousel), expected);
        env_.advance(0.3);
        EXPECT_EQ(carousel->pageControl()->currentPage(), expected);
    }
    EXPECT_TRUE(delegate_->swiped.empty());
    EXPECT_EQ(carousel->currentPage(), 0);
}

TEST_F(ScrollDisplayControllerTest, ANewDurationRestartsAndTurningItOffStops) {
    auto carousel = show(std::make_shared<ScrollDisplayController>(pages_));
    env_.advance(2);
    carousel->setDuration(5);
    env_.advance(4);
    EXPECT_EQ(shown(*carousel), 0);
    env_.advance(1);
    EXPECT_EQ(shown(*carousel), 1);

    carousel->setAutoCycle(false);
    EXPECT_FALSE(carousel->isCycling());
    env_.advance(20);
    EXPECT_EQ(shown(*carousel), 1);
}

TEST_F(ScrollDisplayControllerTest, NeighboursWrapOnlyWhenCycling) {
    auto carousel = std::make_shared<ScrollDisplayController>(pages_);
    auto& pages = *std::make_shared<ui::PageViewController>();
    EXPECT_EQ(carousel->viewControllerBefore(pages, *pages_[0]), pages_[2]);
    EXPECT_EQ(carousel->viewControllerAfter(pages, *pages_[2]), pages_[0]);
    EXPECT_EQ(carousel->viewControllerBefore(pages, *pages_[2]), pages_[1]);
    EXPECT_EQ(carousel->viewControllerAfter(pages, *pages_[0]), pages_[1]);
    carousel->setCanCycle(false);
    EXPECT_EQ(carousel->viewControllerBefore(pages, *pages_[0]), nullptr);
    EXPECT_EQ(carousel->viewControllerAfter(pages, *pages_[2]), nullptr);

    // A lone page never wraps onto itself.
    auto lone = std::make_shared<ScrollDisplayController>(makePages(1));
    EXPECT_EQ(lone->viewControllerAfter(pages, *lone->controllers()[0]), nullptr);
    EXPECT_EQ(lone->viewControllerBefore(pages, *lone->controllers()[0]), nullptr);
}

TEST_F(ScrollDisplayControllerTest, ASwipeIsReportedAndLeavesTheRecordedPage) {
    auto carousel = std::make_shared<ScrollDisplayController>(pages_);
    carousel->setAutoCycle(false);
    show(carousel);
    ui::View& area = *carousel->pageVC()->view();
    ui::testing::swipe(area, {280, 80}, {40, 80});
    env_.advance(1);
    EXPECT_EQ(shown(*carousel), 1);
    EXPECT_EQ(delegate_->swiped, (std::vector<int>{1}));
    EXPECT_EQ(carousel->pageControl()->currentPage(), 1);
    EXPECT_EQ(carousel->currentPage(), 0);

    // Still recorded as page 0: asking for it does nothing.
    carousel->setCurrentPage(0);
    env_.advance(1);
    EXPECT_EQ(shown(*carousel), 1);
}

TEST_F(ScrollDisplayControllerTest, SetCurrentPageMovesForwardOrBackward) {
    auto carousel = std::make_shared<ScrollDisplayController>(pages_);
    carousel->setAutoCycle(false);
    show(carousel);
    carousel->setCurrentPage(2);
    // Forward: the new page comes in from the right.
    EXPECT_GT(pages_[2]->view()->presentation().frame().x(), 0);
    env_.advance(0.3);
    EXPECT_EQ(shown(*carousel), 2);
    EXPECT_EQ(carousel->currentPage(), 2);

    carousel->setCurrentPage(0);
    EXPECT_LT(pages_[0]->view()->presentation().frame().x(), 0);
    env_.advance(0.3);
    EXPECT_EQ(shown(*carousel), 0);
    EXPECT_TRUE(delegate_->swiped.empty());
    EXPECT_EQ(carousel->pageControl()->currentPage(), 0);

    carousel->setCurrentPage(3);
    carousel->setCurrentPage(-1);
    EXPECT_EQ(carousel->currentPage(), 0);
}

TEST_F(ScrollDisplayControllerTest, PicturePagesReportTheirTaps) {
    auto carousel = ScrollDisplayController::initWithImgNames({"carousel_page1", "carousel_page2"});
    carousel->setAutoCycle(false);
    show(carousel);
    auto* second = dynamic_cast<ui::Button*>(carousel->controllers()[1]->view());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->tag(), 1001);
    EXPECT_FALSE(second->imageForState(ui::ControlState::Normal).isNull());

    carousel->setCurrentPage(1);
    env_.advance(0.3);
    ui::testing::tap(*second);
    EXPECT_EQ(delegate_->tapped, (std::vector<int>{1}));

    // A delegate that does not take taps hears nothing and nothing breaks.
    auto quiet = std::make_shared<ScrollDisplayControllerDelegate>();
    carousel->setDelegate(quiet);
    ui::testing::tap(*second);
    EXPECT_EQ(delegate_->tapped.size(), 1u);
}

TEST_F(ScrollDisplayControllerTest, PathsAreLoadedAsWebOrFileAddresses) {
    auto loader = std::make_shared<RecordingLoader>();
    WebImageLoader::setShared(loader);
    auto carousel = ScrollDisplayController::initWithImgPaths({
        ImageAddress{"https://img.example.com/a.png"},
        std::string("http://img.example.com/b.jpg"),
        std::string("/var/pictures/c.png"),
        std::string("httpfolder/d.png"),
        std::monostate{},
    });
    WebImageLoader::setShared(nullptr);

    EXPECT_EQ(loader->urls, (std::vector<std::string>{
                                "https://img.example.com/a.png", "http://img.example.com/b.jpg",
                                "file:///var/pictures/c.png", "file://httpfolder/d.png"}));
    auto button = [&](int i) {
        return dynamic_cast<ui::Button*>(carousel->controllers()[i]->view());
    };
    EXPECT_FALSE(button(0)->backgroundImageForState(ui::ControlState::Normal).isNull());
    EXPECT_TRUE(button(4)->backgroundImageForState(ui::ControlState::Normal).isNull());
    EXPECT_FALSE(button(4)->imageForState(ui::ControlState::Normal).isNull());
    EXPECT_EQ(button(4)->tag(), 1004);

    EXPECT_TRUE(ScrollDisplayController::isURL(ImageAddress{"x"}));
    EXPECT_FALSE(ScrollDisplayController::isURL(std::string("http://x")));
    EXPECT_FALSE(ScrollDisplayController::isNetPath(std::string("http-only")));
    EXPECT_FALSE(ScrollDisplayController::isNetPath(ImageAddress{"http://x"}));
}

TEST_F(ScrollDisplayControllerTest, WithoutALoaderFilesAreReadFromDisk) {
    const auto file = controls::testing::resourcesFolder() / "carousel_page1@2x.png";
    auto carousel = ScrollDisplayController::initWithImgPaths(
        {file.string(), std::string("https://img.example.com/a.png")});
    auto button = [&](int i) {
        return dynamic_cast<ui::Button*>(carousel->controllers()[i]->view());
    };
    const auto picture = button(0)->backgroundImageForState(ui::ControlState::Normal);
    EXPECT_EQ(picture.width(), 160);
    EXPECT_TRUE(button(1)->backgroundImageForState(ui::ControlState::Normal).isNull());
}

TEST_F(ScrollDisplayControllerTest, AnEmptyCarouselShowsNothingAndStartsNoTimer) {
    auto carousel = show(std::make_shared<ScrollDisplayController>(Pages{}));
    EXPECT_EQ(carousel->pageVC(), nullptr);
    EXPECT_EQ(carousel->pageControl(), nullptr);
    EXPECT_FALSE(carousel->isCycling());
    carousel->circulateScroll();
    carousel->setCurrentPage(1);
    EXPECT_EQ(carousel->currentPage(), 0);
}

TEST_F(ScrollDisplayControllerTest, ACarouselLetGoOfStopsPaging) {
    auto carousel = show(std::make_shared<ScrollDisplayController>(pages_));
    std::weak_ptr<ScrollDisplayController> weak = carousel;
    carousel->view()->removeFromSuperview();
    carousel->removeFromParentViewController();
    carousel.reset();
    EXPECT_TRUE(weak.expired());
    env_.advance(10);
}

class ScrollDisplayControllerSnapshot : public controls::testing::SnapshotTest {};

TEST_F(ScrollDisplayControllerSnapshot, SecondPictureWithDots) {
    auto carousel = ScrollDisplayController::initWithImgNames({"carousel_page1", "carousel_page2"});
    carousel->setAutoCycle(false);
    env_.root().addChildViewController(carousel);
    carousel->view()->setFrame({0, 0, 320, 180});
    carousel->view()->setBackgroundColor(ui::Color::rgb255(50, 50, 60));
    env_.host().addSubview(carousel->viewShared());
    carousel->setCurrentPage(1);
    env_.advance(0.3);
    carousel->configPageControl();
    EXPECT_TRUE(matches(*carousel->view(), "carousel_second_page"));
}

}  // namespace
