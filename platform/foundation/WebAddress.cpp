#include "platform/foundation/WebAddress.h"

#include <algorithm>

namespace foundation {

bool isPlainWebAddress(std::string_view url, std::size_t maxBytes) {
    const std::size_t schemeEnd = url.starts_with("https://")  ? 8
                                  : url.starts_with("http://") ? 7
                                                               : 0;
    if (schemeEnd == 0 || url.size() <= schemeEnd || url.size() > maxBytes)
        return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
    });
}

}  // namespace foundation
