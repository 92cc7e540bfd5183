#pragma once
// One app at a time on a documents folder, and only on one it can write.
//
// Two processes on the same folder would share its stores and its account:
// each signs in and takes the other's connection, over and over. So the app
// claims the folder before anything else touches it, with an exclusive
// flock on the folder itself, held for the life of the process. The kernel
// lets go of it whenever the process ends, kill -9 included, so a start after
// a crash never finds a stale claim. A folder the app cannot write (a
// read-only one, a file where the folder should be) is refused the same way:
// the app could neither keep messages nor sign in there.
//
// The folder holds the session cookie, the stores and the account: it is
// its user's alone (0700; the app makes its files 0600, whatever the umask,
// VeskoMain.cpp). A folder that others can read, which an earlier version
// left (or a hand made), is made private at the claim, and once, every
// folder (0700) and file (0600) in it.

#include <filesystem>
#include <string>

#include "platform/foundation/Result.h"

namespace shell {

// Why a folder was refused, for words of the app's own (FolderRefusalAlert.h).
struct FolderRefusal {
    enum class Reason { kHeld, kNotAFolder, kCannotMake, kUnwritable };
    Reason reason = Reason::kUnwritable;
    std::filesystem::path folder;
    // The system's error number (errno) that caused it, 0 for none; the
    // alert says it in the app's words.
    int error = 0;
};

class DocumentsFolderLock {
  public:
    // Makes the folder when it is missing, checks that it can be written and
    // claims it; the error says why not, in words for the person starting
    // the app, and `refusal` (when given) says it to the app.
    static foundation::Result<DocumentsFolderLock> claim(const std::filesystem::path& folder,
                                                         FolderRefusal* refusal = nullptr);

    DocumentsFolderLock(DocumentsFolderLock&& other) noexcept;
    DocumentsFolderLock& operator=(DocumentsFolderLock&& other) noexcept;
    DocumentsFolderLock(const DocumentsFolderLock&) = delete;
    DocumentsFolderLock& operator=(const DocumentsFolderLock&) = delete;
    // Gives the claim up.
    ~DocumentsFolderLock();

    // The entries one claim makes private at most: more than an earlier
    // version's folder holds; the folder itself is private all the same.
    static constexpr std::size_t kMaxPrivatizedEntries = 1'000'000;

  private:
    explicit DocumentsFolderLock(int fd) : fd_(fd) {}
    // When the folder (open as `folderFd`) is readable by others: makes it
    // and, up to `limit` entries, everything in it private; true when it did.
    static bool keepPrivate(int folderFd, const std::filesystem::path& folder,
                            std::size_t limit);
    int fd_ = -1;
};

}  // namespace shell
