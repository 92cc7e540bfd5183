#pragma once
// The playing time of a received voice clip, read from its container's
// header: CAF (the phone's own iLBC recordings), WAV and AMR-NB (other
// clients). The file came over the network, so every length in it is
// checked against the file itself; anything unreadable is nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace messaging {

// Voice clips are short; a larger file is not read.
inline constexpr std::uintmax_t kMaxVoiceFileBytes = 16 << 20;

std::optional<double> audioDurationSeconds(std::string_view bytes);
std::optional<double> audioDurationSecondsOfFile(const std::filesystem::path& file);
// The clip's length as a row stores it: whole seconds, at least two digits.
std::optional<std::string> voiceLengthTextOfFile(const std::filesystem::path& file);

}  // namespace messaging
