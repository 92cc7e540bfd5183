#pragma once
// The desktop's own viewers, which stand in for the apps a phone hands files
// and web addresses to.

#include <string>

// Hands `target` (a file, a folder or a web address) to the desktop's viewer
// for it through xdg-open, as an argument, never through a shell; false when
// the viewer could not be started.
bool launchDesktopViewer(const std::string& target);
