#pragma once
// The find-expert screen's own group and its rooms: the user-group file (the
// group the user last picked, "<stem>_<mobile>.plist" in the question-module
// folder, {<mobile>: <group>}) and the prefix of expert discussion rooms.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

class MySingleton;

inline constexpr const char* kTDFindExpertUserDeptInfoStem = "kGlobalCacheCategoryTDFindExpertUserDeptInfo";
// Every expert discussion room's id begins with it; nothing else holds it.
inline constexpr std::string_view kExpertRoomIDPreStr = "dv_2_";

inline std::string getExpertRoomIDPreStr() { return std::string(kExpertRoomIDPreStr); }
// The user-group dictionary; nothing when the file is missing or does not read.
std::optional<foundation::Json> getFindExpertUserDeptCacheInfo(MySingleton& app);
// Keeps the picked group as the user's (written whole, atomically).
bool cacheFindExpertUserDeptInfo(MySingleton& app, const std::string& group);
