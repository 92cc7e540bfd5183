/*
 * Checks the drawing of views and of the whole screen in two ways. Trees with text, pictures and
 * borders are compared with stored snapshots, while sizes, origins, stacking and colours are
 * checked by reading single pixels, where the expected value can be worked out by hand. The
 * helpers build pictures and a tree from constants, so a change to them calls for new snapshots.
 */
#include "platform/render/ViewRenderer.h"

#include <gtest/gtest.h>

#include "platform/media/ImageCodec.h"
#include "platform/media/ImageTransform.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/Snapshot.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace render {
namespace {

const std::filesystem::path kSnapshots = std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots";

// GoogleTest makes a new fixture for each test, so windows and the text measurer are set up
// afresh. The measurer is declared after the environment and therefore goes away before it.
class ViewRendererTest : public ::testing::Test {
  protected:
    ui::testing::UiTestEnvironment env_;
    ui::ScopedTextMeasurer measurer_{PangoTextMeasurer::create().value()};
};

// A 24 x 24 point picture at 2x: a blue square with a white diagonal.
media::Image sampleIcon() {
    media::Bitmap b(48, 48, media::argb(255, 30, 110, 220));
    for (int i = 0; i < 48; ++i) {
        // Five pixels are set in each column, from two above the diagonal to two below. The bounds
        // check trims the ends: column 0 gets rows 0 to 2 only.
        for (int k = -2; k <= 2; ++k) {
            if (i + k >= 0 && i + k < 48) {
                b.at(i, i + k) = media::argb(255, 255, 255, 255);
            }
        }
    }
    return media::Image(std::move(b), 2);
}

// A 20 x 20 point bubble: grey with a darker 6-point rim, stretchable.
media::Image sampleBubble() {
    media::Bitmap b(40, 40, media::argb(255, 120, 120, 120));
    // Pixels 12 to 27 are lightened, leaving 12 pixels on each side, which is 6 points at 2x and
    // equals the corner radius below.
    for (int y = 12; y < 28; ++y) {
        for (int x = 12; x < 28; ++x) {
            b.at(x, y) = media::argb(255, 230, 230, 230);
        }
    }
    return media::withRoundedCorners(media::Image(std::move(b), 2), 6).stretchableImage(9, 9);
}

// Puts mixed-script text, wrapping, an enlarged picture, a stretched bubble, a button and a
// clipped card side by side in one small tree. small_tree.png records the result, so any change
// here means making that picture again with UPDATE_SNAPSHOTS=1.
std::shared_ptr<ui::View> sampleTree() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 240, 180});
    root->setBackgroundColor(ui::Color::white());

    auto title = std::make_shared<ui::Label>(ui::Rect{10, 8, 220, 24});
    title->setText("你好，世界 Hello");
    title->setFont(ui::Font::boldSystem(17));
    root->addSubview(title);

    auto body = std::make_shared<ui::Label>(ui::Rect{10, 34, 150, 40});
    body->setText("企业即时通讯 messages wrap onto a second line");
    body->setFont(ui::Font::system(13));
    body->setTextColor(ui::Color::rgb255(90, 90, 90));
    body->setNumberOfLines(2);
    root->addSubview(body);

    auto icon = std::make_shared<ui::ImageView>(sampleIcon());
    // The frame is 48 points a side for a picture of 24, so the two do not match one to one.
    icon->setFrame({180, 40, 48, 48});
    root->addSubview(icon);

    // The bubble picture is 20 points square and this frame is 150 by 40, so it has to be
    // stretched both ways.
    auto bubble = std::make_shared<ui::ImageView>(ui::Rect{10, 80, 150, 40});
    bubble->setImage(sampleBubble());
    root->addSubview(bubble);

    auto button = std::make_shared<ui::Button>(ui::Rect{10, 130, 100, 36});
    button->setTitle("发送");
    button->setTitleColor(ui::Color::white());
    button->setBackgroundColor(ui::Color::rgb255(27, 168, 242));
    button->setCornerRadius(6);
    root->addSubview(button);

    auto card = std::make_shared<ui::View>(ui::Rect{130, 120, 90, 50});
    card->setBackgroundColor(ui::Color::rgb255(255, 240, 200));
    card->setCornerRadius(12);
    card->setBorderWidth(2);
    card->setBorderColor(ui::Color::rgb255(220, 120, 0));
    card->setClipsToBounds(true);
    // Starts 10 points above and left of the card, so 30 by 30 points fall within its bounds. The
    // clipping must remove the rest, and the half-transparent red lets the card's colour through.
    auto inner = std::make_shared<ui::View>(ui::Rect{-10, -10, 40, 40});
    inner->setBackgroundColor(ui::Color::red().withAlpha(0.5));
    card->addSubview(inner);
    root->addSubview(card);
    return root;
}

TEST_F(ViewRendererTest, SmallTreeMatchesItsSnapshot) {
    auto tree = sampleTree();
    // Drawn at 2x whatever the screen's scale, giving 480 by 360 pixels. Layout findings can fail
    // this check as well as differing pixels.
    auto status = testing::matchesSnapshot(*tree, kSnapshots / "small_tree.png", 2);
    EXPECT_TRUE(status.isOk()) << status.message();
}

// Received emoji draw from the colour emoji font, at the sizes the screens
// use, inside the box they were measured in (row heights come from there).
TEST_F(ViewRendererTest, EmojiDrawInColourWithinTheirMeasuredBox) {
    for (double size : {10.0, 12.0, 15.0, 17.0, 30.0}) {
        ui::View root(ui::Rect{0, 0, 120, 80});
        root.setBackgroundColor(ui::Color::white());
        // The empty frame gives only the position; sizeToFit below sets the measured size that the
        // test relies on.
        auto label = std::make_shared<ui::Label>(ui::Rect{10, 10, 0, 0});
        label->setFont(ui::Font::system(size));
        label->setText("😀");
        label->sizeToFit();
        root.addSubview(label);
        // The root sits at the origin, so the label's frame can be compared with picture positions
        // without any offset.
        const ui::Rect box = label->frame();
        EXPECT_GT(box.width(), size) << size;  // the emoji font's advance, not a box's

        auto shot = renderView(root, {.scale = 2});
        ASSERT_TRUE(shot.isOk()) << shot.status().message();
        int yellow = 0;
        int outside = 0;
        for (int y = 0; y < shot->pixelHeight(); ++y) {
            for (int x = 0; x < shot->pixelWidth(); ++x) {
                const std::uint32_t p = shot->pixel(x, y);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // Counts strong red and green with little blue, which a glyph drawn in black or
                // grey cannot satisfy.
                if (r > 200 && g > 150 && b < 100)
                    ++yellow;
                // Tests the pixel's centre, converted to points at 2x: pixel (21, 21) has its
                // centre at (10.75, 10.75).
                const bool inBox = box.contains({(x + 0.5) / 2, (y + 0.5) / 2});
                // The root is plain white, so anything else outside the box is spilled ink, a
                // faint antialiased edge included.
                if (p != media::argb(255, 255, 255, 255) && !inBox)
                    ++outside;
            }
        }
        // A square of the font size covers size * size * 4 pixels at 2x, and more than a tenth of
        // that must be yellow: at size 10, over 40 of 400.
        EXPECT_GT(yellow, static_cast<int>(size * size * 4 / 10)) << size;
        EXPECT_EQ(outside, 0) << size;
    }
}

// Emoji beside text in one line, sequences (skin tone, family) as one
// picture each, and a bubble's text wrapped at words.
TEST_F(ViewRendererTest, TextWithEmojiMatchesItsSnapshot) {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 220, 150});
    root->setBackgroundColor(ui::Color::white());
    // The frames run from 6 to 28, 30 to 54 and 58 to 144 points down, so the labels do not
    // overlap and all fit the root's 150.
    const struct {
        const char* text;
        ui::Font font;
        ui::Rect frame;
    } lines[] = {
        {"收到 😀👍🏽❤️ 好的", ui::Font::system(15), {8, 6, 204, 22}},
        {"👨‍👩‍👧 family ☀ ✔", ui::Font::boldSystem(17), {8, 30, 204, 24}},
        {"Please meet in the conference room 🙂 会议室见", ui::Font::system(15),
         {8, 58, 150, 86}},
    };
    for (const auto& line : lines) {
        auto label = std::make_shared<ui::Label>(line.frame);
        label->setFont(line.font);
        label->setNumberOfLines(0);
        label->setLineBreakMode(ui::LineBreakMode::CharWrap);
        label->setText(line.text);
        root->addSubview(label);
    }
    auto status = testing::matchesSnapshot(*root, kSnapshots / "text_with_emoji.png", 2);
    EXPECT_TRUE(status.isOk()) << status.message();
}

TEST_F(ViewRendererTest, ViewIsDrawnFromItsFramesTopLeft) {
    auto parent = std::make_shared<ui::View>(ui::Rect{0, 0, 100, 100});
    auto child = std::make_shared<ui::View>(ui::Rect{30, 40, 10, 5});
    child->setBackgroundColor(ui::Color::blue());
    parent->addSubview(child);
    // 10 by 5 points at 3x make 30 by 15 pixels. The child's offset in its parent must not count:
    // with it, the blue would begin at pixel (90, 120), outside the picture.
    auto image = renderView(*child, {.scale = 3, .background = std::nullopt});
    ASSERT_TRUE(image.isOk()) << image.status().message();
    EXPECT_EQ(image->pixelWidth(), 30);
    EXPECT_EQ(image->pixelHeight(), 15);
    EXPECT_DOUBLE_EQ(image->scale(), 3);
    EXPECT_EQ(image->pixel(0, 0), media::argb(255, 0, 0, 255));
    // The last pixel, which shows that the fill reaches the far corner.
    EXPECT_EQ(image->pixel(29, 14), media::argb(255, 0, 0, 255));

    auto png = renderViewToPng(*child, {.scale = 1, .background = ui::Color::white()});
    ASSERT_TRUE(png.isOk());
    // Decoding the bytes again shows that they are a readable PNG, 10 pixels wide at 1x.
    auto decoded = media::decodePng(*png);
    ASSERT_TRUE(decoded.isOk());
    EXPECT_EQ(decoded->pixelWidth(), 10);
}

TEST_F(ViewRendererTest, NothingToDrawIsAnError) {
    ui::View empty(ui::Rect{0, 0, 0, 10});
    EXPECT_FALSE(renderView(empty).isOk());
    // 100000 points pass the limit on a picture's side at 1x and above, so the size is refused
    // before a bitmap is allocated.
    ui::View huge(ui::Rect{0, 0, 100000, 10});
    EXPECT_FALSE(renderView(huge).isOk());
}

TEST_F(ViewRendererTest, ScreenShowsVisibleWindowsBackToFrontAndTheKeyboard) {
    auto back = env_.showWindow();
    back->setBackgroundColor(ui::Color::red());
    auto front = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 100});
    front->setBackgroundColor(ui::Color::green());
    front->setWindowLevel(ui::WindowLevel::StatusBar);
    front->setHidden(false);
    // Never shown with setHidden(false), unlike the front window, so its blue must not appear
    // although it would cover the whole screen.
    auto hidden = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 568});
    hidden->setBackgroundColor(ui::Color::blue());

    auto shot = renderScreen();
    ASSERT_TRUE(shot.isOk()) << shot.status().message();
    // The expected 640 by 1136 pixels are a screen of 320 by 568 points at 2x, the scale taken
    // from the screen as none is given.
    EXPECT_EQ(shot->pixelWidth(), 640);
    EXPECT_EQ(shot->pixelHeight(), 1136);
    // Pixel row 10 is 5 points down, inside the front window's 100. Row 1100 is 550 points down,
    // where only the back window reaches.
    EXPECT_EQ(shot->pixel(10, 10), media::argb(255, 0, 255, 0));
    EXPECT_EQ(shot->pixel(10, 1100), media::argb(255, 255, 0, 0));
    // Drawing the screen also clears the redraw marks of the windows it drew.
    EXPECT_FALSE(back->needsRedraw());

    // A view that accepts first responder status and asks for the keyboard, which is what brings
    // the keyboard up below.
    struct Typing : ui::View {
        using View::View;
        bool canBecomeFirstResponder() const override { return true; }
        bool wantsKeyboard() const override { return true; }
    };
    auto typing = std::make_shared<Typing>(ui::Rect{0, 300, 100, 30});
    back->addSubview(typing);
    ASSERT_TRUE(typing->becomeFirstResponder());
    auto withKeyboard = renderScreen();
    ASSERT_TRUE(withKeyboard.isOk());
    // The same pixel was red before; now the keyboard's colour lies over the window.
    EXPECT_EQ(withKeyboard->pixel(10, 1100), media::argb(255, 209, 213, 219));
    // Row 600 is 300 points down, above the keyboard. It falls within the typing view, which sets
    // no background, so the window's red shows through.
    EXPECT_EQ(withKeyboard->pixel(10, 600), media::argb(255, 255, 0, 0));
}

}  // namespace
}  // namespace render
