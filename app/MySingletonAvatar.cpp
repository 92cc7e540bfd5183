#include "app/MySingletonAvatar.h"

#include <filesystem>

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

ui::Image MySingletonAvatar::getYouAvatar() {
    MySingleton& app = self();
    auto path = foundation::safeJoin(app.getSpecialImagePath(), getUserAvatarImageName("jpg"));
    if (path && app.isExistsAtPath(path->string())) {
        if (auto image = media::imageWithContentsOfFile(*path))
            return *image;
    }
    return media::ImageResources::shared().imageNamed(kDefaultAvatarImageName);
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
