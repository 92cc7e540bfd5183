#pragma once
// A thread that waits in poll() on one descriptor and hands what poll
// reported to `ready`, on that thread, until `ready` returns false or the
// reader is destroyed. The destructor wakes the thread through an eventfd
// and joins it, so `ready` never runs once the destructor has returned.
// The reader owns the descriptor and closes it.

#include <functional>
#include <memory>
#include <thread>

#include "platform/foundation/Result.h"

namespace foundation {

class DescriptorReader {
  public:
    // Called with poll's revents for the descriptor; false ends the thread.
    using Ready = std::function<bool(short revents)>;

    // Takes `fd` in every case (closed on an error too). `events` is what
    // poll waits for (POLLIN, POLLPRI).
    static Result<std::unique_ptr<DescriptorReader>> start(int fd, short events, Ready ready);
    ~DescriptorReader();
    DescriptorReader(const DescriptorReader&) = delete;
    DescriptorReader& operator=(const DescriptorReader&) = delete;

  private:
    DescriptorReader(int fd, int stopFd, short events, Ready ready);
    void run();

    int fd_;
    int stopFd_;
    short events_;
    Ready ready_;
    std::thread thread_;
};

}  // namespace foundation
