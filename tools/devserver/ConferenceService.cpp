// The conference-service plug-in takes small XML messages: the login-device
// report (which is also the update check) and the push-token report. Nothing
// the phone does depends on the answer but the update check's versioninfo,
// which names the version on offer (UpdateOffer.h), or none.

#include <cctype>

#include "tools/devserver/Methods.h"
#include "tools/devserver/WireText.h"

namespace devserver {

namespace {

constexpr std::size_t kMaxMessageBytes = 64 * 1024;

// The text of the first <name>...</name>; the messages are flat and unescaped.
std::string elementText(std::string_view xml, std::string_view name) {
    std::string open = "<" + std::string(name) + ">";
    std::string close = "</" + std::string(name) + ">";
    auto start = xml.find(open);
    if (start == std::string_view::npos)
        return {};
    start += open.size();
    auto end = xml.find(close, start);
    if (end == std::string_view::npos)
        return {};
    return std::string(xml.substr(start, end - start));
}

}  // namespace

std::string conferenceServiceReply(std::string_view body, const std::optional<VersionOffer>& offer) {
    if (body.size() > kMaxMessageBytes || body.find("<message") == std::string_view::npos) {
        return {};
    }
    std::string type = elementText(body, "type");
    std::string id = elementText(body, "id");
    std::string status =
        (type == "m2d_report_login_device" || type == "m2d_report_device") ? "0" : "1";
    std::string reply = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><message version='1.0.1'><id>" +
                        xmlEscape(id) + "</id><type>" + xmlEscape(type) + "</type><status>" +
                        status + "</status>";
    if (type == "m2d_report_login_device") {
        reply += versionInfoXml(offer);
    }
    return reply + "</message>";
}

std::optional<PushTokenReport> pushTokenReport(std::string_view body) {
    if (body.size() > kMaxMessageBytes || elementText(body, "type") != "m2d_report_device")
        return std::nullopt;
    PushTokenReport report{elementText(body, "extension"), elementText(body, "devicetoken")};
    if (report.phone.empty() || report.token.empty())
        return std::nullopt;
    return report;
}

}  // namespace devserver
