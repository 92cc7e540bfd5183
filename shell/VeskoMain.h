#pragma once
// The process entry of the app: reads the command line and the
// configuration, prepares the platform (files, device, screen, font,
// pictures and texts), wires the subsystems, launches the application
// delegate and runs the main loop in a window or headless.

#include <filesystem>
#include <functional>

#include "platform/foundation/Result.h"
#include "shell/AppConfiguration.h"

class AppDelegate;
class MySingleton;

namespace shell {

// The app's pictures and string tables: $KOVARA_RESOURCES when set, else the
// folder the build named.
std::filesystem::path resourcesFolder();

// Root folder, device profile, screen, text measurer, pictures and texts.
foundation::Status preparePlatform(const AppConfiguration& config,
                                   const std::filesystem::path& resources);

// What the app does when its window closes or it is told to stop: the
// delegate hears it is going, the timers stop, the messaging engine
// disconnects (and stops reconnecting), and the settings reach the disk.
// Nothing of the app may run while the process ends after this.
void quitApp(AppDelegate& delegate, MySingleton& app);

// The whole run; the process's exit code.
int veskoMain(int argc, char** argv);

// The same run, with `launched` called once the app has launched and
// before the main loop runs (a test program drives the screens there).
using LaunchedHook = std::function<void(AppDelegate&, MySingleton&)>;
int veskoMain(int argc, char** argv, const LaunchedHook& launched);

}  // namespace shell
