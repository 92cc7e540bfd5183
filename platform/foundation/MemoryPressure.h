#pragma once
// The system's word that memory runs short, which the phone gives the app as
// a memory warning. On Linux it comes from the kernel's pressure stall
// information: a trigger on /proc/pressure/memory ("some 150000 2000000":
// tasks stalled on memory for 150 ms within 2 s) wakes poll() with POLLPRI.
// Where PSI is missing, a cgroup v2 memory.events file serves: its "high",
// "max", "oom" and "oom_kill" counters rising means the group is squeezed.
// Each event becomes one call of `warning` on `queue` (the main queue when
// null). The descriptor is read on a `DescriptorReader`; destroying the
// monitor stops it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/DescriptorReader.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Result.h"

namespace foundation {

class MemoryPressureMonitor {
  public:
    struct Options {
        std::filesystem::path psiFile = "/proc/pressure/memory";
        std::string psiTrigger = "some 150000 2000000";
        // Empty: the memory.events of the process's own cgroup (v2).
        std::filesystem::path cgroupEventsFile;
    };
    enum class Source { Psi, CgroupEvents };

    // PSI first, then the cgroup's events; an error when neither can be watched.
    static Result<std::unique_ptr<MemoryPressureMonitor>> start(std::function<void()> warning,
                                                                Options options,
                                                                QueuePtr queue = nullptr);
    static Result<std::unique_ptr<MemoryPressureMonitor>> start(std::function<void()> warning) {
        return start(std::move(warning), Options{});
    }
    ~MemoryPressureMonitor();
    MemoryPressureMonitor(const MemoryPressureMonitor&) = delete;
    MemoryPressureMonitor& operator=(const MemoryPressureMonitor&) = delete;

    Source source() const { return source_; }

    // The counters of a memory.events text that signal pressure.
    static std::map<std::string, std::uint64_t> pressureCounters(std::string_view text);
    // memory.events of the cgroup named in a /proc/self/cgroup text (v2 line
    // "0::<path>"); empty when there is none.
    static std::filesystem::path cgroupEventsFileOf(std::string_view procSelfCgroup,
                                                    const std::filesystem::path& cgroupRoot =
                                                        "/sys/fs/cgroup");

  private:
    MemoryPressureMonitor(Source source, std::filesystem::path eventsFile,
                          std::function<void()> warning, QueuePtr queue);
    // Starts reading `fd` (taken in every case).
    static Result<std::unique_ptr<MemoryPressureMonitor>> reading(
        int fd, std::unique_ptr<MemoryPressureMonitor> monitor);
    // What poll reported on `fd`; false once nothing more will come.
    bool ready(int fd, short revents);
    bool countersRose();

    Source source_;
    std::filesystem::path eventsFile_;
    std::map<std::string, std::uint64_t> counters_;
    std::function<void()> warning_;
    QueuePtr queue_;
    // Last: its thread stops before the members it reads go.
    std::unique_ptr<DescriptorReader> reader_;
};

}  // namespace foundation
