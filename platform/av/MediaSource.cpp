/*
 * Decides whether a media address may be opened and with which libav protocols. Web addresses are
 * checked by their text alone; anything else has to resolve to one of the app's own files or is
 * refused.
 */
#include "platform/av/MediaSource.h"

#include <algorithm>

#include "platform/foundation/OwnFiles.h"

namespace av {

namespace {

constexpr std::size_t kMaxAddressBytes = 4096;
constexpr const char* kNetworkProtocols = "http,https,tls,tcp";
constexpr const char* kFileProtocol = "file";

// Only `text` is folded to lower case, so the prefix must already be lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
           });
}

}  // namespace

foundation::Result<MediaSource> checkMediaSource(std::string_view address) {
    if (address.empty() || address.size() > kMaxAddressBytes)
        return foundation::Status::error("no media address");
    // The unsigned cast keeps UTF-8 bytes from 0x80 up from counting as negative and so as control
    // characters.
    if (std::any_of(address.begin(), address.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return foundation::Status::error("the media address has control characters");
    for (std::string_view scheme : {"http://", "https://"}) {
        if (!startsWithNoCase(address, scheme))
            continue;
        if (address.find_first_of(" \\") != std::string_view::npos)
            return foundation::Status::error("the media address has blanks");
        const std::string_view rest = address.substr(scheme.size());
        // Without a path, query or fragment the host is all of the rest. A port stays in it, and
        // an '@' is refused here but allowed further on.
        const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
        if (host.empty() || host.find('@') != std::string_view::npos)
            return foundation::Status::error("the media address has no host");
        return MediaSource{std::string(address), false, kNetworkProtocols};
    }
    const auto file = foundation::files::ownFileAt(address);
    if (file.empty())
        return foundation::Status::error("the media address is neither a web address nor the app's own file");
    return MediaSource{file.string(), true, kFileProtocol};
}

}  // namespace av
