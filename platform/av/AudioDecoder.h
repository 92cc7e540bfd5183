#pragma once
// Decoding a whole sound file in memory with libavformat and libavcodec: the
// container is found by probing the bytes (never by the file's extension) and
// the first audio stream is decoded and converted (libswresample) to signed
// 16-bit frames. Voice clips arrive from other phones (CAF with iLBC or IMA4,
// AMR-NB, WAV), so every file is bounded in size and in decoded length.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/av/AudioSink.h"
#include "platform/foundation/Result.h"

namespace av {

// Larger files are refused before anything is read.
inline constexpr std::size_t kMaxAudioFileBytes = 64u << 20;
// Decoding stops with an error past this length (a clip lasts a minute).
inline constexpr double kMaxDecodedSeconds = 30 * 60;

struct DecodedAudio {
    AudioFormat format;
    std::vector<std::int16_t> samples;  // interleaved
    std::string container;               // libavformat's short name ("caf", "wav", "amr")
    std::string codec;                   // libavcodec's short name ("ilbc", "adpcm_ima_qt")

    std::int64_t frames() const {
        return format.channels > 0 ? static_cast<std::int64_t>(samples.size()) / format.channels : 0;
    }
    double durationSeconds() const {
        return format.sampleRate > 0 ? static_cast<double>(frames()) / format.sampleRate : 0;
    }
};

// Decodes to the stream's own rate, and to mono or stereo (more channels are
// mixed down to stereo). `out` with a rate or channel count other than 0
// converts to that instead.
foundation::Result<DecodedAudio> decodeAudio(std::string_view bytes, AudioFormat out = {0, 0});
foundation::Result<DecodedAudio> decodeAudioFile(const std::filesystem::path& file, AudioFormat out = {0, 0});

// The playing time, from decoding (container headers of other phones are not
// trusted to tell it).
foundation::Result<double> audioDurationSeconds(std::string_view bytes);

}  // namespace av
