#include "messaging/reception/AudioDuration.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/foundation/FileManager.h"

namespace messaging {

namespace {

std::uint64_t readBE(std::string_view b, std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

std::uint64_t readLE(std::string_view b, std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = n; i > 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i - 1]);
    return v;
}

std::optional<double> positive(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    return seconds;
}

// Core Audio Format: "caff", then chunks of a 4-byte type and a 64-bit size.
std::optional<double> cafDuration(std::string_view b) {
    double sampleRate = 0;
    std::uint32_t bytesPerPacket = 0, framesPerPacket = 0;
    std::optional<std::int64_t> validFrames;
    std::optional<std::uint64_t> dataBytes;
    std::size_t at = 8;
    while (at + 12 <= b.size()) {
        const std::string_view type = b.substr(at, 4);
        const auto size = static_cast<std::int64_t>(readBE(b, at + 4, 8));
        const std::size_t body = at + 12;
        const std::size_t left = b.size() - body;
        // Only the data chunk may run to the end of the file (size -1).
        const std::size_t length = size < 0 ? left
                                   : static_cast<std::uint64_t>(size) > left
                                       ? left
                                       : static_cast<std::size_t>(size);
        if (type == "desc" && length >= 32) {
            sampleRate = std::bit_cast<double>(readBE(b, body, 8));
            bytesPerPacket = static_cast<std::uint32_t>(readBE(b, body + 16, 4));
            framesPerPacket = static_cast<std::uint32_t>(readBE(b, body + 20, 4));
        } else if (type == "pakt" && length >= 16) {
            validFrames = static_cast<std::int64_t>(readBE(b, body + 8, 8));
        } else if (type == "data" && length >= 4) {
            dataBytes = length - 4;  // after the edit count
        }
        if (size < 0)
            break;
        at = body + length;
    }
    if (!(sampleRate > 0))
        return std::nullopt;
    if (validFrames && *validFrames >= 0)
        return positive(static_cast<double>(*validFrames) / sampleRate);
    if (dataBytes && bytesPerPacket > 0 && framesPerPacket > 0) {
        const double packets = static_cast<double>(*dataBytes / bytesPerPacket);
        return positive(packets * framesPerPacket / sampleRate);
    }
    return std::nullopt;
}

// RIFF WAVE: the data chunk's size over the byte rate of "fmt ".
std::optional<double> wavDuration(std::string_view b) {
    std::uint32_t byteRate = 0;
    std::optional<std::uint64_t> dataBytes;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string_view type = b.substr(at, 4);
        const std::uint64_t size = readLE(b, at + 4, 4);
        const std::size_t body = at + 8;
        const std::size_t length = std::min<std::uint64_t>(size, b.size() - body);
        if (type == "fmt " && length >= 16)
            byteRate = static_cast<std::uint32_t>(readLE(b, body + 8, 4));
        else if (type == "data")
            dataBytes = length;
        at = body + length + (length & 1);
    }
    if (byteRate == 0 || !dataBytes)
        return std::nullopt;
    return positive(static_cast<double>(*dataBytes) / byteRate);
}

// AMR narrow band: 20 ms frames, each led by a byte that tells its size.
std::optional<double> amrDuration(std::string_view b) {
    static constexpr int kPayload[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 6, 5, 5, 0, 0, 0, 0};
    std::size_t at = 6;
    std::uint64_t frames = 0;
    while (at < b.size()) {
        const int type = (static_cast<unsigned char>(b[at]) >> 3) & 0x0F;
        at += 1 + static_cast<std::size_t>(kPayload[type]);
        if (at > b.size())
            break;  // a cut-off last frame is not played
        ++frames;
    }
    return frames * 0.02;
}

}  // namespace

std::optional<double> audioDurationSeconds(std::string_view bytes) {
    if (bytes.size() >= 8 && bytes.substr(0, 4) == "caff")
        return cafDuration(bytes);
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE")
        return wavDuration(bytes);
    if (bytes.substr(0, 6) == "#!AMR\n")
        return amrDuration(bytes);
    return std::nullopt;
}

std::optional<double> audioDurationSecondsOfFile(const std::filesystem::path& file) {
    auto bytes = foundation::files::readFile(file, kMaxVoiceFileBytes);
    if (!bytes.isOk())
        return std::nullopt;
    return audioDurationSeconds(*bytes);
}

std::optional<std::string> voiceLengthTextOfFile(const std::filesystem::path& file) {
    const auto seconds = audioDurationSecondsOfFile(file);
    if (!seconds)
        return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(std::floor(*seconds)));
    return std::string(text);
}

}  // namespace messaging
