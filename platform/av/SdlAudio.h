#pragma once
// The SDL audio subsystem, started once for the process on first use.

#include <string>

namespace av::detail {

// False with the reason when SDL has no audio driver here.
bool ensureSdlAudio(std::string* why = nullptr);

}  // namespace av::detail
