#include "platform/foundation/OwnFiles.h"

#include <algorithm>
#include <mutex>
#include <system_error>

namespace foundation::files {

namespace fs = std::filesystem;

namespace {

std::mutex& foldersMutex() {
    static std::mutex m;
    return m;
}

std::vector<fs::path>& folders() {
    static std::vector<fs::path> f;
    return f;
}

// Whether `path` (canonical) lies in `folder` (canonical), component by component.
bool isInside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty())
            continue;  // a trailing separator
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

}  // namespace

void setOwnFolders(std::vector<fs::path> list) {
    std::vector<fs::path> canonical;
    for (const auto& folder : list) {
        std::error_code ec;
        fs::path c = fs::weakly_canonical(fs::absolute(folder, ec), ec);
        if (!ec && c.is_absolute())
            canonical.push_back(std::move(c));
    }
    std::lock_guard lock(foldersMutex());
    folders() = std::move(canonical);
}

std::vector<fs::path> ownFolders() {
    std::lock_guard lock(foldersMutex());
    return folders();
}

bool isOwnFile(const fs::path& file) {
    if (file.empty() || !file.is_absolute())
        return false;
    std::error_code ec;
    const fs::path real = fs::canonical(file, ec);
    if (ec || !fs::is_regular_file(real, ec) || ec)
        return false;
    const std::vector<fs::path> own = ownFolders();
    if (own.empty())
        return true;
    return std::any_of(own.begin(), own.end(), [&](const fs::path& f) { return isInside(real, f); });
}

fs::path ownFileAt(std::string_view address) {
    constexpr std::string_view kFileScheme = "file://";
    std::string_view path = address;
    if (address.substr(0, kFileScheme.size()) == kFileScheme)
        path = address.substr(kFileScheme.size());
    // A path says no more than a file's name: no queries, no control characters.
    if (path.empty() || path.front() != '/' ||
        std::any_of(path.begin(), path.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return {};
    fs::path file{std::string(path)};
    return isOwnFile(file) ? file : fs::path();
}

}  // namespace foundation::files
