// Room attributes (Room_Att_Info_Table): subjects, members with their roles,
// and the rooms' ids in the outside application.

#include <algorithm>

#include "app/MySingletonPath.h"
#include "store/messages/IMDBAction.h"
#include "store/messages/IMDBActionInternal.h"

using imdb::startsWith;
using store::Row;

namespace {

// Group-send recipient lists are stored as pseudo-rooms under this prefix.
constexpr std::string_view kGroupSendListPrefix = "Ios_GS";

constexpr std::string_view kInsertAttribute =
    "insert into Room_Att_Info_Table(RoomJID,Attribute,AttributeValues,Role) values(?,?,?,?);";

bool isRoomListed(const store::Text& roomJid) {
    return roomJid && !startsWith(*roomJid, kGroupSendListPrefix);
}

// The user part of a member JID: the text before the first "@".
std::string userPart(const std::string& jid) {
    return jid.substr(0, jid.find('@'));
}

}  // namespace

std::string IMDBAction::getroomsubject(const std::string& roomJid) {
    std::string subject;
    dbQueue_->inDatabase([&](Database& db) { subject = getroomsubject(roomJid, db); });
    return subject;
}

std::string IMDBAction::getroomsubject(const std::string& roomJid, Database& db) {
    std::optional<Text> subject;
    db.forEachRow(
        "select AttributeValues from Room_Att_Info_Table where RoomJID = ? and Attribute = "
        "'subject';",
        {roomJid}, [&](const Row& row) { subject = row.text(0); });
    if (!subject)
        return std::string(kPlaceholderText);
    return subject->value_or("");
}

std::string IMDBAction::getRoomSubjectType(const std::string& roomJid) {
    std::optional<Text> type;
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(
            "select Role from Room_Att_Info_Table where RoomJID = ? and Attribute = 'subject';",
            {roomJid}, [&](const Row& row) { type = row.text(0); });
    });
    if (!type)
        return "NO_Subject";
    return type->value_or("");
}

int IMDBAction::updateRoomSubject(const std::string& roomJid, const Text& subject,
                                  const Text& role) {
    int result = 1;
    dbQueue_->inDatabase([&](Database& db) {
        write(db,
              "update Room_Att_Info_Table set AttributeValues=? where RoomJID=? and "
              "Attribute='subject';",
              {subject, roomJid});
        write(db, "update Room_Att_Info_Table set Role=? where RoomJID=? and Attribute='subject';",
              {role, roomJid});
        result = write(db, "update Message_List_Table set Title=? where JID=? and Mode='room';",
                       {subject, roomJid});
    });
    return result;
}

int IMDBAction::insertNewRoomSubject(const std::string& roomJid, const Text& subject) {
    return write(kInsertAttribute, {roomJid, "subject", subject, "default"});
}

int IMDBAction::insertNewMember(const Text& roomJid, const Text& attribute, const Text& value,
                                const Text& role) {
    if (!value || !role)
        return 1;
    return write(kInsertAttribute, {roomJid, attribute, value, role});
}

int IMDBAction::insertAllMemberForThisRoom(const std::string& roomJid, const Json& members) {
    if (!members.is_array() || members.empty())
        return 0;
    const bool committed = dbQueue_->inTransaction([&](Database& db) {
        for (const Json& member : members) {
            const Text userJid = imdb::dictText(member, "userJID");
            const std::string value = userJid ? userPart(*userJid) : "11223344";
            const std::string role = imdb::dictText(member, "role").value_or("Error");
            if (write(db, kInsertAttribute, {roomJid, "member", value, role}) != 0)
                return store::TransactionEnd::kRollback;
        }
        return store::TransactionEnd::kCommit;
    });
    return committed ? 0 : 1;
}

int IMDBAction::deleteAllMemberForThisRoom(const std::string& roomJid) {
    return write("delete from Room_Att_Info_Table where RoomJID=? and Attribute='member';",
                 {roomJid});
}

int IMDBAction::deleteOneMemberFormRoom(const std::string& roomJid, const std::string& member) {
    return write(
        "delete from Room_Att_Info_Table where RoomJID=? and Attribute = 'member' and "
        "AttributeValues=?;",
        {roomJid, member});
}

int IMDBAction::updateMemberRole(const Text& role, const std::string& roomJid,
                                 const std::string& member) {
    // Only member rows: a subject or outside-application row whose value
    // happens to equal the member id keeps its role.
    return write(
        "update Room_Att_Info_Table set Role=? where RoomJID=? and Attribute='member' and "
        "AttributeValues=?;",
        {role, roomJid, member});
}

std::string IMDBAction::getRoleForMember(const std::string& roomJid, const std::string& member) {
    std::optional<Text> role;
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(
            "select Role from Room_Att_Info_Table where RoomJID = ? and Attribute = 'member' and "
            "AttributeValues = ?;",
            {roomJid, member}, [&](const Row& row) { role = row.text(0); });
    });
    if (!role)
        return "role_Error";
    return role->value_or("");
}

std::vector<std::string> IMDBAction::getOwnerRoleByRoomJid(const std::string& roomJid) {
    return readTexts(
        "select AttributeValues from Room_Att_Info_Table where Role = 'owner' and RoomJID = ?;",
        {roomJid});
}

std::string IMDBAction::countRoomMember(const std::string& roomJid) {
    std::string count;
    dbQueue_->inDatabase([&](Database& db) { count = countRoomMember(roomJid, db); });
    return count;
}

std::string IMDBAction::countRoomMember(const std::string& roomJid, Database& db) {
    std::optional<Text> count;
    db.query("select count(*) from Room_Att_Info_Table where RoomJID = ? and Attribute = 'member';",
             {roomJid}, [&](const Row& row) {
                 count = row.text(0);
                 return false;
             });
    if (!count)
        return "ee";
    return count->value_or("e");
}

std::vector<std::string> IMDBAction::getRoomMember(const std::string& roomJid) {
    return readTexts(
        "select AttributeValues from Room_Att_Info_Table where RoomJID = ? and Attribute = "
        "'member';",
        {roomJid});
}

foundation::Json IMDBAction::getGSAllMember(const std::string& listId) {
    Json members = Json::array();
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(
            "select AttributeValues from Room_Att_Info_Table where RoomJID = ? and Attribute = "
            "'member';",
            {listId}, [&](const Row& row) {
                members.push_back({{"memberJid", row.string(0)}});
            });
    });
    return members;
}

foundation::Json IMDBAction::getRoomMemberAndRole(const std::string& roomJid) {
    Json members = Json::array();
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(
            "select AttributeValues,Role from Room_Att_Info_Table where RoomJID = ? and "
            "Attribute = 'member';",
            {roomJid}, [&](const Row& row) {
                members.push_back({{"memberJid", row.string(0)}, {"memberRole", row.string(1)}});
            });
    });
    return members;
}

bool IMDBAction::isHaveRoomJidInTable3(const std::string& roomJid, const std::string& value) {
    bool found = false;
    dbQueue_->inDatabase([&](Database& db) {
        db.query("select * from Room_Att_Info_Table where RoomJID=? and AttributeValues=?;",
                 {roomJid, value}, [&](const Row&) {
                     found = true;
                     return false;
                 });
    });
    return found;
}

std::vector<std::string> IMDBAction::getAllRoomJid(const std::string& value) {
    std::vector<std::string> rooms;
    dbQueue_->inDatabase([&](Database& db) { rooms = getAllRoomJid(value, db); });
    return rooms;
}

std::vector<std::string> IMDBAction::getAllRoomJid(const std::string& value, Database& db) {
    std::vector<std::string> rooms;
    db.forEachRow("select RoomJID from Room_Att_Info_Table where AttributeValues = ?", {value},
                  [&](const Row& row) {
                      if (auto room = row.text(0); isRoomListed(room))
                          rooms.push_back(std::move(*room));
                  });
    return rooms;
}

IMDBAction::IdSet IMDBAction::getAllRoomInfoJid(const std::string& value, Database& db) {
    const auto rooms = getAllRoomJid(value, db);
    return IdSet(rooms.begin(), rooms.end());
}

foundation::Json IMDBAction::getAllRoomSubject() {
    Json subjects = Json::array();
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(
            "select RoomJID,AttributeValues from Room_Att_Info_Table where Attribute = "
            "'subject';",
            {}, [&](const Row& row) {
                const auto room = row.text(0);
                if (!isRoomListed(room))
                    return;
                Json entry = {{"groupId", *room}};
                if (auto name = row.text(1))
                    entry["groupName"] = *name;
                subjects.push_back(std::move(entry));
            });
    });
    return subjects;
}

foundation::Json IMDBAction::getAllInTable3() {
    Json rooms = Json::object();
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow("select RoomJID,Attribute,AttributeValues,Role from Room_Att_Info_Table", {},
                      [&](const Row& row) {
                          const auto room = row.text(0);
                          if (!room)
                              return;
                          Json& record = rooms[*room];
                          if (!record.contains("imdb_member_array"))
                              record["imdb_member_array"] = Json::array();
                          const std::string attribute = row.string(1);
                          if (attribute == "subject") {
                              record["imdb_subject"] = row.string(2);
                              record["imdb_subject_type"] = row.string(3);
                          } else if (attribute != "thdid") {
                              if (auto value = row.text(2))
                                  record["imdb_member_array"].push_back(*value);
                          }
                      });
    });
    for (auto& [room, record] : rooms.items()) {
        auto members = record["imdb_member_array"].get<std::vector<std::string>>();
        std::sort(members.begin(), members.end());
        std::string joined;
        for (const std::string& member : members)
            joined.append(member).append("$");
        record["imdb_member_array"] = members;
        record["imdb_member_string"] = joined;
    }
    return rooms;
}

foundation::Json IMDBAction::getRoomMemberAndRoleForIMListVC() {
    Json rooms = Json::object();
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(
            "select RoomJID,AttributeValues,Role from Room_Att_Info_Table where Attribute = "
            "'member' and RoomJID in (select JID from Message_List_Table where Mode = 'room' or "
            "Mode = 'gs')",
            {}, [&](const Row& row) {
                const auto room = row.text(0);
                if (!room)
                    return;
                rooms[*room].push_back(
                    {{"memberJid", row.string(1)}, {"memberRole", row.string(2)}});
            });
    });
    return rooms;
}

foundation::Json IMDBAction::getRoomMemberAndRoleForMyGroupsVC() {
    Json rooms = Json::object();
    dbQueue_->inDatabase([&](Database& db) {
        const IdSet mine = getAllRoomInfoJid(services_->userMobile(), db);
        db.forEachRow(
            "select RoomJID,AttributeValues,Role from Room_Att_Info_Table where RoomJID in "
            "(select JID from JID_Att_Table where Save = 'yes') and Attribute = 'member';",
            {}, [&](const Row& row) {
                const auto room = row.text(0);
                const auto value = row.text(1);
                if (!isRoomListed(room) || !value || !mine.count(*room))
                    return;
                rooms[*room].push_back({{"memberJid", *value}, {"memberRole", row.string(2)}});
            });
    });
    return rooms;
}

foundation::Json IMDBAction::getGroupMemberInfoForEnterABVC() {
    Json groups = Json::object();
    std::vector<std::string> order;
    dbQueue_->inDatabase([&](Database& db) {
        const IdSet mine = getAllRoomInfoJid(services_->userMobile(), db);
        db.forEachRow(
            "select RoomJID,Attribute,AttributeValues,Role from Room_Att_Info_Table where RoomJID "
            "in (select JID from JID_Att_Table where Save = 'yes') and Attribute in ('subject', "
            "'member');",
            {}, [&](const Row& row) {
                const auto room = row.text(0);
                const auto value = row.text(2);
                if (!isRoomListed(room) || !value || !mine.count(*room))
                    return;
                if (!groups.contains(*room)) {
                    groups[*room] = {{"type", "groupMember"}, {"groupId", *room}};
                    order.push_back(*room);
                }
                Json& group = groups[*room];
                if (row.string(1) == "subject") {
                    group["groupName"] = *value;
                } else {
                    Json member = {{"memberJid", *value}};
                    if (auto role = row.text(3))
                        member["memberRole"] = *role;
                    group["memberInfo"].push_back(std::move(member));
                    group["memberNumber"] = group["memberInfo"].size();
                }
            });
    });
    Json result = Json::array();
    for (const std::string& room : order)
        result.push_back(std::move(groups[room]));
    return result;
}

IMDBAction::IdSet IMDBAction::getAllRoomInfoJidForIMListVCInDatabase(Database& db) {
    const auto rooms = readTexts(db, "select RoomJID from Room_Att_Info_Table", {});
    return IdSet(rooms.begin(), rooms.end());
}

int IMDBAction::deleteRoomJid(const std::string& roomJid) {
    return write("delete from Room_Att_Info_Table where RoomJID=?;", {roomJid});
}

int IMDBAction::deleteTHDIDForThisRoom(const std::string& roomJid) {
    return write("delete from Room_Att_Info_Table where RoomJID=? and Attribute='thdid';",
                 {roomJid});
}

int IMDBAction::deleteAllTHDIDByRoomArray(const std::vector<std::string>& rooms) {
    if (rooms.empty())
        return 0;
    const bool committed = dbQueue_->inTransaction([&](Database& db) {
        return deleteAllTHDIDByRoomArray(rooms, db) == 0 ? store::TransactionEnd::kCommit
                                                         : store::TransactionEnd::kRollback;
    });
    return committed ? 0 : 1;
}

int IMDBAction::deleteAllTHDIDByRoomArray(const std::vector<std::string>& rooms, Database& db) {
    for (const std::string& room : rooms) {
        if (room.empty())
            continue;
        if (write(db, "delete from Room_Att_Info_Table where RoomJID=? and Attribute='thdid';",
                  {room}) != 0)
            return 1;
    }
    return 0;
}

int IMDBAction::insertAllTHDIDByRoomDic(const Json& rooms) {
    if (!rooms.is_object() || rooms.empty())
        return 0;
    const bool committed = dbQueue_->inTransaction([&](Database& db) {
        std::vector<std::string> keys;
        for (const auto& [room, ids] : rooms.items())
            keys.push_back(room);
        if (deleteAllTHDIDByRoomArray(keys, db) != 0)
            return store::TransactionEnd::kRollback;
        for (const auto& [room, ids] : rooms.items()) {
            if (!ids.is_object())
                continue;
            const int step = write(db, kInsertAttribute,
                                   {room, "thdid", imdb::dictText(ids, "thdappid").value_or(""),
                                    imdb::dictText(ids, "thdroomid").value_or("")});
            if (step != 0)
                return store::TransactionEnd::kRollback;
        }
        return store::TransactionEnd::kCommit;
    });
    return committed ? 0 : 1;
}

foundation::Json IMDBAction::getRoomTHDID(const std::string& roomJid) {
    Json ids = {{"thdappid", ""}, {"thdroomid", ""}};
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(
            "select AttributeValues,Role from Room_Att_Info_Table where RoomJID = ? and "
            "Attribute = 'thdid';",
            {roomJid}, [&](const Row& row) {
                if (auto app = row.text(0))
                    ids["thdappid"] = *app;
                if (auto room = row.text(1))
                    ids["thdroomid"] = *room;
            });
    });
    return ids;
}
