#include "platform/foundation/BackgroundThread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

namespace foundation {
namespace {

struct Seen {
    std::string name;
    int niceness = 0;
    int niceBefore = 0;
    int ioPriority = -1;
};

int nicenessOfThisThread() {
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

// Only the calling thread gives way: it is named and lowered, and the thread
// that started it keeps its own priority.
TEST(BackgroundThreadTest, NamesAndLowersOnlyTheCallingThread) {
    const int mine = nicenessOfThisThread();
    Seen seen;
    std::thread worker([&] {
        seen.niceBefore = nicenessOfThisThread();
        becomeBackgroundThread("vesko-check-and-more");
        char name[32] = {};
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
        seen.name = name;
        seen.niceness = nicenessOfThisThread();
        // ioprio_get: the class in the top bits, the level below.
        seen.ioPriority =
            static_cast<int>(::syscall(SYS_ioprio_get, 1, static_cast<int>(::syscall(SYS_gettid))));
    });
    worker.join();
    EXPECT_EQ(seen.name, "vesko-check-and");  // the system keeps 15 characters
    EXPECT_EQ(seen.niceness, std::min(seen.niceBefore + 10, 19));
    EXPECT_EQ(seen.ioPriority, (2 << 13) | 7);  // best effort, lowest level
    EXPECT_EQ(nicenessOfThisThread(), mine);
}

}  // namespace
}  // namespace foundation
