/*
 * Reads the panel's property list into three lists. Each is read by itself, so one that is missing
 * or malformed leaves the others intact.
 */
#include "chat/screen/cells/TDExpInfo.h"

#include "platform/foundation/PropertyList.h"
#include "platform/media/ImageResources.h"

namespace {

std::vector<TDExpItem> itemsOf(const foundation::Json& root, const char* key) {
    std::vector<TDExpItem> items;
    auto list = root.find(key);
    if (list == root.end() || !list->is_array())
        return items;
    for (const foundation::Json& element : *list) {
        // Skipped elements leave no gap: later ones move up a place. This matters for phrase
        // buttons and phrases, which are matched by position.
        if (!element.is_object())
            continue;
        auto name = element.find("name");
        auto desc = element.find("desc");
        if (name == element.end() || desc == element.end() || !name->is_string() ||
            !desc->is_string())
            continue;
        items.push_back({name->get<std::string>(), desc->get<std::string>()});
    }
    return items;
}

}  // namespace

std::filesystem::path tdExpInfoPath() {
    return media::ImageResources::shared().folder() / "TDExpInfo.plist";
}

TDExpInfo loadTDExpInfo(const std::filesystem::path& file) {
    TDExpInfo info;
    auto root = foundation::PropertyList::readFile(file);
    // An unreadable file, or a root that is not a dictionary, gives three empty lists.
    if (!root.isOk() || !root->is_object())
        return info;
    info.exp = itemsOf(*root, "exp");
    info.phrlogo = itemsOf(*root, "phrlogo");
    info.phr = itemsOf(*root, "phr");
    return info;
}
