#pragma once
// The text a notice's height is measured from (getTDNoticeMsgHeightForMessage):
// marked up, in the 15-point font, wrapped at any character with line
// spacing 3. A view drawing it within the chat text width takes that height
// less 10.

#include <string>

#include "platform/ui/AttributedString.h"

class MySingleton;

ui::AttributedString noticeMessageText(const MySingleton& app, const std::string& text);
