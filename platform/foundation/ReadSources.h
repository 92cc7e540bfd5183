#pragma once
// Descriptors the main thread reads when they are ready: what the kernel
// tells through a socket (the network's change events) arrives on the main
// run loop without a thread or a poll of its own.
//
// The sources live in one epoll set. RunLoop::run() (the run without a
// window) sleeps on it beside its posts, RunLoop::runUntil() looks at it,
// and a loop that sleeps somewhere else (the window waiting for input) adds
// fd() to its wait and calls runReady() when it is readable.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace foundation {

class ReadSources {
  public:
    using SourceId = std::uint64_t;
    // `onReadable` runs on the main thread each time `fd` has something to
    // read, and must read it (the source is level-triggered). The caller
    // keeps `fd` open until remove(). Any thread; 0 when it cannot be watched.
    static SourceId add(int fd, std::function<void()> onReadable);
    static void remove(SourceId id);
    static bool empty();

    // One descriptor, readable while any source is.
    static int fd();
    // Runs the handlers of the sources that are ready, without waiting;
    // returns how many ran. Main thread.
    static std::size_t runReady();
};

}  // namespace foundation
