#pragma once
// What the chat benchmarks share: the world they open screens in and the
// bare baseline of opening a chat, a page of texts drawn with bare pango
// into a phone-sized frame buffer, one under the other as bubbles would
// stand. Both sides draw into a buffer kept from frame to frame, as a
// window keeps its own.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/GlobalCache.h"
#include "app/testing/AppTestEnvironment.h"
#include "chat/screen/testing/FakeChatEngine.h"
#include "platform/media/ImageResources.h"
#include "platform/render/PangoFonts.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "store/messages/AppIMDBServices.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/NavigationBarStyle.h"

// A window's frame buffer, kept from frame to frame as a window keeps it.
class FrameBuffer {
  public:
    FrameBuffer(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {}
    ~FrameBuffer() { cairo_surface_destroy(surface_); }
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;
    cairo_surface_t* surface() const { return surface_; }

  private:
    cairo_surface_t* surface_;
};

// `texts` newest first, as the page was read, drawn into `frame` (a
// phone's screen at twice its points) over a white page.
inline void drawPageWithPango(const std::vector<std::string>& texts, FrameBuffer& frame) {
    auto fonts = render::PangoFonts::shared();
    auto lock = fonts->lock();
    cairo_t* cr = cairo_create(frame.surface());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_scale(cr, 2, 2);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, render::kFontFamily);
    pango_font_description_set_absolute_size(font, 15 * PANGO_SCALE);
    double y = 0;
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        PangoLayout* l = pango_layout_new(fonts->context());
        pango_layout_set_font_description(l, font);
        pango_layout_set_width(l, 200 * PANGO_SCALE);
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(l, it->data(), static_cast<int>(it->size()));
        int w = 0, h = 0;
        pango_layout_get_size(l, &w, &h);
        cairo_move_to(cr, 60, y + 10);
        pango_cairo_show_layout(cr, l);
        g_object_unref(l);
        y += std::ceil(static_cast<double>(h) / PANGO_SCALE) + 40;
    }
    pango_font_description_free(font);
    cairo_destroy(cr);
    cairo_surface_flush(frame.surface());
}

// What a chat benchmark opens its screens in: the UI environment with the
// app's font and pictures, the app, a store, a recording engine; the
// measured row sizes bounded as the app's launch bounds them.
struct ChatBenchWorld {
    ui::testing::UiTestEnvironment ui;
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    AppTestEnvironment env;
    std::shared_ptr<IMDBAction> store;
    std::shared_ptr<chatcore::testing::FakeChatEngine> engine =
        std::make_shared<chatcore::testing::FakeChatEngine>();
    // The app's window and the bare program's, each drawn into as a window
    // is: the same buffer frame after frame.
    FrameBuffer appFrame{640, 1136};
    FrameBuffer bareFrame{640, 1136};

    ChatBenchWorld() {
        env.app().setUserMobile("13800000001");
        for (const char* category :
             {GlobalCache::kCellHeight, GlobalCache::kCellLabelHeight, GlobalCache::kCellLabelWidth})
            GlobalCache::setCacheCapacity(1000, category);
        media::ImageResources::shared().reset(
            std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
        store = IMDBAction::openFile(std::filesystem::path(env.documents()) / "IM_bench.db",
                                     std::make_shared<AppIMDBServices>(env.app()))
                    .value();
    }
};

// Opens `screen` in a navigation controller of a window to its first drawn
// frame, drawn into the window's frame buffer as the desktop window draws a
// frame, then closes it again. The bar looks as the app's message tab styles
// it, so the frame is the one a user sees.
inline void openToFirstFrame(ChatBenchWorld& w, std::shared_ptr<ui::ViewController> screen) {
    auto nav = std::make_shared<ui::NavigationController>(screen);
    navstyle::setNavigationBGImage(*nav->navigationBar());
    auto window = w.ui.showWindow(nav);
    window->layoutIfNeeded();
    cairo_t* cr = cairo_create(w.appFrame.surface());
    const auto drawn = render::drawScreen(cr, 2, true);
    cairo_destroy(cr);
    cairo_surface_flush(w.appFrame.surface());
    benchmark::DoNotOptimize(drawn);
    window.reset();
    nav.reset();
    screen.reset();
    w.ui.advance(1);
}
