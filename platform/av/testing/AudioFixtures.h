#pragma once
// Small sound files for tests: a tone as 16-bit PCM or WAV, a phone's iLBC
// recording in CAF (any 50-byte packet decodes), an AMR-NB file.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/av/AudioSource.h"
#include "platform/av/CafFile.h"

namespace av::testing {

inline std::vector<std::int16_t> tone(double seconds, int sampleRate = 8000, double hz = 440, double amplitude = 0.5) {
    const auto n = static_cast<std::size_t>(seconds * sampleRate);
    std::vector<std::int16_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::int16_t>(amplitude * 32767 * std::sin(2 * M_PI * hz * static_cast<double>(i) / sampleRate));
    return out;
}

inline std::filesystem::path writeToneWav(const std::filesystem::path& file, double seconds, int sampleRate = 8000) {
    auto s = writeWavMono(file, tone(seconds, sampleRate), sampleRate);
    if (!s)
        throw std::runtime_error(s.message());
    return file;
}

// `seconds` of iLBC 30 ms frames with varied (meaningless) payloads.
inline std::string ilbcCaf(double seconds) {
    const auto packets = static_cast<std::size_t>(seconds * 8000 / 240);
    std::vector<std::uint8_t> data(packets * 50);
    std::uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return cafWithPackets(CafPacketFormat::ilbc30Mono(), data).value();
}

// `seconds` of AMR-NB 4.75 kbit/s frames (20 ms each) in the "#!AMR\n" storage format.
inline std::string amrFile(double seconds) {
    std::string out = "#!AMR\n";
    const auto frames = static_cast<std::size_t>(seconds * 50);
    for (std::size_t i = 0; i < frames; ++i) {
        out.push_back(static_cast<char>(0x04));  // mode 0, quality bit set
        out.append(12, static_cast<char>(i * 7));
    }
    return out;
}

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace av::testing
