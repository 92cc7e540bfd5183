// The directory-sync panel of the find-expert screen, driven by the sync's
// notices on the virtual clock.

#include "experts/ExpertSyncPanel.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "net/DirectorySync.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace experts {
namespace {

constexpr const char* kSyncFailed =
    "服务器或网络异常,无法同步专家信息。请稍后再试，或联系系统管理人员。";

// Puts a panel over a content view and records what its hooks do: progress is read by the ring,
// reloads and toasts collect the outcome. Tests post notices to center and move time with
// ui.advance, so no real waiting takes place.
class SyncPanel : public ::testing::Test {
  protected:
    // A member called ui does not hide the namespace: a name before :: is looked up only among
    // namespaces, types and templates.
    ui::testing::UiTestEnvironment ui;
    // Declared before panel, so it is destroyed after it; the panel's destructor still calls
    // removeObserver on this center.
    foundation::NotificationCenter center;
    std::shared_ptr<ui::View> root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 480});
    std::shared_ptr<ui::View> content = std::make_shared<ui::View>();
    double progress = 0;
    int reloads = 0;
    std::vector<std::string> toasts;
    std::shared_ptr<ExpertSyncPanel> panel;

    void SetUp() override {
        root->addSubview(content);
        panel = ExpertSyncPanel::create(center, content,
                                        {[this] { return progress; }, [this] { ++reloads; },
                                         [this](const std::string& t) { toasts.push_back(t); }});
        root->addSubview(panel->loadingContactView());
        panel->layout({0, 84, 320, 396});
        panel->observe();
    }
    // Checks both views, because the panel must hide the content as well as show itself.
    bool panelShown() const {
        return !panel->loadingContactView()->isHidden() && content->isHidden();
    }
    // Valid only after a first sync start, since progressLine() is null until then.
    double ring() const { return panel->progressLine()->percent(); }
};

// Walks one good sync through its whole life: start, polling, the hold at the ceiling, the run to
// full, the return of the content and the panel's destruction.
TEST_F(SyncPanel, TheRingFollowsTheSyncThenRunsToFullAndThePagesComeBack) {
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(panel->progressLine(), nullptr);
    center.post(net::kJsonContactInfoBackSynStart);
    ASSERT_TRUE(panelShown());
    ASSERT_NE(panel->progressLine(), nullptr);
    EXPECT_EQ(root->subviews().back().get(), panel->loadingContactView().get());
    // Square, half the panel's width, centred; its top at h/2 - w/4 + 20.
    EXPECT_EQ(panel->progressLine()->frame(), (ui::Rect{80, 138, 160, 160}));
    EXPECT_DOUBLE_EQ(ring(), 0);

    progress = 0.3;
    // One polling interval, so exactly one tick reads the new progress.
    ui.advance(0.2);
    EXPECT_DOUBLE_EQ(ring(), 0.3);
    progress = 0.85;
    ui.advance(0.2);
    EXPECT_DOUBLE_EQ(ring(), 0.8);  // held at 0.8 until the sync ends
    EXPECT_FALSE(panel->isTimerRunning());

    center.post(net::kJsonContactInfoBackSynSuccess);
    EXPECT_DOUBLE_EQ(panel->finishPrecent(), 0.8);
    ui.advance(0.1);
    EXPECT_NEAR(ring(), 0.825, 1e-9);  // an eighth of what was left
    // Seven more ticks of 0.025 after the first: 0.825 + 0.175 = 1. At 0.8 s after the success the
    // ring is full, but the delayed end is not yet due.
    ui.advance(0.7);
    EXPECT_DOUBLE_EQ(ring(), 1);
    EXPECT_EQ(panel->progressLine()->labelText(), "100%");
    EXPECT_FALSE(panel->isTimerRunning());
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(reloads, 0);
    ui.advance(0.2);  // one second after the success
    EXPECT_FALSE(panelShown());
    EXPECT_FALSE(content->isHidden());
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(toasts.empty());

    // The test holds the owning pointer, so the reset runs the destructor and its observers must
    // go with it.
    panel.reset();
    EXPECT_EQ(center.observerCount(net::kJsonContactInfoBackSynStart), 0u);
}

// Runs all eight ending notices through the same panel, one after another, so it also proves that
// a panel can start again after either kind of end.
TEST_F(SyncPanel, EveryEndOfTheSyncBringsThePagesBack) {
    struct Case {
        const char* notice;
        bool success;
    };
    const Case cases[] = {
        {net::kJsonContactInfoError, false},
        {net::kJsonContactInfoBackSynError, false},
        {net::kJsonContactInfoBackSynReadFileError, false},
        {net::kJsonContactInfoBackSynErrorBackGround, false},
        {net::kJsonContactInfoBackSynReadFileErrorBackGround, false},
        {net::kJsonContactInfoOver, true},
        {net::kJsonContactInfoBackSynSuccess, true},
        {net::kJsonContactInfoBackSynSuccessBackGround, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        // The counters belong to the fixture and would carry over from the previous case.
        toasts.clear();
        reloads = 0;
        center.post(net::kJsonContactInfoBackSynStart);
        progress = 0.4;
        ui.advance(0.2);
        ASSERT_TRUE(panelShown());
        center.post(c.notice);
        if (c.success) {
            EXPECT_TRUE(panelShown());
            ui.advance(1);
            EXPECT_EQ(reloads, 1);
            EXPECT_TRUE(toasts.empty());
        } else {
            // At once, with the toast; the pages keep their model.
            EXPECT_EQ(toasts, std::vector<std::string>{kSyncFailed});
            // Waits as long as a success would take, to show that an error leaves no delayed
            // reload behind.
            ui.advance(1);
            EXPECT_EQ(reloads, 0);
        }
        EXPECT_FALSE(panelShown());
        EXPECT_FALSE(panel->isTimerRunning());
    }
}

TEST_F(SyncPanel, AppearingShowsThePanelOnlyWhileASyncRuns) {
    progress = 0.5;
    panel->appear(true);
    EXPECT_TRUE(panelShown());
    ui.advance(0.2);
    EXPECT_DOUBLE_EQ(ring(), 0.5);
    // Stops a running poll as well as hiding the panel; progress is 0.5, below the ceiling, so the
    // timer would otherwise still run.
    panel->appear(false);
    EXPECT_FALSE(panelShown());
    EXPECT_FALSE(panel->isTimerRunning());

    // A sync that starts during the wait after a success keeps its panel.
    center.post(net::kJsonContactInfoBackSynSuccess);
    ui.advance(0.5);
    center.post(net::kJsonContactInfoBackSynStart);
    // Now 1.1 s after the success, past its delayed end at 1 s. The timer still running is the new
    // sync's poll, which 0.5 does not stop.
    ui.advance(0.6);
    EXPECT_TRUE(panelShown());
    EXPECT_TRUE(panel->isTimerRunning());
    EXPECT_EQ(reloads, 0);
}

// Two decimals below 1, no decimals at exactly 1, and an empty label outside 0 to 1.
TEST(ProgressLine, LabelForEachPercent) {
    const std::pair<double, const char*> cases[] = {
        {0, "0.00%"}, {0.425, "42.50%"}, {0.999, "99.90%"}, {1, "100%"}, {1.2, ""}, {-0.1, ""}};
    ProgressLine ring;
    for (const auto& [percent, label] : cases) {
        ring.setPercent(percent);
        EXPECT_EQ(ring.labelText(), label) << percent;
    }
}

// Samples single pixels of the drawn ring, so a wedge that starts elsewhere or turns the other way
// changes a colour. At 0.25 only the top right is covered; at 0.75 the bottom left is too, while
// the top left stays bare.
TEST(ProgressLine, DrawsTheWedgeClockwiseFromTwelve) {
    ui::testing::UiTestEnvironment ui;
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    // Alpha first, then red, green and blue: 0xC8 is 200, matching the back colour set below.
    constexpr std::uint32_t kBack = 0xFFC8C8C8, kOpen = 0xFFFF0000, kDone = 0xFF0000FF,
                            kCentre = 0xFFFFFFFF;
    ProgressLine ring({0, 0, 100, 100});
    ring.setWidth(10);
    ring.setArcBackColor(ui::Color::rgb255(200, 200, 200));
    ring.setArcUnfinishColor(ui::Color::rgb255(255, 0, 0));
    ring.setArcFinishColor(ui::Color::rgb255(0, 0, 255));
    // The band of the ring at half past one, half past ten and half past
    // seven; inside the centre disc above the label.
    struct Case {
        double percent;
        std::uint32_t topRight, topLeft, bottomLeft;
    };
    const Case cases[] = {
        {0, kBack, kBack, kBack},   {0.25, kOpen, kBack, kBack}, {0.75, kOpen, kBack, kOpen},
        {1, kDone, kDone, kDone},   {1.2, kBack, kBack, kBack},
    };
    // Allows a difference of 2 per channel for rounding in the drawing. The casts to int come
    // before the subtraction, which would wrap round in unsigned arithmetic.
    const auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2)
                return false;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        ring.setPercent(c.percent);
        auto picture = render::renderView(ring, {1, ui::Color::black()});
        ASSERT_TRUE(picture);
        const auto at = [&](int x, int y) { return media::unpremultiply(picture->pixel(x, y)); };
        // The corner samples lie 32 pixels from the centre on both axes, about 45 along the
        // diagonal, which is inside the band of a ring 100 wide with a 10 wide stroke.
        EXPECT_PRED2(near, at(82, 18), c.topRight);
        EXPECT_PRED2(near, at(18, 18), c.topLeft);
        EXPECT_PRED2(near, at(18, 82), c.bottomLeft);
        EXPECT_PRED2(near, at(50, 28), kCentre);
    }
}

}  // namespace
}  // namespace experts
