// Leaving out what cannot show must not change a pixel: a screen of views
// under and over opaque, translucent, rounded, rotated and layered ones is
// drawn with its plan (cairo's context) and again through a context that
// cannot tell its pixels (so everything is drawn), and the two pictures
// must be the same to the byte.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/CairoGraphicsContext.h"
#include "platform/render/PangoFonts.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace render {
namespace {

// At kScale 2 this is a screen of 320 by 568 points, the size the fixture's frames are laid out
// for: the content view starts at 64 and is 504 high, ending at 568 points, or pixel 1136.
constexpr int kWidth = 640;
constexpr int kHeight = 1136;
constexpr double kScale = 2;

// Draws on cairo but cannot say where its pixels are: nothing is left out.
class EverythingContext final : public ui::GraphicsContext {
  public:
    // The inner context draws on the caller's cairo_t, so every forwarded call leaves the same
    // pixels it would leave directly. A query of ui::GraphicsContext that is not overridden here
    // gets the base class's answer, not cairo's; forwarding one more would change what this
    // drawing compares.
    explicit EverythingContext(cairo_t* cr) : inner_(cr, PangoFonts::shared()) {}
    void save() override { inner_.save(); }
    void restore() override { inner_.restore(); }
    void translate(double dx, double dy) override { inner_.translate(dx, dy); }
    void concatTransform(const ui::AffineTransform& t) override { inner_.concatTransform(t); }
    void clipToRect(const ui::Rect& r, double radius) override { inner_.clipToRect(r, radius); }
    bool isClippedOut(const ui::Rect& r) const override { return inner_.isClippedOut(r); }
    void beginTransparencyLayer(double alpha) override { inner_.beginTransparencyLayer(alpha); }
    void endTransparencyLayer() override { inner_.endTransparencyLayer(); }
    void setBlendMode(ui::BlendMode mode) override { inner_.setBlendMode(mode); }
    void fillRect(const ui::Rect& r, const ui::Color& c, double radius) override {
        inner_.fillRect(r, c, radius);
    }
    void strokeRect(const ui::Rect& r, const ui::Color& c, double w, double radius) override {
        inner_.strokeRect(r, c, w, radius);
    }
    void fillEllipse(const ui::Rect& r, const ui::Color& c) override { inner_.fillEllipse(r, c); }
    void strokeEllipse(const ui::Rect& r, const ui::Color& c, double w) override {
        inner_.strokeEllipse(r, c, w);
    }
    void strokeLine(ui::Point a, ui::Point b, const ui::Color& c, double w,
                    ui::LineCap cap) override {
        inner_.strokeLine(a, b, c, w, cap);
    }
    void fillPath(const ui::Path& p, const ui::Color& c, ui::FillRule rule) override {
        inner_.fillPath(p, c, rule);
    }
    void strokePath(const ui::Path& p, const ui::Color& c, const ui::StrokeStyle& s) override {
        inner_.strokePath(p, c, s);
    }
    void drawImage(const ui::Image& image, const ui::Rect& r, double alpha) override {
        inner_.drawImage(image, r, alpha);
    }
    void drawText(const ui::AttributedString& text, const ui::Rect& r, int lines) override {
        inner_.drawText(text, r, lines);
    }

  private:
    CairoGraphicsContext inner_;
};

// The surface draws straight into the vector's buffer, so the vector must not be resized while the
// surface lives. Members are initialised in the order declared: pixels, then surface, then
// context, each needing the one before.
struct Picture {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kWidth * kHeight, 0);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, kWidth, kHeight,
        kWidth * 4);
    cairo_t* cr = cairo_create(surface);
    ~Picture() {
        // The context goes before its surface, and the vector is freed only after this body has
        // run, so cairo never holds freed memory.
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

// The screen as it was drawn before any culling: black, then every window
// back to front with everything drawn.
Picture drawnWhole() {
    Picture p;
    cairo_set_source_rgb(p.cr, 0, 0, 0);
    cairo_paint(p.cr);
    // Scaling comes after the black ground is painted and before any view draws: views draw in
    // points, and 320 of them fill the 640 pixels.
    cairo_scale(p.cr, kScale, kScale);
    EverythingContext context(p.cr);
    for (ui::Window* window : ui::Application::shared().visibleWindows()) {
        window->layoutIfNeeded();
        window->drawHierarchy(context);
    }
    // Cairo may hold drawing back; the flush brings it into the vector before the pixels are read
    // directly.
    cairo_surface_flush(p.surface);
    return p;
}

// Of two rows of pixels (a picture's or a buffer's), how many differ.
template <typename A, typename B>
int differingPixels(const A& a, const B& b) {
    // The loop runs to the length of `a`, so `b` must be at least as long.
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

std::shared_ptr<ui::View> box(const ui::Rect& frame, const ui::Color& color) {
    auto v = std::make_shared<ui::View>(frame);
    v->setBackgroundColor(color);
    return v;
}

std::shared_ptr<ui::Label> label(const ui::Rect& frame, const std::string& text) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setText(text);
    return l;
}

class CulledDrawingTest : public ::testing::Test {
  protected:
    CulledDrawingTest() {
        window_ = ui.showWindow();
        // A screen's make: a content view, a scrolled table-like list under
        // a bar, an input bar, panels out of sight below, a floating button.
        content_ = box({0, 64, 320, 504}, ui::Color::rgb255(235, 235, 235));
        window_->addSubview(content_);
        list_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 320, 460});
        list_->setBackgroundColor(ui::Color::rgb255(240, 240, 245));
        list_->setContentSize({320, 2000});
        // At scale 2 this offset is 600.5 pixels, so row edges fall on half pixels and are blended
        // with what lies behind them.
        list_->setContentOffset({0, 300.25});
        for (int i = 0; i < 20; ++i) {
            // The uneven half points leave gaps and overlaps: row 1 ends at 200.5 and row 2 starts
            // at 201, while row 2 ends at 301 and row 3 starts at 300. Only every fourth row is
            // opaque; the list's background shows through the others.
            auto row = box({0, 100.0 * i + 0.5 * (i % 3), 320, 100},
                           i % 4 == 0 ? ui::Color::white() : ui::Color::clear());
            // The quarter point cancels the list's first offset: row 3's bubble is at 310.25 -
            // 300.25 = 10 points, on a whole pixel, while its avatar at 9.75 is not.
            auto bubble = box({60, 10.25, 200, 70}, ui::Color::rgb255(170, 215, 250));
            bubble->setCornerRadius(8);
            bubble->addSubview(label({10, 10, 180, 50}, "第 " + std::to_string(i) + " 行 row"));
            row->addSubview(bubble);
            auto avatar = box({10, 10, 40, 40}, ui::Color::rgb255(160, 180, 200));
            avatar->setBorderWidth(1);
            avatar->setBorderColor(ui::Color::rgb255(100, 100, 100));
            row->addSubview(avatar);
            list_->addSubview(row);
        }
        content_->addSubview(list_);
        bar_ = box({0, 460, 320, 44}, ui::Color::white());
        bar_->addSubview(label({10, 10, 200, 24}, "输入 input"));
        content_->addSubview(bar_);
        for (int i = 0; i < 2; ++i) {
            // Both panels start at the content's bottom edge, 64 + 504 = 568, just below the
            // picture, and the second covers the first exactly. Once a case moves the content up
            // to 0.5, they show from 504.5 points down.
            auto panel = box({0, 504, 320, 200}, ui::Color::white());
            auto key = box({12, 12, 56, 56}, ui::Color::rgb255(250, 250, 250));
            key->setCornerRadius(8);
            key->addSubview(label({0, 0, 56, 56}, "键"));
            panel->addSubview(key);
            content_->addSubview(panel);
        }
        auto ring = box({20, 20, 40, 40}, ui::Color::white(1, 0.92));
        ring->setCornerRadius(20);
        ring->setBorderWidth(1);
        content_->addSubview(ring);
        auto button = box({20, 20, 40, 40}, ui::Color::rgb255(30, 180, 120));
        button->setCornerRadius(20);
        button->setClipsToBounds(true);
        // The box's corners lie 25 points from the button's centre, outside its radius of 20, so
        // the rounded clip has to cut them.
        button->addSubview(box({5, 0, 30, 40}, ui::Color::rgb255(250, 200, 0)));
        content_->addSubview(button);
        topBar_ = box({0, 20, 320, 44}, ui::Color::white(0.97, 0.9));
        topBar_->addSubview(label({100, 10, 120, 24}, "标题 Title"));
        window_->addSubview(topBar_);
    }

    // The screen drawn by renderScreen() against the whole drawing.
    void expectSamePixels(const char* what) {
        auto shown = renderScreen({.scale = kScale});
        ASSERT_TRUE(shown) << what;
        const Picture whole = drawnWhole();
        EXPECT_EQ(differingPixels(shown->bitmap().pixels, whole.pixels), 0) << what;
    }

    // Members are destroyed in reverse order: the views go first, then the text measurer, then the
    // environment they were made in.
    ui::testing::UiTestEnvironment ui;
    ui::ScopedTextMeasurer measurer_{PangoTextMeasurer::create().value()};
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::View> content_;
    std::shared_ptr<ui::ScrollView> list_;
    std::shared_ptr<ui::View> bar_;
    std::shared_ptr<ui::View> topBar_;
};

TEST_F(CulledDrawingTest, TheScreenIsTheSameWithAndWithoutLeavingOut) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // Cases run in order on one screen and their changes add up: the bar made opaque in the second
    // is still opaque when the third slides the content under it. Moving a case changes what the
    // later ones draw.
    const std::vector<Case> cases = {
        {"as made", [] {}},
        {"the bar opaque", [&] { topBar_->setBackgroundColor(ui::Color::white(0.97, 1)); }},
        {"the content under the bar",
         [&] { content_->setFrame({0, 0.5, 320, 567.5}); }},
        {"the list scrolled a fraction", [&] { list_->setContentOffset({0, 611.75}); }},
        {"the input bar translucent",
         [&] { bar_->setBackgroundColor(ui::Color::white(1, 0.5)); }},
        {"the input bar half transparent as a view",
         [&] {
             // The opaque colour is put back first, so the translucency comes from the view's
             // alpha alone.
             bar_->setBackgroundColor(ui::Color::white());
             bar_->setAlpha(0.5);
         }},
        {"the content rotated a little",
         [&] {
             bar_->setAlpha(1);
             content_->setTransform(ui::AffineTransform::rotation(0.02));
         }},
        {"the content at a fraction of a point",
         [&] {
             // The rotation is taken off before the frame is set. The new origin is at 0.6 and
             // 129.4 pixels, so the content's edges cover their pixels only in part.
             content_->setTransform(ui::AffineTransform::identity());
             content_->setFrame({0.3, 64.7, 320, 504});
         }},
        {"the window clear, the content rounded",
         [&] {
             window_->setBackgroundColor(ui::Color::clear());
             content_->setCornerRadius(12);
         }},
        {"the window opaque", [&] { window_->setBackgroundColor(ui::Color::white()); }},
    };
    for (const Case& c : cases) {
        c.change();
        expectSamePixels(c.what);
    }
}

// A frame drawing only a damaged strip draws it with what covers it.
TEST_F(CulledDrawingTest, ADamagedStripIsDrawnWithWhatCoversIt) {
    window_->setBackgroundColor(ui::Color::white());
    topBar_->setBackgroundColor(ui::Color::white(0.97, 1));
    Picture shown;
    cairo_set_source_rgb(shown.cr, 0, 0, 0);
    cairo_paint(shown.cr);
    drawScreen(shown.cr, kScale, true);
    // A scroll damages only the list's box; the bar and the input bar over
    // its edges are drawn again over it.
    list_->setContentOffset({0, 420.5});
    const auto drawn = drawScreen(shown.cr, kScale, false);
    // The check must stop the test here, since front() on an empty result is undefined.
    ASSERT_FALSE(drawn.empty());
    // A frame that redrew the full height would match the whole drawing without testing the strip.
    EXPECT_LT(drawn.front().height, kHeight);
    cairo_surface_flush(shown.surface);
    // The entire picture is compared, so a stale pixel left outside the redrawn strip counts too.
    const Picture whole = drawnWhole();
    EXPECT_EQ(differingPixels(shown.pixels, whole.pixels), 0);
}

}  // namespace
}  // namespace render
