#include "store/messages/QuestionNotices.h"

#include <cstdint>
#include <string_view>

#include "store/messages/IMDBAction.h"

namespace store {

namespace {

// The conversation's column by its mode, or nothing for a mode without one.
std::optional<std::string_view> conversationColumn(const std::string& mode) {
    if (mode == "chat" || mode == "gs")
        return "PhoneJID";
    if (mode == "room")
        return "RoomJID";
    return std::nullopt;
}

}  // namespace

std::optional<QuestionNotice> TDNewestQuestionNotice(IMDBAction& db, const std::string& jid,
                                                     const std::string& mode,
                                                     const std::optional<std::string>& questId) {
    const auto column = conversationColumn(mode);
    if (!column)
        return std::nullopt;
    // The column name is one of the two above, never from the caller.
    const std::string sql = "select Date, TDstate from Message_Info_Table where " +
                            std::string(*column) +
                            "=? and Mode=? and Style=1001 and TDbizid=? and TDsubtype='51' "
                            "and Date is not null order by Date desc, id desc limit 1;";
    std::optional<QuestionNotice> newest;
    db.dbQueue().inDatabase([&](Database& database) {
        (void)database.forEachRow(sql, {jid, mode, questId}, [&](const Row& row) {
            newest = QuestionNotice{row.string(0), row.string(1)};
        });
    });
    return newest;
}

}  // namespace store
