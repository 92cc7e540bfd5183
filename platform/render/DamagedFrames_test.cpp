// A frame that draws only what the windows marked as damaged must give the
// picture a whole frame gives: the previous frame plus the damaged pixels
// drawn again, clipped, through every window in front and behind.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/ViewRenderer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace render {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 1136;
constexpr double kScale = 2;

struct Surface {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    ~Surface() { cairo_surface_destroy(surface); }

    std::vector<PixelRect> draw(bool whole) {
        cairo_t* cr = cairo_create(surface);
        auto drawn = drawScreen(cr, kScale, whole);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        return drawn;
    }
    // Rows of pixels that differ from another surface's.
    int differingRows(const Surface& other) const {
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* a = cairo_image_surface_get_data(surface);
        const unsigned char* b = cairo_image_surface_get_data(other.surface);
        int rows = 0;
        for (int y = 0; y < kHeight; ++y)
            rows += std::memcmp(a + y * stride, b + y * stride, kWidth * 4) != 0 ? 1 : 0;
        return rows;
    }
};

class DamagedFramesTest : public ::testing::Test {
  protected:
    DamagedFramesTest() {
        window_ = ui.showWindow();
        window_->setBackgroundColor(ui::Color::rgb255(240, 240, 245));

        // The notice ticker's make: a clipping scroll view of titles, on a
        // half-transparent rounded panel.
        panel_ = std::make_shared<ui::View>(ui::Rect{10, 80, 300, 44});
        panel_->setBackgroundColor(ui::Color::rgb255(30, 120, 200));
        panel_->setCornerRadius(8);
        panel_->setBorderWidth(1);
        panel_->setAlpha(0.8);
        window_->addSubview(panel_);
        ticker_ = std::make_shared<ui::ScrollView>(ui::Rect{100, 0, 180, 44});
        for (int i = 0; i < 3; ++i) {
            auto title = std::make_shared<ui::Label>(ui::Rect{180.0 * i, 0, 180, 44});
            title->setText("  机房割接通知 " + std::to_string(i) + "  ");
            ticker_->addSubview(title);
        }
        ticker_->setContentSize({540, 44});
        panel_->addSubview(ticker_);

        status_ = std::make_shared<ui::Label>(ui::Rect{20, 200, 200, 30});
        status_->setText("正在同步 12/40");
        window_->addSubview(status_);
        spinner_ = std::make_shared<ui::ActivityIndicatorView>();
        spinner_->setFrame({240, 205, 20, 20});
        window_->addSubview(spinner_);
        spinner_->startAnimating();

        // A window in front, over part of the ticker: what is drawn again
        // under it must be covered again.
        front_ = std::make_shared<ui::Window>(ui::Rect{150, 60, 150, 200});
        front_->setWindowLevel(ui::WindowLevel::Alert);
        front_->setBackgroundColor(ui::Color::black().withAlpha(0.4));
        front_->setCornerRadius(10);
        front_->setHidden(false);
    }

    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::Window> front_;
    std::shared_ptr<ui::View> panel_;
    std::shared_ptr<ui::ScrollView> ticker_;
    std::shared_ptr<ui::Label> status_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
};

TEST_F(DamagedFramesTest, ADamagedFrameGivesTheWholeFramesPicture) {
    struct Case {
        const char* what;
        std::function<void()> change;
        // Most pixel rows the frame may draw again (the whole screen: kHeight).
        int maxRows;
    };
    const std::vector<Case> cases = {
        {"the ticker a point on", [&] { ticker_->setContentOffset({1, 0}); }, 44 * 2},
        {"and a point more", [&] { ticker_->setContentOffset({2, 0}); }, 44 * 2},
        {"half a point (between pixels)", [&] { ticker_->setContentOffset({2.5, 0}); }, 44 * 2},
        {"a label's text", [&] { status_->setText("正在同步 13/40"); }, (30 + 16) * 2 + 2},
        {"a spinner's next spoke", [&] { ui.advance(0.1); }, (20 + 16) * 2 + 2},
        {"the text and the ticker at once",
         [&] {
             status_->setText("正在同步 14/40");
             ticker_->setContentOffset({3, 0});
         },
         (30 + 16 + 44) * 2 + 2},
        {"a moved view: the whole screen", [&] { status_->setFrame({24, 200, 200, 30}); }, kHeight},
    };
    Surface shown;
    shown.draw(true);
    for (const Case& c : cases) {
        c.change();
        const auto drawn = shown.draw(false);
        int rows = 0;
        for (const PixelRect& r : drawn)
            rows += r.height;
        EXPECT_GT(rows, 0) << c.what;
        EXPECT_LE(rows, c.maxRows) << c.what;

        Surface fresh;
        fresh.draw(true);
        EXPECT_EQ(shown.differingRows(fresh), 0) << c.what;
    }
}

TEST_F(DamagedFramesTest, NothingChangedDrawsNothing) {
    Surface shown;
    shown.draw(true);
    EXPECT_TRUE(shown.draw(false).empty());
    // A step is drawn once.
    ticker_->setContentOffset({4, 0});
    EXPECT_FALSE(shown.draw(false).empty());
    EXPECT_TRUE(shown.draw(false).empty());
}

}  // namespace
}  // namespace render
