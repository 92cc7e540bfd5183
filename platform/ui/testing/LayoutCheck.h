#pragma once
// The layout check of the snapshot scenes: walks a drawn view tree as it is
// drawn and finds what a user would see as unfinished:
//   - a label whose text does not fit and that neither wraps nor truncates
//     it as its line-break mode says (the text is cut), or whose text is
//     cut by a view that clips it;
//   - a label or a control that something drawn after it covers, unless
//     that something says it overlays it there (View::setOverlays);
//   - a label or a control outside the scene or its scroll view's content;
//   - a control that can be tapped but is too small, or whose middle a tap
//     does not reach because another view takes it.
// Frames are given in the scene's coordinates (the root's bounds).

#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {
class View;
}

namespace ui::testing {

struct LayoutFinding {
    enum class Kind { TextCut, Clipped, Outside, Covered, TooSmall, Untappable };
    Kind kind;
    // What is wrong, with the views and their frames.
    std::string what;
};

const char* kindName(LayoutFinding::Kind kind);

// Below this in either side a control is not something a finger can tap.
inline constexpr double kMinimumTapSide = 12;

std::vector<LayoutFinding> checkLayout(View& root);

// The findings, one a line, each headed by the scene's name.
std::string describeFindings(const std::string& scene, const std::vector<LayoutFinding>& findings);

}  // namespace ui::testing
