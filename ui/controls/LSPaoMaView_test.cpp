#include "ui/controls/LSPaoMaView.h"

#include <gtest/gtest.h>

#include "platform/ui/Animator.h"
#include "ui/controls/testing/ControlsTestEnvironment.h"
#include "ui/controls/testing/SnapshotTest.h"

namespace {

using controls::testing::ControlsTestEnvironment;
using ui::Rect;

// Fixed metrics: the bold system font 16 gives an ASCII character 8 points.
constexpr double kCharWidth = 8;

// The fitting width of a title as shown: its two trailing spaces hang
// outside, so the next copy follows two spaces after the text.
constexpr double shownWidth(std::size_t titleLength) {
    return static_cast<double>(titleLength + 2) * kCharWidth;
}

class LSPaoMaViewTest : public ::testing::Test {
  protected:
    std::shared_ptr<LSPaoMaView> make(double width, const std::string& title) {
        auto view = LSPaoMaView::initWithFrame(Rect{0, 0, width, 30}, title);
        env_.host().addSubview(view);
        return view;
    }
    // Where a copy is on screen now.
    static double shownX(const std::shared_ptr<ui::Label>& label) {
        return label->presentation().frame().x();
    }

    ControlsTestEnvironment env_;
};

TEST_F(LSPaoMaViewTest, PassDurationIsAQuarterOfThePaddedLength) {
    struct Case {
        std::string text;
        double seconds;
    };
    const Case cases[] = {
        {"  " + std::string(20, 'a') + "  ", 6},
        {"  abc  ", 1},
        {"    ", 1},
        {"  跑马灯文字  ", 2},
        {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LSPaoMaView::displayDurationForString(c.text), c.seconds) << c.text;
    }
}

TEST_F(LSPaoMaViewTest, TextThatFitsStandsStill) {
    auto view = make(200, "abc");
    EXPECT_EQ(view->textLb()->text(), "  abc  ");
    EXPECT_EQ(view->textLb()->frame(), (Rect{0, 0, shownWidth(3), 30}));
    EXPECT_EQ(view->rectMark2(), (Rect{shownWidth(3), 0, shownWidth(3), 30}));
    EXPECT_EQ(view->reserveTextLb(), nullptr);
    EXPECT_EQ(view->labelArr().size(), 1u);
    EXPECT_TRUE(view->clipsToBounds());
    EXPECT_EQ(view->textLb()->font(), ui::Font::boldSystem(16));
    EXPECT_EQ(view->textLb()->textColor(), ui::Color::rgb255(110, 226, 185));
    env_.advance(5);
    EXPECT_EQ(view->textLb()->frame().x(), 0);
    view->start();
    EXPECT_EQ(ui::Animator::runningCount(), 0u);
}

TEST_F(LSPaoMaViewTest, TwoCopiesScrollByTheirWidthEachPass) {
    // 20 characters shown as 24: a pass of 6 s.
    auto view = make(100, std::string(20, 'x'));
    const double w = shownWidth(20);
    ASSERT_NE(view->reserveTextLb(), nullptr);
    EXPECT_EQ(view->timeInterval(), 6);
    auto first = view->labelArr()[0];
    auto second = view->labelArr()[1];
    EXPECT_EQ(first.get(), view->textLb());

    env_.advance(3);
    EXPECT_NEAR(shownX(first), -w / 2, 1e-6);
    EXPECT_NEAR(shownX(second), w / 2, 1e-6);

    env_.advance(3);
    // The pass ended: the copies swapped and the next pass runs.
    EXPECT_EQ(view->labelArr()[0], second);
    EXPECT_EQ(view->labelArr()[1], first);
    env_.advance(1.5);
    EXPECT_NEAR(shownX(second), -w / 4, 1e-6);
    EXPECT_NEAR(shownX(first), 3 * w / 4, 1e-6);
}

TEST_F(LSPaoMaViewTest, StopLetsThePassFinishAndStartResumesCleanly) {
    auto view = make(100, std::string(20, 'x'));
    const double w = shownWidth(20);
    auto first = view->labelArr()[0];
    auto second = view->labelArr()[1];
    env_.advance(2);
    view->stop();
    env_.advance(4);
    // Swapped places, and still.
    EXPECT_EQ(first->frame().x(), w);
    EXPECT_EQ(second->frame().x(), 0);
    env_.advance(6);
    EXPECT_EQ(second->frame().x(), 0);
    EXPECT_EQ(ui::Animator::runningCount(), 0u);

    view->start();
    EXPECT_FALSE(view->isStop());
    // The copy on screen is at 0 and the other just after it.
    EXPECT_EQ(shownX(view->labelArr()[0]), 0);
    EXPECT_EQ(shownX(view->labelArr()[1]), w);
    env_.advance(3);
    EXPECT_NEAR(shownX(view->labelArr()[0]), -w / 2, 1e-6);
}

TEST_F(LSPaoMaViewTest, StoppingAndStartingMidPassRunsOnlyOnePass) {
    auto view = make(100, std::string(20, 'x'));
    env_.advance(2);
    view->stop();
    view->start();
    env_.advance(1);
    EXPECT_EQ(ui::Animator::runningCount(), 1u);
    env_.advance(30);
    EXPECT_EQ(ui::Animator::runningCount(), 1u);
}

TEST_F(LSPaoMaViewTest, ANewTitleWaitsOnePassOfTheOldText) {
    auto view = make(100, std::string(20, 'x'));  // 6 s passes
    env_.advance(1);
    view->changeTitleLabel(std::string(36, 'y'));  // 40 shown, 10 s passes
    EXPECT_TRUE(view->isStop());
    EXPECT_EQ(view->title(), "  " + std::string(36, 'y') + "  ");
    env_.advance(5.9);
    EXPECT_EQ(view->textLb()->text(), "  " + std::string(20, 'x') + "  ");

    env_.advance(0.1);
    EXPECT_EQ(view->textLb()->text(), view->title());
    EXPECT_EQ(view->reserveTextLb()->text(), view->title());
    EXPECT_EQ(view->timeInterval(), 10);
    EXPECT_EQ(view->rectMark1(), (Rect{0, 0, shownWidth(36), 30}));
    EXPECT_FALSE(view->isStop());
    env_.advance(5);
    EXPECT_NEAR(shownX(view->labelArr()[0]), -shownWidth(36) / 2, 1e-6);
}

TEST_F(LSPaoMaViewTest, ANewTitleThatFitsStandsAloneAndAStillTitleCanStartScrolling) {
    auto view = make(100, std::string(20, 'x'));
    view->changeTitleLabel("ok");
    env_.advance(6);
    EXPECT_EQ(view->textLb()->text(), "  ok  ");
    EXPECT_EQ(view->textLb()->frame().x(), 0);
    EXPECT_EQ(view->labelArr().size(), 1u);
    EXPECT_TRUE(view->reserveTextLb()->isHidden());

    auto still = make(100, "ok");
    still->changeTitleLabel(std::string(20, 'z'));
    env_.advance(1);
    ASSERT_NE(still->reserveTextLb(), nullptr);
    EXPECT_EQ(still->reserveTextLb()->superview(), still.get());
    EXPECT_EQ(still->labelArr().size(), 2u);
    EXPECT_EQ(ui::Animator::runningCount(), 1u);
}

TEST_F(LSPaoMaViewTest, TwoQuickChangesPadTheTextOnce) {
    auto view = make(100, "ok");
    view->changeTitleLabel("first");
    view->changeTitleLabel("second");
    env_.advance(2);
    EXPECT_EQ(view->textLb()->text(), "  second  ");
}

TEST_F(LSPaoMaViewTest, AReleasedMarqueeStopsScrolling) {
    auto view = make(100, std::string(20, 'x'));
    view->changeTitleLabel("later");
    view->removeFromSuperview();
    view.reset();
    env_.advance(12);
    EXPECT_EQ(ui::Animator::runningCount(), 0u);
}

class LSPaoMaViewSnapshot : public controls::testing::SnapshotTest {};

TEST_F(LSPaoMaViewSnapshot, HalfwayThroughAPass) {
    auto bar = std::make_shared<ui::View>(ui::Rect{0, 0, 200, 30});
    bar->setBackgroundColor(ui::Color::rgb255(40, 40, 40));
    env_.host().addSubview(bar);
    auto view = LSPaoMaView::initWithFrame({10, 0, 180, 30}, "通知：系统将于今晚十点维护");
    bar->addSubview(view);
    env_.advance(view->timeInterval() / 2);
    EXPECT_TRUE(matches(*bar, "marquee_halfway"));
}

}  // namespace
