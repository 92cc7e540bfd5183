#include "app/DownloadAddress.h"

#include <mutex>
#include <string_view>

#include "platform/foundation/OwnFiles.h"

namespace media {

namespace {

std::mutex& baseMutex() {
    static std::mutex m;
    return m;
}

std::function<std::string()>& registeredBase() {
    static std::function<std::string()> base;
    return base;
}

}  // namespace

bool isDownloadAddress(const std::string& downloadBase, const std::string& address) {
    if (downloadBase.empty() || address.size() <= downloadBase.size() || address.size() > 2048 ||
        address.compare(0, downloadBase.size(), downloadBase) != 0)
        return false;
    const std::string_view rest = std::string_view(address).substr(downloadBase.size());
    if (rest.find("..") != std::string_view::npos)
        return false;
    for (char c : rest) {
        if (c == '?' || c == '#' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

void setDownloadBase(std::function<std::string()> base) {
    std::lock_guard lock(baseMutex());
    registeredBase() = std::move(base);
}

std::string downloadBase() {
    std::function<std::string()> base;
    {
        std::lock_guard lock(baseMutex());
        base = registeredBase();
    }
    return base ? base() : std::string();
}

bool isMediaAddress(const std::string& address) {
    if (const std::string base = downloadBase(); !base.empty())
        return isDownloadAddress(base, address) || !foundation::files::ownFileAt(address).empty();
    for (std::string_view scheme : {"http://", "https://"}) {
        if (address.starts_with(scheme)) {
            const std::string_view host = std::string_view(address).substr(scheme.size(), 1);
            return !host.empty() && host != "/" && isDownloadAddress(std::string(scheme), address);
        }
    }
    return !foundation::files::ownFileAt(address).empty();
}

}  // namespace media
