#include "platform/foundation/FileWatcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace foundation {

Result<std::unique_ptr<FileWatcher>> FileWatcher::watch(std::filesystem::path file,
                                                        std::function<void()> changed,
                                                        QueuePtr queue) {
    const auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    const std::string name = file.filename().string();
    if (name.empty())
        return Status::error("no file to watch in " + file.string());
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return Status::error(std::string("inotify: ") + std::strerror(errno));
    constexpr std::uint32_t kMask =
        IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;
    if (inotify_add_watch(fd, folder.c_str(), kMask | IN_ONLYDIR) < 0) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        return Status::error("cannot watch " + folder.string() + ": " + why);
    }
    std::unique_ptr<FileWatcher> watcher(
        new FileWatcher(name, std::move(changed), queue ? queue : DispatchQueue::main()));
    auto reader = DescriptorReader::start(fd, POLLIN, [w = watcher.get(), fd](short) {
        if (w->readEvents(fd))
            w->queue_->async(w->changed_);
        return true;
    });
    if (!reader.isOk())
        return reader.status();
    watcher->reader_ = std::move(reader).value();
    return watcher;
}

FileWatcher::FileWatcher(std::string name, std::function<void()> changed, QueuePtr queue)
    : name_(std::move(name)), changed_(std::move(changed)), queue_(std::move(queue)) {}

FileWatcher::~FileWatcher() = default;

bool FileWatcher::readEvents(int inotifyFd) const {
    alignas(inotify_event) char buffer[16 * 1024];
    bool ours = false;
    for (;;) {
        const ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A lost batch (queue overflow) may have held ours.
            if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && name_ == event->name))
                ours = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return ours;
}

}  // namespace foundation
