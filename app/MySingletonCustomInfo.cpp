#include "app/MySingletonCustomInfo.h"

#include "app/CustomInfoArchive.h"
#include "app/DownloadAddress.h"
#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/SafeName.h"
#include "platform/media/ImageResources.h"

namespace fs = std::filesystem;
namespace files = foundation::files;
using foundation::Json;
using foundation::jsonMemberText;

namespace {

// The styles file is small; anything bigger is no package of ours.
constexpr std::uintmax_t kMaxStylesBytes = 1u << 20;
constexpr const char* kArchiveFallbackName = "CustomInfo.zip";

bool isPictureKey(const std::string& key) {
    return key == kCustomInfoSettingPictureKey || key == kCustomInfoPullDownPictureKey;
}

std::string lastPathComponent(std::string_view url) {
    auto end = url.find_first_of("?#");
    url = url.substr(0, end);
    auto slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

}  // namespace

void MySingletonCustomInfo::gotoQueryCustomInfo() {
    auto server = self().serverClient();
    if (!server)
        return;
    server->JsonQueryCustomInfoAndCallBack(
        [this](const Json& reply, const foundation::Status& error) {
            if (!error.isOk() || !reply.is_object())
                return;
            if (jsonMemberText(reply, "status") != "0")
                return;
            auto url = jsonMemberText(reply, "url");
            auto version = jsonMemberText(reply, "currVersion");
            // An empty address offers nothing (the server's "no newer package");
            // a package is fetched only from the file server's download path.
            if (url && !url->empty() && version &&
                media::isDownloadAddress(media::downloadBase(), *url))
                downLoadCustomInfoZipByUrl(*url, *version);
        });
}

void MySingletonCustomInfo::downLoadCustomInfoZipByUrl(const std::string& url,
                                                       const std::string& version) {
    auto server = self().serverClient();
    if (!server)
        return;
    MySingleton& app = self();
    app.removeAllFolderFileAtPath(fs::path(app.getIphoneLocationDocumentPath()) /
                                  "Temp-CustomInfoPath");
    const std::string folder = app.getCustomInfoZipPath();
    std::string name = lastPathComponent(url);
    if (!foundation::safeFileName(name).isOk())
        name = kArchiveFallbackName;
    const fs::path archive = fs::path(folder) / name;
    server->setDownloadWithURL(
        url, folder, name, nullptr,
        [this, archive, version] { installCustomInfoArchive(archive, version); }, nullptr);
}

void MySingletonCustomInfo::installCustomInfoArchive(const fs::path& archive,
                                                     const std::string& version) {
    MySingleton& app = self();
    const fs::path temp = archive.parent_path();
    auto unpacked = unpackCustomInfoArchive(archive, temp);
    if (!unpacked) {
        debugTrace("custom info package refused: %s", unpacked.status().message().c_str());
        app.removeAllFolderFileAtPath(temp.string());
        return;
    }
    const fs::path installed = app.getCustomInfoFilePath();
    if (auto old = files::contentsOfDirectory(installed)) {
        for (const fs::path& entry : *old)
            files::remove(entry);
    }
    bool complete = true;
    if (auto entries = files::contentsOfDirectory(temp)) {
        for (const fs::path& entry : *entries) {
            if (entry.filename() == archive.filename())
                continue;
            if (!files::move(entry, installed / entry.filename()).isOk())
                complete = false;
        }
    } else {
        complete = false;
    }
    if (!complete)
        return;
    app.setCustomInfoVersion(version);
    app.removeAllFolderFileAtPath(temp.string());
    GlobalCache::clearCachedObjects(GlobalCache::kCustomInfo);
}

foundation::LocalizedStrings& MySingletonCustomInfo::customDisplayTable() {
    std::call_once(customDisplayOnce_, [this] {
        const fs::path folder = media::ImageResources::shared().folder() / "CustomDisplay";
        if (files::isDirectory(folder))
            customDisplay_.loadDirectory(folder);
    });
    return customDisplay_;
}

std::optional<std::string> MySingletonCustomInfo::valueFromPackage(const std::string& key) {
    MySingleton& app = self();
    const fs::path folder = fs::path(app.getIphoneLocationDocumentPath()) / "CustomInfoPath";
    const fs::path stylesFile = folder / kCustomStylesFileName;
    if (!files::exists(stylesFile))
        return std::nullopt;
    auto text = files::readFile(stylesFile, kMaxStylesBytes);
    if (!text)
        return std::nullopt;
    const Json root = Json::parse(*text, nullptr, false);
    if (root.is_discarded() || !root.is_array() || root.size() != 2)
        return std::nullopt;
    const auto preferred = app.getSystemLanguages();
    const std::string language =
        preferred && (*preferred == "zh-Hans" || *preferred == "zh-Hant") ? "zh" : "en";
    for (const Json& entry : root) {
        if (jsonMemberText(entry, "lang") != language)
            continue;
        auto value = jsonMemberText(entry, key.c_str());
        if (!value)
            continue;
        if (!isPictureKey(key))
            return value;
        // A picture's name comes from the package: it must name a file in it.
        auto path = foundation::safeJoin(folder, *value);
        if (path && files::exists(*path))
            return path->string();
    }
    return std::nullopt;
}

std::optional<std::string> MySingletonCustomInfo::valueFromCustomDisplay(const std::string& key) {
    auto& table = customDisplayTable();
    table.setLanguage(foundation::LocalizedStrings::shared().language());
    const std::string text = table.localizedString(key);
    if (!isPictureKey(key))
        return text;
    const fs::path resources = media::ImageResources::shared().folder();
    auto path = foundation::safeJoin(resources, text);
    if (resources.empty() || !path || !files::exists(*path))
        return std::nullopt;
    return path->string();
}

std::optional<std::string> MySingletonCustomInfo::getCustomInfoValueForKey(const std::string& key) {
    if (auto cached = GlobalCache::getCached<std::string>(key, GlobalCache::kCustomInfo))
        return cached;
    auto value = valueFromPackage(key);
    if (!value)
        value = valueFromCustomDisplay(key);
    if (value)
        GlobalCache::cacheObject(*value, key, GlobalCache::kCustomInfo);
    return value;
}
