#pragma once
// Frame operations on any view, for screens that lay themselves out in code.
//
// Each operation reads the view's current frame and changes only the values
// it names. "Rounded" means to the nearest whole point, halves away from
// zero; the plain setters (setX, setY, setOrigin) keep what they are given.
// The placing operations work from the superview's frame size and do
// nothing for a view without a superview.

#include "platform/ui/View.h"

namespace layout {

void removeSubviews(ui::View& view);

double width(const ui::View& view);
double height(const ui::View& view);
ui::Size size(const ui::View& view);
double x(const ui::View& view);
double xPosition(const ui::View& view);
double y(const ui::View& view);
double yPosition(const ui::View& view);
ui::Point origin(const ui::View& view);
// Origin y plus height.
double bottomPosition(const ui::View& view);
double baselinePosition(const ui::View& view);

// Rounded.
void setWidth(ui::View& view, double width);
void setHeight(ui::View& view, double height);
void setSize(ui::View& view, ui::Size size);
// Exactly as passed.
void setX(ui::View& view, double x);
void setY(ui::View& view, double y);
void setOrigin(ui::View& view, ui::Point origin);

// The origin parts rounded; a width or height given beside them is kept as it is.
void positionAtX(ui::View& view, double x);
void positionAtY(ui::View& view, double y);
void positionAtXAndY(ui::View& view, double x, double y);
void positionAtXAndYWithWidth(ui::View& view, double x, double y, double width);
void positionAtXAndYWithHeight(ui::View& view, double x, double y, double height);
void positionAtXWithHeight(ui::View& view, double x, double height);

void centerInSuperView(ui::View& view);
// Centred, then raised by an eighth of the superview's height: what the eye
// takes for the middle.
void aestheticCenterInSuperView(ui::View& view);
void centerAtX(ui::View& view);
// Centred on the superview's first quarter line, or on its three-quarter line.
void centerAtXQuarter(ui::View& view);
void centerAtX3Quarter(ui::View& view);

void bringToFront(ui::View& view);
void sendToBack(ui::View& view);

}  // namespace layout
