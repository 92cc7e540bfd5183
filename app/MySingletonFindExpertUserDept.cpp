#include "app/MySingletonFindExpertUserDept.h"

#include "app/MySingleton.h"
#include "platform/foundation/PropertyList.h"

using foundation::Json;

namespace {

std::optional<std::string> userDeptFile(MySingleton& app) {
    return MySingletonFindExpertAB::groupCacheFile(app.getTDDefaultDocument(), kTDFindExpertUserDeptInfoStem,
                                                   app.getUserMobile(), "-1");
}

}  // namespace

std::optional<Json> getFindExpertUserDeptCacheInfo(MySingleton& app) {
    const auto file = userDeptFile(app);
    if (!file)
        return std::nullopt;
    auto read = foundation::PropertyList::readFile(*file);
    if (!read || !read->is_object())
        return std::nullopt;
    return *read;
}

bool cacheFindExpertUserDeptInfo(MySingleton& app, const std::string& group) {
    const std::string mobile = app.getUserMobile();
    const auto file = userDeptFile(app);
    return file && !mobile.empty() && foundation::PropertyList::writeFile(*file, Json{{mobile, group}}).isOk();
}
