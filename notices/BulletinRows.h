#pragma once
// The rows of the bulletin list made from the server's records: the text's
// height, the short publish time and the new mark against the user's last
// read time (dates compared as texts, which their fixed form orders).

#include <string>

#include "platform/foundation/Json.h"

namespace notices {

// "0" new (published after the last read time), "1" read; without a read
// time everything reads as read.
std::string bulletinReadStatus(const std::string& lastReadTime, const std::string& publishDate);
// "yyyy-MM-dd HH:mm:ss" as "yy/MM/dd HH:mm"; any other text as it came.
std::string bulletinPublishTime(const std::string& publishDate);
// Each record (an object) as a row: a copy with `cellHeight` (the text's
// height in the system font of 15 within `textWidth`, written with "%f"),
// `publishtime` and `readStatus`. Anything but an object is left out.
foundation::Json bulletinRows(const foundation::Json& records, const std::string& lastReadTime,
                              double textWidth);

}  // namespace notices
