#pragma once
// Views the project screens share: the plain label and button they are
// built from, and the strip of people (staff, receivers, handlers): one
// 80 x 80 item per person, avatar and name, scrolling sideways when they do
// not fit.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "processes/found/TDFoundViewController.h"

class MySingleton;

namespace projects {

inline constexpr double kPersonItemSize = 80;

// A label in the system font.
std::shared_ptr<ui::Label> makeLabel(double size, const ui::Color& colour, const ui::Rect& frame = {},
                                     const std::string& text = {});
// A filled button with a white title and rounded corners.
std::shared_ptr<ui::Button> makeButton(const std::string& title, const ui::Color& fill, double cornerRadius);

// Empties `strip` and fills it with one item per record (`PHONE_NO` the
// avatar, `nameKey` the name); the content is as wide as the screen or the
// items, whichever is wider. An empty list leaves the strip empty and its
// content size as it was. The items do not react to taps until the caller
// wires them.
std::vector<std::shared_ptr<processes::TDItemListView>> fillPersonStrip(
    ui::ScrollView& strip, const foundation::Json& records, const char* nameKey, MySingleton& app,
    double screenWidth);

}  // namespace projects
