// Messages arriving into a chat on screen, drawn frame by frame as the
// window draws them while the chat follows the newest row. The rows move up
// by each new row's height, which is rarely a whole number of pixels; the
// pictures on them (bubbles, avatars) must still land where the frames
// before drew them, so a frame filters anew only the pictures that are new,
// not every bubble and avatar on screen at every step of every scroll.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <string>

#include "chat/screen/cells/MyViewSingleton.h"
#include "chat/screen/cells/testing/FakeChatCellServices.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "platform/media/ImageResources.h"
#include "platform/render/CairoGraphicsContext.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace chatscreen {
namespace {

using AvatarServices = DefaultAvatarCellServices;

class IMInfoArrivalFrames : public testing::IMInfoTest {
  protected:
    static constexpr const char* kPeer = "13800000002";

    IMInfoArrivalFrames() : font_(render::PangoTextMeasurer::create().value()) {
        cells_ = std::make_shared<AvatarServices>();
        cells_->own = kMobile;
        setChatCellServices(cells_);
        MyViewSingleton::instance().setIMBubbleR({});
        MyViewSingleton::instance().setIMBubbleL({});
    }
    ~IMInfoArrivalFrames() override {
        cairo_surface_destroy(frame_);
        setChatCellServices(nullptr);
        MyViewSingleton::instance().setIMBubbleR({});
        MyViewSingleton::instance().setIMBubbleL({});
    }

    // Texts of one to three lines, so the rows' heights differ.
    static std::string textOf(int n) {
        std::string text = "第" + std::to_string(n) + "条：明天上午十点开会";
        for (int i = 0; i < n % 3; ++i)
            text += "，请带上上周的测试报告和新的排期表";
        return text;
    }

    // The screen drawn as the window draws a frame, into a frame buffer
    // kept from frame to frame.
    void drawFrame() {
        cairo_t* cr = cairo_create(frame_);
        render::drawScreen(cr, 2, true);
        cairo_destroy(cr);
    }

    ui::ScopedTextMeasurer font_;
    std::shared_ptr<AvatarServices> cells_;
    cairo_surface_t* frame_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
};

TEST_F(IMInfoArrivalFrames, FollowingTheNewestPlacesOnlyTheNewRowsPictures) {
    int n = 0;
    for (; n < 12; ++n)
        storeMessage("chat", kPeer, "m" + std::to_string(n), textOf(n), n % 2 ? "1" : "2", n);
    open("chat", kPeer, "王芳");
    ui.advance(1);
    drawFrame();

    constexpr int kArrivals = 8;
    const std::uint64_t before = render::placedPictureCount();
    for (int i = 0; i < kArrivals; ++i, ++n) {
        storeMessage("chat", kPeer, "m" + std::to_string(n), textOf(n), "2", n);
        chat->core().IMInfoNewMessage({{"RefreshMsgJID", kPeer}, {"RefreshMsgCount", "1"}});
        // Every step of the scroll to the new row is a frame.
        for (double t = 0; t <= ui::ScrollView::kScrollAnimationDuration + ui::ScrollView::kTick;
             t += ui::ScrollView::kTick) {
            ui.advance(ui::ScrollView::kTick);
            drawFrame();
        }
    }
    // The newest row is in sight: the chat did follow.
    auto* table = chat->core().tableView();
    ASSERT_FALSE(table->indexPathsForVisibleRows().empty());
    EXPECT_EQ(table->indexPathsForVisibleRows().back().row, chat->core().rows().size() - 1);

    // An arrival brings a bubble and an avatar; a stretched bubble of a new
    // size is made once and may land on a new fraction of a pixel once more.
    EXPECT_LE(render::placedPictureCount() - before, 4u * kArrivals);
}

}  // namespace
}  // namespace chatscreen
