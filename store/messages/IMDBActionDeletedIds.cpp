// Ids of the messages the user deleted (Message_Deleted_ID_Table), per
// conversation. The server still holds those messages: a history fetch, a
// redelivery after a lost receipt or a room's history on rejoining sends
// them again, and only this record tells such a copy from a new message.

#include "store/messages/IMDBAction.h"
#include "store/messages/IMDBActionInternal.h"

using store::Row;

namespace {

// The conversation of a message row: the room for room rows, the peer for
// one-to-one and group-send rows.
constexpr std::string_view kRememberSelect =
    "insert or ignore into Message_Deleted_ID_Table(JID, MessageID) select case when Mode = "
    "'room' then RoomJID else PhoneJID end, MessageID from Message_Info_Table ";

}  // namespace

int IMDBAction::rememberDeletedRows(Database& db, std::string_view condition,
                                    store::SqlArgs args) {
    return write(db,
                 imdb::sql(kRememberSelect,
                           imdb::sql(condition, " and MessageID is not null and MessageID != ''")),
                 args);
}

int IMDBAction::deleteMessages(const std::vector<std::string>& messageIds) {
    if (messageIds.empty())
        return 0;
    const bool committed = dbQueue_->inTransaction([&](Database& db) {
        for (const std::string& id : messageIds) {
            if (deleteMessage(id, db) != 0)
                return store::TransactionEnd::kRollback;
        }
        return store::TransactionEnd::kCommit;
    });
    return committed ? 0 : 1;
}

bool IMDBAction::isDeletedMessageID(const std::string& messageId) {
    if (messageId.empty())
        return false;
    std::int64_t found = 0;
    dbQueue_->inDatabase([&](Database& db) {
        found = db.queryInt(
                      "select exists(select 1 from Message_Deleted_ID_Table where MessageID = ?);",
                      {messageId})
                    .value_or(0);
    });
    return found != 0;
}

IMDBAction::IdSet IMDBAction::getDeletedMessageIDsByJid(const std::string& jid) {
    IdSet ids;
    const std::string key = normalised(jid);
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow("select MessageID from Message_Deleted_ID_Table where JID in (?, ?);",
                      {jid, key}, [&](const Row& row) {
                          if (auto id = row.text(0))
                              ids.insert(std::move(*id));
                      });
    });
    return ids;
}

IMDBAction::IdSet IMDBAction::getAllDeletedMessageIDs() {
    IdSet ids;
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow("select MessageID from Message_Deleted_ID_Table;", {}, [&](const Row& row) {
            if (auto id = row.text(0))
                ids.insert(std::move(*id));
        });
    });
    return ids;
}
