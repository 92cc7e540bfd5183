// Voice clips as they arrive from peers: the bytes through the decoder, which
// finds the container by content. What it decodes must be whole frames of the
// format it reports, within the length it allows.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/av/AudioDecoder.h"

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto decoded = av::decodeAudio(bytes);
    if (decoded) {
        check(decoded->format.sampleRate > 0);
        check(decoded->format.channels == 1 || decoded->format.channels == 2);
        check(decoded->samples.size() % static_cast<std::size_t>(decoded->format.channels) == 0);
        check(decoded->durationSeconds() <= av::kMaxDecodedSeconds + 1);
    } else {
        check(!decoded.status().message().empty());
    }
    return 0;
}
