#pragma once
// How often this process's threads woke: the voluntary context switches
// from /proc/self/task (each wake-up of a thread ends with one), for tests
// that hold a thread to sleeping while it waits.

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace foundation::testing {

// Of the threads called `name`; of the calling thread when `name` is empty.
inline long wakeupsOf(const std::string& name) {
    long total = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    while (dirent* entry = tasks ? ::readdir(tasks) : nullptr) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::ifstream(dir + "/comm") >> comm;
        const bool self = name.empty() && std::atol(entry->d_name) == ::gettid();
        if (!self && (name.empty() || comm != name))
            continue;
        std::stringstream status;
        status << std::ifstream(dir + "/status").rdbuf();
        const std::string text = status.str();
        const auto at = text.find("voluntary_ctxt_switches:");
        if (at != std::string::npos)
            total += std::atol(text.c_str() + at + 24);
    }
    if (tasks)
        ::closedir(tasks);
    return total;
}

}  // namespace foundation::testing
