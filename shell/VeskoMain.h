#pragma once
// The process entry of the app: reads the command line and the
// configuration, prepares the platform (files, device, screen, font,
// pictures and texts), wires the subsystems, launches the application
// delegate and runs the main loop in a window or headless.

#include <filesystem>

#include "platform/foundation/Result.h"
#include "shell/AppConfiguration.h"

namespace shell {

// The app's pictures and string tables: $KOVARA_RESOURCES when set, else the
// folder the build named.
std::filesystem::path resourcesFolder();

// Root folder, device profile, screen, text measurer, pictures and texts.
foundation::Status preparePlatform(const AppConfiguration& config,
                                   const std::filesystem::path& resources);

// The whole run; the process's exit code.
int veskoMain(int argc, char** argv);

}  // namespace shell
