/*
 * Joins two text members of a record into a title such as "Name[12]"; absent members still give
 * "[]".
 */
#include "processes/ShortProRecord.h"

#include "platform/foundation/JsonText.h"

namespace processes {

std::string field(const foundation::Json& record, const char* key) {
    return foundation::jsonMemberTextOr(record, key, "");
}

std::string shortProTitle(const foundation::Json& record) {
    return field(record, "myName") + "[" + field(record, "serial_no") + "]";
}

}  // namespace processes
