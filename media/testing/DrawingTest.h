#pragma once
// What the drawing tests share: the toolkit's test environment, cairo's
// off-screen contexts, the services' recorded prompts, and pictures and
// pixels to look at.

#include <gtest/gtest.h>

#include <memory>

#include "app/MySingleton.h"
#include "platform/render/CairoBitmapContext.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace photos::testing {

// A picture of `w` x `h` points at `scale`, one colour (straight ARGB).
inline ui::Image solidPicture(int w, int h, double scale, std::uint32_t colour) {
    media::Bitmap bitmap(int(w * scale), int(h * scale),
                         media::premultiply(colour >> 24, (colour >> 16) & 0xff,
                                            (colour >> 8) & 0xff, colour & 0xff));
    return ui::Image(std::move(bitmap), scale);
}

// The pixel of a picture under the point (x, y).
inline std::uint32_t pixelAt(const ui::Image& image, double x, double y) {
    return image.pixel(int(x * image.scale()), int(y * image.scale()));
}

class DrawingTest : public ::testing::Test {
  protected:
    DrawingTest() {
        render::installBitmapContexts();
        MySingleton::instance().setUserPrompts(prompts_);
    }
    ~DrawingTest() override {
        MySingleton::instance().setUserPrompts(std::make_shared<RecordingUserPrompts>());
    }

    ui::testing::UiTestEnvironment ui_;
    std::shared_ptr<RecordingUserPrompts> prompts_ = std::make_shared<RecordingUserPrompts>();
};

}  // namespace photos::testing
