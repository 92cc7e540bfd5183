// A scanned code's text through the panel's picture-code reading (an
// address comes out only when it is http(s) without spaces), and the same
// bytes as a small grey frame through the code reader (first two bytes:
// width and height).

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "media/TDScanResultView.h"
#include "platform/media/CodeReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto url = photos::TDScanResultView::pictureAddress(text)) {
        std::string scheme = url->substr(0, 8);
        for (char& c : scheme)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!scheme.starts_with("http://") && !scheme.starts_with("https://"))
            __builtin_trap();
        for (unsigned char c : *url)
            if (c <= 0x20 || c == 0x7f)
                __builtin_trap();
    }
    if (size >= 2) {
        media::GreyFrame frame;
        frame.width = data[0] + 1;
        frame.height = data[1] + 1;
        frame.pixels.assign(static_cast<std::size_t>(frame.width) * frame.height, 255);
        for (std::size_t i = 2; i < size && i - 2 < frame.pixels.size(); ++i)
            frame.pixels[i - 2] = data[i];
        media::CodeReader reader;
        (void)reader.scan(frame);
    }
    return 0;
}
