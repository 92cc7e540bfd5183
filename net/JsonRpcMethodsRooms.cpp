// Room and group calls on the room-control servlet: creating a group room and
// adding or removing members.

#include "app/MySingleton.h"
#include "app/neighbours/SignIn.h"
#include "net/JsonRpcMethods.h"
#include "net/JsonRpcMethodsInternal.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"

using foundation::Json;
using foundation::Status;
using net::detail::copyInput;

namespace {

// The member's chat identifier as the directory knows it.
std::string memberJid(MySingleton& app, const std::string& number) {
    std::string id = number;
    if (auto signIn = app.signIn())
        id = signIn->getJIDWithCountryCode(number);
    return id + "@" + app.getIMServer();
}

}  // namespace

void JsonRpcMethods::JsonCreateGroup(const Json& input) {
    Json body = envelope("m1_group_add", "1.0");
    copyInput(body, input, "16_subject", "subject");
    copyInput(body, input, "16_size", "size");
    copyInput(body, input, "16_category", "category");
    copyInput(body, input, "16_place", "place");
    copyInput(body, input, "16_geo", "geo");
    body["introduct"] = "";
    body["creator"] = app_.getUserMobile();
    body["appid"] = app_.getCurrentAppID();
    body["sys_flag"] = "true";
    copyInput(body, input, "roomPreStr", "group_prefix");

    // The category arrives in the screen's language.
    const std::string category = foundation::jsonMemberTextOr(input, "16_category");
    const auto& strings = foundation::LocalizedStrings::shared();
    std::string target;
    if (!category.empty() && category == strings.localizedString("内部交流")) {
        target = addresses().internalExchangeTarget;
    } else if (!category.empty() && category == strings.localizedString("客户服务")) {
        target = addresses().customerServiceTarget;
    }
    body["sys_target"] = target;

    callMethod(addresses().roomControl(), "m1_group_add", body,
               noticeReporter(kCreateGroupCompleteNotice, {{"groupId", true}}));
}

void JsonRpcMethods::JsonChatRoomMemberAdd(const Json& input,
                                           const std::vector<std::string>& members) {
    Json body = envelope("m1_chatroom_member_add");
    copyInput(body, input, "roomJID", "roomJID");
    copyInput(body, input, "userJID", "userJID");
    Json list = Json::array();
    for (const auto& number : members)
        list.push_back({{"memberJID", memberJid(app_, number)}, {"role", "member"}});
    body["memberlist"] = std::move(list);
    body["sysflag"] = "true";

    const std::string mode = foundation::jsonMemberTextOr(input, "addMode");
    Json roomJID = input.is_object() && input.contains("roomJID") ? input["roomJID"] : Json();
    callMethod(addresses().roomControl(), "m1_chatroom_member_add", body,
               [self = shared_from_this(), mode, roomJID, members](
                   const std::string&, int, const Json& result, const Status& error) {
                   Json outcome = Json::object();
                   // The callers compare the status with "0": a reply without
                   // one counts as a failure, as a transport error does.
                   outcome["status"] =
                       error.isOk() ? foundation::jsonMemberTextOr(result, "status", "1") : std::string("1");
                   outcome["roomJID"] = roomJID;
                   outcome["memberlist"] = members;
                   if (mode == "contacts_add") {
                       self->post(kContactsAddMemberCompleteNotice, std::move(outcome));
                   } else if (mode == "only_add") {
                       self->post(kOnlyAddMemberComplete, std::move(outcome));
                   }
               });
}

void JsonRpcMethods::JsonChatRoomMemberDelete(const Json& input) {
    Json body = envelope("m1_chatroom_leave");
    const std::string room = foundation::jsonMemberTextOr(input, "roomJID");
    const std::string user = foundation::jsonMemberTextOr(input, "userJID");
    const std::string member = foundation::jsonMemberTextOr(input, "memberJID");
    body["roomJID"] = room + "@" + addresses().conferenceHost;
    body["userJID"] = user + "@" + app_.getIMServer();
    body["memberJID"] = member + "@" + app_.getIMServer();
    body["sysflag"] = "true";

    callMethod(addresses().roomControl(), "m1_chatroom_leave", body,
               [self = shared_from_this(), input](const std::string&, int, const Json& result,
                                                  const Status& error) {
                   Json outcome = Json::object();
                   auto status = error.isOk() ? foundation::jsonMemberText(result, "status") : std::nullopt;
                   outcome["status"] = status && !status->empty() ? *status : std::string("1");
                   for (auto key : {"roomJID", "userJID", "memberJID", "deleteMode"})
                       copyInput(outcome, input, key, key);
                   if (error.isOk())
                       copyInput(outcome, input, "index", "index");
                   self->post(kDeleteRoomMemberJsonComplete, std::move(outcome));
               });
}
