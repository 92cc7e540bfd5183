#include "app/MySingletonAvatar.h"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <optional>

#include "app/MySingleton.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageResources.h"

namespace fs = std::filesystem;
namespace files = foundation::files;

std::string MySingletonAvatar::getUserAvatarImageName(const std::string& extension) {
    return self().userDefaults().string(kUserNameKey) + "_Avatar." + extension;
}

namespace {

// Tells one version of a file from another in one stat: a file written
// atomically is a new inode, one written in place a new change time.
std::optional<std::string> fileStamp(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

// The own avatar as last read: for which documents folder and user, from
// where, the file as it was then (none: it was missing) and the picture
// shown for it. Like the folder memory, one for the process.
struct OwnAvatar {
    std::mutex mutex;
    std::string key;
    std::string path;
    std::optional<std::string> stamp;
    ui::Image image;
};

OwnAvatar& ownAvatar() {
    static OwnAvatar* memory = new OwnAvatar;  // read by screens until exit
    return *memory;
}

}  // namespace

ui::Image MySingletonAvatar::getYouAvatar() {
    MySingleton& app = self();
    // Every screen that opens asks: the path is made once per user, and the
    // file read again only when it changed, so a replaced or removed file
    // shows.
    const std::string key =
        app.getIphoneLocationDocumentPath() + '\n' + app.userDefaults().string(kUserNameKey);
    OwnAvatar& own = ownAvatar();
    std::lock_guard lock(own.mutex);
    if (own.key != key) {
        auto path = foundation::safeJoin(app.getSpecialImagePath(), getUserAvatarImageName("jpg"));
        own.key = key;
        own.path = path ? path->string() : std::string();
        own.image = ui::Image();
    }
    const auto stamp = fileStamp(own.path);
    if (own.image.isNull() || stamp != own.stamp) {
        own.stamp = stamp;
        own.image = ui::Image();
        if (stamp) {
            if (auto image = media::imageWithContentsOfFile(own.path))
                own.image = *image;
        }
        if (own.image.isNull())
            own.image = media::ImageResources::shared().imageNamed(kDefaultAvatarImageName);
    }
    return own.image;
}

void MySingletonAvatar::loadLocalImage() {
    MySingleton& app = self();
    auto entries = files::contentsOfDirectory(app.getUserAvatarImagePath());
    if (!entries)
        return;
    for (const fs::path& entry : *entries) {
        const std::string name = entry.filename().string();
        if (name.rfind("image", 0) != 0)
            continue;
        const std::string rest = name.substr(5);
        // "<number>_<timestamp>_.<type>": the number may hold "_" itself, so
        // it is everything before the last two separators.
        const auto last = rest.rfind('_');
        if (last == std::string::npos || last == 0)
            continue;
        const auto beforeLast = rest.rfind('_', last - 1);
        if (beforeLast == std::string::npos)
            continue;
        const std::string number = rest.substr(0, beforeLast);
        if (!number.empty())
            app.setSaveImageFile(number, name);
    }
}

int MySingletonAvatar::deleteLocalOldImageForPhone(const std::string& number) {
    MySingleton& app = self();
    auto name = app.getSaveImageFile(number);
    if (!name)
        return 0;
    auto path = foundation::safeJoin(app.getUserAvatarImagePath(), *name);
    if (!path || !files::exists(*path))
        return 1;
    auto status = files::remove(*path);
    if (!status.isOk()) {
        debugTrace("deleteLocalOldImageForPhone: error is not null ..... error: %s",
                   status.message().c_str());
        return 1;
    }
    return 0;
}
