#pragma once
// Core Audio Format files of constant packet size: what the phones record
// voice into. We write IMA4 (Apple's IMA ADPCM, 34-byte packets of 64 frames)
// for our own recordings, and iLBC (50-byte packets of 240 frames, 30 ms
// mode) only for test fixtures, since no iLBC encoder exists here.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/foundation/Result.h"

namespace av {

struct CafPacketFormat {
    std::uint32_t formatId;        // 'ima4', 'ilbc'
    double sampleRate;
    std::uint32_t bytesPerPacket;
    std::uint32_t framesPerPacket;
    std::uint32_t channels;

    static CafPacketFormat ima4Mono(double sampleRate);
    static CafPacketFormat ilbc30Mono();
};

// A CAF file of `packets` (whole packets of the format's size, back to back).
foundation::Result<std::string> cafWithPackets(const CafPacketFormat& format, std::span<const std::uint8_t> packets);

// Encodes 16-bit mono PCM as IMA4 (libavcodec's adpcm_ima_qt) in a CAF file;
// the last packet is padded with silence.
foundation::Result<std::string> encodeIma4Caf(std::span<const std::int16_t> mono, int sampleRate);

// Writes through a temporary file and a rename, so a half-written clip never
// carries the final name.
foundation::Status writeFileAtomically(const std::filesystem::path& file, const std::string& bytes);

}  // namespace av
