#include "platform/foundation/JsonRecords.h"

#include <algorithm>

namespace foundation {

Json jsonTextRecord(const Json& object, std::initializer_list<std::string_view> lists) {
    Json record = Json::object();
    if (!object.is_object())
        return record;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const bool list =
            it->is_array() && std::find(lists.begin(), lists.end(), it.key()) != lists.end();
        if (it->is_string() || list)
            record[it.key()] = *it;
    }
    return record;
}

Json jsonTextRecords(const Json& array, std::initializer_list<std::string_view> lists) {
    Json records = Json::array();
    if (!array.is_array())
        return records;
    for (const Json& element : array)
        if (element.is_object())
            records.push_back(jsonTextRecord(element, lists));
    return records;
}

}  // namespace foundation
