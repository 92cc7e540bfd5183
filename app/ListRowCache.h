#pragma once
// The list caches of the question and process pages share their reading:
// the rows kept in a property list, each without its unread count (a page
// counts unread messages afresh).

#include <string>

#include "platform/foundation/Json.h"

class MySingleton;

// An empty array when the file is missing or holds no list.
foundation::Json readListRowCache(MySingleton& app, const std::string& file);
