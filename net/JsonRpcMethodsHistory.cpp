// Message-history downloads, the read-state query and the update check.

#include "app/MySingleton.h"
#include "net/HttpXmlParseClass.h"
#include "net/JsonRpcMethods.h"

using foundation::Json;
using foundation::Status;

void JsonRpcMethods::JsonSynChatMessageByJID(const std::string& peer, Callback callback) {
    Json body = envelope("download_p2p_msg");
    body["username"] = app_.getUserMobile();
    body["relator"] = peer;
    body["start_time"] = "";
    body["end_time"] = "";
    body["filter_msgId"] = "";
    callMethodV334(addresses().imHttpBase + "apis/download_p2p_msg/v1.0", "download_p2p_msg", body,
                   callbackReporter(std::move(callback)));
}

void JsonRpcMethods::JsonSynRoomMessageByJID(const std::string& room, Callback callback) {
    Json body = envelope("download_group_msg");
    body["username"] = app_.getUserMobile();
    body["groupId"] = room;
    body["startTime"] = "20150101000000";
    body["endTime"] = "20500101000000";
    callMethodV334(addresses().httpServer("/contact/apis/download_group_msg/v1.0"),
                   "download_group_msg", body, callbackReporter(std::move(callback)));
}

void JsonRpcMethods::JsonSynAllMessageAndCallBack(Callback callback) {
    Json body = envelope("download_msg");
    body["username"] = app_.getUserMobile();
    body["start_time"] = "";
    body["end_time"] = "";
    callMethodV334(addresses().imHttpsBase + "apis/download_msg/v1.0", "download_msg", body,
                   callbackReporter(std::move(callback)));
}

void JsonRpcMethods::JsonQueryRecentMessageAndCallBack(Callback callback) {
    Json body = envelope("download_lately_msg");
    body["username"] = app_.getUserMobile();
    body["resource"] = app_.getIMResourceName();
    body["sessionId"] = "";
    callMethodV334(addresses().imHttpsBase + "apis/download_lately_msg/v1.0", "download_lately_msg",
                   body, callbackReporter(std::move(callback)));
}

void JsonRpcMethods::JsonQueryMessageStatusAndCallBack(Callback callback) {
    Json body = envelope("get_msg_status");
    body["username"] = app_.getUserMobile();
    body["lastQueryTime"] = app_.getMessageStatusTime();
    callMethodV334(addresses().httpServer("/contact/apis/get_msg_status/v1.0"), "get_msg_status",
                   body, callbackReporter(std::move(callback)));
}

std::string JsonRpcMethods::checkUpdateMessage() {
    // Every value is escaped: the mobile and the version are stored texts.
    const auto escaped = [](const std::string& text) { return net::xmlEscape(text); };
    return "<message version='1.0.1'><id>" + app_.getRandomId() +
           "</id><type>m2d_report_login_device</type><uptype>1</uptype><action>report</action>"
           "<userid>" +
           escaped(app_.getUserMobile()) + "</userid><device><dtype>ios_vokt</dtype><dversion>" +
           escaped(app_.getCurrAppVersion()) + "</dversion></device></message>";
}

void JsonRpcMethods::JsonCheckUpdateAndCallBack(TextCompletion callback) {
    callMethodCheckUpdate(addresses().conferenceService(), "JsonCheckUpdate", checkUpdateMessage(),
                          [callback = std::move(callback)](
                              const std::string&, int, const Json& result, const Status& error) {
                              if (!callback)
                                  return;
                              if (!error.isOk() || !result.is_string())
                                  callback(std::nullopt, error);
                              else
                                  callback(result.get<std::string>(), Status::ok());
                          });
}
