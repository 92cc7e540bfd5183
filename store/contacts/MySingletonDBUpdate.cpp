#include "store/contacts/MySingletonDBUpdate.h"

#include <filesystem>
#include <vector>

#include "app/DebugTrace.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"
#include "platform/foundation/UserDefaults.h"

namespace contacts {
namespace {

namespace fs = std::filesystem;
namespace files = foundation::files;

struct Entry {
    fs::path full;
    std::string relative;
};

// The regular files below `folder`, with their paths relative to it.
std::vector<Entry> filesBelow(const fs::path& folder) {
    std::vector<Entry> entries;
    auto listed = files::contentsOfDirectory(folder, files::Recursion::kYes);
    if (!listed.isOk())
        return entries;
    for (const auto& path : *listed) {
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(path, ec)))
            continue;
        entries.push_back({path, path.lexically_relative(folder).generic_string()});
    }
    return entries;
}

bool isInside(const fs::path& path, const fs::path& folder) {
    const std::string rel = path.lexically_relative(folder).generic_string();
    return !rel.empty() && !rel.starts_with("..");
}

// Moves `entry` to the same relative path below `destination`, replacing
// nothing; entries already there stay where they are.
void moveEntry(const Entry& entry, const fs::path& destination) {
    if (isInside(entry.full, destination))
        return;
    const fs::path target = destination / entry.relative;
    files::createDirectories(target.parent_path());
    if (auto status = files::move(entry.full, target); !status.isOk())
        debugTrace("move %s failed: %s", entry.relative.c_str(), status.message().c_str());
}

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void MySingletonDBUpdate::imageRoundForOldVersion() {
    const fs::path documents = services_.documentsPath();
    for (const auto& entry : filesBelow(documents)) {
        if (entry.relative.starts_with("image"))
            services_.roundImageFile(entry.full.string());
    }
    const fs::path avatar =
        fs::path(services_.imageInfoPath()) / services_.userAvatarImageName("jpg");
    if (files::exists(avatar))
        services_.roundImageFile(avatar.string());
}

void MySingletonDBUpdate::imageUpdateDirectory() {
    const fs::path destination = services_.imageInfoPath();
    for (const auto& entry : filesBelow(services_.documentsPath())) {
        if (endsWith(entry.relative, ".jpg") || endsWith(entry.relative, ".png"))
            moveEntry(entry, destination);
    }
}

void MySingletonDBUpdate::avUpdateDirectory() {
    const fs::path destination = services_.avInfoPath();
    for (const auto& entry : filesBelow(services_.documentsPath())) {
        if (endsWith(entry.relative, ".caf"))
            moveEntry(entry, destination);
    }
}

void MySingletonDBUpdate::enterAddressFileUpdateDirectory() {
    auto userName = services_.userName();
    if (!userName || userName->empty())
        return;
    const std::string prefix = *userName + services_.userMobile();
    const fs::path destination = services_.enterSynInfoPath();
    for (const auto& entry : filesBelow(services_.documentsPath())) {
        if (entry.relative.starts_with(prefix))
            moveEntry(entry, destination);
    }
}

std::optional<std::string> MySingletonDBUpdate::databasePathForUser(const std::string& userName) {
    auto joined = foundation::safeJoin(services_.documentsPath(), userName + ".db");
    if (!joined.isOk())
        return std::nullopt;
    return joined->string();
}

void MySingletonDBUpdate::delUserDBArray() {
    auto& defaults = services_.userDefaults();
    const auto current = services_.userName();
    foundation::Json kept = foundation::Json::array();
    for (const auto& record : defaults.array("User_DB_Array")) {
        const auto name =
            record.is_object() && record.contains("name") && record["name"].is_string()
                ? std::optional<std::string>(record["name"].get<std::string>())
                : std::nullopt;
        if (name && current && *name == *current) {
            kept.push_back(record);
            continue;
        }
        if (!name)
            continue;
        auto path = databasePathForUser(*name);
        if (path && files::remove(*path).isOk())
            removeLocalDataForUserName(*name);
    }
    defaults.set("User_DB_Array", std::move(kept));
    defaults.synchronize();
}

void MySingletonDBUpdate::moveAvatarImageToNewDocument() {
    const fs::path destination = services_.userAvatarImagePath();
    for (const auto& entry : filesBelow(services_.imageInfoPath())) {
        if (entry.relative.starts_with("image"))
            moveEntry(entry, destination);
    }
}

void MySingletonDBUpdate::moveSpecialImageToNewDocument() {
    const fs::path destination = services_.specialImagePath();
    for (const auto& entry : filesBelow(services_.imageInfoPath())) {
        const std::string& name = entry.relative;
        const auto avatarAt = name.find("_Avatar.");
        const bool ownAvatar = avatarAt != std::string::npos &&
                               name.find("_Avatar.", avatarAt + 1) == std::string::npos;
        if (ownAvatar || name.starts_with("Welcome_") || name.starts_with("License_"))
            moveEntry(entry, destination);
    }
}

void MySingletonDBUpdate::removeLocalDataForUserName(const std::string& userName) {
    if (userName.empty())
        return;
    for (const auto& entry : filesBelow(services_.enterSynInfoPath())) {
        if (entry.relative.starts_with(userName)) {
            if (auto status = files::remove(entry.full); !status.isOk())
                debugTrace("remove %s failed", entry.relative.c_str());
        }
    }
}

}  // namespace contacts
