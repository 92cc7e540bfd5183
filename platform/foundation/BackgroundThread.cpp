#include "platform/foundation/BackgroundThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace foundation {

namespace {

// Ten steps of niceness below the thread's own give it about a tenth of a
// core's time against a thread of its old niceness on the same core.
constexpr int kNicenessSteps = 10;
constexpr int kLowestNiceness = 19;

// ioprio_set(2): the best-effort class at its lowest level (7), for the
// calling thread. No header of the C library names these.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassBestEffort = 2;
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioLowestLevel = 7;

}  // namespace

void becomeBackgroundThread(const char* name) {
    ::pthread_setname_np(::pthread_self(), std::string(name).substr(0, 15).c_str());
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    // Failures leave the thread as it was: slower for the others, not wrong.
    errno = 0;
    const int niceness = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0)
        (void)::setpriority(PRIO_PROCESS, tid,
                            std::min(niceness + kNicenessSteps, kLowestNiceness));
    (void)::syscall(SYS_ioprio_set, kIoprioWhoProcess, static_cast<int>(tid),
                    (kIoprioClassBestEffort << kIoprioClassShift) | kIoprioLowestLevel);
}

}  // namespace foundation
