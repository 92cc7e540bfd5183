#include "app/MySingletonStorage.h"

#include <cstdio>
#include <filesystem>

#include "app/GlobalCache.h"
#include "app/MadeFolders.h"
#include "app/MySingleton.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"

namespace fs = std::filesystem;
namespace files = foundation::files;

namespace {

std::string normalised(const fs::path& path) {
    return path.lexically_normal().string();
}

std::string lastPathComponent(std::string_view url) {
    while (!url.empty() && url.back() == '/')
        url.remove_suffix(1);
    auto slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

void add(KeepSet& keep, const std::optional<std::string>& path) {
    if (path)
        keep.insert(normalised(*path));
}

// Both halves of a "server part;local part" field of a speaking picture;
// nothing unless the field holds exactly two.
std::optional<std::pair<std::string, std::string>> pairOf(const std::string& field) {
    const auto semicolon = field.find(';');
    if (semicolon == std::string::npos || field.find(';', semicolon + 1) != std::string::npos)
        return std::nullopt;
    return std::pair{field.substr(0, semicolon), field.substr(semicolon + 1)};
}

}  // namespace

std::int64_t MySingletonStorage::fileSizeAtPath(const std::string& path) const {
    if (path.empty() || !files::exists(path))
        return 0;
    auto size = files::sizeOf(path);
    return size ? static_cast<std::int64_t>(*size) : 0;
}

std::int64_t MySingletonStorage::folderSizeAtPath(const std::string& path) const {
    if (path.empty() || !files::isDirectory(path))
        return 0;
    auto size = files::sizeOf(path);
    return size ? static_cast<std::int64_t>(*size) : 0;
}

std::vector<std::string> MySingletonStorage::messageFolders() {
    MySingleton& app = self();
    return {app.getImageInfoPath(), app.getAvInfoPath(), app.getFileInfoPath()};
}

std::int64_t MySingletonStorage::getLocalCacheSize() {
    MySingleton& app = self();
    std::int64_t total = 0;
    for (const std::string& folder : messageFolders())
        total += folderSizeAtPath(folder);
    total += folderSizeAtPath(app.getUserAvatarImagePath());
    total += folderSizeAtPath(app.getEnterSynInfoPath());
    total += folderSizeAtPath(app.getVeskoCachePath());
    return total;
}

std::string MySingletonStorage::stringValueForSize(std::int64_t bytes) const {
    char text[64];
    if (bytes >= 1024 * 1024) {
        std::snprintf(text, sizeof text, "%0.2f M",
                      static_cast<double>(static_cast<float>(bytes) / 1024.0f / 1024.0f));
    } else {
        std::snprintf(text, sizeof text, "%0.2f KB",
                      static_cast<double>(static_cast<float>(bytes) / 1024.0f));
    }
    return text;
}

bool MySingletonStorage::removeFileAtPath(const std::string& path) const {
    if (path.empty())
        return true;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
        return true;
    auto status = files::remove(path);
    if (!status.isOk()) {
        debugTrace("%s remove file error: %s", __func__, status.message().c_str());
        return false;
    }
    return true;
}

bool MySingletonStorage::removeAllFolderFileAtPath(const std::string& path) const {
    if (path.empty())
        return true;
    if (!files::isDirectory(path)) {
        debugTrace("%s 该路径不是一个目录 folderPath: %s", __func__, path.c_str());
        return false;
    }
    auto status = files::remove(path);
    // One of the app's folders may have gone with it: made again when next used.
    madefolders::forgetAll();
    if (!status.isOk()) {
        debugTrace("%s remove file error: %s", __func__, status.message().c_str());
        return false;
    }
    return true;
}

bool MySingletonStorage::removeFolderAtPath(const std::string& path,
                                            const std::optional<KeepSet>& keep) const {
    if (!keep || keep->empty())
        return removeAllFolderFileAtPath(path);
    auto entries = files::contentsOfDirectory(path, files::Recursion::kYes);
    if (!entries)
        return true;
    for (const fs::path& entry : *entries) {
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(entry, ec)))
            continue;
        if (keep->count(normalised(entry))) {
            debugTrace("改文件有与之对应的待发消息或发送未成功消息不能删除 filePath: %s",
                       entry.c_str());
            continue;
        }
        removeFileAtPath(entry.string());
    }
    return true;
}

KeepSet MySingletonStorage::filesOfMessage(const MessageFileFields& m) {
    MySingleton& app = self();
    KeepSet keep;
    // Each of address and name on its own: a message may have a file under
    // either, and every one it points to stays.
    const auto picture = [&](const std::string& url, const std::string& name) {
        add(keep, app.getIMImagePathWithURL(url, ""));
        add(keep, app.getIMImagePathWithURL("", name));
    };
    const auto voice = [&](const std::string& url, const std::string& name) {
        add(keep, app.getIMAVPathWithURL(url, ""));
        add(keep, app.getIMAVPathWithURL("", name));
    };
    const auto document = [&](const std::string& name) {
        add(keep, app.isHaveFileWithName(name));
        // Documents fetched before they had names of their own lie in the
        // document folder under the message's name.
        if (MySingletonPath::isUsableFileText(name))
            if (auto old = foundation::safeJoin(app.getFileInfoPath(), name);
                old.isOk() && foundation::files::exists(*old))
                add(keep, std::optional<std::string>(old->string()));
    };
    const auto documentCopy = [&](const std::string& url, const std::string& name) {
        add(keep, app.getDocFilePathWithUrl(url, name));
    };
    const std::string& style = m.style;
    if (style == "2") {
        picture(m.smallImageURL, m.smallImageNameOrRecordTime);
        picture(m.bigImageOrRecordURL, m.bigImaggOrRecordName);
    } else if (style == "3") {
        voice(m.bigImageOrRecordURL, m.bigImaggOrRecordName);
    } else if (style == "8") {
        // A file message's document lies in the document folder, or in the
        // voice folder when the cell fetched it, under the body's name; a
        // flash picture rebuilt from history lies in the picture folder.
        picture(m.bigImageOrRecordURL, m.bigImaggOrRecordName);
        const std::string name = app.getStringFromBody(m.message, "name=");
        document(name);
        documentCopy(m.bigImageOrRecordURL, name);
        voice("", name);
    } else if (style == "9") {
        // Speaking picture: two pictures and the voice half.
        if (auto big = pairOf(m.bigImageOrRecordURL))
            picture(big->first, big->second);
        if (auto small = pairOf(m.smallImageURL))
            picture(small->first, small->second);
        if (auto recording = pairOf(m.bigImaggOrRecordName))
            voice(recording->first, recording->second);
    } else if (style == "11") {
        document(m.bigImaggOrRecordName);
        document(lastPathComponent(m.bigImageOrRecordURL));
        documentCopy(m.bigImageOrRecordURL, m.bigImaggOrRecordName);
    } else if (style == "0005") {
        // Video: the film in the voice-and-video folder, its thumbnail and
        // preview in the picture folder.
        voice(m.bigImageOrRecordURL, "");
        picture(m.smallImageURL, m.smallImageNameOrRecordTime);
    }
    return keep;
}

KeepSet MySingletonStorage::getFilterMsgFileInfoByType(const std::string& type) {
    KeepSet keep;
    auto store = self().messageStore();
    if (!store)
        return keep;
    std::vector<MessageFileFields> messages;
    if (type == kFilterFailAndWait) {
        messages = store->getAllFailAndWaitingMessages();
    } else if (type == kFilterAllMsg) {
        messages = store->getAllMessagesInfoForCleanCache();
    } else {
        return keep;
    }
    for (const MessageFileFields& message : messages)
        keep.merge(filesOfMessage(message));
    return keep;
}

void MySingletonStorage::cleanLocalCacheResource() {
    MySingleton& app = self();
    // Without the message store nothing tells which files messages still
    // need, so the message folders are left alone.
    if (app.messageStore()) {
        const KeepSet keep = getFilterMsgFileInfoByType(kFilterFailAndWait);
        for (const std::string& folder : messageFolders())
            removeFolderAtPath(folder, keep);
    }
    if (removeFolderAtPath(app.getUserAvatarImagePath(), std::nullopt)) {
        for (const char* category : {GlobalCache::kAvatar, GlobalCache::kAvatarSynInfo}) {
            GlobalCache::clearCachedObjects(category);
            GlobalCache::writeToLocalForCategory(category);
        }
        app.clearSaveImageDic();
    }
    removeFolderAtPath(app.getEnterSynInfoPath(), std::nullopt);
    removeFolderAtPath(app.getVeskoCachePath(), std::nullopt);
}

void MySingletonStorage::cleanLocalPartCacheResource() {
    MySingleton& app = self();
    if (app.messageStore()) {
        const KeepSet keep = getFilterMsgFileInfoByType(kFilterAllMsg);
        for (const std::string& folder : messageFolders())
            removeFolderAtPath(folder, keep);
    }
    removeFolderAtPath(app.getEnterSynInfoPath(), std::nullopt);
    removeFolderAtPath(app.getVeskoCachePath(), std::nullopt);
}
