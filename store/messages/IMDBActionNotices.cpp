// Marks of conversations whose whole history is loaded
// (Message_LoadedAll_Table), and the red-packet and invitation notices of the
// system account (Message_Type900Msg_Table).

#include "store/messages/IMDBAction.h"
#include "store/messages/IMDBActionInternal.h"

int IMDBAction::TDCountOfLoadedAllRoom(const std::string& jid, const Text& type) {
    std::int64_t count = 0;
    dbQueue_->inDatabase([&](Database& db) {
        count = db.queryInt(
                      "select count(1) from Message_LoadedAll_Table  where JID = ? and TDType = ?;",
                      {jid, type})
                    .value_or(0);
    });
    return static_cast<int>(count);
}

int IMDBAction::TDInsertIntoLoadAllTableJID(const Text& jid, const Text& type) {
    return write("insert into Message_LoadedAll_Table (JID,TDType) values(?,?) ;", {jid, type});
}

int IMDBAction::TDDeleteLoadAllTableJID(const Text& jid, const Text& type) {
    return write("delete from Message_LoadedAll_Table  where JID = ? and TDType = ? ;",
                 {jid, type});
}

int IMDBAction::get900ChatTotalLookValues(const Text&, const Text& msgType) {
    std::int64_t count = 0;
    dbQueue_->inDatabase([&](Database& db) {
        count = db.queryInt(
                      "select sum(1) from Message_Type900Msg_Table where TDFlag = '0' and "
                      "MsgType = ?  ;",
                      {msgType})
                    .value_or(0);
    });
    return static_cast<int>(count);
}

bool IMDBAction::chooseSaveRedPacketsInfo(const Text& messageId) {
    std::optional<std::int64_t> count;
    dbQueue_->inDatabase([&](Database& db) {
        count = db.queryInt("select count(1) from Message_Type900Msg_Table where MsgID = ? ;",
                            {messageId});
    });
    return !count || *count == 0;
}

int IMDBAction::saveRedPacketsInfo(const Text& messageId, const Text& msgType, const Text& jid,
                                   const Text& bizid, const Text& content, const Text& time,
                                   const Text& flag) {
    return write(
        "insert into Message_Type900Msg_Table "
        "(MsgID,MsgType,RoomJID,TDBizid,TDContent,TDTime,TDFlag) values(?,?,?,?,?,?,?) ;",
        {messageId, msgType, jid, bizid, content, time, flag});
}

int IMDBAction::deleteRedPacketsInfo(const Text& messageId, const Text& msgType) {
    // The type goes to MsgType and the id to MsgID, as the arguments are named.
    return write("delete from Message_Type900Msg_Table where MsgType = ? and MsgID = ?  ;",
                 {msgType, messageId});
}

int IMDBAction::updateRedPacketsInfo(const Text& msgType, const Text& flag) {
    return write("update Message_Type900Msg_Table set TDFlag = ? where MsgType = ? ;",
                 {flag, msgType});
}
