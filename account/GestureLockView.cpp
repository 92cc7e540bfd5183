#include "account/GestureLockView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Touch.h"

namespace account {

namespace {

// Share of a grid cell a node takes when it has no picture.
constexpr double kNodeShare = 0.66;
constexpr double kRingWidth = 1.5;

}  // namespace

GestureLockView::GestureLockView() : GestureLockView(ui::Rect{0, 0, 320, 320}) {}

GestureLockView::GestureLockView(const ui::Rect& frame) : ui::View(frame) {}

void GestureLockView::setNormalGestureNodeImage(ui::Image image) {
    normalImage_ = std::move(image);
    setNeedsDisplay();
}

void GestureLockView::setSelectedGestureNodeImage(ui::Image image) {
    selectedImage_ = std::move(image);
    setNeedsDisplay();
}

void GestureLockView::setLineColor(const ui::Color& color) {
    lineColor_ = color;
    setNeedsDisplay();
}

void GestureLockView::setLineWidth(double width) {
    lineWidth_ = width;
    setNeedsDisplay();
}

void GestureLockView::setContentInsets(const ui::EdgeInsets& insets) {
    insets_ = insets;
    setNeedsDisplay();
}

ui::Rect GestureLockView::nodeFrame(int index) const {
    const ui::Rect content = bounds().inset(insets_);
    const double cell = std::max(0.0, std::min(content.width(), content.height()) / 3);
    ui::Size node = ui::imageSize(normalImage_);
    if (node.width <= 0 || node.height <= 0 || node.width > cell || node.height > cell)
        node = {cell * kNodeShare, cell * kNodeShare};
    // The grid is a square centred in the content.
    const double left = content.x() + (content.width() - 3 * cell) / 2;
    const double top = content.y() + (content.height() - 3 * cell) / 2;
    const double cx = left + cell * (index % 3 + 0.5);
    const double cy = top + cell * (index / 3 + 0.5);
    return {cx - node.width / 2, cy - node.height / 2, node.width, node.height};
}

int GestureLockView::nodeAt(ui::Point point) const {
    for (int i = 0; i < kNodeCount; ++i) {
        const ui::Rect frame = nodeFrame(i);
        const double radius = std::min(frame.width(), frame.height()) / 2;
        const double dx = point.x - frame.midX();
        const double dy = point.y - frame.midY();
        if (dx * dx + dy * dy <= radius * radius)
            return i;
    }
    return -1;
}

std::string GestureLockView::passcodeFor(const std::vector<int>& nodes) {
    std::string text;
    for (int node : nodes) {
        if (!text.empty())
            text += ',';
        text += std::to_string(node);
    }
    return text;
}

void GestureLockView::track(ui::Point point) {
    finger_ = point;
    const int node = nodeAt(point);
    if (node >= 0 && std::find(selected_.begin(), selected_.end(), node) == selected_.end())
        selected_.push_back(node);
    setNeedsDisplay();
}

void GestureLockView::reset() {
    selected_.clear();
    tracking_ = false;
    setNeedsDisplay();
}

void GestureLockView::touchesBegan(const ui::Touches& touches, const ui::Event&) {
    if (touches.empty())
        return;
    selected_.clear();
    tracking_ = true;
    track(touches.front()->locationInView(this));
}

void GestureLockView::touchesMoved(const ui::Touches& touches, const ui::Event&) {
    if (!tracking_ || touches.empty())
        return;
    track(touches.front()->locationInView(this));
}

void GestureLockView::touchesEnded(const ui::Touches& touches, const ui::Event&) {
    if (!tracking_)
        return;
    if (!touches.empty())
        track(touches.front()->locationInView(this));
    const std::vector<int> nodes = selected_;
    reset();
    if (!nodes.empty() && delegate_)
        delegate_->gestureLockViewDidEndWithPasscode(*this, passcodeFor(nodes));
}

void GestureLockView::touchesCancelled(const ui::Touches&, const ui::Event&) {
    reset();
}

void GestureLockView::draw(ui::GraphicsContext& context, const ui::Rect&) {
    if (!selected_.empty()) {
        for (std::size_t i = 1; i < selected_.size(); ++i) {
            context.strokeLine(nodeFrame(selected_[i - 1]).center(),
                               nodeFrame(selected_[i]).center(), lineColor_, lineWidth_,
                               ui::LineCap::Round);
        }
        if (tracking_)
            context.strokeLine(nodeFrame(selected_.back()).center(), finger_, lineColor_,
                               lineWidth_, ui::LineCap::Round);
    }
    for (int i = 0; i < kNodeCount; ++i) {
        const ui::Rect frame = nodeFrame(i);
        const bool on = std::find(selected_.begin(), selected_.end(), i) != selected_.end();
        const ui::Image& picture = on ? selectedImage_ : normalImage_;
        if (!picture.isNull()) {
            context.drawImage(picture, frame);
            continue;
        }
        // Without pictures: a ring, filled in the line colour when touched.
        if (on) {
            context.strokeEllipse(frame.insetBy(kRingWidth, kRingWidth), lineColor_, kRingWidth);
            context.fillEllipse(frame.insetBy(frame.width() / 3, frame.height() / 3), lineColor_);
        } else {
            context.strokeEllipse(frame.insetBy(kRingWidth, kRingWidth), ui::Color::white(0.8),
                                  kRingWidth);
        }
    }
}

}  // namespace account
