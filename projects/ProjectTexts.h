#pragma once
// Small readings the project screens share: a reply member as text, the
// integer at the start of a text, the business stages by number and the
// short date of a task row.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace projects {

// The member in its text form; absent, or of a type without one, is "".
std::string memberText(const foundation::Json& object, std::string_view key);
// The member only when it is a text: for names, titles and descriptions,
// which a number or any other type does not stand for; else "".
std::string memberWords(const foundation::Json& object, std::string_view key);

// The integer a text starts with: blanks skipped, an optional sign, the
// digits up to the first other character; no digits give 0. Saturates
// instead of overflowing.
long long leadingInt(std::string_view text);

// The seven business stages of a task, "1" 方案报价 to "7" 奖励发放; nothing
// outside 1 to 7.
std::optional<std::string> businessStageName(std::string_view number);

// "yyyy-MM-dd HH:mm:ss" as "yyyy/MM/dd"; "" for a text of another shape.
std::string slashDate(std::string_view dateTime);

// The fixed failure texts and the alert every project screen shows.
inline constexpr const char* kConnectFailed = "连接失败，请检查你的网络设置。";
inline constexpr const char* kServerBusy = "当前服务器繁忙或网络异常,请稍后再试!";

// What a reply means for a screen: ok, or the text its alert shows
// (`descKey` is the member holding the server's failure text).
struct ReplyCheck {
    bool ok = false;
    std::string failure;
};
ReplyCheck checkReply(const foundation::Json& reply, const foundation::Status& error,
                      std::string_view descKey);

}  // namespace projects
