#pragma once
// The app's folders and the file operations every layer uses. All data of the
// app lives under one root:
//
//   <root>/Documents     documents folder (databases, chat files, caches of records)
//   <root>/Caches        files that may be fetched again
//   <root>/Preferences   the user defaults file
//
// The root is $KOVARA_HOME when set, else $XDG_DATA_HOME/kovara, else
// ~/.local/share/kovara; setRootDirectory() overrides all of them (tests, the
// desktop run with several accounts).
//
// I/O failures come back as a Status whose code is the errno of the failing
// call (ENOENT, EEXIST, EACCES...), so callers can tell them apart.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"

namespace foundation::files {

using Path = std::filesystem::path;

// readFile refuses larger files unless asked for more.
inline constexpr std::uintmax_t kDefaultMaxReadBytes = 64 * 1024 * 1024;

Path rootDirectory();
// An empty path goes back to the environment's choice.
void setRootDirectory(Path root);

// Each is created with its parents when missing; a failure to create shows
// later, when something is written there.
Path documentsDirectory();
Path cachesDirectory();
Path preferencesDirectory();

Status createDirectories(const Path& dir);

// Replaces `file` as a whole or not at all: the bytes go to a temporary file in
// the same folder, are flushed to disk, then renamed over the target. On any
// failure the old content stays and no temporary file is left behind.
Status writeAtomically(const Path& file, std::string_view bytes);

// A regular file's whole content; EFBIG beyond maxBytes, EISDIR for a folder,
// EINVAL for anything else (FIFOs, devices).
Result<std::string> readFile(const Path& file, std::uintmax_t maxBytes = kDefaultMaxReadBytes);

bool exists(const Path& path);
bool isDirectory(const Path& path);

enum class Recursion { kNo, kYes };
// Full paths of the folder's entries, sorted by name, "." and ".." excluded.
// Recursive listing does not follow symbolic links to folders.
Result<std::vector<Path>> contentsOfDirectory(const Path& dir,
                                              Recursion recursion = Recursion::kNo);

// The size of a file, or the sum of the sizes of the regular files in a folder
// and its subfolders.
Result<std::uintmax_t> sizeOf(const Path& path);

// Like the phone's file manager, move and copy refuse an existing destination
// (EEXIST); remove it first to replace it. Folders are copied recursively.
Status move(const Path& from, const Path& to);
Status copy(const Path& from, const Path& to);
// Removes a file or a folder with everything in it; ENOENT when nothing is there.
Status remove(const Path& path);

}  // namespace foundation::files
