#include "platform/foundation/FileManager.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace foundation::files {

namespace {

std::mutex rootMutex;
Path rootOverride;

Status errnoStatus(int error, std::string_view what, const Path& path) {
    return Status(error, std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

Status ecStatus(const std::error_code& ec, std::string_view what, const Path& path) {
    return Status(ec.value() != 0 ? ec.value() : EIO,
                  std::string(what) + " " + path.string() + ": " + ec.message());
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

Path homeDirectory() {
    std::string home = environment("HOME");
    if (!home.empty()) {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return fs::temp_directory_path();
}

Path ensured(Path dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

bool writeAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Makes a rename or a new entry durable: the folder's own entry list is
// flushed too. Best effort, as some file systems refuse fsync on folders.
void syncDirectory(const Path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A hidden temporary name beside `target`, short enough for NAME_MAX.
std::string temporaryTemplate(const Path& target) {
    std::string stem = target.filename().string();
    if (stem.size() > 200) {
        stem.resize(200);
    }
    return (target.parent_path() / ("." + stem + ".tmp-XXXXXX")).string();
}

// rename() that refuses to replace an existing destination.
int renameNoReplace(const Path& from, const Path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // The file system cannot check for us; a narrow window remains.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) {
        return EEXIST;
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

Path directoryOf(const Path& file) {
    Path dir = file.parent_path();
    return dir.empty() ? Path(".") : dir;
}

}  // namespace

Path rootDirectory() {
    {
        std::lock_guard lock(rootMutex);
        if (!rootOverride.empty()) {
            return rootOverride;
        }
    }
    if (std::string home = environment("KOVARA_HOME"); !home.empty()) {
        return home;
    }
    if (std::string data = environment("XDG_DATA_HOME"); !data.empty()) {
        return Path(data) / "kovara";
    }
    return homeDirectory() / ".local" / "share" / "kovara";
}

void setRootDirectory(Path root) {
    std::lock_guard lock(rootMutex);
    rootOverride = std::move(root);
}

Path documentsDirectory() {
    return ensured(rootDirectory() / "Documents");
}
Path cachesDirectory() {
    return ensured(rootDirectory() / "Caches");
}
Path preferencesDirectory() {
    return ensured(rootDirectory() / "Preferences");
}

Status createDirectories(const Path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        return ecStatus(ec, "create folder", dir);
    }
    if (!fs::is_directory(dir, ec)) {
        return errnoStatus(ENOTDIR, "create folder", dir);
    }
    return Status::ok();
}

Status writeAtomically(const Path& file, std::string_view bytes) {
    if (file.filename().empty()) {
        return errnoStatus(EISDIR, "write", file);
    }
    std::string temporary = temporaryTemplate(file);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return errnoStatus(errno, "write", file);
    }
    // Keep the permissions of the file being replaced; new files stay private.
    struct stat existing {};
    if (::stat(file.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(fd, existing.st_mode & 07777);
    }
    int error = 0;
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return errnoStatus(error, "write", file);
    }
    syncDirectory(directoryOf(file));
    return Status::ok();
}

Result<std::string> readFile(const Path& file, std::uintmax_t maxBytes) {
    // Non-blocking so that a FIFO in the way cannot hang the caller; only
    // regular files are read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errnoStatus(errno, "read", file);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return errnoStatus(error, "read", file);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return errnoStatus(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, "read", file);
    }
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return Status(EFBIG, "read " + file.string() + ": larger than " + std::to_string(maxBytes) +
                                 " bytes");
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            return errnoStatus(error, "read", file);
        }
        if (got == 0) {
            break;
        }
        // The file may grow while it is read.
        if (content.size() + static_cast<std::size_t>(got) > maxBytes) {
            ::close(fd);
            return Status(EFBIG, "read " + file.string() + ": larger than " +
                                     std::to_string(maxBytes) + " bytes");
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

bool exists(const Path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool isDirectory(const Path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

Result<std::vector<Path>> contentsOfDirectory(const Path& dir, Recursion recursion) {
    std::error_code ec;
    std::vector<Path> entries;
    if (recursion == Recursion::kYes) {
        fs::recursive_directory_iterator it(dir, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            entries.push_back(it->path());
        }
    } else {
        fs::directory_iterator it(dir, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            entries.push_back(it->path());
        }
    }
    if (ec) {
        return ecStatus(ec, "list", dir);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

Result<std::uintmax_t> sizeOf(const Path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) {
        return ecStatus(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory),
                        "size of", path);
    }
    if (fs::is_regular_file(status)) {
        const std::uintmax_t size = fs::file_size(path, ec);
        if (ec) {
            return ecStatus(ec, "size of", path);
        }
        return size;
    }
    if (!fs::is_directory(status)) {
        return std::uintmax_t{0};
    }
    std::uintmax_t total = 0;
    fs::recursive_directory_iterator it(path, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code entryError;
        if (it->is_regular_file(entryError) && !it->is_symlink(entryError)) {
            const std::uintmax_t size = it->file_size(entryError);
            if (!entryError) {
                total += size;
            }
        }
    }
    if (ec) {
        return ecStatus(ec, "size of", path);
    }
    return total;
}

Status copy(const Path& from, const Path& to) {
    std::error_code ec;
    const fs::file_status source = fs::symlink_status(from, ec);
    if (ec || !fs::exists(source)) {
        return errnoStatus(ENOENT, "copy", from);
    }
    if (fs::exists(fs::symlink_status(to, ec))) {
        return errnoStatus(EEXIST, "copy to", to);
    }
    if (fs::is_directory(source)) {
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove_all(to, ignored);
            return ecStatus(ec, "copy", from);
        }
        return Status::ok();
    }
    // A file appears at the destination complete or not at all.
    std::string temporary = temporaryTemplate(to);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return errnoStatus(errno, "copy to", to);
    }
    ::close(fd);
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        ::unlink(temporary.c_str());
        return ecStatus(ec, "copy", from);
    }
    if (const int error = renameNoReplace(temporary, to); error != 0) {
        ::unlink(temporary.c_str());
        return errnoStatus(error, "copy to", to);
    }
    syncDirectory(directoryOf(to));
    return Status::ok();
}

Status move(const Path& from, const Path& to) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(from, ec))) {
        return errnoStatus(ENOENT, "move", from);
    }
    const int error = renameNoReplace(from, to);
    if (error == 0) {
        syncDirectory(directoryOf(to));
        return Status::ok();
    }
    if (error != EXDEV) {
        return errnoStatus(error, "move to", to);
    }
    // Another file system: copy, then drop the source only once the copy is whole.
    if (Status copied = files::copy(from, to); !copied) {
        return copied;
    }
    return files::remove(from);
}

Status remove(const Path& path) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) {
        return errnoStatus(ENOENT, "remove", path);
    }
    fs::remove_all(path, ec);
    if (ec) {
        return ecStatus(ec, "remove", path);
    }
    return Status::ok();
}

}  // namespace foundation::files
