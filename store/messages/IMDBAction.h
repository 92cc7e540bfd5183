#pragma once
// IMDBAction: the signed-in user's message database, "IM_<user name>.db" in
// the documents folder (plain SQLite through SQLCipher, no key), behind one
// serial database queue.
//
// Conventions of every operation:
// - The plain form runs synchronously on the store's queue. The overload that
//   takes a store::Database& (the `inDatabase:` twin) does the same work on
//   the connection of a block already running there; storing a message uses
//   these to do everything in one transaction.
// - Writers answer 0 on success and 1 on failure. Writers of several rows run
//   in one exclusive transaction and keep all of their rows or none.
// - Readers answer new records and containers; nothing found is an empty
//   container, nullopt, 0 or false, as each operation says.
// - Every value is bound to a "?"; nothing is put into statement text.
//
// The operations are grouped by theme, one source file per theme
// (IMDBActionConversations.cpp, IMDBActionMessages.cpp, ...).

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/MySingletonTDQuestion.h"
#include "app/RoomIdPrefixes.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "store/messages/ConversationRow.h"
#include "store/messages/Database.h"
#include "store/messages/DatabaseQueue.h"
#include "store/messages/IMDBServices.h"
#include "store/messages/MessageInfo.h"

// Room-id fields of one-to-one and group-send message rows.
inline constexpr std::string_view kRoomJidOfChat = "XMPP_MODE_IS_CHAT";
inline constexpr std::string_view kRoomJidOfGroupSend = "XMPP_MODE_IS_GS";
// The user-defaults key of the installation's upgrade mark.
inline constexpr std::string_view kIMDBCurrentVersionKey = "IM_DB_Current_Version";
// The mark the upgrade chain brings every file to.
inline constexpr int kIMDBCurrentVersion = 10;
// At most this much of the file's pages stays in the store's memory.
inline constexpr int kPageCacheKiB = 1024;
// What a bulk write (a history import's file) may hold while it runs, given
// back when it commits (store::DatabaseQueue::inBulkTransaction).
inline constexpr int kBulkWritePageCacheKiB = 16384;

class IMDBAction : public std::enable_shared_from_this<IMDBAction> {
  public:
    using Text = store::Text;
    using Database = store::Database;
    using Json = foundation::Json;
    using Records = std::vector<MessageInfo>;
    // How much of a long text the page reads keep: all of it, or the
    // beginning a chat's rows show (the record's mMessageCut says it was cut).
    enum class RecordText { Whole, Shown };
    using IdSet = std::unordered_set<std::string>;
    using StringMap = std::map<std::string, std::string>;

    // ===== The store itself =====

    // The shared store of the user that "User_Name" names, opened (and
    // upgraded) on first use; null when there is no user or the file cannot be
    // opened, in which case a later call tries again. A file found damaged
    // (when opening, or by any statement since) is closed and set aside
    // untouched (setAsideDamagedFile), the user is told where it is, and a
    // new store is opened in its place.
    static std::shared_ptr<IMDBAction> instance();
    // The services the shared store is created with; the default takes them
    // from the services singleton. Tests install their own.
    static void setSharedServices(std::shared_ptr<IMDBServices> services);
    // Forgets the shared store; the next instance() opens the file of whoever
    // "User_Name" then names. Holders of the old store keep a working object.
    void resetDb();
    // Closes the shared store's connection and forgets the store, so its
    // file (and its -wal and -shm files) can be deleted; holders of the old
    // store find it closed. The next instance() opens the file again.
    static void closeShared();
    // The same at the app's orderly exit: the last connection closes, so
    // the log is copied into the file and removed; instance() answers null
    // from then on, so nothing opens the file again while the process ends.
    static void closeForExit();
    // Tests: the next start of the app, in the same process.
    static void openAgainAfterExitForTesting();

    // A store over one file, outside the shared instance: the tables and
    // indexes are made and the upgrade chain runs.
    static foundation::Result<std::shared_ptr<IMDBAction>> openFile(
        const std::filesystem::path& file, std::shared_ptr<IMDBServices> services);
    // Moves a damaged database file and its companions (-wal, -shm,
    // -journal) to "<name>-damaged-<yyyyMMdd-HHmmss>[-n].db" beside it,
    // never over a file that exists; answers the new name. The file must
    // not be open.
    static foundation::Result<std::filesystem::path> setAsideDamagedFile(
        const std::filesystem::path& file);
    // "IM_<user name>.db" in `folder`; refused for a name that is not one
    // plain file-name component (it comes from the sign-in reply).
    static foundation::Result<std::filesystem::path> databasePath(const std::string& folder,
                                                                  const std::string& userName);

    store::DatabaseQueue& dbQueue() { return *dbQueue_; }
    IMDBServices& services() { return *services_; }
    // This file's upgrade mark (0 to 10).
    int currentSchemaVersion();

    // ===== Conversations =====

    // Stores one message with its conversation row, unread count, one-to-one
    // settings row and mention row, all in one transaction.
    int receivedIMToDBandMode(const Text& mode, const Text& roomJID, const Text& phoneJID,
                              const Text& messageID, const Text& message, const Text& messageStatus,
                              const Text& date, const Text& style, const Text& from,
                              const Text& look, const Text& num, const Text& bigImageOrRecordURL,
                              const Text& smallImageURL, const Text& bigImageOrRecordName,
                              const Text& smallImageNameOrRecordTime);
    int deleteContentByMode(const std::string& mode, const std::string& jid);
    int deleteOnlyListTableByJID(const std::string& jid);
    int deleteOnlyTable2ByMode(const std::string& mode, const std::string& jid);
    bool isHaveJIDInListTable(const std::string& jid);
    bool isHaveJIDInListTable(const std::string& jid, Database& db);
    std::int64_t lookInListTableByJID(const std::string& jid);
    std::int64_t lookInListTableByJID(const std::string& jid, Database& db);
    // The unread count of the row of `mode`'s side: a room's row ("room")
    // or a chat's or group send's (any other mode), which stay apart where
    // their JIDs agree.
    std::int64_t lookInListTableByJID(const Text& mode, const std::string& jid, Database& db);
    // Unread count, number and date of the row of `mode`'s side alone.
    int updateMEssageListForPhoneIdLook(const Text& mode, const std::string& jid, const Text& look);
    int updateMEssageListForPhoneIdNum(const Text& mode, const std::string& jid, const Text& num);
    int updateMEssageListForPhoneIdDate(const Text& mode, const std::string& jid, const Text& date);
    int getTotalLookValues();
    int updateMessageListandMode(const Text& mode, const Text& jid, const Text& title,
                                 const Text& subtitle, const Text& date, const Text& look,
                                 const Text& style, const Text& num);
    int updateMessageListandMode(const Text& mode, const Text& jid, const Text& title,
                                 const Text& subtitle, const Text& date, const Text& look,
                                 const Text& style, const Text& num, Database& db);
    int insertMessageListandMode(const Text& mode, const Text& jid, const Text& title,
                                 const Text& subtitle, const Text& date, const Text& look,
                                 const Text& style, const Text& num);
    int insertMessageListandMode(const Text& mode, const Text& jid, const Text& title,
                                 const Text& subtitle, const Text& date, const Text& look,
                                 const Text& style, const Text& num, Database& db);
    // Newest first; rows with an empty column are left out.
    Records getMessageList();
    int updateMessageListMessage(const Text& message, const Text& style, const Text& jid);
    int updateMessageListMessage(const Text& message, const Text& style, const Text& jid,
                                 Database& db);
    // Never empty-handed: without a row, a "chat" record of the JID with
    // Look, Style and Num "0". A room and a chat may share a JID: this one
    // answers whichever row it meets, so a caller that knows which side it
    // means asks GetOneListInfoByModeAndJID.
    MessageInfo GetOneListInfoByJID(const std::string& jid);
    // The row of `mode`'s side of `jid` ("room", or any other mode for the
    // one-to-one side); without one, the same "chat" record as above.
    MessageInfo GetOneListInfoByModeAndJID(const Text& mode, const std::string& jid);
    std::vector<std::string> getallRoomJidForTable1();
    std::vector<std::string> getallChatJidForTable1();
    std::vector<std::string> getallChatJidForTable1(Database& db);
    Records getAllMessageWithStyle10InTable1();
    Records getAllMessageWithStyle10InTable1(Database& db);
    int clearTable1();
    // JID -> {"JID", "Date"}.
    Json getAllJidForTable1();
    // JID -> the newest Date of its rows on `mode`'s side (a room's, or a
    // chat's and a group send's).
    std::unordered_map<std::string, std::string> listRowDates(const std::string& mode);
    // JID -> {"k_mode", "k_subtitle", "k_date", "k_style"}, each on the row
    // of its mode's side; optional: "k_jid" (the row's JID where the key is
    // not), "k_queid" (the question the line was said with) and "k_cleared"
    // (a cleaning's empty line, for every row of the side). In a question's
    // room a row holding a question takes only its question's lines.
    int updateAllMessageToTable1(const Json& rows);
    // key -> {"l_mode", "l_jid", "l_subtitle", "l_date", "l_look", "l_style", "l_num"}.
    int insertAllMessageToTable1(const Json& rows);

    // ===== Message rows =====

    // Never empty-handed: without a row, a new record (mStyle "0").
    MessageInfo GetOneMessageInfoByID(const std::string& messageId);
    int insertMessageInfoAndMode(const Text& mode, const Text& roomJID, const Text& phoneJID,
                                 const Text& messageID, const Text& message,
                                 const Text& messageStatus, const Text& date, const Text& style,
                                 const Text& from, const Text& num, const Text& bigImageOrRecordURL,
                                 const Text& smallImageURL, const Text& bigImageOrRecordName,
                                 const Text& smallImageNameOrRecordTime);
    int insertMessageInfoAndMode(const Text& mode, const Text& roomJID, const Text& phoneJID,
                                 const Text& messageID, const Text& message,
                                 const Text& messageStatus, const Text& date, const Text& style,
                                 const Text& from, const Text& num, const Text& bigImageOrRecordURL,
                                 const Text& smallImageURL, const Text& bigImageOrRecordName,
                                 const Text& smallImageNameOrRecordTime, Database& db);
    // At most `count` messages after skipping `from` of the oldest, oldest
    // first. Counts and pages use one filter per mode, so a screen paging from
    // the newest end with getMessageCountByPhoneId neither skips nor repeats.
    Records getTopMessageInfo(int count, int from, const std::string& jid, const std::string& mode);
    Records getTopMessageInfo(int count, int from, const std::string& jid, const std::string& mode,
                              Database& db, RecordText text = RecordText::Whole);
    std::optional<MessageInfo> getTopMessagePhoneId(const std::string& jid,
                                                    const std::string& mode);
    std::optional<MessageInfo> getTopMessagePhoneId(const std::string& jid, const std::string& mode,
                                                    Database& db);
    // The newest `number` messages, oldest first.
    Records getTopMessagePhoneId(const std::string& jid, const std::string& mode, int number,
                                 RecordText text = RecordText::Whole);
    int changeStatus(int status, const Text& messageId);
    int changeDate(const Text& date, const Text& messageId);
    int deleteAllMessageByRoomJid(const std::string& roomJid);
    int deleteAllMessageByRoomJid(const std::string& roomJid, Database& db);
    // Deleting a message is the user's word that it is gone: its id is
    // remembered for its conversation (deleted ids, below) with the row's
    // removal, so no later copy of it is stored again.
    int deleteMessage(const std::string& messageId);
    int deleteMessage(const std::string& messageId, Database& db);
    // Several at once, in one transaction: all of them or none.
    int deleteMessages(const std::vector<std::string>& messageIds);
    int getMessageCountByPhoneId(const std::string& jid, const std::string& mode);
    int queryMessageCountWithJID(const std::string& jid, const std::string& mode,
                                 const std::string& date);
    int changeSmallPicName(const Text& name, const Text& messageId);
    int changeBigPicName(const Text& name, const Text& messageId);
    int changeBigPicURL(const Text& url, const Text& messageId);
    int changeSmallPicURL(const Text& url, const Text& messageId);
    int updateMessage(const Text& message, const Text& messageId);
    Records getAllInfoByMode(const std::string& mode, const std::string& jid);
    Records getAllInfoByMode(const std::string& mode, const std::string& jid, Database& db);
    std::vector<std::string> queryMessageWithSendStatusByJid(const std::string& jid,
                                                             const std::string& date);
    int updateMessageStatusIs3(const std::vector<std::string>& messageIds);
    Records getAllUnsendMessages();
    Records getAllImageMessagesByMode(const std::string& mode, const std::string& jid);
    Records getAllFailAndWaitingMessages();
    // The 20 most recently inserted messages of a room, as
    // {"kMode", "kRoomJid", "kPhoneJid", "kMegID"}.
    Json getAllMessageIDByRoomJid(const std::string& roomJid);
    Json getAllMessageIDByRoomJid(const std::string& roomJid, Database& db);
    Records getAllStyle11InfoByMode(const std::string& mode, const std::string& jid);
    Records getAllMessageWithStyle10InTable2();
    Records getAllMessageWithStyle10InTable2(Database& db);
    int updateMessageByID(const Text& messageId, const Text& style, const Text& bigPicUrl);
    int updateMessageByID(const Text& messageId, const Text& style, const Text& bigPicUrl,
                          Database& db);
    int updateMessageByID(const Text& messageId, const Text& style, const Text& bigPicUrl,
                          const Text& cellHeight);
    int updateMessageByID(const Text& messageId, const Text& style, const Text& bigPicUrl,
                          const Text& cellHeight, Database& db);
    int updateMessageByID(const Text& messageId, const Text& style, const Text& bigPicUrl,
                          const Text& smallPicUrl, const Text& bigName, const Text& smallName);
    int updateMessageByID(const Text& messageId, const Text& style, const Text& bigPicUrl,
                          const Text& smallPicUrl, const Text& bigName, const Text& smallName,
                          Database& db);
    int updateMessageByIDAndSongName(const Text& messageId, const Text& style, const Text& songName,
                                     const Text& singerName, const Text& songPath,
                                     const Text& smallImgPath);
    int updateMessageByIDAndSongName(const Text& messageId, const Text& style, const Text& songName,
                                     const Text& singerName, const Text& songPath,
                                     const Text& smallImgPath, Database& db);
    int clearTable2();
    // Array of {"m_mode", "m_roomjid", "m_phonejid", "m_id", "m_body", "m_status",
    // "m_time", "m_style", "m_from", "m_num", "m_big_url", "m_small_url",
    // "m_big_name", "m_small_name"}.
    int insertAllMessageToTable2(const Json& messages);
    // The same from rows already taken apart (the history import writes tens
    // of thousands at a time), every field present.
    struct MessageRow {
        std::string mode, roomJid, phoneJid, id, body, status, time, style, from, num, bigUrl,
            smallUrl, bigName, smallName;
    };
    int insertAllMessageToTable2(const std::vector<MessageRow>& rows);
    IdSet getAllChatIDInTable2ByJid(const std::string& jid);
    IdSet getAllRoomIDInTable2ByJid(const std::string& roomJid);
    IdSet getAllIDInTable2ByMode(const std::string& mode);

    // ===== Deleted message ids =====

    // True when the user deleted a message of this id (in any conversation,
    // as a stored row of that id counts in any conversation).
    bool isDeletedMessageID(const std::string& messageId);
    // The deleted ids of one conversation (a room, or a peer).
    IdSet getDeletedMessageIDsByJid(const std::string& jid);
    IdSet getAllDeletedMessageIDs();

    // ===== Room attributes =====

    // "kovara" when the room has no subject row.
    std::string getroomsubject(const std::string& roomJid);
    std::string getroomsubject(const std::string& roomJid, Database& db);
    // "NO_Subject" when the room has no subject row.
    std::string getRoomSubjectType(const std::string& roomJid);
    int updateRoomSubject(const std::string& roomJid, const Text& subject, const Text& role);
    int insertNewRoomSubject(const std::string& roomJid, const Text& subject);
    // Writes nothing (and answers 1) without a value or a role.
    int insertNewMember(const Text& roomJid, const Text& attribute, const Text& value,
                        const Text& role);
    // Members as {"userJID", "role"}.
    int insertAllMemberForThisRoom(const std::string& roomJid, const Json& members);
    int deleteAllMemberForThisRoom(const std::string& roomJid);
    int deleteOneMemberFormRoom(const std::string& roomJid, const std::string& member);
    // Changes the role of the member rows only.
    int updateMemberRole(const Text& role, const std::string& roomJid, const std::string& member);
    // "role_Error" when the member has no row.
    std::string getRoleForMember(const std::string& roomJid, const std::string& member);
    std::vector<std::string> getOwnerRoleByRoomJid(const std::string& roomJid);
    // The member count as text; "ee" when the count could not be read.
    std::string countRoomMember(const std::string& roomJid);
    std::string countRoomMember(const std::string& roomJid, Database& db);
    std::vector<std::string> getRoomMember(const std::string& roomJid);
    // [{"memberJid"}].
    Json getGSAllMember(const std::string& listId);
    // [{"memberJid", "memberRole"}].
    Json getRoomMemberAndRole(const std::string& roomJid);
    bool isHaveRoomJidInTable3(const std::string& roomJid, const std::string& value);
    // Rooms with a row holding `value` (group-send lists left out).
    std::vector<std::string> getAllRoomJid(const std::string& value);
    std::vector<std::string> getAllRoomJid(const std::string& value, Database& db);
    IdSet getAllRoomInfoJid(const std::string& value, Database& db);
    // [{"groupId", "groupName"}].
    Json getAllRoomSubject();
    // room -> {"imdb_member_array", "imdb_member_string", "imdb_subject",
    // "imdb_subject_type"}; the member string is the sorted ids, each followed
    // by "$", as the engine builds it from a server list.
    Json getAllInTable3();
    // room -> [{"memberJid", "memberRole"}] for rooms and lists with a
    // conversation row.
    Json getRoomMemberAndRoleForIMListVC();
    Json getRoomMemberAndRoleForMyGroupsVC();
    Json getGroupMemberInfoForEnterABVC();
    IdSet getAllRoomInfoJidForIMListVCInDatabase(Database& db);
    int deleteRoomJid(const std::string& roomJid);
    int deleteTHDIDForThisRoom(const std::string& roomJid);
    int deleteAllTHDIDByRoomArray(const std::vector<std::string>& rooms);
    int deleteAllTHDIDByRoomArray(const std::vector<std::string>& rooms, Database& db);
    // room -> {"thdappid", "thdroomid"}; replaces each room's earlier pair.
    int insertAllTHDIDByRoomDic(const Json& rooms);
    // {"thdappid", "thdroomid"}, "" where none is stored.
    Json getRoomTHDID(const std::string& roomJid);

    // ===== Per-conversation settings =====

    bool isHaveJIDInTable4(const std::string& jid);
    bool isHaveJIDInTable4(const std::string& jid, Database& db);
    int insertTable4NewMode(const Text& mode, const Text& jid, const Text& save, const Text& push,
                            const Text& tone, const Text& top, const Text& spare1,
                            const Text& spare2, const Text& spare3);
    int insertTable4NewMode(const Text& mode, const Text& jid, const Text& save, const Text& push,
                            const Text& tone, const Text& top, const Text& spare1,
                            const Text& spare2, const Text& spare3, Database& db);
    // The flag of the last row; the default without a row ("no" for Save and
    // Top, "yes" for Push and Tone); nullopt when that row holds no value.
    Text getAttSaveByJid(const std::string& jid);
    Text getAttPushByJid(const std::string& jid);
    Text getAttToneByJid(const std::string& jid);
    Text getAttTopByJid(const std::string& jid);
    int setAttSaveByJid(const std::string& jid, const Text& save);
    int setAttSaveByJid(const std::string& jid, const Text& save, Database& db);
    int setAttPushByJid(const std::string& jid, const Text& push);
    int setAttToneByJid(const std::string& jid, const Text& tone);
    int setAttTopByJid(const std::string& jid, const Text& top);
    int setAttSpare2ByJid(const std::string& jid, const Text& spare2);
    int setAttSpare2ByJid(const std::string& jid, const Text& spare2, Database& db);
    std::vector<std::string> getJidForAttTopIsYes();
    std::vector<std::string> getJidForAttSpare2Is4();
    // Saved rooms that are rooms of the user.
    std::vector<std::string> getJidForAttSaveIsYes();
    int getRoomNum();
    std::vector<std::string> getAllJidInTable4();
    // Each room's record of how the user got it (spare 1 of its settings
    // row: "<creator>_C_..." or "<inviter>_I_..."), by room.
    std::map<std::string, std::string> getAllRoomRecordsInTable4();
    // {"kMode", "kSave", "kPush", "kTone", "kTop", "kSpare1", "kSpare2", "kSpare3"}.
    Json getAllAttByJid(const std::string& jid);
    int deleteAttByRoomJid(const std::string& jid);
    int clearTable4();
    int clearTable4(Database& db);

    // ===== Received room message ids and mentions =====

    int insertnewMode(const Text& mode, const Text& roomJid, const Text& phoneJid,
                      const Text& megId, const Text& spare1, const Text& spare2,
                      const Text& spare3);
    bool isHaveIDInTable5(const std::string& messageId);
    // Array of {"kMode", "kRoomJid", "kPhoneJid", "kMegID"}.
    int insertAllIDByarray(const Json& records);
    int insertAllIDByarray(const Json& records, Database& db);
    // The ids of these room rows, as received.
    int insertAllIDByarray(const std::vector<MessageRow>& rows, Database& db);
    int deleteAllIDByRoomJid(const std::string& roomJid);
    std::vector<std::string> getAllMessageIDByJidInTable5(const std::string& roomJid);
    // Records a mention row when the body holds "@" and the user's name.
    void mentionSelfInsertMessageandMode(const Text& mode, const Text& roomJid,
                                         const Text& phoneJid, const Text& messageId,
                                         const Text& message, const Text& date, Database& db);
    int insertMessageMentionSelfandMode(const Text& mode, const Text& roomJid, const Text& phoneJid,
                                        const Text& messageId, const Text& message,
                                        const Text& date, Database& db);
    int deleteMentionMessageByRoomJID(const std::string& roomJid);
    // [{"Mode", "RoomJID", "PhoneJID", "MessageID", "Message", "Date"}].
    Json getAllMentionSelfByRoomJID(const std::string& roomJid);

    // ===== Upgrade chain =====

    // Brings this file (and, once per installation, the account defaults)
    // to the current layout. Always 0.
    int IMDBUpdate();

    // ===== Favourites and cleaning =====

    int insertMessageCollectInfoAndMode(const Text& mode, const Text& roomJID, const Text& phoneJID,
                                        const Text& messageID, const Text& message,
                                        const Text& messageStatus, const Text& date,
                                        const Text& style, const Text& from, const Text& num,
                                        const Text& bigImageOrRecordURL, const Text& smallImageURL,
                                        const Text& bigImageOrRecordName,
                                        const Text& smallImageNameOrRecordTime, const Text& spare1,
                                        const Text& spare2, const Text& spare3);
    Records getMessageCollectInfoList();
    bool isHaveMessageIDInTable6(const std::string& messageId);
    int changeBigPicName6(const Text& name, const Text& messageId);
    int deleteOnlyMessageCollectInfoTableByMessageID(const std::string& messageId);
    int countMessageInfoTable();
    // Deletes the messages dated before `date`.
    int delMsgByDate(const Text& date);
    Records getAllMessagesInfoForCleanCache();

    // ===== Question and business messages =====
    // The business dictionary: "bizid", "subtype", "qno", "qcname", "state",
    // "sid", "sname", "stype", "operator", "optime", "TDmessageBG", "TDscene",
    // "TDloction", "TDtest1", "TDtest2"; a missing key stores NULL. A question
    // conversation row is keyed by its JID and business id together.

    int TDReceivedIMToDBandMode(const Text& mode, const Text& roomJID, const Text& phoneJID,
                                const Text& messageID, const Text& message,
                                const Text& messageStatus, const Text& date, const Text& style,
                                const Text& from, const Text& look, const Text& num,
                                const Text& bigImageOrRecordURL, const Text& smallImageURL,
                                const Text& bigImageOrRecordName,
                                const Text& smallImageNameOrRecordTime, const Json& tdInfo);
    int TDInsertMessageListandMode(const Text& mode, const Text& jid, const Text& title,
                                   const Text& subtitle, const Text& date, const Text& look,
                                   const Text& style, const Text& num, const Json& tdInfo,
                                   Database& db);
    int TDUpdateMessageListandMode(const Text& mode, const Text& jid, const Text& title,
                                   const Text& subtitle, const Text& date, const Text& look,
                                   const Text& style, const Text& num, const Json& tdInfo,
                                   Database& db);
    int TDInsertMessageInfoAndMode(const Text& mode, const Text& roomJID, const Text& phoneJID,
                                   const Text& messageID, const Text& message,
                                   const Text& messageStatus, const Text& date, const Text& style,
                                   const Text& from, const Text& num,
                                   const Text& bigImageOrRecordURL, const Text& smallImageURL,
                                   const Text& bigImageOrRecordName,
                                   const Text& smallImageNameOrRecordTime, const Json& tdInfo,
                                   Database& db);
    bool TDIsHaveJIDInListTable(const std::string& jid, const Text& questId, Database& db);
    std::int64_t TDLookInListTableByJID(const std::string& jid, const Text& questId, Database& db);
    // Keeps the business item of a type-100x message: one row per JID and
    // business id, rewritten only by a newer operation time.
    void saveTDExpand100xMessageAndMode(const Text& mode, const Text& roomJid, const Text& title,
                                        const Text& subTitle, const Text& date, const Text& style,
                                        const Text& tdBizid, const Text& tdSubtype,
                                        const Text& tdQno, const Text& tdQcname,
                                        const Text& tdState, const Text& tdSid, const Text& tdSname,
                                        const Text& tdStype, const Text& tdOperator,
                                        const Text& tdOptime, const Text& tdMessageBG,
                                        const Text& tdScene, const Text& tdLoction,
                                        const Text& tdTest1, const Text& tdTest2);
    int TDUpdateMEssageListForPhoneId(const std::string& jid, const Text& questId,
                                      const Text& look);
    int TDDeleteContentByMode(const std::string& mode, const std::string& jid, const Text& questId);
    int TDDeleteOnlyListTableByJID(const std::string& jid, const Text& questId);
    int TDChangeSmallPicName(const Text& name, const Text& messageId, const Text& questId);
    MessageInfo GetOneListInfoByJID(const std::string& jid, const Text& questId);
    // The conversation list's rows, newest first. true: the question
    // conversations; false: every other conversation outside the work-room
    // family.
    std::vector<ConversationRow> getMessageListByIsDorva(bool isDorva);

    // ===== Unread sums =====

    int getAllMsgTotalLookValues();
    int getMsgListTotalLookValues();
    int getQueMsgTotalLookValues();
    std::int64_t getShortProMsgTotalLookValues();
    std::int64_t getBusinessItemAllUnLookCount();
    int getTDNoticeTotalLookValues();
    // getTotalLookValues() less getTDNoticeTotalLookValues(), read in one go:
    // two separate reads could straddle a message stored in between and give
    // a sum that never was.
    int getTotalLookValuesButNotices();
    // Makes the notice room's unread count `count` (the unread notices the
    // business server lists), adding the room's row when it has none yet.
    // The row stays out of the conversation list, as every "dorva_" row does.
    int setTDNoticeTotalLookValues(int count);
    int getTDQueMsgTotalLookValues();
    std::int64_t getAllICTMessageLookValues();
    std::int64_t getAllBusinessItemLookValues();

    // ===== Question state, own rooms and question lists =====

    Text TDGetQuestionsHandleStatusByJID(const std::string& jid, const Text& questId);
    int TDUpdateHandleStatusForQuestions(const Text& questId, const Text& state,
                                         const std::string& jid);
    // Question conversations with state 3, 4 or 5 / any other state.
    Records TDGetDidEndCaseMessageList();
    Records TDGetNoEndCaseMessageList();
    // [open, closed].
    std::array<Records, 2> TDGetQuestMessageList();
    int TDUpdateMessageListMessage(const Text& message, const Text& style, const std::string& jid,
                                   const Text& questId);
    Text TDGetFirstExpertByBizid(const Text& questId, const std::string& roomJid);
    int TDSetFirstExpertByRoomJID(const Text& roomJid, const Text& expert);
    bool TDCheckIMListTableByBizid(const Text& questId, const std::string& roomJid);
    // room -> unread count text of the short-process / question rooms.
    StringMap getShortProMessageList();
    StringMap getQueMessageList();
    MessageInfo GetOneQueListInfoByJID(const std::string& jid);
    // The row of `mode`'s side, as GetOneListInfoByModeAndJID.
    MessageInfo GetOneQueListInfoByModeAndJID(const Text& mode, const std::string& jid);
    Text GetOneQueIdInfoByJID(const std::string& jid);
    // The newest message by insertion, with (true) or without question fields.
    std::optional<MessageInfo> getTopMessageOrderByIdPhoneId(const std::string& jid,
                                                             const std::string& mode,
                                                             const Text& questId, bool isDorva);
    std::optional<MessageInfo> getTopMessageOrderByIdPhoneId(const std::string& jid,
                                                             const std::string& mode,
                                                             const Text& questId, Database& db);
    std::optional<MessageInfo> getTopMessageOrderByIdPhoneId(const std::string& jid,
                                                             const std::string& mode, Database& db);
    // The newest message by date.
    std::optional<MessageInfo> getTopMessageJID(const std::string& jid, const std::string& mode);
    // The rooms in which `member` is the owner.
    IdSet getMyOwnerRoomJID(const std::string& member);
    IdSet getMyOwnerRoomJID(const std::string& member, const Text& roomJid);
    // A room the user created, told from its JID alone.
    bool isMyOwnerRoom(const std::string& roomJid);
    // {"state", "handler"}; empty without a row.
    Json TDGetQuestionDicInfoByJID(const std::string& jid, const Text& questId);
    // {"state", "handler", "subtype"} of the room's business item of a style.
    Json TDGetShortProDicInfoByJID(const std::string& jid, const Text& style);

    // ===== After a set-aside =====

    // The newest message date the conversation's row showed when its store
    // was set aside and the row carried into this one: a message of it dated
    // no later was taken (and counted) before, into the file set aside, and
    // comes again only as the conversation's history. None without one.
    std::optional<std::string> takenBeforeSetAside(const std::string& jid);

    // ===== Loaded-history marks and red packets =====

    int TDCountOfLoadedAllRoom(const std::string& jid, const Text& type);
    int TDInsertIntoLoadAllTableJID(const Text& jid, const Text& type);
    int TDDeleteLoadAllTableJID(const Text& jid, const Text& type);
    // Unread notices of a type; the prefix takes no part.
    int get900ChatTotalLookValues(const Text& prefix, const Text& msgType);
    // True when no notice with that message id is stored yet.
    bool chooseSaveRedPacketsInfo(const Text& messageId);
    int saveRedPacketsInfo(const Text& messageId, const Text& msgType, const Text& jid,
                           const Text& bizid, const Text& content, const Text& time,
                           const Text& flag);
    int deleteRedPacketsInfo(const Text& messageId, const Text& msgType);
    int updateRedPacketsInfo(const Text& msgType, const Text& flag);

    // ===== Question and project message reads =====

    Records getTopMessageInfo(int count, int from, const std::string& jid, const std::string& mode,
                              const Text& questId, bool isDorva,
                              RecordText text = RecordText::Whole);
    Records getTopMessageInfo(int count, int from, const std::string& jid, const std::string& mode,
                              Database& db, const Text& questId, bool isDorva,
                              RecordText text = RecordText::Whole);
    std::optional<MessageInfo> getTopMessagePhoneId(const std::string& jid, const std::string& mode,
                                                    const Text& questId, bool isDorva);
    std::optional<MessageInfo> getTopMessagePhoneId(const std::string& jid, const std::string& mode,
                                                    const Text& questId, Database& db);
    Records getTopMessagePhoneId(const std::string& jid, const std::string& mode, int number,
                                 const Text& questId, bool isDorva,
                                 RecordText text = RecordText::Whole);
    Records getTopMessagePhoneIdAndModeAndQueIdAndNumber(const std::string& jid,
                                                         const std::string& mode,
                                                         const Text& questId, int number,
                                                         RecordText text = RecordText::Whole);
    MessageInfo TDGetOneMessageInfoByID(const std::string& messageId, const Text& questId);
    int TDGetMessageCountByPhoneId(const std::string& jid, const std::string& mode,
                                   const Text& questId);
    Records TDGetAllImageMessagesByMode(const std::string& mode, const std::string& jid,
                                        const Text& questId);
    // The newest unread messages of every conversation, merged by date; only
    // for the select type "new_msg".
    std::optional<Json> TDGetUnreadMessageInfoListSelectType(const std::string& selectType);
    MessageInfo GetOneICTMessageInfoByID(const std::string& messageId);
    std::optional<MessageInfo> getTopICTMessageOrderByIdPhoneId(const std::string& roomJid,
                                                                const std::string& mode);
    Records getICTTopMessageInfo(int count, int from, const std::string& roomJid,
                                 const std::string& mode, RecordText text = RecordText::Whole);
    Records getTopICTMessagePhoneId(const std::string& roomJid, const std::string& mode, int number,
                                    RecordText text = RecordText::Whole);
    // Every stored row of a project room, the project-flow rows included
    // (the chat's count leaves them out), as the two reads above page them.
    int getICTMessageCountByRoomJID(const std::string& roomJid);

  private:
    IMDBAction(std::shared_ptr<store::DatabaseQueue> queue, std::shared_ptr<IMDBServices> services);

  public:
    // Where a table's walk goes on: after the row id `after`, and, once the
    // walk goes from the table's other end, below `below`.
    struct CarryPosition {
        std::int64_t after = std::numeric_limits<std::int64_t>::min();
        std::optional<std::int64_t> below;
    };
    // What a carry still owes: the set-aside file (its name, beside this
    // store's file), the stage (0: the small tables, then each message
    // table in turn) and where that table's walk goes on.
    struct OwedCarry {
        std::string file;
        int stage = 0;
        CarryPosition at;
    };

    // What goes from a damaged file into the store that takes its place, as
    // far as it reads. At once, before the new store is handed out: the
    // conversation list, the rooms' members and subjects, the conversations'
    // settings and business items, the favourites, the notices and the ids
    // of the messages the user deleted (small tables, one row a
    // conversation or a room member). Then, on a thread of its own, every
    // message, message-id and mention row the file still reads, whichever
    // session wrote it, a batch at a time (carryInBackground).
    struct CarriedRows {
        struct Table {
            std::string name;
            std::vector<std::string> columns;  // without the row id
            std::vector<std::vector<store::Value>> rows;
        };
        std::vector<Table> tables;
        // What the damaged file itself still owed of a file set aside
        // before it: handed on, so the older file's carry goes on too.
        std::vector<OwedCarry> owed;
        std::size_t rowCount() const;
    };

    // Tests: the background carry's batch, in rows.
    static void setCarryBatchForTesting(std::size_t rows);
    // Tests: runs on the carry's thread after each batch it kept; `stopped`
    // answers true once the store is closing. Empty for none.
    static void setCarryHookForTesting(
        std::function<void(const std::function<bool()>& stopped)> hook);

    // The table in which a carry cut short (the app ended, the disk filled)
    // keeps what it still owes; the next open goes on from there.
    static constexpr const char* kCarryTable = "Message_Carry_Table";

  private:
    // Reads the small tables from the open connection of a damaged file.
    static CarriedRows readCarried(Database& db);
    // Writes them into the store behind `queue` in one transaction; true when
    // kept. With `owedFile`, the same transaction records that the messages
    // of that set-aside file are owed.
    static bool insertCarried(store::DatabaseQueue& queue, const CarriedRows& carried,
                              const std::string& owedFile = {});
    void takeCarried(const CarriedRows& carried, const std::string& owedFile);
    // Takes what `from` (a damaged file's connection, or a readable copy of
    // one) still reads into this store: the small tables now, the messages
    // on the store's background thread, with every block from another
    // thread than the main one (the engine's answers among them) waiting
    // until they are in. `from` is let go, then `whenDone` runs, on that
    // thread. `makeFrom`, when given, makes the connection on that thread
    // first (a copy of a file whose log is damaged), and `from` is null.
    // What is still owed is recorded under `owedFile` (the set-aside file's
    // name) as it goes, so a carry the app's end cut short goes on at the
    // next open.
    void carryInBackground(const std::string& owedFile, std::unique_ptr<Database> from,
                           std::function<void()> whenDone,
                           std::function<std::unique_ptr<Database>()> makeFrom = nullptr);
    // Carries from `from` what `owed` says is still owed, recording with
    // every batch what remains; true once nothing is owed any more.
    static bool carryRest(store::DatabaseQueue& queue, Database& from, OwedCarry owed,
                          std::atomic<bool>& takenBefore, const std::function<bool()>& stopped);
    // The carries an earlier session left owing.
    static std::vector<OwedCarry> owedCarries(Database& db);
    // Goes on with them, from copies of their set-aside files (read on the
    // check's thread once this file is known sound).
    store::DatabaseQueue::HeldWork carryOwedWork(std::vector<OwedCarry> owed);
    // The same, on the calling thread, into the store behind `queue`.
    static void carryOwed(store::DatabaseQueue& queue, const std::vector<OwedCarry>& owed,
                          std::atomic<bool>& takenBefore, const std::function<bool()>& stopped);

    // Opens a file; a file found damaged gives the damage's error and, when
    // `damagedOut` is given, the connection that found it (reads still go).
    static foundation::Result<std::shared_ptr<IMDBAction>> openWithoutUpgrade(
        const std::filesystem::path& file, std::shared_ptr<IMDBServices> services,
        std::unique_ptr<Database>* damagedOut = nullptr);
    // Opens the file at `path`; one found damaged (its log too) goes aside as
    // it was found (its log and the log's index too), the user is told, and
    // a new file is opened in its place with what the old one still reads.
    static foundation::Result<std::shared_ptr<IMDBAction>> openOrSetAside(
        const std::filesystem::path& path, const std::shared_ptr<IMDBServices>& services);
    struct Found;
    // Sets the damaged file at `path` aside, opens a new store there and
    // carries into it what `damaged` (its connection; null for a file whose
    // log is damaged, read from a copy) still reads.
    static foundation::Result<std::shared_ptr<IMDBAction>> replaceDamaged(
        const std::filesystem::path& path, const std::shared_ptr<IMDBServices>& services,
        std::unique_ptr<Database> damaged, const std::shared_ptr<const Found>& found);

    // Tables, columns added to files made before the business columns, and
    // the indexes; records whether the file was new.
    static foundation::Status initializeDb(Database& db, bool& createdNow);
    // Runs `sql` with `args` on the queue: 0 when it executed, else 1.
    int write(std::string_view sql, store::SqlArgs args);
    static int write(Database& db, std::string_view sql, store::SqlArgs args);
    // Message records of a select whose columns 1 to 14 are the message columns.
    Records readRecords(std::string_view sql, store::SqlArgs args);
    static Records readRecords(Database& db, std::string_view sql, store::SqlArgs args);
    std::vector<std::string> readTexts(std::string_view sql, store::SqlArgs args);
    static std::vector<std::string> readTexts(Database& db, std::string_view sql,
                                              store::SqlArgs args);
    std::string normalised(const std::string& jid);
    // Remembers the ids of the message rows that `condition` (a where
    // clause) selects, before they are deleted with the same condition.
    static int rememberDeletedRows(Database& db, std::string_view condition, store::SqlArgs args);

    // Upgrade steps.
    int upgradeFileStep(int step);
    void upgradeDefaultsStep(int step);
    int V0UpdateToV1Step1();
    int V0UpdateToV1Step2();
    int V1UpdateToV2Step2();
    int V2UpdateToV3Step1();
    int V4UpdateToV5Step1();
    int V6UpdateToV7Step1();
    int V7UpdateToV8Step1();
    int V8UpdateToV9Step1();
    int V8UpdateToV9Step2();
    int updateListInfoStyle(const std::string& targetStyle);
    int updateListInfoStyleAuto();
    void setSchemaVersion(int version);

    std::shared_ptr<store::DatabaseQueue> dbQueue_;
    std::shared_ptr<IMDBServices> services_;
    // Whether this file holds the dates of a set-aside's carried rows.
    std::shared_ptr<std::atomic<bool>> hasTakenBefore_ = std::make_shared<std::atomic<bool>>(false);
    // The file's upgrade mark as it was opened; -1 when not read.
    int openedVersion_ = -1;
    // What was beside the store's file when it was opened, to put back if
    // the file goes aside before anything was written to it.
    std::shared_ptr<const Found> found_;
    // Rooms this store has seen to hold no mention rows: every room opened
    // and left reads and clears its mentions, and only this store writes
    // them (a write forgets the room first). Touched only on the queue.
    std::unordered_set<std::string> roomsWithoutMentions_;
};
