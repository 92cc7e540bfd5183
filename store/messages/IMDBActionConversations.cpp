// Storing a message and the conversation-list rows (Message_List_Table).

#include <algorithm>

#include "app/IdRules.h"
#include "app/MySingletonPath.h"
#include "store/messages/IMDBAction.h"
#include "store/messages/IMDBActionInternal.h"

using imdb::intValue;
using imdb::startsWith;
using store::Row;

namespace {

// A text of a room-invitation link: the link's room id follows the marker.
constexpr std::string_view kRoomLinkMarker = "/e0c9a7f3d2b84615?";

// A room's row and a chat's (or a group send's) are apart even where their
// JIDs agree: anyone may name a room with a colleague's number. Rows of
// today keep their keys; only which side of that line a row stands on is
// asked.
constexpr std::string_view kRoomRow = "JID=? and Mode='room'";
constexpr std::string_view kOtherRow = "JID=? and Mode is not 'room'";

// The condition of the row of `mode`'s side; its one argument is the JID.
std::string_view listRow(const store::Text& mode) {
    return mode == "room" ? kRoomRow : kOtherRow;
}

// `head` ("... where ") followed by the row of `mode`'s side.
std::string listRowSql(std::string_view head, const store::Text& mode) {
    return imdb::sql(head, imdb::sql(listRow(mode), ";"));
}

constexpr std::string_view kUpdateListRow =
    "update Message_List_Table set Mode=?, Title=?, Subtitle=?, Date=?, Look=?, Style=?, Num=? "
    "where ";
constexpr std::string_view kInsertListRow =
    "insert into Message_List_Table(Mode, JID, Title, Subtitle, Date, Look, Style, Num) "
    "values(?, ?, ?, ?, ?, ?, ?, ?);";

// The unread count after adding `look` to a row that holds `stored`: a row at
// 0 takes the given text as it is.
store::Text addedLook(std::int64_t stored, const store::Text& look) {
    if (stored == 0)
        return look;
    return std::to_string(stored + intValue(look));
}

// The list-row record the rows `sql` selects for `jid` fill, the last row
// winning; without one (or with a row of style "0"), a "chat" record of the
// JID with Look, Style and Num "0".
MessageInfo readListRow(store::DatabaseQueue& queue, const std::string& sql,
                        const std::string& jid) {
    MessageInfo info;
    queue.inDatabase([&](store::Database& db) {
        db.forEachRow(sql, {jid}, [&](const Row& row) {
            info.dataBase1Mode(row.string(1), row.string(2), row.string(3), row.string(4),
                               row.string(5), row.string(6), row.string(7), row.string(8));
        });
    });
    if (info.mStyle == "0")
        info.dataBase1Mode("chat", jid, "", "", "", "0", "0", "0");
    return info;
}

}  // namespace

int IMDBAction::receivedIMToDBandMode(const Text& mode, const Text& roomJID, const Text& phoneJID,
                                      const Text& messageID, const Text& message,
                                      const Text& messageStatus, const Text& date,
                                      const Text& style, const Text& from, const Text& look,
                                      const Text&, const Text& bigImageOrRecordURL,
                                      const Text& smallImageURL, const Text& bigImageOrRecordName,
                                      const Text& smallImageNameOrRecordTime) {
    const Text peer = phoneJID ? Text(normalised(*phoneJID)) : std::nullopt;

    // A room-invitation link is kept as style "101" with its room id.
    Text storedStyle = style;
    Text linkRoomId;
    if (style == "1" && startsWith(message, "http")) {
        const auto marker = message->find(kRoomLinkMarker);
        if (marker != std::string::npos) {
            auto fields =
                services_->parseExtenedMessage(message->substr(marker + kRoomLinkMarker.size()));
            if (auto it = fields.find("roomid"); it != fields.end() && !it->second.empty()) {
                linkRoomId = it->second;
                storedStyle = "101";
            }
        }
    }

    int result = 1;
    const bool committed = dbQueue_->inTransaction([&](Database& db) {
        Text key, title, number;
        if (mode == "chat") {
            key = peer;
            title = std::string(kPlaceholderText);
            number = std::string("0");
        } else if (mode == "room" || mode == "gs") {
            key = mode == "room" ? roomJID : peer;
            title = getroomsubject(key.value_or(""), db);
            number = countRoomMember(key.value_or(""), db);
        }

        int step = 0;
        // An own shake to a service account leaves the conversation list alone; a
        // message of an unknown mode has no conversation row.
        const bool ownShakeToService = mode == "chat" && phoneJID &&
                                       ids::isServiceAccount(*phoneJID) && style == "13" &&
                                       from == "1";
        if (key && !ownShakeToService) {
            // One look-up answers whether the row exists, its count and
            // whether it holds a question (a question room's row does; a
            // project or business room's row holds its item's id as well).
            std::optional<std::int64_t> storedLook;
            bool questionRow = false;
            db.forEachRow(
                listRowSql("select id, Look, TDbizid from Message_List_Table where ", mode), {key},
                [&](const Row& row) {
                    storedLook = intValue(row.text(1));
                    questionRow = questionRow || !row.text(2).value_or("").empty();
                });
            if (mode == "room" && questionRow && key->starts_with(kQueRoomIDPreStr)) {
                // A question's room shows and counts its question's messages
                // only, as its chat does: a message said there without the
                // question is kept, but neither its last line nor unread.
            } else if (storedLook) {
                step = write(db, listRowSql(kUpdateListRow, mode),
                             {mode, title, message, date, addedLook(*storedLook, look), storedStyle,
                              number, key});
            } else {
                step = insertMessageListandMode(mode, key, title, message, date, look, storedStyle,
                                                number, db);
                if (step == 0 && mode == "chat" && !services_->isVeskoUserForMobile(*key))
                    services_->JsonContactIsOnlineASynArray({*key});
            }
            if (mode == "chat") {
                // The settings row keeps the newest message's status; an
                // unchanged status is not rewritten.
                bool haveSettings = false;
                bool sameStatus = false;
                db.forEachRow("select Spare_2 from JID_Att_Table where JID=?;", {key},
                              [&](const Row& row) {
                                  haveSettings = true;
                                  sameStatus = row.text(0) == messageStatus;
                              });
                if (!haveSettings) {
                    insertTable4NewMode("chat", key, "no", "yes", "yes", "no", "insert",
                                        messageStatus, std::string(kPlaceholderText), db);
                } else if (!sameStatus) {
                    setAttSpare2ByJid(*key, messageStatus, db);
                }
            }
        }

        if (step == 0) {
            const Text placeholder = std::string(kPlaceholderText);
            step = linkRoomId ? insertMessageInfoAndMode(mode, roomJID, peer, messageID, message,
                                                         messageStatus, date, storedStyle, from,
                                                         number, linkRoomId, placeholder,
                                                         placeholder, placeholder, db)
                              : insertMessageInfoAndMode(
                                    mode, roomJID, peer, messageID, message, messageStatus, date,
                                    storedStyle, from, number, bigImageOrRecordURL, smallImageURL,
                                    bigImageOrRecordName, smallImageNameOrRecordTime, db);
        }
        if (mode == "room")
            mentionSelfInsertMessageandMode(mode, roomJID, peer, messageID, message, date, db);
        result = step;
        return step == 0 ? store::TransactionEnd::kCommit : store::TransactionEnd::kRollback;
    });
    return committed ? result : 1;
}

int IMDBAction::deleteContentByMode(const std::string& mode, const std::string& jid) {
    const bool committed = dbQueue_->inTransaction([&](Database& db) {
        const bool listDeleted =
            db.execute(listRowSql("delete from Message_List_Table where ", mode), {jid}).isOk();
        bool messagesDeleted = false;
        if (mode == "chat" || mode == "gs") {
            constexpr std::string_view kRows =
                "where Mode = ? and PhoneJID = ? and TDbizid is null";
            messagesDeleted =
                rememberDeletedRows(db, kRows, {mode, jid}) == 0 &&
                db.execute(imdb::sql("delete from Message_Info_Table ", kRows), {mode, jid}).isOk();
        } else if (mode == "room") {
            constexpr std::string_view kRows = "where Mode = ? and RoomJID = ?";
            messagesDeleted =
                rememberDeletedRows(db, kRows, {mode, jid}) == 0 &&
                db.execute(imdb::sql("delete from Message_Info_Table ", kRows), {mode, jid}).isOk();
        }
        return listDeleted && messagesDeleted ? store::TransactionEnd::kCommit
                                              : store::TransactionEnd::kRollback;
    });
    return committed ? 0 : 1;
}

int IMDBAction::deleteOnlyListTableByJID(const std::string& jid) {
    return write("delete from Message_List_Table where JID = ?;", {jid});
}

int IMDBAction::deleteOnlyTable2ByMode(const std::string& mode, const std::string& jid) {
    if (mode == "chat" || mode == "gs")
        return write("delete from Message_Info_Table where Mode = ? and PhoneJID = ? ;",
                     {mode, jid});
    if (mode == "room")
        return write("delete from Message_Info_Table where Mode = ? and RoomJID = ? ;",
                     {mode, jid});
    return 1;
}

bool IMDBAction::isHaveJIDInListTable(const std::string& jid) {
    bool found = false;
    dbQueue_->inDatabase([&](Database& db) { found = isHaveJIDInListTable(jid, db); });
    return found;
}

bool IMDBAction::isHaveJIDInListTable(const std::string& jid, Database& db) {
    bool found = false;
    db.query("select id, Subtitle from Message_List_Table where JID=?;", {jid}, [&](const Row&) {
        found = true;
        return false;
    });
    return found;
}

std::int64_t IMDBAction::lookInListTableByJID(const std::string& jid) {
    std::int64_t look = 0;
    dbQueue_->inDatabase([&](Database& db) { look = lookInListTableByJID(jid, db); });
    return look;
}

std::int64_t IMDBAction::lookInListTableByJID(const std::string& jid, Database& db) {
    std::int64_t look = 0;
    db.forEachRow("select id, Look from Message_List_Table where JID=?;", {jid},
                  [&](const Row& row) { look = intValue(row.text(1)); });
    return look;
}

std::int64_t IMDBAction::lookInListTableByJID(const Text& mode, const std::string& jid,
                                              Database& db) {
    std::int64_t look = 0;
    db.forEachRow(listRowSql("select id, Look from Message_List_Table where ", mode), {jid},
                  [&](const Row& row) { look = intValue(row.text(1)); });
    return look;
}

int IMDBAction::updateMEssageListForPhoneIdLook(const Text& mode, const std::string& jid,
                                                const Text& look) {
    // Opening and leaving a conversation say "seen" again: a row that
    // already says it is not written.
    const std::string_view where = listRow(mode);
    int result = 1;
    dbQueue_->inDatabase([&](Database& db) {
        result =
            imdb::writeIfFound(db,
                               imdb::sql("select exists(select 1 from Message_List_Table where ",
                                         imdb::sql(where, " and Look is not ?);")),
                               {jid, look},
                               imdb::sql("update Message_List_Table set Look=? where ",
                                         imdb::sql(where, " and Look is not ?;")),
                               {look, jid, look});
    });
    return result;
}

int IMDBAction::updateMEssageListForPhoneIdNum(const Text& mode, const std::string& jid,
                                               const Text& num) {
    return write(listRowSql("update Message_List_Table set Num=? where ", mode), {num, jid});
}

int IMDBAction::updateMEssageListForPhoneIdDate(const Text& mode, const std::string& jid,
                                                const Text& date) {
    return write(listRowSql("update Message_List_Table set Date=? where ", mode), {date, jid});
}

int IMDBAction::getTotalLookValues() {
    std::int64_t sum = 0;
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow("select id, Look from Message_List_Table;", {},
                      [&](const Row& row) { sum += intValue(row.text(1)); });
    });
    return static_cast<int>(sum);
}

int IMDBAction::updateMessageListandMode(const Text& mode, const Text& jid, const Text& title,
                                         const Text& subtitle, const Text& date, const Text& look,
                                         const Text& style, const Text& num) {
    int result = 1;
    dbQueue_->inDatabase([&](Database& db) {
        result = updateMessageListandMode(mode, jid, title, subtitle, date, look, style, num, db);
    });
    return result;
}

int IMDBAction::updateMessageListandMode(const Text& mode, const Text& jid, const Text& title,
                                         const Text& subtitle, const Text& date, const Text& look,
                                         const Text& style, const Text& num, Database& db) {
    const std::int64_t stored = lookInListTableByJID(mode, jid.value_or(""), db);
    return write(db, listRowSql(kUpdateListRow, mode),
                 {mode, title, subtitle, date, addedLook(stored, look), style, num, jid});
}

int IMDBAction::insertMessageListandMode(const Text& mode, const Text& jid, const Text& title,
                                         const Text& subtitle, const Text& date, const Text& look,
                                         const Text& style, const Text& num) {
    return write(kInsertListRow, {mode, jid, title, subtitle, date, look, style, num});
}

int IMDBAction::insertMessageListandMode(const Text& mode, const Text& jid, const Text& title,
                                         const Text& subtitle, const Text& date, const Text& look,
                                         const Text& style, const Text& num, Database& db) {
    return write(db, kInsertListRow, {mode, jid, title, subtitle, date, look, style, num});
}

IMDBAction::Records IMDBAction::getMessageList() {
    Records records;
    dbQueue_->inDatabase([&](Database& db) {
        // Records are large; growing the array row by row would move each
        // of them several times over.
        records.reserve(static_cast<std::size_t>(
            db.queryInt("select count(*) from Message_List_Table").value_or(0)));
        db.forEachRow(imdb::sql(imdb::kListSelect, "order by Date desc"), {}, [&](const Row& row) {
            for (int column = 1; column <= 8; ++column) {
                if (row.isNull(column))
                    return;
            }
            records.emplace_back().dataBase1Mode(row.string(1), normalised(row.string(2)),
                                                 row.string(3), row.string(4), row.string(5),
                                                 row.string(6), row.string(7), row.string(8));
        });
    });
    return records;
}

int IMDBAction::updateMessageListMessage(const Text& message, const Text& style, const Text& jid) {
    int result = 1;
    dbQueue_->inDatabase(
        [&](Database& db) { result = updateMessageListMessage(message, style, jid, db); });
    return result;
}

int IMDBAction::updateMessageListMessage(const Text& message, const Text& style, const Text& jid,
                                         Database& db) {
    return write(db, "update Message_List_Table set Subtitle=?, Style=? where JID=?;",
                 {message, style, jid});
}

MessageInfo IMDBAction::GetOneListInfoByJID(const std::string& jid) {
    return readListRow(*dbQueue_, imdb::sql(imdb::kListSelect, "where JID=?;"), jid);
}

MessageInfo IMDBAction::GetOneListInfoByModeAndJID(const Text& mode, const std::string& jid) {
    return readListRow(*dbQueue_, listRowSql(imdb::sql(imdb::kListSelect, "where "), mode), jid);
}

std::vector<std::string> IMDBAction::getallRoomJidForTable1() {
    std::vector<std::string> jids;
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(imdb::sql(imdb::kListSelect, "where Mode = 'room';"), {},
                      [&](const Row& row) {
                          if (auto jid = row.text(2))
                              jids.push_back(std::move(*jid));
                      });
    });
    return jids;
}

std::vector<std::string> IMDBAction::getallChatJidForTable1() {
    return readTexts("select JID from Message_List_Table where Mode = 'chat';", {});
}

std::vector<std::string> IMDBAction::getallChatJidForTable1(Database& db) {
    return readTexts(db, "select JID from Message_List_Table where Mode = 'chat';", {});
}

IMDBAction::Records IMDBAction::getAllMessageWithStyle10InTable1() {
    Records records;
    dbQueue_->inDatabase([&](Database& db) { records = getAllMessageWithStyle10InTable1(db); });
    return records;
}

IMDBAction::Records IMDBAction::getAllMessageWithStyle10InTable1(Database& db) {
    Records records;
    db.forEachRow(imdb::sql(imdb::kListSelect, "where Style=10;"), {}, [&](const Row& row) {
        records.emplace_back().dataBase1Mode(row.string(1), row.string(2), row.string(3),
                                             row.string(4), row.string(5), row.string(6),
                                             row.string(7), row.string(8));
    });
    return records;
}

int IMDBAction::clearTable1() {
    return write("delete from Message_List_Table;", {});
}

foundation::Json IMDBAction::getAllJidForTable1() {
    Json result = Json::object();
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow("select JID,Date from Message_List_Table;", {}, [&](const Row& row) {
            const auto jid = row.text(0);
            if (!jid)
                return;
            Json entry = {{"JID", *jid}};
            if (auto date = row.text(1))
                entry["Date"] = *date;
            result[*jid] = std::move(entry);
        });
    });
    return result;
}

std::unordered_map<std::string, std::string> IMDBAction::listRowDates(const std::string& mode) {
    std::unordered_map<std::string, std::string> dates;
    const std::string_view sql = mode == "room"
                                     ? "select JID, Date from Message_List_Table where Mode='room';"
                                     : "select JID, Date from Message_List_Table where Mode is not "
                                       "'room';";
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(sql, {}, [&](const Row& row) {
            if (const auto jid = row.text(0)) {
                auto& date = dates[*jid];
                date = std::max(date, row.text(1).value_or(""));
            }
        });
    });
    return dates;
}

int IMDBAction::updateAllMessageToTable1(const Json& rows) {
    if (!rows.is_object() || rows.empty())
        return 0;
    const bool committed = dbQueue_->inTransaction([&](Database& db) {
        for (const auto& [key, value] : rows.items()) {
            if (!value.is_object())
                continue;
            const Text mode = imdb::dictText(value, "k_mode");
            const Text given = imdb::dictText(value, "k_jid");
            const std::string jid = given ? *given : key;
            // A line said in a question's room without the question is kept,
            // but, as on live reception, it is not the row's last line. A
            // cleaning clears every row of the side. Project and business
            // rooms hold their item's id too and take their members' words.
            const bool cleared = value.contains("k_cleared") && value["k_cleared"].is_boolean() &&
                                 value["k_cleared"].get<bool>();
            if (mode == "room" && !cleared && jid.starts_with(kQueRoomIDPreStr)) {
                const std::string said = imdb::dictText(value, "k_queid").value_or("");
                bool holdsOtherQuestion = false;
                const auto looked =
                    db.forEachRow(listRowSql("select TDbizid from Message_List_Table where ", mode),
                                  {jid}, [&](const Row& row) {
                                      const std::string question = row.text(0).value_or("");
                                      holdsOtherQuestion = holdsOtherQuestion ||
                                                           (!question.empty() && question != said);
                                  });
                if (!looked.isOk())
                    return store::TransactionEnd::kRollback;
                if (holdsOtherQuestion)
                    continue;
            }
            const int step =
                write(db,
                      listRowSql("update Message_List_Table set Subtitle=?, Date=?, Style=? where ",
                                 mode),
                      {imdb::dictText(value, "k_subtitle"), imdb::dictText(value, "k_date"),
                       imdb::dictText(value, "k_style"), jid});
            if (step != 0)
                return store::TransactionEnd::kRollback;
        }
        return store::TransactionEnd::kCommit;
    });
    return committed ? 0 : 1;
}

int IMDBAction::insertAllMessageToTable1(const Json& rows) {
    if (!rows.is_object() || rows.empty())
        return 0;
    const bool committed = dbQueue_->inTransaction([&](Database& db) {
        for (const auto& [key, value] : rows.items()) {
            if (!value.is_object())
                continue;
            const Text mode = imdb::dictText(value, "l_mode");
            const Text rowJid = imdb::dictText(value, "l_jid");
            const Text jid = rowJid ? Text(normalised(*rowJid)) : std::nullopt;
            Text title, num;
            if (mode == "chat") {
                title = std::string(kPlaceholderText);
                num = imdb::dictText(value, "l_num");
            } else if (mode == "room") {
                title = getroomsubject(jid.value_or(""), db);
                num = countRoomMember(jid.value_or(""), db);
            }
            const int step =
                write(db,
                      "insert into Message_List_Table(Mode,JID,Title,Subtitle,Date,Look,Style,Num) "
                      "values(?,?,?,?,?,?,?,?);",
                      {mode, jid, title, imdb::dictText(value, "l_subtitle"),
                       imdb::dictText(value, "l_date"), imdb::dictText(value, "l_look"),
                       imdb::dictText(value, "l_style"), num});
            if (step != 0)
                return store::TransactionEnd::kRollback;
        }
        return store::TransactionEnd::kCommit;
    });
    return committed ? 0 : 1;
}
