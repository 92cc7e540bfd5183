#include "messaging/reception/AudioDuration.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace messaging {
namespace {

void be(std::string& out, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void le(std::string& out, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A CAF file as the phone records iLBC: 8000 Hz, 240 frames in 50 bytes.
std::string caf(std::uint64_t packets, std::optional<std::int64_t> validFrames,
                std::int64_t dataSize = -2) {
    std::string out = "caff";
    be(out, 1, 2), be(out, 0, 2);
    out += "desc";
    be(out, 32, 8);
    be(out, std::bit_cast<std::uint64_t>(8000.0), 8);
    out += "ilbc";
    be(out, 0, 4), be(out, 50, 4), be(out, 240, 4), be(out, 1, 4), be(out, 0, 4);
    if (validFrames) {
        out += "pakt";
        be(out, 24, 8);
        be(out, packets, 8);
        be(out, static_cast<std::uint64_t>(*validFrames), 8);
        be(out, 0, 4), be(out, 0, 4);
    }
    out += "data";
    be(out,
       static_cast<std::uint64_t>(dataSize == -2 ? static_cast<std::int64_t>(4 + packets * 50)
                                                 : dataSize),
       8);
    be(out, 0, 4);
    out.append(packets * 50, '\x5a');
    return out;
}

std::string wav(std::uint32_t bytes, std::uint32_t byteRate = 16000) {
    std::string out = "RIFF";
    le(out, 36 + bytes, 4);
    out += "WAVEfmt ";
    le(out, 16, 4), le(out, 1, 2), le(out, 1, 2), le(out, 8000, 4), le(out, byteRate, 4);
    le(out, 2, 2), le(out, 16, 2);
    out += "data";
    le(out, bytes, 4);
    out.append(bytes, '\0');
    return out;
}

std::string amr(int frames) {
    std::string out = "#!AMR\n";
    for (int i = 0; i < frames; ++i) {
        out.push_back(static_cast<char>(7 << 3));  // 12.2 kbit/s: 31 bytes
        out.append(31, '\x11');
    }
    return out;
}

TEST(AudioDurationTest, ReadsTheContainersOfVoiceClips) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"caf with packet table", caf(264, 63200), 7.9},
        {"caf without packet table", caf(100, std::nullopt), 3.0},
        {"caf data to the end", caf(100, std::nullopt, -1), 3.0},
        {"wav", wav(126400), 7.9},
        {"amr", amr(395), 7.9},
        {"amr with a cut-off frame", amr(10) + std::string(1, 7 << 3) + "abc", 0.2},
        {"empty", "", std::nullopt},
        {"unknown", "OggS....", std::nullopt},
        {"wav without rate", wav(100, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto seconds = audioDurationSeconds(c.bytes);
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value()) << c.name;
        if (seconds) {
            EXPECT_NEAR(*seconds, *c.seconds, 1e-9) << c.name;
        }
    }
}

TEST(AudioDurationTest, HostileLengthsNeitherCrashNorHang) {
    std::string huge = "caff";
    be(huge, 1, 2), be(huge, 0, 2);
    huge += "desc";
    be(huge, 0x7fffffffffffffffULL, 8);  // claims more than there is
    huge += "short";
    EXPECT_EQ(audioDurationSeconds(huge), std::nullopt);

    std::string zeroChunks = "caff";
    be(zeroChunks, 1, 2), be(zeroChunks, 0, 2);
    for (int i = 0; i < 1000; ++i) {
        zeroChunks += "free";
        be(zeroChunks, 0, 8);
    }
    EXPECT_EQ(audioDurationSeconds(zeroChunks), std::nullopt);

    std::string nanRate = caf(10, 100);
    const std::uint64_t nan =
        std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN());
    std::string bits;
    be(bits, nan, 8);
    nanRate.replace(8 + 12, 8, bits);
    EXPECT_EQ(audioDurationSeconds(nanRate), std::nullopt);

    std::string riff = wav(10);
    riff.resize(30);  // cut inside "fmt "
    EXPECT_EQ(audioDurationSeconds(riff), std::nullopt);
}

}  // namespace
}  // namespace messaging
