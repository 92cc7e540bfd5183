/*
 * Turns raw server fields into text a screen can show, with a neutral result such as an empty
 * text, nothing or 0 where the input does not fit. The functions keep no state. The stage lookup
 * parses its number through leadingInt and so shares its tolerance of blanks and trailing
 * characters, while the date conversion insists on an exact shape. Reply checking leaves the
 * judgement to the net layer and supplies two localized texts for its failure message.
 */
#include "projects/ProjectTexts.h"

#include <array>
#include <cctype>
#include <limits>

#include "net/ReplyCheck.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"

namespace projects {

std::string memberText(const foundation::Json& object, std::string_view key) {
    return foundation::jsonMemberTextOr(object, key, "");
}

std::string memberWords(const foundation::Json& object, std::string_view key) {
    return foundation::jsonMemberStringOr(object, key);
}

long long leadingInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    // Below this bound one more digit still fits: the largest such value, 922337203685477570,
    // becomes at most 9223372036854775709.
    constexpr long long kMax = std::numeric_limits<long long>::max() / 10 - 9;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = value < kMax ? value * 10 + (text[i] - '0') : kMax;
    return negative ? -value : value;
}

std::optional<std::string> businessStageName(std::string_view number) {
    static constexpr std::array<const char*, 7> kStages = {"方案报价", "合同",     "发货",    "实施",
                                                           "竣工验收", "财务到账", "奖励发放"};
    const long long n = leadingInt(number);
    // Checked before the cast, since n - 1 for 0 would wrap to a huge index; " 3x" parses to 3 and
    // reads entry 2, 发货.
    if (n < 1 || n > 7)
        return std::nullopt;
    return std::string(kStages[static_cast<std::size_t>(n - 1)]);
}

std::string slashDate(std::string_view t) {
    // yyyy-MM-dd HH:mm:ss, digits where digits belong.
    static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
    // Equal lengths let one index walk both texts and keep the fixed offsets below in range.
    if (t.size() != kShape.size())
        return {};
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(t[i])) != 0;
        if (kShape[i] == 'd' ? !digit : t[i] != kShape[i])
            return {};
    }
    const int month = (t[5] - '0') * 10 + (t[6] - '0');
    const int day = (t[8] - '0') * 10 + (t[9] - '0');
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return {};
    return std::string(t.substr(0, 4)) + "/" + std::string(t.substr(5, 2)) + "/" +
           std::string(t.substr(8, 2));
}

ReplyCheck checkReply(const foundation::Json& reply, const foundation::Status& error,
                      std::string_view descKey) {
    const net::ReplyVerdict verdict = net::checkReply(reply, error, {"STATUS", descKey});
    if (verdict.ok())
        return {true, {}};
    return {false, verdict.message(foundation::localizedString(kConnectFailed),
                                   foundation::localizedString(kServerBusy))};
}

}  // namespace projects
