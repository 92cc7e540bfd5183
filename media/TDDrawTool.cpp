/*
 * Builds a movable drawing tool: an arc of three colours and an eraser, with a pencil handle in
 * its lower right corner. A tap on the arc passes through choose(), which marks the button and
 * tells the arc's delegate; a tap on the handle reaches TDDrawTool, which folds the arc away or
 * brings it back and reports to its own delegate. Dragging moves the whole tool within its
 * superview. Pictures come from the app's resources when they are there and are otherwise drawn
 * here and kept by name.
 */
#include "media/TDDrawTool.h"

#include <cmath>
#include <map>
#include <numbers>

#include "platform/media/ImageResources.h"
#include "platform/ui/BitmapContext.h"
#include "platform/ui/GestureRecognizer.h"

namespace photos {
namespace {

constexpr double kPi = std::numbers::pi;

// The key does three jobs: it forms the picture names, marks the current choice and is what the
// delegate receives. Its spelling, as in "yello" and "enrase", must stay the same in all of them.
// addImgView() picks buttons by index, so the order of kButtons matters too.
struct Button {
    const char* key;
    ui::Rect frame;
    ui::Color colour;
};

// The arc's buttons, from the bottom left up to the top right.
const Button kButtons[] = {
    {"yello", {12, 110, 34, 34}, ui::Color(0.996, 0.878, 0.055, 1)},
    {"blue", {30, 68, 34, 34}, ui::Color(0.086, 0.569, 0.973, 1)},
    {"red", {60, 30, 34, 34}, ui::Color(0.976, 0.184, 0.137, 1)},
    {"enrase", {105, 8, 34, 34}, ui::Color::white()},
};

ui::Image paint(ui::Size size, const std::function<void(ui::GraphicsContext&)>& body) {
    auto bitmap = ui::BitmapContext::make(size, false, 2);
    // Without a bitmap the result is a null image, which drawToolImage() does not count as drawn
    // and tries again on the next request.
    if (!bitmap) {
        return {};
    }
    body(bitmap->context());
    return bitmap->image();
}

// A quarter disc around the bottom right corner: the tool's backdrop.
ui::Image backdrop() {
    return paint({150, 150}, [](ui::GraphicsContext& g) {
        ui::Path quarter;
        quarter.moveTo({150, 150});
        // From the corner (150, 150) the angles pi to 1.5 pi run from (2, 150) on the left up to
        // (150, 2) at the top. The radius of 148 leaves 2 points free at the edges.
        quarter.addArc({150, 150}, 148, kPi, 1.5 * kPi);
        quarter.close();
        g.fillPath(quarter, ui::Color(0, 0, 0, 0.45));
    });
}

ui::Image colourButton(const Button& button, bool highlighted) {
    return paint({34, 34}, [&](ui::GraphicsContext& g) {
        ui::Path disc;
        // A highlighted disc reaches 15 + 1.25 = 16.25 with half its 2.5 outline, which still fits
        // the 17 from the centre to the edge of the box.
        disc.addArc({17, 17}, highlighted ? 15 : 12, 0, 2 * kPi);
        disc.close();
        g.fillPath(disc, button.colour);
        // Made a string first, because comparing two const char* would compare addresses and not
        // the text.
        if (std::string(button.key) == "enrase") {
            // An eraser block across the white disc.
            ui::Path block;
            block.moveTo({10, 20});
            block.lineTo({18, 10});
            block.lineTo({24, 15});
            block.lineTo({16, 25});
            block.close();
            g.fillPath(block, ui::Color(0.55, 0.55, 0.6, 1));
        }
        if (highlighted) {
            g.strokePath(disc, ui::Color::white(), {2.5});
        }
    });
}

// A pencil pointing at the top left, drawn in the handle's 90 x 90 box.
ui::Image toolIcon() {
    return paint({90, 90}, [](ui::GraphicsContext& g) {
        ui::Path body;
        body.moveTo({36, 44});
        body.lineTo({62, 70});
        body.lineTo({70, 62});
        body.lineTo({44, 36});
        body.close();
        g.fillPath(body, ui::Color::white());
        ui::Path tip;
        tip.moveTo({44, 36});
        tip.lineTo({30, 30});
        tip.lineTo({36, 44});
        tip.close();
        g.fillPath(tip, ui::Color(0.996, 0.878, 0.055, 1));
        // The outline comes last so that it also covers the seam between body and tip, the shared
        // edge from (44, 36) to (36, 44).
        g.strokePath(body, ui::Color(0.2, 0.2, 0.2, 1), {1.5, ui::LineCap::Round,
                                                          ui::LineJoin::Round});
    });
}

// Maps a resource name to its drawing: "edit_img_red.png" is the plain red button and
// "edit_img_red_1.png" the highlighted one. A name it does not know gives a null image.
ui::Image drawnImage(const std::string& name) {
    if (name == "edit_img_bg_2.png") return backdrop();
    if (name == "edit_img_tool.png") return toolIcon();
    for (const Button& b : kButtons) {
        const std::string base = std::string("edit_img_") + b.key;
        if (name == base + ".png") return colourButton(b, false);
        if (name == base + "_1.png") return colourButton(b, true);
    }
    return {};
}

std::shared_ptr<ui::ImageView> makeButton(const Button& b, std::function<void()> tap) {
    auto view = std::make_shared<ui::ImageView>(b.frame);
    view->setImage(drawToolImage(std::string("edit_img_") + b.key + ".png"));
    view->setHighlightedImage(drawToolImage(std::string("edit_img_") + b.key + "_1.png"));
    view->setBackgroundColor(ui::Color::clear());
    view->setUserInteractionEnabled(true);
    // The recognizer keeps its own copy of the callback, since the parameter is gone once
    // makeButton() returns.
    auto recognizer =
        std::make_shared<ui::TapGestureRecognizer>([tap](ui::GestureRecognizer&) { tap(); });
    recognizer->setNumberOfTapsRequired(1);
    recognizer->setNumberOfTouchesRequired(1);
    view->addGestureRecognizer(recognizer);
    return view;
}

}  // namespace

ui::Image drawToolImage(const std::string& name) {
    // A picture in the resources wins over the drawn one and is asked for on each call, so
    // resources loaded later still take effect.
    if (auto found = media::ImageResources::shared().imageNamed(name); !found.isNull()) {
        return found;
    }
    // Drawn pictures stay for the life of the process. The map has no lock, so calls must not
    // overlap on different threads.
    static std::map<std::string, ui::Image> drawn;
    auto& image = drawn[name];
    if (image.isNull()) {
        image = drawnImage(name);
    }
    return image;
}

// --- The colour arc ---

TDDrawToolSelectView::TDDrawToolSelectView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
}

void TDDrawToolSelectView::layoutSubviews() {
    addImgView();
}

void TDDrawToolSelectView::addImgView() {
    // Built once; later layout passes only keep the highlight in step.
    if (!bgImg_) {
        // The backdrop takes the bounds of this first layout, while the buttons keep the fixed
        // frames of kButtons, which suit a 150 x 150 view: the eraser ends at 105 + 34 = 139.
        bgImg_ = std::make_shared<ui::ImageView>(bounds());
        bgImg_->setImage(drawToolImage("edit_img_bg_2.png"));
        bgImg_->setBackgroundColor(ui::Color::clear());
        addSubview(bgImg_);
        yello3_ = makeButton(kButtons[0], [this] { uesrClickedYello(); });
        blue2_ = makeButton(kButtons[1], [this] { uesrClickedBlue(); });
        red1_ = makeButton(kButtons[2], [this] { uesrClickedRed(); });
        enrase4_ = makeButton(kButtons[3], [this] { uesrClickedEnrase(); });
        for (const auto& b : {yello3_, blue2_, red1_, enrase4_}) {
            addSubview(b);
        }
    }
    // Each button is compared with the one current key, so at most one is highlighted, and none
    // while the key matches no button.
    yello3_->setHighlighted(current_ == "yello");
    blue2_->setHighlighted(current_ == "blue");
    red1_->setHighlighted(current_ == "red");
    enrase4_->setHighlighted(current_ == "enrase");
}

// Calls addImgView() directly so the highlight changes at once, without waiting for a layout pass;
// it also works before the first one. The delegate is told last and finds the view up to date.
// Choosing the current colour again reports it again.
void TDDrawToolSelectView::choose(const std::string& key) {
    current_ = key;
    addImgView();
    if (delegate_) {
        delegate_->selectCurrentColor(key);
    }
}

void TDDrawToolSelectView::uesrClickedRed() {
    choose("red");
}
void TDDrawToolSelectView::uesrClickedYello() {
    choose("yello");
}
void TDDrawToolSelectView::uesrClickedBlue() {
    choose("blue");
}
void TDDrawToolSelectView::uesrClickedEnrase() {
    choose("enrase");
}

// --- The handle ---

TDDrawToolEditView::TDDrawToolEditView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
}

void TDDrawToolEditView::layoutSubviews() {
    addImgView();
}

void TDDrawToolEditView::addImgView() {
    // Unlike the arc, the handle refits both pictures to its bounds on every later pass. They are
    // made together, so testing one is enough.
    if (bgImg_) {
        bgImg_->setFrame(bounds());
        img_->setFrame(bounds());
        return;
    }
    bgImg_ = std::make_shared<ui::ImageView>(bounds());
    bgImg_->setImage(drawToolImage("edit_img_bg_2.png"));
    bgImg_->setBackgroundColor(ui::Color::clear());
    addSubview(bgImg_);
    img_ = std::make_shared<ui::ImageView>(bounds());
    img_->setImage(drawToolImage("edit_img_tool.png"));
    img_->setUserInteractionEnabled(true);
    auto tap = std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer&) { uesrClicked(); });
    tap->setNumberOfTapsRequired(1);
    tap->setNumberOfTouchesRequired(1);
    img_->addGestureRecognizer(tap);
    addSubview(img_);
}

void TDDrawToolEditView::uesrClicked() {
    if (delegate_) {
        delegate_->clickEditView();
    }
}

// --- The tool ---

TDDrawTool::TDDrawTool(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    const double w = frame.width(), h = frame.height();
    selectImagview_ = std::make_shared<TDDrawToolSelectView>(ui::Rect{0, 0, w, h});
    addSubview(selectImagview_);
    // In a 150 x 150 tool the handle starts at (60, 60) and is 90 x 90, the size toolIcon() draws
    // for, and so ends in the corner. It is added after the arc and lies above it, so it takes the
    // taps where they overlap.
    editImg_ = std::make_shared<TDDrawToolEditView>(ui::Rect{0.4 * w, 0.4 * h, 0.6 * w, 0.6 * h});
    editImg_->setDelegate(this);
    addSubview(editImg_);
}

void TDDrawTool::clickEditView() {
    // Reads the flag before flipping it, so the two lines must keep this order. With isClick_
    // false the arc is hidden, the flag turns true and the delegate gets true: a true state means
    // the arc is folded away.
    selectImagview_->setHidden(!isClick_);
    isClick_ = !isClick_;
    if (delegate_) {
        delegate_->editStateChange(isClick_);
        delegate_->editFrameChange(center());
    }
}

void TDDrawTool::touchesMoved(const ui::Touches& touches, const ui::Event& event) {
    (void)event;
    if (touches.empty() || !superview()) {
        return;
    }
    // Only the first touch counts, so a second finger does not move the tool.
    const ui::Touch* touch = touches.front();
    // Both points are taken in the superview, because the tool's own coordinates shift with each
    // move. A touch going from (100, 200) to (110, 195) moves the centre by (10, -5).
    const ui::Point now = touch->locationInView(superview());
    const ui::Point before = touch->previousLocationInView(superview());
    setCenter(center() + (now - before));
}

void TDDrawTool::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
    (void)touches;
    (void)event;
    // The new position is reported on release only; moves in between go unannounced.
    if (delegate_) {
        delegate_->editFrameChange(center());
    }
}

void TDDrawTool::touchesCancelled(const ui::Touches& touches, const ui::Event& event) {
    // Dropped all the same: it docks where it was let go.
    touchesEnded(touches, event);
}

}  // namespace photos
