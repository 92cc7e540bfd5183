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
#include "platform/ui/testing/UiTestEnvironment.h"

namespace home {
namespace {

using foundation::Json;

std::atomic<int> posts{0};
void countPost() {
    ++posts;
}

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
        ++layouts;
        return inner_->layout(text, maxWidth, maxLines);
    }
    ui::FontMetrics metrics(const ui::Font& font) const override { return inner_->metrics(font); }

    mutable int layouts = 0;

  private:
    std::shared_ptr<ui::TextMeasurer> inner_;
};

// Counts the texts and pictures drawn on it; draws nothing.
class CountingContext final : public ui::GraphicsContext {
  public:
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
    void drawImage(const ui::Image&, const ui::Rect&, double) override { ++pictures; }
    void drawText(const ui::AttributedString&, const ui::Rect&, int) override { ++texts; }

    int pictures = 0;
    int texts = 0;
};

class TickerTest : public ::testing::Test {
  protected:
    TickerTest() {
        foundation::RunLoop::main().setWaker(&countPost);
        window_ = ui.showWindow();
        area_ = std::make_shared<ui::View>(ui::Rect{5, 100, 310, 40});
        window_->addSubview(area_);
        // Wide enough that the cases' 500 points never wrap round.
        ticker_ = std::make_shared<ScrollLabelView>(ui::Rect{0, 0, 300, 40}, titles(3));
        area_->addSubview(ticker_);
        ticker_->beginScroll();
    }
    ~TickerTest() override { foundation::RunLoop::main().setWaker(nullptr); }

    struct Second {
        double moved = 0;  // points
        int posts = 0;     // wake-ups of the main loop
        bool redraw = false;
    };
    // A second on the clock, drawing as the window would after each wake-up.
    Second play() {
        Second out;
        const double from = ticker_->contentOffset().x;
        const int before = posts.load();
        window_->layoutIfNeeded();
        window_->clearNeedsRedraw();
        for (int i = 0; i < 50; ++i) {
            ui.advance(0.02);
            out.redraw = out.redraw || window_->needsRedraw();
            if (window_->needsRedraw())
                (void)render::renderScreen();
        }
        out.moved = ticker_->contentOffset().x - from;
        out.posts = posts.load() - before;
        return out;
    }

    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::View> area_;
    std::shared_ptr<ScrollLabelView> ticker_;
};

TEST_F(TickerTest, StepsOnlyWhileItCanBeSeen) {
    struct Case {
        const char* where;
        std::function<void()> put;
        bool moves;
    };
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
    };
    for (const Case& c : cases) {
        c.put();
        (void)render::renderScreen();  // what showing something does
        play();                        // settles: an ancestor hidden pauses at the next step
        const Second s = play();
        if (c.moves) {
            EXPECT_TRUE(ticker_->isStepping()) << c.where;
            EXPECT_NEAR(s.moved, 50, 1) << c.where;  // a point every 20 ms
            EXPECT_TRUE(s.redraw) << c.where;
        } else {
            EXPECT_FALSE(ticker_->isStepping()) << c.where;
            EXPECT_EQ(s.moved, 0) << c.where;
            EXPECT_EQ(s.posts, 0) << c.where << ": woken with nothing to do";
            EXPECT_FALSE(s.redraw) << c.where;
        }
        EXPECT_TRUE(ticker_->isScrolling()) << c.where;
    }
}

TEST_F(TickerTest, ASingleTitleStandsStillWithoutATimer) {
    ticker_->changeTitleLabelWithNewTitles(titles(1));
    ticker_->beginScroll();
    EXPECT_TRUE(ticker_->isScrolling());
    EXPECT_FALSE(ticker_->isStepping());
    const Second s = play();
    EXPECT_EQ(s.posts, 0);
    EXPECT_EQ(s.moved, 0);

    ticker_->changeTitleLabelWithNewTitles(titles(2));
    EXPECT_FALSE(ticker_->isScrolling());  // new titles stop it until asked again
    ticker_->beginScroll();
    EXPECT_TRUE(ticker_->isStepping());
    ticker_->stopScroll();
    EXPECT_FALSE(ticker_->isStepping());
}

TEST_F(TickerTest, AStepDrawsOnlyItsStripAndLaysNoTextOut) {
    render::installBitmapContexts();
    struct Uninstall {
        ~Uninstall() { ui::BitmapContext::setMaker(nullptr); }
    } uninstall;
    auto measurer = std::make_shared<CountingMeasurer>(ui::TextMeasurer::currentShared());
    ui::ScopedTextMeasurer counting(measurer);
    // The window's frame buffer, drawn as the desktop window draws it.
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> screen(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136), cairo_surface_destroy);
    auto drawFrame = [&](bool whole) {
        cairo_t* cr = cairo_create(screen.get());
        const auto drawn = render::drawScreen(cr, 2, whole);
        cairo_destroy(cr);
        return drawn;
    };
    drawFrame(true);
    // The titles' pictures are made as they come into sight.
    ui.advance(0.02);
    drawFrame(false);

    // The ticker's box on the screen in pixels: the strip, nothing around it.
    const render::PixelRect strip{10, 200, 600, 80};
    for (int step = 0; step < 20; ++step) {
        measurer->layouts = 0;
        ui.advance(0.02);
        ASSERT_TRUE(window_->needsRedraw()) << step;
        ASSERT_FALSE(window_->isWhollyDamaged()) << step;
        const auto drawn = drawFrame(false);
        ASSERT_EQ(drawn.size(), 1u) << step;
        EXPECT_EQ(drawn[0], strip) << step;
        EXPECT_EQ(measurer->layouts, 0) << step;

        CountingContext counted;  // clips nothing: every title is drawn
        ticker_->drawHierarchy(counted);
        EXPECT_EQ(counted.texts, 0) << step;
        EXPECT_EQ(counted.pictures, 3) << step;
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
            for (int shift = 0; shift < 32; shift += 8) {
                const int channelA = static_cast<int>((a >> shift) & 0xff);
                const int channelB = static_cast<int>((b >> shift) & 0xff);
                worst = std::max(worst, std::abs(channelA - channelB));
            }
        }
    }
    EXPECT_LE(worst, 1) << differing << " pixels differ";
}

}  // namespace
}  // namespace home
