#include "app/CustomInfoArchive.h"

#include <algorithm>
#include <set>

#include "platform/foundation/CheckedZip.h"

namespace fs = std::filesystem;

namespace {

std::string lowerExtension(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool isExpectedEntry(const std::string& name) {
    if (name == kCustomStylesFileName)
        return true;
    static const std::set<std::string> pictures = {"png", "jpg", "jpeg", "gif"};
    return pictures.count(lowerExtension(name)) > 0;
}

}  // namespace

foundation::Result<std::vector<std::string>> unpackCustomInfoArchive(
    const fs::path& archive, const fs::path& folder, const CustomInfoArchiveLimits& limits) {
    foundation::ZipRules rules;
    rules.what = "package";
    rules.takes = isExpectedEntry;
    rules.others = foundation::OtherZipEntries::kRefuse;
    rules.required = {kCustomStylesFileName};
    rules.limits = {limits.maxEntries, limits.maxEntryBytes, limits.maxTotalBytes};
    return foundation::unpackCheckedZip(archive, folder, rules);
}
