// Unread sums over the conversation rows, each over one kind of conversation
// (mode, room-id family, business id, own rooms); the badges recompute from
// them.

#include <algorithm>

#include "store/messages/IMDBAction.h"
#include "store/messages/IMDBActionInternal.h"

using imdb::intValue;
using imdb::startsWith;
using store::Row;

namespace {

// Adds the Look of every row `counts` accepts; columns are id, Look, Mode, JID.
std::int64_t sumLooks(store::DatabaseQueue& queue, std::string_view sql, store::SqlArgs args,
                      const std::function<bool(const Row&)>& counts) {
    std::int64_t sum = 0;
    queue.inDatabase([&](store::Database& db) {
        db.forEachRow(sql, args, [&](const Row& row) {
            if (counts(row))
                sum += intValue(row.text(1));
        });
    });
    return sum;
}

bool everyRow(const Row&) {
    return true;
}

// The owner test with the account read once per sum.
class OwnRoomTest {
  public:
    explicit OwnRoomTest(IMDBServices& services)
        : mobile_(services.userMobile()), role_(services.userRoleType()) {}
    bool operator()(std::string_view jid) const { return imdb::isOwnRoom(jid, mobile_, role_); }

  private:
    std::string mobile_;
    std::string role_;
};

}  // namespace

int IMDBAction::getAllMsgTotalLookValues() {
    return static_cast<int>(
        sumLooks(*dbQueue_, "select id, Look,Mode,JID from Message_List_Table where Look <> '0';",
                 {}, [own = OwnRoomTest(*services_)](const Row& row) {
                     if (row.text(2) == "chat")
                         return false;
                     const std::string jid = row.string(3);
                     return jid == kTDNoticeRoomIDPreStr || own(jid);
                 }));
}

int IMDBAction::getMsgListTotalLookValues() {
    return static_cast<int>(sumLooks(
        *dbQueue_,
        "select id, Look,Mode,JID from Message_List_Table where look <> '0' and JID not like ?;",
        {std::string(kWorkRoomFamilyPreStr) + "%"},
        [own = OwnRoomTest(*services_)](const Row& row) {
            const auto mode = row.text(2);
            const auto jid = row.text(3);
            if (mode == "chat" || !own(jid.value_or("")))
                return false;
            return !(mode == "room" && startsWith(jid, kWorkRoomFamilyPreStr));
        }));
}

int IMDBAction::getQueMsgTotalLookValues() {
    const std::string pattern = std::string(kQueRoomIDPreStr) + "%";
    return static_cast<int>(sumLooks(
        *dbQueue_,
        "select id, Look,Mode,JID from Message_List_Table where Look <> '0' and jid like ?;",
        {pattern}, [own = OwnRoomTest(*services_)](const Row& row) {
            const auto jid = row.text(3);
            return row.text(2) == "room" && startsWith(jid, kQueRoomIDPreStr) && own(*jid);
        }));
}

std::int64_t IMDBAction::getShortProMsgTotalLookValues() {
    const std::string pattern = std::string(kShortProRoomIDPreStr) + "%";
    return sumLooks(
        *dbQueue_,
        "select id, Look,Mode,JID from Message_List_Table where Look <> '0' and JID like ?;",
        {pattern}, [own = OwnRoomTest(*services_)](const Row& row) {
            const auto jid = row.text(3);
            return row.text(2) == "room" && startsWith(jid, kShortProRoomIDPreStr) && own(*jid);
        });
}

std::int64_t IMDBAction::getBusinessItemAllUnLookCount() {
    const std::string pattern = std::string(kBusinessItemRoomIDStr) + "%";
    return sumLooks(
        *dbQueue_,
        "select id, Look,Mode,JID from Message_List_Table where Look <> '0' and JID like ?;",
        {pattern}, everyRow);
}

int IMDBAction::getTDNoticeTotalLookValues() {
    return static_cast<int>(sumLooks(
        *dbQueue_,
        "select id, Look,Mode,JID from Message_List_Table where Mode='room' and  JID=? ;",
        {kTDNoticeRoomIDPreStr}, [](const Row& row) { return !row.isNull(2) && !row.isNull(3); }));
}

int IMDBAction::getTotalLookValuesButNotices() {
    return static_cast<int>(
        sumLooks(*dbQueue_, "select id, Look,Mode,JID from Message_List_Table;", {},
                 [](const Row& row) {
                     return !(row.view(2) == "room" && row.view(3) == kTDNoticeRoomIDPreStr);
                 }));
}

int IMDBAction::setTDNoticeTotalLookValues(int count) {
    const std::string look = std::to_string(std::max(count, 0));
    const std::string room(kTDNoticeRoomIDPreStr);
    int result = 1;
    const bool committed = dbQueue_->inTransaction([&](store::Database& db) {
        if (!db.execute("update Message_List_Table set Look=? where Mode='room' and JID=?;",
                        {look, room}))
            return store::TransactionEnd::kRollback;
        if (db.changes() == 0 && count > 0 &&
            !db.execute("insert into Message_List_Table(Mode, JID, Title, Subtitle, Date, Look, "
                        "Style, Num) values('room', ?, '通知公告', '', '', ?, '0', '0');",
                        {room, look}))
            return store::TransactionEnd::kRollback;
        result = 0;
        return store::TransactionEnd::kCommit;
    });
    return committed ? result : 1;
}

int IMDBAction::getTDQueMsgTotalLookValues() {
    return static_cast<int>(
        sumLooks(*dbQueue_, "select id, Look, JID from Message_List_Table where TDbizid is not null;",
                 {}, [](const Row& row) { return isQuestionListConversation(row.string(2)); }));
}

std::int64_t IMDBAction::getAllICTMessageLookValues() {
    return sumLooks(*dbQueue_,
                    "select id, Look,Mode,JID from Message_List_Table where look <> '0' and "
                    "Mode=? and JID like ?;",
                    {"room", std::string(kICTRoomIDPreStr) + "%"}, everyRow);
}

std::int64_t IMDBAction::getAllBusinessItemLookValues() {
    return sumLooks(*dbQueue_,
                    "select id, Look,Mode,JID from Message_List_Table where look <> '0' and "
                    "Mode=? and JID like ?;",
                    {"room", std::string(kBusinessItemRoomIDStr) + "%"}, everyRow);
}
