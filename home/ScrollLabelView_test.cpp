// The notice ticker steps only while it can be seen: off its window (another
// tab, a pushed screen) or hidden, no timer fires and no frame is asked for,
// and back in sight it moves on from where it stood. A step costs only its
// strip: it damages the ticker's box alone and lays no text out.

#include "home/ScrollLabelView.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/render/CairoBitmapContext.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/BitmapContext.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace home {
namespace {

using foundation::Json;

// A global, because the run loop is given a plain function that can carry no state. It is not
// reset between tests; play() takes the difference of two readings.
std::atomic<int> posts{0};
void countPost() {
    ++posts;
}

// titles(2) gives two records whose TITLE is 通知0 and 通知1, so a label's text tells which record it
// came from.
Json titles(int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"TITLE", "通知" + std::to_string(i)}});
    return list;
}

// Counts the texts laid out, passing each to the measurer it stands in for.
class CountingMeasurer final : public ui::TextMeasurer {
  public:
    explicit CountingMeasurer(std::shared_ptr<ui::TextMeasurer> inner) : inner_(std::move(inner)) {}
    ui::TextLayout layout(const ui::AttributedString& text, double maxWidth,
                          int maxLines) const override {
        // Only layouts are counted; asking for font metrics is passed on without a trace.
        ++layouts;
        return inner_->layout(text, maxWidth, maxLines);
    }
    ui::FontMetrics metrics(const ui::Font& font) const override { return inner_->metrics(font); }

    // Mutable because layout() is const in the interface and still has to count.
    mutable int layouts = 0;

  private:
    std::shared_ptr<ui::TextMeasurer> inner_;
};

// Counts the texts and pictures drawn on it; draws nothing.
class CountingContext final : public ui::GraphicsContext {
  public:
    // State, clipping and shapes are ignored, so titles outside the visible strip reach the
    // counters too.
    void save() override {}
    void restore() override {}
    void translate(double, double) override {}
    void concatTransform(const ui::AffineTransform&) override {}
    void clipToRect(const ui::Rect&, double) override {}
    void beginTransparencyLayer(double) override {}
    void endTransparencyLayer() override {}
    void setBlendMode(ui::BlendMode) override {}
    void fillRect(const ui::Rect&, const ui::Color&, double) override {}
    void strokeRect(const ui::Rect&, const ui::Color&, double, double) override {}
    void fillEllipse(const ui::Rect&, const ui::Color&) override {}
    void strokeEllipse(const ui::Rect&, const ui::Color&, double) override {}
    void strokeLine(ui::Point, ui::Point, const ui::Color&, double, ui::LineCap) override {}
    void fillPath(const ui::Path&, const ui::Color&, ui::FillRule) override {}
    void strokePath(const ui::Path&, const ui::Color&, const ui::StrokeStyle&) override {}
    // A title drawn from its picture arrives here, while one that lays out its text arrives in
    // drawText(), which is how a test tells the two apart.
    void drawImage(const ui::Image&, const ui::Rect&, double) override { ++pictures; }
    void drawText(const ui::AttributedString&, const ui::Rect&, int) override { ++texts; }

    int pictures = 0;
    int texts = 0;
};

// Sets up a shown window with a ticker of three short titles that is already scrolling. The ticker
// is 300 points wide and sits in an area 310 wide, so damage to the area can be told from damage
// to the ticker. Each title is widened to 300, which puts the repeat at 900.
class TickerTest : public ::testing::Test {
  protected:
    TickerTest() {
        foundation::RunLoop::main().setWaker(&countPost);
        window_ = ui.showWindow();
        area_ = std::make_shared<ui::View>(ui::Rect{5, 100, 310, 40});
        window_->addSubview(area_);
        ticker_ = std::make_shared<ScrollLabelView>(ui::Rect{0, 0, 300, 40}, titles(3));
        area_->addSubview(ticker_);
        ticker_->beginScroll();
    }
    // The main run loop outlives the test, so the counter is taken off it again.
    ~TickerTest() override { foundation::RunLoop::main().setWaker(nullptr); }

    struct Second {
        double moved = 0;  // points
        int posts = 0;     // wake-ups of the main loop
        bool redraw = false;
    };
    // A second on the clock, drawing as the window would after each wake-up.
    Second play() {
        Second out;
        const int before = posts.load();
        // Pending layout and damage are settled first, so that redraw reports only what happens
        // during the second.
        window_->layoutIfNeeded();
        window_->clearNeedsRedraw();
        // Fifty advances of 20 ms make the second, one timer interval each, so a moving strip
        // covers 50 · 2 = 100 points.
        for (int i = 0; i < 50; ++i) {
            const double from = ticker_->contentOffset().x;
            ui.advance(0.02);
            // A smaller offset than before means the strip jumped back. With the repeat at 900,
            // going from 902 to 4 counts as 4 + 900 - 902 = 2 points.
            const double to = ticker_->contentOffset().x;
            // Across the jump back the strip moved on all the same.
            out.moved += to >= from ? to - from : to + repeatX() - from;
            // The flag is gathered before the frame is rendered, so damage from an early step is
            // still reported at the end of the second.
            out.redraw = out.redraw || window_->needsRedraw();
            if (window_->needsRedraw())
                (void)render::renderScreen();
        }
        out.posts = posts.load() - before;
        return out;
    }

    // The label after the last record is the repeat, and its left edge is the length of one round;
    // 0 when there are no titles.
    double repeatX() const {
        const ui::Label* repeat = ticker_->titleLabel(ticker_->showLabelArr().size());
        return repeat ? repeat->frame().x() : 0;
    }

    // Declared before the window and the views, so it is made before them and destroyed after
    // them.
    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::View> area_;
    std::shared_ptr<ScrollLabelView> ticker_;
};

// Pausing must leave the wish to scroll untouched: isScrolling() holds in each case, while
// isStepping() follows what can be seen.
TEST_F(TickerTest, StepsOnlyWhileItCanBeSeen) {
    struct Case {
        const char* where;
        std::function<void()> put;
        bool moves;
    };
    // The cases run in this order on one ticker, and each hiding is undone by the case after it.
    // Moving one or leaving one out changes the state the later ones start from.
    const std::vector<Case> cases = {
        {"in sight", [] {}, true},
        {"off the window (another tab)", [&] { ticker_->removeFromSuperview(); }, false},
        {"back on it", [&] { area_->addSubview(ticker_); }, true},
        {"hidden", [&] { ticker_->setHidden(true); }, false},
        {"shown", [&] { ticker_->setHidden(false); }, true},
        {"its area hidden", [&] { area_->setHidden(true); }, false},
        {"its area shown", [&] { area_->setHidden(false); }, true},
        {"its window hidden", [&] { window_->setHidden(true); }, false},
        {"its window shown", [&] { window_->setHidden(false); }, true},
        {"the app in the background", [&] { ticker_->setInBackground(true); }, false},
        {"the app in front again", [&] { ticker_->setInBackground(false); }, true},
    };
    for (const Case& c : cases) {
        c.put();
        (void)render::renderScreen();  // what showing something does
        // The result of this second is dropped on purpose: hiding the area or the window is
        // noticed by the timer's next callback, so that one wake-up must not count against the
        // paused case.
        play();                        // settles: an ancestor hidden pauses at the next step
        const Second s = play();
        if (c.moves) {
            EXPECT_TRUE(ticker_->isStepping()) << c.where;
            // The tolerance is one step, for a firing that falls just outside the measured second.
            EXPECT_NEAR(s.moved, 100, 2) << c.where;  // two points every 20 ms
            EXPECT_LE(s.posts, 50) << c.where << ": one wake-up a step at most";
            EXPECT_TRUE(s.redraw) << c.where;
        } else {
            // No timer may be left: one that fired and merely skipped its step would still wake
            // the loop and show up in posts.
            EXPECT_FALSE(ticker_->isStepping()) << c.where;
            EXPECT_EQ(s.moved, 0) << c.where;
            EXPECT_EQ(s.posts, 0) << c.where << ": woken with nothing to do";
            EXPECT_FALSE(s.redraw) << c.where;
        }
        EXPECT_TRUE(ticker_->isScrolling()) << c.where;
    }
}

// Goes through the counts around the limit of three and checks texts, tags, frames and the
// placeholder for each.
TEST_F(TickerTest, ShowsUpToThreeTitlesThenTheFirstAgain) {
    struct Case {
        int notices;
        std::vector<std::string> texts;
    };
    // The empty case comes first, so the placeholder is already in the ticker when the next case
    // has to take it out. Five notices give the same labels as three, since the fourth and fifth
    // are not kept.
    const std::vector<Case> cases = {
        {0, {}},
        {1, {"  通知0 ", "  通知0 "}},
        {3, {"  通知0 ", "  通知1 ", "  通知2 ", "  通知0 "}},
        {5, {"  通知0 ", "  通知1 ", "  通知2 ", "  通知0 "}},
    };
    for (const Case& c : cases) {
        // Zero notices are passed as a null value here; the empty array, the other form of having
        // none, follows after the loop.
        ticker_->changeTitleLabelWithNewTitles(c.notices ? titles(c.notices) : Json());
        EXPECT_FALSE(ticker_->isScrolling()) << c.notices;  // new titles stop it
        EXPECT_EQ(ticker_->titles(), c.texts) << c.notices;
        ticker_->layoutIfNeeded();
        if (c.notices == 0) {
            ASSERT_EQ(ticker_->showLabel()->superview(), ticker_.get());
            EXPECT_EQ(ticker_->showLabel()->text(), "暂无新的公告");
            EXPECT_EQ(ticker_->showLabel()->font().pointSize, 20);
            EXPECT_EQ(ticker_->showLabel()->textColor(), ui::Color::rgb255(88, 197, 199));
            EXPECT_EQ(ticker_->contentSize(), (ui::Size{300, 40}));
            // Without a title beginScroll() leaves scrolling_ false, so no timer is made even
            // though the ticker is in sight.
            ticker_->beginScroll();
            EXPECT_FALSE(ticker_->isStepping());
            continue;
        }
        EXPECT_EQ(ticker_->showLabel()->superview(), nullptr) << c.notices;
        double x = 0;
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            const ui::Label* label = ticker_->titleLabel(i);
            EXPECT_EQ(label->tag(), 10000 + int(i));
            // The short titles are widened to the ticker's 300 points, so three notices lie at 0,
            // 300 and 600 with the repeat at 900 and a content width of 1200.
            EXPECT_EQ(label->frame(), (ui::Rect{x, 0, 300, 40})) << c.notices << " " << i;
            EXPECT_EQ(label->font().pointSize, 20);
            EXPECT_EQ(label->textColor(), ui::Color::rgb255(88, 197, 199));
            x += 300;
        }
        EXPECT_EQ(ticker_->contentSize(), (ui::Size{x, 40}));
        ticker_->beginScroll();
        EXPECT_TRUE(ticker_->isStepping()) << c.notices;  // a single title moves too
    }
    // beginScroll() was last called with three titles, so this also shows that losing the titles
    // stops a running timer.
    ticker_->changeTitleLabelWithNewTitles(Json::array());
    EXPECT_FALSE(ticker_->isStepping());
    EXPECT_EQ(ticker_->showLabel()->superview(), ticker_.get());
}

TEST_F(TickerTest, ALongTitleIsAsWideAsItsTextAndUncut) {
    const std::string title = "关于二〇二七年春节假期安排及节前安全检查工作的通知";
    ticker_->changeTitleLabelWithNewTitles(Json::array({{{"TITLE", title}}, {{"TITLE", "短"}}}));
    ticker_->layoutIfNeeded();
    const ui::Label* first = ticker_->titleLabel(0);
    // Measured from the label's own text, which includes the blanks put around the title.
    const double text = ui::TextMeasurer::current().size(first->text(), first->font()).width;
    EXPECT_GT(first->frame().width(), 300);
    // Not an exact match, because the measured width is rounded up to a whole point.
    EXPECT_GE(first->frame().width(), text);
    EXPECT_EQ(first->numberOfLines(), 1);
    EXPECT_NE(first->lineBreakMode(), ui::LineBreakMode::TruncateTail);
    // The long title pushes the others along by its own width: the short one starts where it ends
    // and takes 300 points, and the repeat follows after both.
    EXPECT_EQ(ticker_->titleLabel(1)->frame(), (ui::Rect{first->frame().width(), 0, 300, 40}));
    EXPECT_EQ(ticker_->titleLabel(2)->frame().x(), first->frame().width() + 300);
}

// One short title is 300 wide, so its repeat lies at 300 and the whole round is 300 points long.
TEST_F(TickerTest, StepsTwoPointsAndJumpsBackPastTheRepeat) {
    ticker_->changeTitleLabelWithNewTitles(titles(1));
    ticker_->layoutIfNeeded();
    struct Case {
        double from, to;
    };
    // The jump needs an offset beyond the repeat: 300 still goes on to 302, while 301 gives 301 -
    // 300 + 2 = 3. The odd start shows that the overshoot is kept and not rounded away.
    for (const Case& c : std::vector<Case>{{0, 2}, {298, 300}, {300, 302}, {301, 3}, {302, 4}}) {
        ticker_->setContentOffset({c.from, 0});
        ticker_->refreshScrollLabel();
        EXPECT_EQ(ticker_->contentOffset().x, c.to) << c.from;
    }
}

TEST_F(TickerTest, ATapReportsTheIndexAndTheRepeatReportsTheFirst) {
    struct Delegate : ScrollLabelViewDelegate {
        std::vector<long long> told;
        void gotoNoticeDetail(long long index) override { told.push_back(index); }
    };
    // Five notices leave three titles, so tags 10000 to 10002 are the titles and 10003 is the
    // repeat.
    ticker_->changeTitleLabelWithNewTitles(titles(5));
    ticker_->gotoNoticeDetail(10001);  // no delegate: nothing
    // The ticker holds its delegate weakly, so this pointer has to live until the last tap has
    // been reported.
    auto delegate = std::make_shared<Delegate>();
    ticker_->setScrollLabelDelegate(delegate);
    for (int tag : {10000, 10001, 10002, 10003})
        ticker_->gotoNoticeDetail(tag);
    EXPECT_EQ(delegate->told, (std::vector<long long>{0, 1, 2, 0}));
}

// The titles a ticker is made with answer a tap and scroll on their own,
// as the titles it is given later do (their handles were dead when made in
// the constructor, so such a title did nothing).
TEST_F(TickerTest, ATitleMadeWithTheTickerAnswersATap) {
    struct Delegate : ScrollLabelViewDelegate {
        std::vector<long long> told;
        void gotoNoticeDetail(long long index) override { told.push_back(index); }
    };
    auto delegate = std::make_shared<Delegate>();
    ticker_->setScrollLabelDelegate(delegate);
    // This label was made by the fixture's call of the constructor and has not been replaced
    // since, so the tap goes through the handle taken there. The other tap test calls
    // gotoNoticeDetail() directly and does not reach that handle.
    ui::testing::tap(*ticker_->titleLabel(0));
    ui.advance(0.5);
    EXPECT_EQ(delegate->told, (std::vector<long long>{0}));
}

TEST_F(TickerTest, AStepDrawsOnlyItsStripAndLaysNoTextOut) {
    render::installBitmapContexts();
    // A failed ASSERT leaves the test at once; the destructor still takes the bitmap maker away,
    // so later tests do not inherit it.
    struct Uninstall {
        ~Uninstall() { ui::BitmapContext::setMaker(nullptr); }
    } uninstall;
    // The current measurer is fetched before the counting one replaces it, so the counts wrap the
    // real layouts and do not call themselves.
    auto measurer = std::make_shared<CountingMeasurer>(ui::TextMeasurer::currentShared());
    ui::ScopedTextMeasurer counting(measurer);
    // The window's frame buffer, drawn as the desktop window draws it.
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> screen(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136), cairo_surface_destroy);
    // Returns the pixel boxes that were drawn, at two pixels to the point; the surface of 640 by
    // 1136 pixels therefore stands for 320 by 568 points.
    auto drawFrame = [&](bool whole) {
        cairo_t* cr = cairo_create(screen.get());
        const auto drawn = render::drawScreen(cr, 2, whole);
        cairo_destroy(cr);
        return drawn;
    };
    // The first frame draws everything, so the damage left from setting up the window does not mix
    // with that of the steps.
    drawFrame(true);
    // The titles' pictures are made as they come into sight.
    ui.advance(0.02);
    drawFrame(false);

    // The ticker's box on the screen in pixels: the strip, nothing around it.
    const render::PixelRect strip{10, 200, 600, 80};
    for (int step = 0; step < 20; ++step) {
        // Reset at each step, so a failure names the step that laid out text.
        measurer->layouts = 0;
        ui.advance(0.02);
        ASSERT_TRUE(window_->needsRedraw()) << step;
        ASSERT_FALSE(window_->isWhollyDamaged()) << step;
        const auto drawn = drawFrame(false);
        // One box and no more: the ticker at (5, 100), 300 by 40 points, becomes 10, 200, 600, 80
        // in pixels. Were the whole area damaged, the box would be 620 wide.
        ASSERT_EQ(drawn.size(), 1u) << step;
        EXPECT_EQ(drawn[0], strip) << step;
        EXPECT_EQ(measurer->layouts, 0) << step;

        CountingContext counted;  // clips nothing: every title is drawn
        // Drawn apart from the screen, since the counting context keeps no picture and sees the
        // titles that are out of sight as well.
        ticker_->drawHierarchy(counted);
        EXPECT_EQ(counted.texts, 0) << step;
        EXPECT_EQ(counted.pictures, 4) << step;  // three titles and the repeat
    }

    // The pictures show what drawing the text shows.
    const render::RenderOptions options{.scale = 2, .background = ui::Color::white()};
    const auto withPictures = render::renderView(*area_, options);
    ui::BitmapContext::setMaker(nullptr);
    const auto drawnAnew = render::renderView(*area_, options);
    ASSERT_TRUE(withPictures && drawnAnew);
    int differing = 0;
    int worst = 0;
    for (int y = 0; y < withPictures->bitmap().height; ++y) {
        for (int x = 0; x < withPictures->bitmap().width; ++x) {
            const std::uint32_t a = withPictures->pixel(x, y);
            const std::uint32_t b = drawnAnew->pixel(x, y);
            differing += a != b ? 1 : 0;
            // The shifts 0, 8, 16 and 24 take the four 8-bit channels of a pixel one by one, so
            // worst is the largest difference in a single channel.
            for (int shift = 0; shift < 32; shift += 8) {
                const int channelA = static_cast<int>((a >> shift) & 0xff);
                const int channelB = static_cast<int>((b >> shift) & 0xff);
                worst = std::max(worst, std::abs(channelA - channelB));
            }
        }
    }
    // One level of 255 is allowed for rounding. The number of differing pixels is only printed, as
    // many tiny differences are no failure.
    EXPECT_LE(worst, 1) << differing << " pixels differ";
}

}  // namespace
}  // namespace home
