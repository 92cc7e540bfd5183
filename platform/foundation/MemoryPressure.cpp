#include "platform/foundation/MemoryPressure.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

namespace foundation {

namespace {

constexpr std::size_t kMaxEventsFileBytes = 4096;

std::string readSmallFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string text(kMaxEventsFileBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace

std::map<std::string, std::uint64_t> MemoryPressureMonitor::pressureCounters(
    std::string_view text) {
    std::map<std::string, std::uint64_t> counters;
    std::istringstream lines{std::string(text.substr(0, kMaxEventsFileBytes))};
    std::string key;
    std::string value;
    while (lines >> key >> value) {
        if (key != "high" && key != "max" && key != "oom" && key != "oom_kill")
            continue;
        std::uint64_t number = 0;
        const char* end = value.data() + value.size();
        auto [at, error] = std::from_chars(value.data(), end, number);
        if (error != std::errc() || at != end)
            continue;
        counters[key] = number;
    }
    return counters;
}

std::filesystem::path MemoryPressureMonitor::cgroupEventsFileOf(
    std::string_view procSelfCgroup, const std::filesystem::path& cgroupRoot) {
    std::istringstream lines{std::string(procSelfCgroup.substr(0, kMaxEventsFileBytes))};
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.starts_with("0::/"))
            continue;
        const std::string relative = line.substr(4);
        if (relative.find("..") != std::string::npos)
            return {};
        return cgroupRoot / relative / "memory.events";
    }
    return {};
}

Result<std::unique_ptr<MemoryPressureMonitor>> MemoryPressureMonitor::start(
    std::function<void()> warning, Options options, QueuePtr queue) {
    if (!queue)
        queue = DispatchQueue::main();

    std::string why;
    if (!options.psiFile.empty()) {
        const int fd = ::open(options.psiFile.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && ::write(fd, options.psiTrigger.c_str(), options.psiTrigger.size() + 1) > 0)
            return reading(fd, std::unique_ptr<MemoryPressureMonitor>(new MemoryPressureMonitor(
                                   Source::Psi, {}, std::move(warning), std::move(queue))));
        why = options.psiFile.string() + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
    }

    auto events = options.cgroupEventsFile;
    if (events.empty())
        events = cgroupEventsFileOf(readSmallFile("/proc/self/cgroup"));
    if (!events.empty() && std::filesystem::exists(events)) {
        const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0 && inotify_add_watch(fd, events.c_str(), IN_MODIFY | IN_CLOSE_WRITE) >= 0)
            return reading(fd, std::unique_ptr<MemoryPressureMonitor>(new MemoryPressureMonitor(
                                   Source::CgroupEvents, events, std::move(warning),
                                   std::move(queue))));
        why += "; " + events.string() + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
    } else {
        why += "; no cgroup memory.events";
    }
    return Status::error("no memory pressure source (" + why + ")");
}

Result<std::unique_ptr<MemoryPressureMonitor>> MemoryPressureMonitor::reading(
    int fd, std::unique_ptr<MemoryPressureMonitor> monitor) {
    const short wanted = monitor->source_ == Source::Psi ? POLLPRI : POLLIN;
    auto reader = DescriptorReader::start(
        fd, wanted, [m = monitor.get(), fd](short revents) { return m->ready(fd, revents); });
    if (!reader.isOk())
        return reader.status();
    monitor->reader_ = std::move(reader).value();
    return monitor;
}

MemoryPressureMonitor::MemoryPressureMonitor(Source source, std::filesystem::path eventsFile,
                                             std::function<void()> warning, QueuePtr queue)
    : source_(source),
      eventsFile_(std::move(eventsFile)),
      warning_(std::move(warning)),
      queue_(std::move(queue)) {
    if (source_ == Source::CgroupEvents)
        counters_ = pressureCounters(readSmallFile(eventsFile_));
}

MemoryPressureMonitor::~MemoryPressureMonitor() = default;

// A counter counts once it was seen: a read that catches the file half
// written (a test's writer; the kernel's file is whole) forgets nothing.
bool MemoryPressureMonitor::countersRose() {
    bool rose = false;
    for (const auto& [key, value] : pressureCounters(readSmallFile(eventsFile_))) {
        auto it = counters_.find(key);
        if (it != counters_.end() && value > it->second)
            rose = true;
        if (it == counters_.end() || value > it->second)
            counters_[key] = value;
    }
    return rose;
}

bool MemoryPressureMonitor::ready(int fd, short revents) {
    // The trigger's file went away (PSI switched off): nothing more to hear.
    if (revents & (POLLERR | POLLNVAL))
        return false;
    bool warn = false;
    if (source_ == Source::Psi) {
        warn = (revents & POLLPRI) != 0;
    } else {
        alignas(inotify_event) char buffer[4096];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        warn = countersRose();
    }
    if (warn)
        queue_->async(warning_);
    return true;
}

}  // namespace foundation
