#include "net/ReportInfoOperation.h"

#include <algorithm>
#include <cctype>

#include "app/MySingleton.h"
#include "net/HttpXmlParseClass.h"
#include "net/RpcOperations.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/HttpClient.h"

namespace net {

namespace {

std::string element(std::string_view name, std::string_view value) {
    const std::string tag(name);
    return "<" + tag + ">" + xmlEscape(value) + "</" + tag + ">";
}

}  // namespace

ReportInfoOperation::ReportInfoOperation(std::string type, MySingleton& app,
                                         ServiceAddresses addresses, http::HttpClient& client)
    : Type_(std::move(type)), app_(app), addresses_(std::move(addresses)), client_(client) {}

std::string ReportInfoOperation::document() {
    if (Type_ == kAPPInfo) {
        const std::string device = element("dtype", "iphone") +
                                   element("dversion", app_.getCurrAppVersion() + "@" +
                                                           app_.getCurrentDeviceSystemVersion());
        return "<message version='1.0.1'>" + element("id", app_.getRandomId()) +
               "<type>m2d_report_login_device</type><action>report</action>" +
               element("userid", app_.getUserMobile()) + "<device>" + device +
               "</device></message>";
    }
    if (Type_ == kAPNSToken) {
        const std::string device =
            element("appname", app_.getCurrentAppID()) +
            element("appversion", app_.getCurrAppVersion()) +
            element("deviceuid", app_.getDeviceOpenUDID()) +
            element("devicetoken", app_.userDefaults().string(kDeviceTokenKey)) +
            element("devicename", app_.getCurrentDeviceName()) +
            element("devicemodel", app_.getCurrentDeviceModel()) +
            element("deviceversion", app_.getCurrentDeviceSystemVersion());
        return "<message version='1.0.1'>" + element("id", app_.getRandomId()) +
               "<type>m2d_report_device</type><action>report</action>" +
               element("extension", app_.getUserMobile()) + "<device>" + device +
               "</device></message>";
    }
    return {};
}

std::string ReportInfoOperation::address() const {
    if (Type_ == kAPPInfo)
        return addresses_.conferenceService();
    if (Type_ == kAPNSToken)
        return addresses_.imReportBase + "plugins/conferenceService/conferenceservice";
    return {};
}

void ReportInfoOperation::main() {
    if (isCancelled())
        return;
    const std::string url = address();
    if (url.empty())
        return;
    OperationLog::record("m2d_report_device");
    http::Request request;
    request.method = http::Method::Post;
    request.url = url;
    request.headers.set("Content-Type", "text/xml");
    request.body = http::Body::bytes(document());
    request.timeout = std::chrono::seconds(10);
    request.maxBodyBytes = HttpXmlParseClass::kMaxReplyBytes;
    auto reply = client_.perform(std::move(request));
    if (!reply || reply->statusCode == 404 || reply->statusCode == 500)
        return;
    auto dict = HttpXmlParseClass::XmlParserFromResponseData(reply->body);
    if (auto it = dict.find("type"); it != dict.end()) {
        replyType_ = it->second;
        std::transform(replyType_.begin(), replyType_.end(), replyType_.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
}

}  // namespace net
