// The business services as the app's screens use them: short processes,
// experts and persons, notices and bulletins, business opportunities,
// projects and tasks, statistics and red packets. Questions and their
// rewards are the question service's, the community forum the forum
// service's.
//
// Data comes from the seed (the accounts, their person cards, who is an
// expert) and from what earlier calls stored (BusinessState). Most services
// answer a lower-case `status`; businessService, HdBusinessService and
// NbBusinessService answer upper-case `STATUS` and `DESC`. Every method
// refuses a request that lacks a member it needs with status "1" and a `desc`
// naming the member.

#include <algorithm>
#include <set>
#include <initializer_list>

#include "tools/devserver/BusinessDocument.h"
#include "tools/devserver/RedPackets.h"
#include "tools/devserver/RoomService.h"
#include "tools/devserver/WorkItemText.h"
#include "tools/devserver/Methods.h"
#include "tools/devserver/WireText.h"
#include "tools/dirgen/DirectoryGenerator.h"

namespace devserver {

using foundation::Json;
using namespace business;

namespace {

// ----- Seed-derived data -----

// Newest first: what the operator published (the control route), then the
// seed's, each with its attachments ({url}).
Json bulletins(const Json& data) {
    Json all = Json::array();
    const Json published = data.value("publishedBulletins", Json::array());
    for (auto it = published.rbegin(); it != published.rend(); ++it)
        all.push_back(*it);
    all.push_back({{"AFFICHE_TITLE", "积分规则"},
                   {"PUBLISH_DATE", "2026-01-04 08:00:00"},
                   {"AFFICHE_CONTENT", "社区积分规则更新。"},
                   {"attachments", Json::array()}});
    all.push_back({{"AFFICHE_TITLE", "欢迎"},
                   {"PUBLISH_DATE", "2026-01-03 08:00:00"},
                   {"AFFICHE_CONTENT", "欢迎使用专家问答。"},
                   {"attachments", Json::array()}});
    return all;
}

Json projects() {
    return Json::array({{{"CIRCLE_ID", "P1"},
                         {"BUSINESS_ID", "B1"},
                         {"QUESTION_ID", "Q0"},
                         {"PROJECT_NAME", "智慧园区"},
                         {"PROJECT_CREATE_PHONE", "13800000001"}},
                        {{"CIRCLE_ID", "P2"},
                         {"BUSINESS_ID", "B2"},
                         {"QUESTION_ID", "Q0"},
                         {"PROJECT_NAME", "视频会议升级"},
                         {"PROJECT_CREATE_PHONE", "13800000003"}}});
}

// The project organisation the project query answers: each business project
// as a top project with a delivery sub-project below it, and the people of
// the seed as their staff (experts in the sub-projects, the others in the
// top projects), with the expert level and introduction of their profile.
Json projectOrganisation(const Accounts& accounts, const std::string& group) {
    Json items = Json::array();
    std::vector<std::pair<std::string, std::string>> homes;  // top, sub
    for (const Json& project : projects()) {
        const std::string id = project["CIRCLE_ID"];
        const std::string name = project["PROJECT_NAME"];
        const std::string sub = id + "01";
        items.push_back({{"ID", id}, {"ILEVEL", "1"}, {"PARENT_ID", ""}, {"NAME", name},
                         {"DESCRIPTION", name + "项目组"}, {"deptid", id}});
        items.push_back({{"ID", sub}, {"ILEVEL", "2"}, {"PARENT_ID", id}, {"NAME", name + "实施组"},
                         {"DESCRIPTION", "负责" + name + "的交付"}, {"deptid", sub}});
        homes.emplace_back(id, sub);
    }
    Json staffs = Json::array();
    std::size_t next = 0;
    for (const Account& account : accounts.all()) {
        // People only: the system and support accounts have short numbers.
        if (account.mobile.size() != 11 || account.mobile[0] != '1' || homes.empty())
            continue;
        const Json profile = account.profile.is_object() ? account.profile : Json::object();
        const bool expert = profile.value("is_expert", "N") == "Y";
        const auto& [top, sub] = homes[next++ % homes.size()];
        const std::string icr = profile.value("icr", "");
        std::string desc = profile.value("staff_desc", "");
        if (desc.empty())
            desc = profile.value("position", "");
        staffs.push_back({{"ITERM_ID", expert ? sub : top},
                          {"PHONE_NO", account.mobile},
                          {"NAME", account.nickname},
                          {"DESCRIPTION", desc},
                          {"ICR", icr.empty() ? Json() : Json(icr)}});
    }
    return {{"defaultgrpid", group}, {"items", items}, {"staffs", staffs}};
}

using StatefulHandler = std::function<Json(const RestCall&, Json& data)>;

// Whether `mobile` made the expert group or is among its members; `mlist` is
// "name:mobile,name:mobile" as the phone sends it.
bool inExpertGroup(const Json& room, const std::string& mobile) {
    if (mobile.empty())
        return false;
    if (textField(room, "OWNER") == mobile || textField(room, "CREATOR") == mobile)
        return true;
    const std::string list = "," + textField(room, "MLIST") + ",";
    return list.find(":" + mobile + ",") != std::string::npos;
}

}  // namespace

void addBusinessRestMethods(RestTable& table, ServerContext& context) {
    auto stateful = [&table, &context](const char* service, const char* method,
                                       StatefulHandler handler) {
        table.add(
            service, method, RestTable::Token::kRequired,
            [&context, handler = std::move(handler)](const RestCall& call) {
                return context.business.update([&](Json& data) { return handler(call, data); });
            });
    };
    auto plain = [&table](const char* service, const char* method,
                          std::function<Json(const RestCall&)> handler) {
        table.add(service, method, RestTable::Token::kRequired, std::move(handler));
    };
    auto phoneOf = [](const RestCall& call) { return textField(call.body, "phone_no"); };

    // The questions and their rewards are the question service's (QuestionService.h).

    // Short processes are the process service's (ProcessService.h).

    // ===== Experts and persons =====
    stateful("addrbookservice", "qrySpecifiedOrgByLocalgroup",
             [&context, phoneOf](const RestCall& call, Json& data) {
                 // The experts of the local group (a region's top-level
                 // department) as the directory places them; the level and
                 // introduction of those who hold an account come from it.
                 // "-1", the start-up prefetch's group, is the caller's city.
                 Json list = Json::array();
                 auto accounts = context.accounts.snapshot();
                 std::string group = textField(call.body, "local_group");
                 if (group == "-1") {
                     const Account* caller = accounts->findByMobile(phoneOf(call));
                     group = caller && caller->profile.is_object()
                                 ? caller->profile.value("city_id", "")
                                 : std::string();
                 }
                 for (const std::string& mobile : context.directory.expertMobilesBelow(group)) {
                     const Account* account = accounts->findByMobile(mobile);
                     const Json profile =
                         account && account->profile.is_object() ? account->profile : Json::object();
                     list.push_back({{"PHONE_NO", mobile},
                                     {"IS_DEPT_INTERFACE", "0"},
                                     {"ICR", profile.value("icr", "")},
                                     {"EXPERT_DESC", profile.value("staff_desc", "")}});
                 }
                 // A favourite carries its level wherever its region is, so a
                 // favourite outside the group shown keeps its badge.
                 Json contacts = Json::array();
                 for (const Json& id : object(data, "top").value(phoneOf(call), Json::array())) {
                     Json row = {{"CONTACT_STAFF_ID", id}};
                     const Account* account =
                         id.is_string() ? accounts->findByMobile(id.get<std::string>()) : nullptr;
                     if (account && account->profile.is_object())
                         row["ICR"] = account->profile.value("icr", "");
                     contacts.push_back(std::move(row));
                 }
                 return ok({{"experts", list}, {"constacts", contacts}});
             });
    plain("addrbookservice", "qryDescByGroupId", [](const RestCall& call) {
        if (auto name = lacking(call.body, {"group_id"}))
            return missing(*name);
        return ok(
            {{"d_desc", "负责" + textField(call.body, "group_id") + "相关业务的咨询与支持。"}});
    });
    // An expert group's rating (type "2") ends the group; a room whose
    // members the phone did not know yet rates without an expert.
    // Only someone in the group ends it.
    stateful("staffservice", "estimate", [phoneOf](const RestCall& call, Json& data) {
        if (auto name = lacking(call.body, {"score"}))
            return missing(*name);
        if (textField(call.body, "type") != "2")
            return lacking(call.body, {"expert"}) ? missing("expert") : ok();
        Json* room = findById(collection(data, "expertRooms"), "GROUP_ID",
                              textField(call.body, "group_id"));
        if (!room || !inExpertGroup(*room, phoneOf(call)))
            return fail("1", "专家讨论组不存在");
        if ((*room)["TAG"] != "1") {
            (*room)["TAG"] = "1";
            (*room)["END_TIME"] = now();
            (*room)["ESTIMATE_LEVEL"] = textField(call.body, "estimate_level");
        }
        return ok();
    });
    stateful("staffservice", "saveExpertGroup", [phoneOf](const RestCall& call, Json& data) {
        if (auto name = lacking(call.body, {"group_id", "creator"}))
            return missing(*name);
        Json room = {{"GROUP_ID", textField(call.body, "group_id")},
                     {"CREATOR", textField(call.body, "creator")},
                     {"TITLE", textField(call.body, "title")},
                     {"CHIEF", textField(call.body, "chief")},
                     {"MLIST", call.body.value("mlist", Json())},
                     // The trail reads the server's own China time, as the
                     // group's end; the phone's clock may keep another zone.
                     {"CREATE_TIME", now()},
                     {"CLIENT_CREATE_TIME", textField(call.body, "create_time")},
                     {"OWNER", phoneOf(call)},
                     {"TAG", "0"}};
        collection(data, "expertRooms").push_back(room);
        return ok();
    });
    auto topContact = [&stateful](const char* method, bool add) {
        stateful("staffservice", method, [add](const RestCall& call, Json& data) {
            if (auto name = lacking(call.body, {"userId", "contecterId"}))
                return missing(*name);
            Json& list = object(data, "top")[textField(call.body, "userId")];
            if (!list.is_array())
                list = Json::array();
            const Json id = textField(call.body, "contecterId");
            list.erase(std::remove(list.begin(), list.end(), id), list.end());
            if (add)
                list.push_back(id);
            return ok();
        });
    };
    topContact("addTopContact", true);
    topContact("delTopContact", false);
    // Tag "0" the open groups, "1" the closed ones; a page of 15 tells the
    // phone there may be more, so no `is_last_page` travels.
    stateful("staffservice", "findExpertGroup", [phoneOf](const RestCall& call, Json& data) {
        if (auto name = lacking(call.body, {"page"}))
            return missing(*name);
        const std::string tag = textField(call.body, "tag") == "1" ? "1" : "0";
        const std::string me = phoneOf(call);
        Json rows = Json::array();
        const Json& rooms = collection(data, "expertRooms");
        for (auto it = rooms.rbegin(); it != rooms.rend(); ++it) {
            const Json& room = *it;
            if (!inExpertGroup(room, me) || textField(room, "TAG") != tag)
                continue;
            rows.push_back({{"GROUP_ID", textField(room, "GROUP_ID")},
                            {"CREATEOR", textField(room, "CREATOR")},
                            {"TITLE", textField(room, "TITLE")},
                            {"CREATE_TIME", textField(room, "CREATE_TIME")},
                            {"TAG", tag}});
        }
        const int pageNo = number(call.body, "page", 1);
        const int size = number(call.body, "size", 15);
        return ok({{"result", page(rows, pageNo, size)}});
    });
    // The experts with a session on the messaging server now, by mobile.
    plain("staffservice", "qryonlinestaff", [&context](const RestCall&) {
        Json list = Json::array();
        if (!context.prosody.configured())
            return ok({{"result", list}});
        auto online = context.prosody.online();
        if (!online)
            return fail("1", "消息服务器没有响应: " + online.status().message());
        const std::set<std::string> sessions(online->begin(), online->end());
        for (const Account* expert : experts(*context.accounts.snapshot()))
            if (sessions.count(expert->mobile))
                list.push_back(expert->mobile);
        return ok({{"result", list}});
    });
    // The group's end, said in its room as the system's expert-group notice
    // (state "1"), so every member's chat stops offering the rating.
    plain("expertService", "expertgroupnotice", [&context, phoneOf](const RestCall& call) {
        if (auto name = lacking(call.body, {"group_id"}))
            return missing(*name);
        const std::string group = textField(call.body, "group_id");
        if (!isSafeNode(group))
            return fail("1", "讨论组编号不正确");
        const Json room = context.business.update([&](Json& data) {
            const Json* found = findById(collection(data, "expertRooms"), "GROUP_ID", group);
            return found ? *found : Json();
        });
        if (!room.is_object() || !inExpertGroup(room, phoneOf(call)))
            return fail("1", "专家讨论组不存在");
        if (room.value("TAG", "") != "1")
            return fail("1", "专家讨论组尚未结束");
        const std::string body = std::string(kNoticeExtension) + "|||type=1003|||subtype=52|||bizid=" +
                                 group + "|||state=1|||optime=" +
                                 bodyValue(textField(room, "END_TIME")) + "|||chiefexpert=" +
                                 bodyValue(textField(room, "CHIEF")) +
                                 "|||operatetype=2|||message=专家讨论组已结束";
        if (auto said = context.rooms.say(group, "900", body); !said.isOk())
            return fail("1", "消息服务器没有响应: " + said.message());
        // Said and over: the room takes no more words from its members.
        if (auto ended = context.rooms.end(group); !ended.isOk())
            return fail("1", "消息服务器没有响应: " + ended.message());
        return ok();
    });
    // Newest first: the end, each expert who came in, the making.
    // Only someone in the group, or in its room, reads who came in.
    stateful("expertService", "queryFindExpertTrack", [&context, phoneOf](const RestCall& call,
                                                                         Json& data) {
        if (auto name = lacking(call.body, {"group_id"}))
            return missing(*name);
        Json* room =
            findById(collection(data, "expertRooms"), "GROUP_ID", textField(call.body, "group_id"));
        Json track = Json::array();
        if (!room)
            return ok({{"FLOWLOCUS", track}});
        if (!inExpertGroup(*room, phoneOf(call)) &&
            !inItemRoom(context, textField(*room, "GROUP_ID"), phoneOf(call)))
            return fail("1", "无权查看该专家讨论组");
        // "name:mobile,name:mobile", the maker first.
        std::vector<std::string> names;
        const std::string list = textField(*room, "MLIST");
        for (std::size_t at = 0; at <= list.size();) {
            std::size_t end = list.find(',', at);
            if (end == std::string::npos)
                end = list.size();
            const std::string entry = list.substr(at, end - at);
            if (!entry.empty())
                names.push_back(entry.substr(0, entry.find(':')));
            at = end + 1;
        }
        const std::string created = textField(*room, "CREATE_TIME");
        const std::string maker = names.empty() ? std::string() : names.front();
        if ((*room)["TAG"] == "1")
            track.push_back({{"TYPE", "2"}, {"NAME", maker}, {"ACCESS_TIME", textField(*room, "END_TIME")}});
        for (std::size_t i = names.size(); i-- > 1;)
            track.push_back({{"TYPE", "1"}, {"NAME", names[i]}, {"ACCESS_TIME", created}});
        track.push_back({{"TYPE", "0"}, {"NAME", maker}, {"ACCESS_TIME", created}});
        return ok({{"FLOWLOCUS", track}});
    });

    // ===== Notices, bulletins and sign-in =====
    // The notices are the statistics family's (Statistics.h).
    // A user's clear hides every bulletin up to the clean time from them.
    stateful("afficheService", "qryAllAffiche", [phoneOf](const RestCall& call, Json& data) {
        const std::string cleaned = object(data, "bulletinClean").value(phoneOf(call), "");
        Json shown = Json::array();
        for (const Json& bulletin : bulletins(data))
            if (cleaned.empty() || bulletin.value("PUBLISH_DATE", "") > cleaned)
                shown.push_back(bulletin);
        const int start = number(call.body, "start", 1);
        const int rows = number(call.body, "rows", 10);
        return ok({{"affiche", page(shown, start, rows)},
                   {"last_read_time", object(data, "bulletinRead").value(phoneOf(call), "")}});
    });
    // A load saves the read time; a clear sends an empty one with the clean time.
    stateful("afficheService", "saveReadTime", [phoneOf](const RestCall& call, Json& data) {
        const std::string read = textField(call.body, "read_time");
        const std::string clean = textField(call.body, "clean_time");
        if (read.empty() && clean.empty())
            return missing("read_time");
        if (!read.empty())
            object(data, "bulletinRead")[phoneOf(call)] = read;
        if (!clean.empty())
            object(data, "bulletinClean")[phoneOf(call)] = clean;
        return ok();
    });
    plain("workservice", "signInReject", [](const RestCall& call) {
        if (auto name = lacking(call.body, {"resource"}))
            return missing(*name);
        return ok();
    });
    plain("outsysservice", "getclientupdate", [&context](const RestCall& call) {
        if (auto name = lacking(call.body, {"phone"}))
            return missing(*name);
        return clientUpdateReply(context.updates.current());
    });
    plain("staffservice", "loginlog", [](const RestCall& call) {
        if (auto name = lacking(call.body, {"version", "terminal_type"}))
            return missing(*name);
        return ok();
    });
    // The caller's project organisation; its default group is the caller's
    // city.
    plain("itemService", "findItemInfo", [&context, phoneOf](const RestCall& call) {
        if (auto name = lacking(call.body, {"region_code"}))
            return missing(*name);
        auto accounts = context.accounts.snapshot();
        const Account* caller = accounts->findByMobile(phoneOf(call));
        std::string group = caller ? textField(caller->profile, "city_id") : std::string();
        if (group.empty())
            group = "0";
        return ok(projectOrganisation(*accounts, group));
    });

    // The community forum is the forum service's (ForumService.h).

    // ===== Business opportunities, projects and tasks (upper-case STATUS) =====
    // The project circles and their tasks are the project service's (ProjectService.h).
    // The opportunities, their trace and the business orders are the business
    // service's (BusinessService.h).
    // The leader's invitations are the invitation service's (InviteService.h).
    // The monthly feedback is the project service's (ProjectService.h).
    // The operating unit (getManageUtil) is the business service's too.

    // ===== Statistics, expert record, red packets, permission =====
    // The statistics methods are their own family (Statistics.h).
    plain("staffservice", "msErJfQExpert_info", [&context](const RestCall& call) {
        if (auto name = lacking(call.body, {"phone"}))
            return missing(*name);
        // The nine medal kinds in display order; a person's counts come from
        // the account's profile ("medals": {kind: count}), none earned otherwise.
        static const std::pair<const char*, const char*> kMedals[] = {
            {"SL", "解答数量勋章：累计解答问题"},     {"SM", "神速勋章：快速响应提问"},
            {"TR", "达人勋章：专业领域的公认达人"},   {"GS", "攻坚勋章：解决疑难问题"},
            {"NX", "耐心勋章：耐心细致地解答"},       {"HD", "互动勋章：积极参与讨论"},
            {"YY", "优异勋章：评价优异"},             {"WRM", "温暖勋章：获得提问者感谢"},
            {"ZG", "资格勋章：获得专家资格认证"}};
        const auto accounts = context.accounts.snapshot();
        const Account* person = accounts->findByMobile(textField(call.body, "phone"));
        const Json counts = person ? person->profile.value("medals", Json::object()) : Json::object();
        Json medals = Json::array();
        for (const auto& [kind, desc] : kMedals) {
            medals.push_back({{"TYPE", kind},
                              {"NUM", counts.is_object() ? counts.value(kind, "0") : "0"},
                              {"DESC", desc}});
        }
        return ok({{"data", {{"XZ_ORDER", medals}, {"JF_TOTAL", "120"}, {"JF_CUR_MONTH", "15"}}}});
    });
    stateful("staffservice", "msErGiftMy", [phoneOf](const RestCall& call, Json& data) {
        const std::string mobile = phoneOf(call);
        const std::int64_t paid = paidOutFen(data, mobile);
        return ok({{"data", packetListData(packetsOf(data, mobile), paid,
                                           number(call.body, "pno", 1),
                                           number(call.body, "psize", 20))}});
    });
    stateful("staffservice", "msErGiftGet", [phoneOf](const RestCall& call, Json& data) {
        if (auto name = lacking(call.body, {"questions", "type"}))
            return missing(*name);
        const std::string status = claimPacket(packetsOf(data, phoneOf(call)),
                                               textField(call.body, "questions"),
                                               textField(call.body, "type"));
        if (status == "2")
            return fail("2", "红包已经拆开");
        if (status != "0")
            return fail("1", "红包不存在");
        return ok();
    });
    plain("questionservice", "queryCityAuthority", [&context, phoneOf](const RestCall& call) {
        if (auto name = lacking(call.body, {"function_name"}))
            return missing(*name);
        // Business mode ("cc_business_require" "0", "circle" "1") unless the
        // account's profile says `business_mode` "N".
        const auto accounts = context.accounts.snapshot();
        const Account* account = accounts->findByMobile(phoneOf(call));
        const bool business = !account || !account->profile.is_object() ||
                              textField(account->profile, "business_mode") != "N";
        const bool circle = textField(call.body, "function_name") == "circle";
        return ok({{"authority", circle == business ? "1" : "0"}});
    });
}

}  // namespace devserver
