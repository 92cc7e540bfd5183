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

std::optional<foundation::Json> TDQuestionConversationFields(IMDBAction& db, const std::string& jid,
                                                             const std::string& questId) {
    static constexpr const char* kKeys[] = {"qno",      "qcname",   "state",       "sid",
                                            "sname",    "stype",    "operator",    "optime",
                                            "TDmessageBG", "TDscene"};
    std::optional<foundation::Json> fields;
    db.dbQueue().inDatabase([&](Database& database) {
        (void)database.forEachRow(
            "select TDqno, TDqcname, TDstate, TDsid, TDsname, TDstype, TDoperator, TDoptime, "
            "TDmessageBG, TDscene from Message_List_Table where JID=? and TDbizid=? "
            "order by id limit 1;",
            {jid, questId}, [&](const Row& row) {
                foundation::Json dict = foundation::Json::object();
                for (int i = 0; i < 10; ++i)
                    dict[kKeys[i]] = row.isNull(i) ? std::string() : row.string(i);
                fields = std::move(dict);
            });
    });
    return fields;
}

}  // namespace store
