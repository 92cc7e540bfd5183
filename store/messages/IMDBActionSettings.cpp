// Per-conversation settings (JID_Att_Table): saved, notification, sound,
// pinned, and the status of the newest message.

#include "store/messages/IMDBAction.h"
#include "store/messages/IMDBActionInternal.h"

using store::Row;

namespace {

constexpr std::string_view kInsertSettings =
    "insert into JID_Att_Table(Mode, JID, Save, Push, Tone, Top, Spare_1, Spare_2,Spare_3) "
    "values(?, ?, ?, ?, ?, ?, ?, ?, ?);";

}  // namespace

bool IMDBAction::isHaveJIDInTable4(const std::string& jid) {
    bool found = false;
    dbQueue_->inDatabase([&](Database& db) { found = isHaveJIDInTable4(jid, db); });
    return found;
}

bool IMDBAction::isHaveJIDInTable4(const std::string& jid, Database& db) {
    bool found = false;
    db.query("select id, Mode from JID_Att_Table where JID=?;", {jid}, [&](const Row&) {
        found = true;
        return false;
    });
    return found;
}

int IMDBAction::insertTable4NewMode(const Text& mode, const Text& jid, const Text& save,
                                    const Text& push, const Text& tone, const Text& top,
                                    const Text& spare1, const Text& spare2, const Text& spare3) {
    return write(kInsertSettings, {mode, jid, save, push, tone, top, spare1, spare2, spare3});
}

int IMDBAction::insertTable4NewMode(const Text& mode, const Text& jid, const Text& save,
                                    const Text& push, const Text& tone, const Text& top,
                                    const Text& spare1, const Text& spare2, const Text& spare3,
                                    Database& db) {
    return write(db, kInsertSettings, {mode, jid, save, push, tone, top, spare1, spare2, spare3});
}

namespace {

// The flag of the conversation's last settings row; `fallback` without a row.
store::Text readFlag(store::DatabaseQueue& queue, std::string_view sql, const std::string& jid,
                     const char* fallback) {
    std::optional<store::Text> value;
    queue.inDatabase([&](store::Database& db) {
        db.forEachRow(sql, {jid}, [&](const Row& row) { value = row.text(0); });
    });
    return value ? *value : store::Text(fallback);
}

}  // namespace

IMDBAction::Text IMDBAction::getAttSaveByJid(const std::string& jid) {
    return readFlag(*dbQueue_, "select Save from JID_Att_Table where JID = ?;", jid, "no");
}

IMDBAction::Text IMDBAction::getAttPushByJid(const std::string& jid) {
    return readFlag(*dbQueue_, "select Push from JID_Att_Table where JID = ?;", jid, "yes");
}

IMDBAction::Text IMDBAction::getAttToneByJid(const std::string& jid) {
    return readFlag(*dbQueue_, "select Tone from JID_Att_Table where JID = ?;", jid, "yes");
}

IMDBAction::Text IMDBAction::getAttTopByJid(const std::string& jid) {
    return readFlag(*dbQueue_, "select Top from JID_Att_Table where JID = ?;", jid, "no");
}

int IMDBAction::setAttSaveByJid(const std::string& jid, const Text& save) {
    return write("update JID_Att_Table set Save=? where JID=?;", {save, jid});
}

int IMDBAction::setAttSaveByJid(const std::string& jid, const Text& save, Database& db) {
    return write(db, "update JID_Att_Table set Save=? where JID=?;", {save, jid});
}

int IMDBAction::setAttPushByJid(const std::string& jid, const Text& push) {
    return write("update JID_Att_Table set Push=? where JID=?;", {push, jid});
}

int IMDBAction::setAttToneByJid(const std::string& jid, const Text& tone) {
    return write("update JID_Att_Table set Tone=? where JID=?;", {tone, jid});
}

int IMDBAction::setAttTopByJid(const std::string& jid, const Text& top) {
    return write("update JID_Att_Table set Top=? where JID=?;", {top, jid});
}

int IMDBAction::setAttSpare2ByJid(const std::string& jid, const Text& spare2) {
    return write("update JID_Att_Table set Spare_2=? where JID=?;", {spare2, jid});
}

int IMDBAction::setAttSpare2ByJid(const std::string& jid, const Text& spare2, Database& db) {
    return write(db, "update JID_Att_Table set Spare_2=? where JID=?;", {spare2, jid});
}

std::vector<std::string> IMDBAction::getJidForAttTopIsYes() {
    return readTexts("select JID from JID_Att_Table where Top = 'yes';", {});
}

std::vector<std::string> IMDBAction::getJidForAttSpare2Is4() {
    return readTexts("select JID from JID_Att_Table where Spare_2 = 4;", {});
}

std::vector<std::string> IMDBAction::getJidForAttSaveIsYes() {
    std::vector<std::string> saved;
    dbQueue_->inDatabase([&](Database& db) {
        const IdSet mine = getAllRoomInfoJid(services_->userMobile(), db);
        for (std::string& jid :
             readTexts(db, "select JID from JID_Att_Table where Save = 'yes';", {})) {
            if (mine.count(jid))
                saved.push_back(std::move(jid));
        }
    });
    return saved;
}

int IMDBAction::getRoomNum() {
    std::int64_t count = 0;
    dbQueue_->inDatabase([&](Database& db) {
        count = db.queryInt("select count(JID) from JID_Att_Table where Save = 'yes';").value_or(0);
    });
    return static_cast<int>(count);
}

std::vector<std::string> IMDBAction::getAllJidInTable4() {
    return readTexts("select JID from JID_Att_Table where Mode = 'room';", {});
}

std::map<std::string, std::string> IMDBAction::getAllRoomRecordsInTable4() {
    std::map<std::string, std::string> records;
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow("select JID, Spare_1 from JID_Att_Table where Mode = 'room';", {},
                      [&](const Row& row) {
                          auto room = row.text(0);
                          if (room)
                              records[*room] = row.text(1).value_or("");
                      });
    });
    return records;
}

foundation::Json IMDBAction::getAllAttByJid(const std::string& jid) {
    Json settings = Json::object();
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(
            "select Mode, Save, Push, Tone, Top, Spare_1, Spare_2, Spare_3 from JID_Att_Table "
            "where JID=?;",
            {jid}, [&](const Row& row) {
                static const char* const kKeys[] = {"kMode", "kSave",   "kPush",   "kTone",
                                                    "kTop",  "kSpare1", "kSpare2", "kSpare3"};
                settings = Json::object();
                for (int i = 0; i < 8; ++i) {
                    if (auto value = row.text(i))
                        settings[kKeys[i]] = *value;
                }
            });
    });
    return settings;
}

int IMDBAction::deleteAttByRoomJid(const std::string& jid) {
    return write("delete from JID_Att_Table where JID=?;", {jid});
}

int IMDBAction::clearTable4() {
    return write("delete from JID_Att_Table;", {});
}

int IMDBAction::clearTable4(Database& db) {
    return write(db, "delete from JID_Att_Table;", {});
}
