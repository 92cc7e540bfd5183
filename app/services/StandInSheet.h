#pragma once
// The views the window's stand-in sheets (text message, mail, share) are made
// of, so that the three look alike: a grey note saying what this machine
// does instead of the phone, and a pair of bordered buttons side by side.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {
class Button;
class Label;
class View;
}  // namespace ui

namespace standin {

// The sheet's width: its view's, or a phone's before it is laid out.
double sheetWidth(const ui::View& view);

// The sheet's name across its top: the sheets are presented without a bar.
std::shared_ptr<ui::Label> addTitle(ui::View& view, const std::string& text);

// A grey note of up to two lines.
std::shared_ptr<ui::Label> addNote(ui::View& view, ui::Rect frame, const std::string& text);

// Two buttons across the sheet's width at `y`, the first on the left.
void addButtonPair(ui::View& view, double y, const char* left, std::function<void()> leftAction,
                   const char* right, std::function<void()> rightAction);

// Recipients as a sheet shows them: "a, b, c".
std::string recipientsText(const std::vector<std::string>& recipients);

}  // namespace standin
