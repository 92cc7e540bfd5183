#include "app/services/DocumentOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <thread>

#include "app/services/DesktopViewer.h"

extern char** environ;

namespace {

// Types a desktop viewer shows without running anything.
constexpr std::array<std::string_view, 22> kReadableTypes = {
    "pdf", "txt", "rtf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt", "ods",
    "odp", "csv", "jpg", "jpeg", "png", "gif", "bmp", "webp", "mp3", "mp4", "wav"};

}  // namespace

std::string DesktopDocumentOpener::targetFor(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file(path);
    if (path.empty() || !fs::is_regular_file(file, ec))
        return {};
    std::string type = file.extension().string();
    if (!type.empty())
        type.erase(0, 1);
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto permissions = fs::status(file, ec).permissions();
    const bool executable =
        (permissions & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
        fs::perms::none;
    const bool readable =
        std::find(kReadableTypes.begin(), kReadableTypes.end(), type) != kReadableTypes.end();
    if (readable && !executable)
        return file.string();
    return file.parent_path().string();
}

bool DesktopDocumentOpener::open(const std::string& path) {
    const std::string target = targetFor(path);
    return !target.empty() && launchDesktopViewer(target);
}

bool launchDesktopViewer(const std::string& target) {
    if (target.empty())
        return false;
    // argv, not a shell: the name is never interpreted.
    std::string program = "xdg-open";
    std::array<char*, 3> argv = {program.data(), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}
