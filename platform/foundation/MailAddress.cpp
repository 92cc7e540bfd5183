/*
 * Decides by syntax alone whether a text can serve as a mail address, without looking up the
 * domain.
 */
#include "platform/foundation/MailAddress.h"

namespace foundation {

bool isMailAddress(std::string_view address) {
    if (address.empty() || address.size() > kMaxMailAddressBytes)
        return false;
    const auto at = address.find('@');
    if (at == std::string_view::npos || at == 0 ||
        address.find('@', at + 1) != std::string_view::npos)
        return false;
    const std::string_view domain = address.substr(at + 1);
    if (domain.empty() || domain.find('.') == std::string_view::npos || domain.front() == '.' ||
        domain.back() == '.')
        return false;
    // Read as unsigned, so the bytes of UTF-8 characters (0x80 and up) don't turn negative and
    // fail the first comparison.
    for (unsigned char c : address) {
        if (c <= ' ' || c == 0x7f || c == ',' || c == ';' || c == '<' || c == '>')
            return false;
    }
    return true;
}

}  // namespace foundation
