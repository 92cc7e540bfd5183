// Question state and handler, the question lists, the unread maps of
// question and short-process rooms, last messages, and own rooms.

#include "app/DebugTrace.h"
#include "app/IdRules.h"
#include "store/messages/IMDBAction.h"
#include "store/messages/IMDBActionInternal.h"

using imdb::startsWith;
using store::Row;

bool imdb::isOwnRoom(std::string_view roomJid, std::string_view userMobile,
                     std::string_view roleType) {
    if (const auto own = ids::ownRoomByItsId(ids::RoomId::parse(roomJid), userMobile, roleType))
        return *own;
    // Fewer parts: the application's owner-room list decides, which nothing
    // fills, so only the role does.
    if (!startsWith(roomJid, kWorkRoomFamilyPreStr))
        return false;
    return roleType != "0";
}

namespace {

// A question-list record from columns id, Mode, JID, Title, Subtitle, Date,
// Look, Style, Num, TDbizid, TDsubtype, TDqno, TDstate.
MessageInfo questionRow(const Row& row, const std::string& jid) {
    const foundation::Json dict = {{"queId", row.string(9)},
                                   {"queSubtype", row.string(10)},
                                   {"queNo", row.string(11)},
                                   {"queState", row.string(12)}};
    MessageInfo info;
    info.TDDataBase1Mode(row.string(1), jid, row.string(3), row.string(4), row.string(5),
                         row.string(6), row.string(7), row.string(8), dict);
    return info;
}

// Question-message dictionary from the columns 15 to 21 of a question select.
foundation::Json questionMessageDict(const Row& row, const store::Text& questId,
                                     bool hasQuestionColumns) {
    auto column = [&](int i) { return hasQuestionColumns ? row.string(i) : std::string(); };
    return {{"td_subtype", column(15)}, {"td_state", column(16)},       {"td_qno", column(17)},
            {"td_sid", column(18)},     {"td_qcname", column(19)},      {"td_sname", column(20)},
            {"td_stype", column(21)},   {"td_id", questId.value_or("")}};
}

MessageInfo messageRecord(const Row& row) {
    MessageInfo info;
    info.dataBase2Mode(row.string(1), row.string(2), row.string(3), row.string(4), row.string(5),
                       row.string(6), row.string(7), row.string(8), row.string(9), row.string(10),
                       row.string(11), row.string(12), row.string(13), row.string(14));
    return info;
}

}  // namespace

IMDBAction::Text IMDBAction::TDGetQuestionsHandleStatusByJID(const std::string& jid,
                                                             const Text& questId) {
    Text state;
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow("select id,TDstate from Message_List_Table where TDbizid=? and JID=?;",
                      {questId, jid}, [&](const Row& row) { state = row.text(1); });
    });
    return state;
}

int IMDBAction::TDUpdateHandleStatusForQuestions(const Text& questId, const Text& state,
                                                 const std::string& jid) {
    if (!questId) {
        debugTrace("%s iQueid is null...", __func__);
        return 1;
    }
    return write("update Message_List_Table set TDstate=? where JID=? and TDbizid=?;",
                 {state, jid, questId});
}

IMDBAction::Records IMDBAction::TDGetDidEndCaseMessageList() {
    Records records;
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(
            "select id, Mode, JID, Title, Subtitle, Date, Look, Style, Num,TDbizid, TDsubtype, "
            "TDqno,TDstate from Message_List_Table where TDstate=3 or TDstate=5 or TDstate=4 "
            "order by Date desc",
            {}, [&](const Row& row) {
                if (isQuestionListConversation(row.string(2)))
                    records.push_back(questionRow(row, normalised(row.string(2))));
            });
    });
    return records;
}

IMDBAction::Records IMDBAction::TDGetNoEndCaseMessageList() {
    Records records;
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(
            "select id, Mode, JID, Title, Subtitle, Date, Look, Style, Num, TDbizid, TDsubtype, "
            "TDqno, TDstate from Message_List_Table where TDstate!=3 and TDstate!=5 and "
            "TDstate!=4 order by Date desc",
            {}, [&](const Row& row) {
                if (isQuestionListConversation(row.string(2)))
                    records.push_back(questionRow(row, normalised(row.string(2))));
            });
    });
    return records;
}

std::array<IMDBAction::Records, 2> IMDBAction::TDGetQuestMessageList() {
    return {TDGetNoEndCaseMessageList(), TDGetDidEndCaseMessageList()};
}

int IMDBAction::TDUpdateMessageListMessage(const Text& message, const Text& style,
                                           const std::string& jid, const Text& questId) {
    return write("update Message_List_Table set Subtitle=?, Style=? where JID=? and TDbizid=?;",
                 {message, style, jid, questId});
}

IMDBAction::Text IMDBAction::TDGetFirstExpertByBizid(const Text& questId,
                                                     const std::string& roomJid) {
    Text expert;
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(
            "select id,JID,TDmessageBG from Message_List_Table where JID=? and TDbizid=?;",
            {roomJid, questId}, [&](const Row& row) { expert = row.text(2); });
    });
    return expert;
}

int IMDBAction::TDSetFirstExpertByRoomJID(const Text& roomJid, const Text& expert) {
    if (!roomJid) {
        debugTrace("%s roomJID is null...", __func__);
        return 1;
    }
    return write("update Message_List_Table set TDmessageBG=? where JID=?;", {expert, roomJid});
}

bool IMDBAction::TDCheckIMListTableByBizid(const Text& questId, const std::string& roomJid) {
    bool found = false;
    dbQueue_->inDatabase([&](Database& db) {
        db.query("select id, Subtitle from Message_List_Table where JID=? and TDbizid=?;",
                 {roomJid, questId}, [&](const Row&) {
                     found = true;
                     return false;
                 });
    });
    return found;
}

namespace {

// Room JID -> Look of the rooms of one family, newest row first, so the row
// with the oldest date decides when a room has several.
IMDBAction::StringMap unreadMap(store::DatabaseQueue& queue, std::string_view prefix) {
    IMDBAction::StringMap map;
    queue.inDatabase([&](store::Database& db) {
        db.forEachRow(imdb::sql(imdb::kListSelect, "order by Date desc"), {}, [&](const Row& row) {
            const auto jid = row.text(2);
            if (row.text(1) == "room" && startsWith(jid, prefix))
                map[*jid] = row.string(6);
        });
    });
    return map;
}

}  // namespace

IMDBAction::StringMap IMDBAction::getShortProMessageList() {
    return unreadMap(*dbQueue_, kShortProRoomIDPreStr);
}

IMDBAction::StringMap IMDBAction::getQueMessageList() {
    return unreadMap(*dbQueue_, kQueRoomIDPreStr);
}

MessageInfo IMDBAction::GetOneQueListInfoByJID(const std::string& jid) {
    return GetOneListInfoByJID(jid);
}

MessageInfo IMDBAction::GetOneQueListInfoByModeAndJID(const Text& mode, const std::string& jid) {
    return GetOneListInfoByModeAndJID(mode, jid);
}

IMDBAction::Text IMDBAction::GetOneQueIdInfoByJID(const std::string& jid) {
    Text queId;
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(
            "select id, Mode, JID, Title, Subtitle, Date, Look, Style, Num,TDbizid from "
            "Message_List_Table where JID=?",
            {jid}, [&](const Row& row) { queId = row.text(9); });
    });
    return queId;
}

std::optional<MessageInfo> IMDBAction::getTopMessageOrderByIdPhoneId(const std::string& jid,
                                                                     const std::string& mode,
                                                                     const Text& questId,
                                                                     bool isDorva) {
    std::optional<MessageInfo> newest;
    dbQueue_->inDatabase([&](Database& db) {
        newest = isDorva ? getTopMessageOrderByIdPhoneId(jid, mode, questId, db)
                         : getTopMessageOrderByIdPhoneId(jid, mode, db);
    });
    return newest;
}

std::optional<MessageInfo> IMDBAction::getTopMessageOrderByIdPhoneId(const std::string& jid,
                                                                     const std::string& mode,
                                                                     const Text& questId,
                                                                     Database& db) {
    std::string sql;
    std::string key;
    bool questionColumns = true;
    bool bindsQuestion = true;
    if (mode == "chat") {
        sql = imdb::sql(imdb::kQuestionRecordSelect,
                        "where PhoneJID=? and Style = 1001 and TDbizid =? and "
                        "RoomJID='XMPP_MODE_IS_CHAT' and Style != 13 order by id desc limit 1;");
        key = normalised(jid);
    } else if (mode == "room") {
        sql = imdb::sql(imdb::kQuestionRecordSelect,
                        "where RoomJID=? and Style = 1001 and TDbizid =? order by id desc limit "
                        "1;");
        key = jid;
    } else if (mode == "gs") {
        sql = imdb::sql(imdb::kRecordSelect,
                        "where PhoneJID=?  and RoomJID='XMPP_MODE_IS_GS' order by id desc limit "
                        "1;");
        key = normalised(jid);
        questionColumns = false;
        bindsQuestion = false;
    } else {
        return std::nullopt;
    }
    std::optional<MessageInfo> newest;
    auto onRow = [&](const Row& row) {
        MessageInfo info;
        info.dataBase2Mode(row.string(1), row.string(2), row.string(3), row.string(4),
                           row.string(5), row.string(6), row.string(7), row.string(8),
                           row.string(9), row.string(10), row.string(11), row.string(12),
                           row.string(13), row.string(14),
                           questionMessageDict(row, questId, questionColumns));
        newest = std::move(info);
    };
    if (bindsQuestion)
        db.forEachRow(sql, {key, questId}, onRow);
    else
        db.forEachRow(sql, {key}, onRow);
    return newest;
}

std::optional<MessageInfo> IMDBAction::getTopMessageOrderByIdPhoneId(const std::string& jid,
                                                                     const std::string& mode,
                                                                     Database& db) {
    std::string_view condition;
    if (mode == "chat")
        condition = "where PhoneJID=? and RoomJID='XMPP_MODE_IS_CHAT' order by id desc limit 1;";
    else if (mode == "room")
        condition = "where RoomJID=? order by id desc limit 1;";
    else if (mode == "gs")
        condition = "where PhoneJID=? and RoomJID='XMPP_MODE_IS_GS' order by id desc limit 1;";
    else
        return std::nullopt;
    std::optional<MessageInfo> newest;
    db.forEachRow(imdb::sql(imdb::kRecordSelect, condition), {normalised(jid)},
                  [&](const Row& row) { newest = messageRecord(row); });
    return newest;
}

std::optional<MessageInfo> IMDBAction::getTopMessageJID(const std::string& jid,
                                                        const std::string& mode) {
    std::string_view condition;
    if (mode == "chat")
        condition =
            "where PhoneJID=?  and RoomJID='XMPP_MODE_IS_CHAT' order by Date desc, id "
            "desc limit 1;";
    else if (mode == "room")
        condition = "where RoomJID=?  order by Date desc, id desc limit 1;";
    else if (mode == "gs")
        condition =
            "where PhoneJID=? and RoomJID='XMPP_MODE_IS_GS' order by Date desc, id desc "
            "limit 1;";
    else
        return std::nullopt;
    std::optional<MessageInfo> newest;
    const std::string key = normalised(jid);
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(imdb::sql(imdb::kRecordSelect, condition), {key},
                      [&](const Row& row) { newest = messageRecord(row); });
    });
    return newest;
}

IMDBAction::IdSet IMDBAction::getMyOwnerRoomJID(const std::string& member) {
    IdSet rooms;
    dbQueue_->inDatabase([&](Database& db) {
        for (std::string& room :
             readTexts(db,
                       "select RoomJID  from Room_Att_Info_Table where role='owner'and "
                       "AttributeValues=?  and  Attribute = 'member';",
                       {member}))
            rooms.insert(std::move(room));
    });
    return rooms;
}

IMDBAction::IdSet IMDBAction::getMyOwnerRoomJID(const std::string& member, const Text& roomJid) {
    if (!roomJid)
        return getMyOwnerRoomJID(member);
    IdSet rooms;
    dbQueue_->inDatabase([&](Database& db) {
        for (std::string& room :
             readTexts(db,
                       "select RoomJID  from Room_Att_Info_Table where role='owner'and "
                       "AttributeValues=?  and  Attribute = 'member' and RoomJID=?;",
                       {member, roomJid}))
            rooms.insert(std::move(room));
    });
    return rooms;
}

bool IMDBAction::isMyOwnerRoom(const std::string& roomJid) {
    return imdb::isOwnRoom(roomJid, services_->userMobile(), services_->userRoleType());
}

namespace {

foundation::Json stateDict(store::DatabaseQueue& queue, std::string_view sql, store::SqlArgs args,
                           int stateColumn, int subtypeColumn = -1) {
    foundation::Json dict = foundation::Json::object();
    queue.inDatabase([&](store::Database& db) {
        db.forEachRow(sql, args, [&](const Row& row) {
            dict["state"] = row.string(stateColumn);
            dict["handler"] = row.string(stateColumn + 1);
            if (subtypeColumn >= 0)
                dict["subtype"] = row.string(subtypeColumn);
        });
    });
    return dict;
}

}  // namespace

foundation::Json IMDBAction::TDGetQuestionDicInfoByJID(const std::string& jid,
                                                       const Text& questId) {
    return stateDict(*dbQueue_,
                     "select id,TDstate,TDmessageBG from Message_List_Table where TDbizid=? and "
                     "JID=?;",
                     {questId, jid}, 1);
}

foundation::Json IMDBAction::TDGetShortProDicInfoByJID(const std::string& jid, const Text& style) {
    return stateDict(
        *dbQueue_,
        "select TDstate,TDmessageBG,TDsubtype from Message_Business_Table where JID=? and "
        "Style=?;",
        {jid, style}, 0, 2);
}
