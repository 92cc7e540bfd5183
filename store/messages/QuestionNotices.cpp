#include "store/messages/QuestionNotices.h"

#include <cstdint>
#include <string_view>

#include "store/messages/IMDBAction.h"

namespace store {

bool TDHasQuestionNotice(IMDBAction& db, const std::string& jid, const std::string& mode,
                         const std::optional<std::string>& questId) {
    std::string_view sql;
    if (mode == "chat" || mode == "gs")
        sql = "select count(id) from Message_Info_Table where PhoneJID=? and Mode=? and "
              "Style=1001 and TDbizid=? and TDsubtype='51';";
    else if (mode == "room")
        sql = "select count(id) from Message_Info_Table where RoomJID=? and Mode=? and "
              "Style=1001 and TDbizid=? and TDsubtype='51';";
    else
        return false;
    std::int64_t count = 0;
    db.dbQueue().inDatabase(
        [&](Database& database) { count = database.queryInt(sql, {jid, mode, questId}).value_or(0); });
    return count > 0;
}

}  // namespace store
