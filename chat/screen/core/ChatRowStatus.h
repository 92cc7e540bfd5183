#pragma once
// The status views of a message cell, found by tag (every cell kind puts
// them where its layout wants): 2001 the status label, 2002 the sending
// spinner, 2003 the resend button, 2004 the body, 2005/5001 the read
// marker and time, 2006/2007 the marks shown while sending.

#include <string>

#include "chat/screen/cells/ChatCell.h"
#include "platform/ui/Color.h"

namespace ui {
class View;
}

namespace chatcore {

inline constexpr int kStatusLabelTag = kIMCellStatusLabelTag;
inline constexpr int kSendingIndicatorTag = kIMCellActivityTag;
inline constexpr int kResendButtonTag = kIMCellResendButtonTag;
inline constexpr int kBodyTag = kIMCellBodyTag;
inline constexpr int kReadMarkTag = 2005;
inline constexpr int kSendingMarkTag = 2006;
inline constexpr int kSendingMark2Tag = 2007;
inline constexpr int kTimeTag = 5001;

// Redraws a cell for a new delivery status ("0" to "4"): the spinner stops
// once the server has the message, the resend button shows for "4".
void redrawStatus(ui::View& cell, const std::string& status, const std::string& statusText,
                  const ui::Color& statusColor);

}  // namespace chatcore
