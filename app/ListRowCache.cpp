#include "app/ListRowCache.h"

#include "app/MySingleton.h"
#include "platform/foundation/PropertyList.h"

foundation::Json readListRowCache(MySingleton& app, const std::string& file) {
    foundation::Json rows = foundation::Json::array();
    if (file.empty() || !app.isExistsAtPath(file))
        return rows;
    auto stored = foundation::PropertyList::readFile(file);
    if (!stored || !stored->is_array())
        return rows;
    for (foundation::Json& row : *stored) {
        if (row.is_object())
            row.erase("Look");
        rows.push_back(std::move(row));
    }
    return rows;
}
