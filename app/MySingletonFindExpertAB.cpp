#include "app/MySingletonFindExpertAB.h"

#include "app/MySingleton.h"
#include "app/MySingletonTD.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SafeName.h"

using foundation::Json;

namespace {

// A kept answer: a dictionary, or nothing when the file is missing or bent.
std::optional<Json> readAnswerFile(const std::string& file) {
    auto read = foundation::PropertyList::readFile(file);
    if (!read || !read->is_object())
        return std::nullopt;
    return *read;
}

}  // namespace

Json MySingletonFindExpertAB::withoutNulls(const Json& value) {
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto& [key, member] : value.items())
            if (!member.is_null())
                out[key] = withoutNulls(member);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value)
            if (!item.is_null())
                out.push_back(withoutNulls(item));
        return out;
    }
    return value;
}

std::optional<std::string> MySingletonFindExpertAB::groupCacheFile(const std::string& folder,
                                                                   const std::string& stem,
                                                                   const std::string& mobile,
                                                                   const std::string& group) {
    std::string name = stem + "_" + mobile;
    if (group != "-1")
        name += "_" + group;
    auto path = foundation::safeJoin(folder, name + ".plist");
    if (!path)
        return std::nullopt;
    return path->string();
}

std::optional<std::string> MySingletonFindExpertAB::findExpertABCacheFile(const std::string& group) {
    MySingleton& app = self();
    return groupCacheFile(app.getTDDefaultDocument(), kTDFindExpertABDeptsListInfoStem,
                          app.getUserMobile(), group);
}

std::optional<Json> MySingletonFindExpertAB::getFindExpertABCacheInfo(const std::string& group) {
    const auto file = findExpertABCacheFile(group);
    return file ? readAnswerFile(*file) : std::nullopt;
}

bool MySingletonFindExpertAB::cacheFindExpertABInfo(const std::string& group, const Json& answer) {
    const auto file = findExpertABCacheFile(group);
    return file && writeFindExpertABAnswer(*file, answer);
}

std::optional<Json> MySingletonFindExpertAB::getFindExpertUserDeptCacheInfo() {
    MySingleton& app = self();
    const auto file = groupCacheFile(app.getTDDefaultDocument(), kTDFindExpertUserDeptInfoStem,
                                     app.getUserMobile(), "-1");
    return file ? readAnswerFile(*file) : std::nullopt;
}

bool MySingletonFindExpertAB::cacheFindExpertUserDeptInfo(const std::string& group) {
    MySingleton& app = self();
    const std::string mobile = app.getUserMobile();
    const auto file = groupCacheFile(app.getTDDefaultDocument(), kTDFindExpertUserDeptInfoStem, mobile, "-1");
    return file && !mobile.empty() &&
           foundation::PropertyList::writeFile(*file, Json{{mobile, group}}).isOk();
}

bool MySingletonFindExpertAB::writeFindExpertABAnswer(const std::string& file, const Json& answer) {
    if (!answer.is_object())
        return false;
    return foundation::PropertyList::writeFile(file, withoutNulls(answer)).isOk();
}
