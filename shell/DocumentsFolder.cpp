#include "shell/DocumentsFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace shell {

namespace {

using foundation::Status;

std::string quoted(const std::filesystem::path& p) {
    return "\"" + p.string() + "\"";
}

Status unwritable(const std::filesystem::path& folder, int error, FolderRefusal* refusal) {
    if (refusal)
        *refusal = {FolderRefusal::Reason::kUnwritable, folder, error};
    return Status::error("the documents folder " + quoted(folder) + " cannot be written (" +
                         std::strerror(error) +
                         "); the app keeps its messages and settings there: make it writable "
                         "or start with --documents <another folder>");
}

// Whether a new file can be made in the folder, where the stores make theirs
// (journals, new databases). Tried rather than read off the mode bits, which
// say nothing of a read-only mount, nor to root.
int probeWrite(const std::filesystem::path& folder) {
    std::string name = (folder / ".vesko-write-XXXXXX").string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        // A full disk is the stores' to deal with (they keep nothing and
        // leave messages with the server); it is no reason not to start.
        return errno == ENOSPC || errno == EDQUOT ? 0 : errno;
    ::close(fd);
    ::unlink(name.c_str());
    return 0;
}

// Makes every folder under `root` 0700 and every file 0600, at most `limit`
// entries; links are left as they are (and not followed).
std::size_t privatizeTree(const std::filesystem::path& root, std::size_t limit) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    std::size_t seen = 0;
    for (; !ec && it != fs::recursive_directory_iterator() && seen < limit; it.increment(ec)) {
        ++seen;
        const auto status = it->symlink_status(ec);
        if (ec)
            break;
        std::error_code ignored;
        if (fs::is_directory(status))
            fs::permissions(it->path(), fs::perms(0700), fs::perm_options::replace, ignored);
        else if (fs::is_regular_file(status))
            fs::permissions(it->path(), fs::perms(0600), fs::perm_options::replace, ignored);
    }
    return seen;
}

}  // namespace

bool DocumentsFolderLock::keepPrivate(int folderFd, const std::filesystem::path& folder,
                                      std::size_t limit) {
    struct stat st {};
    if (::fstat(folderFd, &st) != 0 || (st.st_mode & 077) == 0)
        return false;
    // The folder first: once it is 0700 no one else reaches anything in it.
    ::fchmod(folderFd, 0700);
    privatizeTree(folder, limit);
    return true;
}

foundation::Result<DocumentsFolderLock> DocumentsFolderLock::claim(
    const std::filesystem::path& folder, FolderRefusal* refusal) {
    auto refuse = [&](FolderRefusal::Reason reason, int error, Status status) {
        if (refusal)
            *refusal = {reason, folder, error};
        return status;
    };
    std::error_code ec;
    const auto status = std::filesystem::status(folder, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        return refuse(FolderRefusal::Reason::kNotAFolder, 0,
                      Status::error("the documents folder " + quoted(folder) +
                                    " is a file, not a folder; move it away or start with "
                                    "--documents <another folder>"));
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return refuse(FolderRefusal::Reason::kCannotMake, ec.value(),
                      Status::error("cannot make the documents folder " + quoted(folder) + " (" +
                                    ec.message() + "); start with --documents <another folder>"));
    }
    // The claim is on the folder itself: no file to make on a full disk,
    // none left behind.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return unwritable(folder, errno, refusal);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK)
            return unwritable(folder, error, refusal);
        return refuse(
            FolderRefusal::Reason::kHeld, 0,
            Status::error("the documents folder " + quoted(folder) +
                          " is in use by another vesko; one app runs on a folder at a time: "
                          "end that one, or start this one with --documents <another folder>"));
    }
    DocumentsFolderLock lock(fd);
    if (const int error = probeWrite(folder); error != 0)
        return unwritable(folder, error, refusal);
    keepPrivate(fd, folder, kMaxPrivatizedEntries);
    return foundation::Result<DocumentsFolderLock>(std::move(lock));
}

DocumentsFolderLock::DocumentsFolderLock(DocumentsFolderLock&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

DocumentsFolderLock& DocumentsFolderLock::operator=(DocumentsFolderLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

DocumentsFolderLock::~DocumentsFolderLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace shell
