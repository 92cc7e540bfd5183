#pragma once
// The find-expert screen's cached directory answers: one file per user and
// group in the question-module folder, "<stem>_<mobile>_<group>.plist"
// ("<stem>_<mobile>.plist" for the group "-1"). The start-up prefetch writes
// the user's city group; the screen reads it and writes the groups it
// fetches itself, and keeps the group the user picked in a file of its own.

#include <optional>
#include <string>

#include "app/MySingletonCategory.h"
#include "app/RoomIdPrefixes.h"
#include "platform/foundation/Json.h"

class MySingletonFindExpertAB : public MySingletonCategory<MySingletonFindExpertAB> {
  public:
    // The cached answer of the group; nothing when there is none or it does
    // not read.
    std::optional<foundation::Json> getFindExpertABCacheInfo(const std::string& group);
    // Keeps a good answer of the group (written whole, atomically); false
    // when it could not be written.
    bool cacheFindExpertABInfo(const std::string& group, const foundation::Json& answer);
    // The group the user last picked in the find-expert screen, as its file
    // "<stem>_<mobile>.plist" keeps it: {<user mobile>: <group>}; nothing
    // when the file is missing or does not read.
    std::optional<foundation::Json> getFindExpertUserDeptCacheInfo();
    // Keeps the picked group as the user's (written whole, atomically).
    bool cacheFindExpertUserDeptInfo(const std::string& group);
    // Every expert discussion room's id begins with it.
    std::string getExpertRoomIDPreStr() const { return std::string(kExpertRoomIDPreStr); }

    // The file of the group's answer; nothing when the mobile or the group
    // cannot be part of a file name.
    std::optional<std::string> findExpertABCacheFile(const std::string& group);
    // Writes an answer into its file (nulls left out: property lists hold
    // none); any thread.
    static bool writeFindExpertABAnswer(const std::string& file, const foundation::Json& answer);

    // What both directory caches share: "<stem>_<mobile>.plist" for the
    // group "-1", else "<stem>_<mobile>_<group>.plist", in `folder`; nothing
    // when a part could leave the folder.
    static std::optional<std::string> groupCacheFile(const std::string& folder, const std::string& stem,
                                                     const std::string& mobile, const std::string& group);
    // A reply as a property list holds it: members holding null left out.
    static foundation::Json withoutNulls(const foundation::Json& value);
};
