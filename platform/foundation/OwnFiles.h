#pragma once
// The app's own files: those in the folders the app keeps its data in (its
// data root with documents and caches, the photo library, its resources).
// An address that came from outside (a server's reply, a message) may name a
// local file only when it is one of these, so no reply can make the app open
// /etc/passwd, a device or a pipe.
//
// The app sets the folders at launch. Until then (tests, tools) any regular
// file counts; devices, pipes and folders never do.

#include <filesystem>
#include <string_view>
#include <vector>

namespace foundation::files {

void setOwnFolders(std::vector<std::filesystem::path> folders);
std::vector<std::filesystem::path> ownFolders();

// Whether `file` is an existing regular file (links followed) inside one of
// the own folders. A relative path never is.
bool isOwnFile(const std::filesystem::path& file);

// The local path a "file://" address or an absolute path names, when it is
// an own file; empty otherwise (any other address included).
std::filesystem::path ownFileAt(std::string_view address);

}  // namespace foundation::files
