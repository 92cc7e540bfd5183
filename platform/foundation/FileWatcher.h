#pragma once
// Tells when a file changes: written and closed, replaced by a rename,
// created or removed. It watches the file's folder with inotify, so a file
// that is replaced (as editors and atomic writers do) stays watched. Each
// batch of changes the kernel reports at once becomes one call of `changed`,
// on `queue` (the main queue when null). Each watcher reads its inotify
// descriptor on a `DescriptorReader` of its own; destroying the watcher
// stops it.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/DescriptorReader.h"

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
    FileWatcher(std::string name, std::function<void()> changed, QueuePtr queue);
    // Reads every event waiting on `inotifyFd`; true when one names the file.
    bool readEvents(int inotifyFd) const;

    std::string name_;
    std::function<void()> changed_;
    QueuePtr queue_;
    // Last: its thread stops before the members it reads go.
    std::unique_ptr<DescriptorReader> reader_;
};

}  // namespace foundation
