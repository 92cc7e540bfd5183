// Ids of the room messages that passed through this phone
// (Message_ID_Table), and the room messages that mention the user
// (Message_MentionSelf_Info_Table).

#include "app/MySingletonPath.h"
#include "store/messages/IMDBAction.h"
#include "store/messages/IMDBActionInternal.h"

using store::Row;

namespace {

// Shared by the single insert and both batch forms; each binds its seven values by position in
// this order.
constexpr std::string_view kInsertId =
    "insert into Message_ID_Table(Mode,RoomJID,PhoneJID,MegID,Spare_1,Spare_2,Spare_3) "
    "values(?,?,?,?,?,?,?);";

}  // namespace

int IMDBAction::insertnewMode(const Text& mode, const Text& roomJid, const Text& phoneJid,
                              const Text& megId, const Text& spare1, const Text& spare2,
                              const Text& spare3) {
    return write(kInsertId, {mode, roomJid, phoneJid, megId, spare1, spare2, spare3});
}

bool IMDBAction::isHaveIDInTable5(const std::string& messageId) {
    bool found = false;
    dbQueue_->inDatabase([&](Database& db) {
        // Looks by id alone, whatever the room or mode, and one row is enough to answer.
        db.query("select id, Mode from Message_ID_Table where MegID=?;", {messageId},
                 [&](const Row&) {
                     found = true;
                     return false;
                 });
    });
    return found;
}

int IMDBAction::insertAllIDByarray(const Json& records) {
    // Nothing to store counts as success and opens no transaction.
    if (!records.is_array() || records.empty())
        return 0;
    // The records go in together or not at all: if the second of three fails, the rollback takes
    // the first out as well.
    const bool committed = dbQueue_->inTransaction([&](Database& db) {
        return insertAllIDByarray(records, db) == 0 ? store::TransactionEnd::kCommit
                                                    : store::TransactionEnd::kRollback;
    });
    return committed ? 0 : 1;
}

// Works inside the caller's transaction and stops at the first failed insert with 1. Rows written
// before that stay until the caller rolls back, as the overload above does.
int IMDBAction::insertAllIDByarray(const Json& records, Database& db) {
    if (!records.is_array())
        return 0;
    const Text placeholder = std::string(kPlaceholderText);
    for (const Json& record : records) {
        if (!record.is_object())
            continue;
        // A key that is missing or holds no text becomes an absent value and the record is still
        // offered to the table, unlike an entry that is no object, which is skipped.
        const int step =
            write(db, kInsertId,
                  {imdb::dictText(record, "kMode"), imdb::dictText(record, "kRoomJid"),
                   imdb::dictText(record, "kPhoneJid"), imdb::dictText(record, "kMegID"),
                   placeholder, placeholder, placeholder});
        if (step != 0)
            return 1;
    }
    return 0;
}

// Keeps the same contract for typed rows: 1 at the first failure, with the undoing left to the
// caller.
int IMDBAction::insertAllIDByarray(const std::vector<MessageRow>& rows, Database& db) {
    const Text placeholder = std::string(kPlaceholderText);
    for (const MessageRow& m : rows) {
        const int step =
            write(db, kInsertId,
                  {m.mode, m.roomJid, m.phoneJid, m.id, placeholder, placeholder, placeholder});
        if (step != 0)
            return 1;
    }
    return 0;
}

int IMDBAction::deleteAllIDByRoomJid(const std::string& roomJid) {
    return write("delete from Message_ID_Table where RoomJID=?;", {roomJid});
}

std::vector<std::string> IMDBAction::getAllMessageIDByJidInTable5(const std::string& roomJid) {
    // Restricted to room rows, whereas deleteAllIDByRoomJid takes the room's rows of every mode.
    return readTexts("select MegID from Message_ID_Table where RoomJID=? and Mode='room';",
                     {roomJid});
}

void IMDBAction::mentionSelfInsertMessageandMode(const Text& mode, const Text& roomJid,
                                                 const Text& phoneJid, const Text& messageId,
                                                 const Text& message, const Text& date,
                                                 Database& db) {
    // Without a signed-in number the needle would be a bare "@" and every
    // message holding one would count as a mention.
    const std::string mobile = services_->userMobile();
    if (mobile.empty() || !message)
        return;
    std::string needle = "@";
    needle += services_->nameFromDBMobile(mobile);
    if (message->find(needle) == std::string::npos)
        return;
    insertMessageMentionSelfandMode(mode, roomJid, phoneJid, messageId, message, date, db);
}

int IMDBAction::insertMessageMentionSelfandMode(const Text& mode, const Text& roomJid,
                                                const Text& phoneJid, const Text& messageId,
                                                const Text& message, const Text& date,
                                                Database& db) {
    // roomsWithoutMentions_ holds rooms known to have no mention row, and the two methods below
    // answer from it without reading the table. The room must leave it when a row is added, or the
    // new mention would be neither listed nor deleted. Without a room JID no single entry can be
    // picked, so all go. Should the insert then fail, the cost is one more lookup.
    if (roomJid)
        roomsWithoutMentions_.erase(*roomJid);
    else
        roomsWithoutMentions_.clear();
    return write(db,
                 "insert into Message_MentionSelf_Info_Table(Mode, RoomJID, PhoneJID, MessageID, "
                 "Message, Date) values(?, ?, ?, ?, ?, ?);",
                 {mode, roomJid, phoneJid, messageId, message, date});
}

int IMDBAction::deleteMentionMessageByRoomJID(const std::string& roomJid) {
    // Every room left asks this, and a room seldom has a mention.
    int result = 1;
    dbQueue_->inDatabase([&](Database& db) {
        if (roomsWithoutMentions_.contains(roomJid)) {
            result = 0;
            return;
        }
        result = imdb::writeIfFound(
            db, "select exists(select 1 from Message_MentionSelf_Info_Table where RoomJID = ?);",
            {roomJid}, "delete from Message_MentionSelf_Info_Table where RoomJID = ?;", {roomJid});
        // 0 means the rows were deleted or there were none, so either way the room now has no
        // mention and the next call can skip the table. After a failure the room is not entered.
        if (result == 0)
            roomsWithoutMentions_.insert(roomJid);
    });
    return result;
}

foundation::Json IMDBAction::getAllMentionSelfByRoomJID(const std::string& roomJid) {
    Json mentions = Json::array();
    dbQueue_->inDatabase([&](Database& db) {
        if (roomsWithoutMentions_.contains(roomJid))
            return;
        const foundation::Status read = db.forEachRow(
            "select ID, Mode, RoomJID, PhoneJID, MessageID, Message, Date from "
            "Message_MentionSelf_Info_Table where RoomJID=?;",
            {roomJid}, [&](const Row& row) {
                static const char* const kKeys[] = {"Mode",      "RoomJID", "PhoneJID",
                                                    "MessageID", "Message", "Date"};
                Json mention = Json::object();
                // Column 0 is the ID, which is not handed out, so key i reads column i + 1: Mode
                // from 1, Date from 6. An absent value leaves its key out of the object.
                for (int i = 0; i < 6; ++i) {
                    if (auto value = row.text(i + 1))
                        mention[kKeys[i]] = *value;
                }
                mentions.push_back(std::move(mention));
            });
        // Only a read that succeeded proves the room empty. A failed one can also leave the list
        // empty, and remembering that would hide stored mentions until an insert drops the entry.
        if (read && mentions.empty())
            roomsWithoutMentions_.insert(roomJid);
    });
    return mentions;
}
