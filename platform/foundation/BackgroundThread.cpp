#include "platform/foundation/BackgroundThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

namespace foundation {

namespace {

// A niceness of 10 gives the thread about a tenth of a core's time against
// a thread of the default niceness on the same core.
constexpr int kBackgroundNiceness = 10;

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
    (void)::setpriority(PRIO_PROCESS, tid, kBackgroundNiceness);
    (void)::syscall(SYS_ioprio_set, kIoprioWhoProcess, static_cast<int>(tid),
                    (kIoprioClassBestEffort << kIoprioClassShift) | kIoprioLowestLevel);
}

}  // namespace foundation
