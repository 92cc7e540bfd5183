#pragma once
// Tells when a file changes: written and closed, replaced by a rename,
// created or removed. It watches the file's folder with inotify, so a file
// that is replaced (as editors and atomic writers do) stays watched. Each
// batch of changes the kernel reports at once becomes one call of `changed`,
// on `queue` (the main queue when null). One thread per watcher waits in
// poll(); the destructor wakes and joins it.

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Result.h"

namespace foundation {

class FileWatcher {
  public:
    // An error when the folder does not exist or inotify is unavailable.
    static Result<std::unique_ptr<FileWatcher>> watch(std::filesystem::path file,
                                                      std::function<void()> changed,
                                                      QueuePtr queue = nullptr);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

  private:
    FileWatcher(int inotifyFd, int stopFd, std::string name, std::function<void()> changed,
                QueuePtr queue);
    void run();

    int inotifyFd_;
    int stopFd_;
    std::string name_;
    std::function<void()> changed_;
    QueuePtr queue_;
    std::thread thread_;
};

}  // namespace foundation
