#include "platform/foundation/DescriptorReader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace foundation {

Result<std::unique_ptr<DescriptorReader>> DescriptorReader::start(int fd, short events,
                                                                  Ready ready) {
    if (fd < 0)
        return Status::error("no descriptor to read");
    const int stop = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (stop < 0) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        return Status::error("eventfd: " + why);
    }
    return std::unique_ptr<DescriptorReader>(new DescriptorReader(fd, stop, events, std::move(ready)));
}

DescriptorReader::DescriptorReader(int fd, int stopFd, short events, Ready ready)
    : fd_(fd), stopFd_(stopFd), events_(events), ready_(std::move(ready)) {
    thread_ = std::thread([this] { run(); });
}

DescriptorReader::~DescriptorReader() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stopFd_, &one, sizeof one);
    if (thread_.joinable())
        thread_.join();
    ::close(fd_);
    ::close(stopFd_);
}

void DescriptorReader::run() {
    for (;;) {
        pollfd fds[2] = {{fd_, events_, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (fds[0].revents && !ready_(fds[0].revents))
            return;
    }
}

}  // namespace foundation
