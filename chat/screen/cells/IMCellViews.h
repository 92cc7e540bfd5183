#pragma once
// Small views every chat cell shares: the date separator at the top of a row
// and the colour of the status line under an own bubble.

#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// A transparent (w x 30) view with the text centred on the stretched
// "IM_cell_time_bg.png", bold white 12-point text; flexible side margins.
std::shared_ptr<ui::View> IMCellTimeLabelWithCellWidth(int width, const std::string& text);

// "0" grey, "1" to "3" brown, "4" red, anything else black.
ui::Color getIMSendStatusColor(const std::string& status);
