#include "ui/controls/ViewLayout.h"

#include <optional>

namespace layout {
namespace {

ui::Rect frameOf(const ui::View& view) {
    return view.frame();
}

// The superview's frame size; nothing for a view without a superview.
std::optional<ui::Size> superSize(const ui::View& view) {
    if (!view.superview()) {
        return std::nullopt;
    }
    return view.superview()->frame().size;
}

}  // namespace

void removeSubviews(ui::View& view) {
    // A copy: each removal changes the list.
    const auto subviews = view.subviews();
    for (const auto& subview : subviews) {
        subview->removeFromSuperview();
    }
}

double width(const ui::View& view) {
    return frameOf(view).width();
}
double height(const ui::View& view) {
    return frameOf(view).height();
}
ui::Size size(const ui::View& view) {
    return frameOf(view).size;
}
double x(const ui::View& view) {
    return frameOf(view).x();
}
double xPosition(const ui::View& view) {
    return x(view);
}
double y(const ui::View& view) {
    return frameOf(view).y();
}
double yPosition(const ui::View& view) {
    return y(view);
}
ui::Point origin(const ui::View& view) {
    return frameOf(view).origin;
}
double bottomPosition(const ui::View& view) {
    const auto f = frameOf(view);
    return f.y() + f.height();
}
double baselinePosition(const ui::View& view) {
    return bottomPosition(view);
}

void setWidth(ui::View& view, double width) {
    auto f = frameOf(view);
    f.size.width = ui::roundPoint(width);
    view.setFrame(f);
}
void setHeight(ui::View& view, double height) {
    auto f = frameOf(view);
    f.size.height = ui::roundPoint(height);
    view.setFrame(f);
}
void setSize(ui::View& view, ui::Size size) {
    auto f = frameOf(view);
    f.size = {ui::roundPoint(size.width), ui::roundPoint(size.height)};
    view.setFrame(f);
}
void setX(ui::View& view, double x) {
    auto f = frameOf(view);
    f.origin.x = x;
    view.setFrame(f);
}
void setY(ui::View& view, double y) {
    auto f = frameOf(view);
    f.origin.y = y;
    view.setFrame(f);
}
void setOrigin(ui::View& view, ui::Point origin) {
    auto f = frameOf(view);
    f.origin = origin;
    view.setFrame(f);
}

void positionAtX(ui::View& view, double x) {
    setX(view, ui::roundPoint(x));
}
void positionAtY(ui::View& view, double y) {
    setY(view, ui::roundPoint(y));
}
void positionAtXAndY(ui::View& view, double x, double y) {
    setOrigin(view, {ui::roundPoint(x), ui::roundPoint(y)});
}
void positionAtXAndYWithWidth(ui::View& view, double x, double y, double width) {
    auto f = frameOf(view);
    f.origin = {ui::roundPoint(x), ui::roundPoint(y)};
    f.size.width = width;
    view.setFrame(f);
}
void positionAtXAndYWithHeight(ui::View& view, double x, double y, double height) {
    auto f = frameOf(view);
    f.origin = {ui::roundPoint(x), ui::roundPoint(y)};
    f.size.height = height;
    view.setFrame(f);
}
void positionAtXWithHeight(ui::View& view, double x, double height) {
    auto f = frameOf(view);
    f.origin.x = ui::roundPoint(x);
    f.size.height = height;
    view.setFrame(f);
}

void centerInSuperView(ui::View& view) {
    const auto outer = superSize(view);
    if (!outer) {
        return;
    }
    const auto own = size(view);
    positionAtXAndY(view, ui::roundPoint((outer->width - own.width) / 2),
                    ui::roundPoint((outer->height - own.height) / 2));
}

void aestheticCenterInSuperView(ui::View& view) {
    const auto outer = superSize(view);
    if (!outer) {
        return;
    }
    const auto own = size(view);
    positionAtXAndY(
        view, ui::roundPoint((outer->width - own.width) / 2),
        ui::roundPoint(ui::roundPoint((outer->height - own.height) / 2) - outer->height / 8));
}

void centerAtX(ui::View& view) {
    const auto outer = superSize(view);
    if (!outer) {
        return;
    }
    positionAtX(view, ui::roundPoint((outer->width - width(view)) / 2));
}

void centerAtXQuarter(ui::View& view) {
    const auto outer = superSize(view);
    if (!outer) {
        return;
    }
    positionAtX(view, ui::roundPoint(outer->width / 4 - width(view) / 2));
}

void centerAtX3Quarter(ui::View& view) {
    const auto outer = superSize(view);
    if (!outer) {
        return;
    }
    centerAtXQuarter(view);
    positionAtX(view, ui::roundPoint(x(view) + outer->width / 2));
}

void bringToFront(ui::View& view) {
    if (auto* parent = view.superview()) {
        parent->bringSubviewToFront(&view);
    }
}

void sendToBack(ui::View& view) {
    if (auto* parent = view.superview()) {
        parent->sendSubviewToBack(&view);
    }
}

}  // namespace layout
