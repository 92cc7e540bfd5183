#include "tools/devserver/UpdateOffer.h"

#include <httplib.h>

#include <algorithm>

#include "platform/foundation/WebAddress.h"
#include "tools/devserver/Rpc.h"
#include "tools/devserver/ServerContext.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;
using foundation::Status;

namespace {

constexpr std::size_t kMaxVersionBytes = 32;
constexpr std::size_t kMaxUrlBytes = 1024;
constexpr std::size_t kMaxNotesBytes = 2048;

bool isDottedNumber(const std::string& version) {
    if (version.empty() || version.size() > kMaxVersionBytes || version.front() == '.' ||
        version.back() == '.' || version.find("..") != std::string::npos)
        return false;
    return std::all_of(version.begin(), version.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

}  // namespace

foundation::Result<VersionOffer> versionOfferFrom(const std::string& version,
                                                  const std::string& url,
                                                  const std::string& notes) {
    if (!isDottedNumber(version))
        return Status::error("version is dotted numbers, at most 32 characters");
    if (!foundation::isPlainWebAddress(url, kMaxUrlBytes))
        return Status::error("url is an http or https address");
    if (notes.size() > kMaxNotesBytes)
        return Status::error("notes are at most 2 KiB");
    return VersionOffer{version, url, notes};
}

Json clientUpdateReply(const std::optional<VersionOffer>& offer) {
    Json reply = rpcReply("0", "成功");
    reply["isupdate"] = offer ? "1" : "0";
    return reply;
}

std::string versionInfoXml(const std::optional<VersionOffer>& offer) {
    if (!offer)
        return "<versioninfo><version>0</version><content></content><url></url></versioninfo>";
    return "<versioninfo><version>" + xmlEscape(offer->version) + "</version><content>" +
           xmlEscape(offer->notes) + "</content><url>" + xmlEscape(offer->url) +
           "</url></versioninfo>";
}

void addVersionControlRoutes(httplib::Server& http, ServerContext& context) {
    http.Post("/_control/version", [&context](const httplib::Request& request,
                                              httplib::Response& response) {
        auto answer = [&response](int code, const Json& reply) {
            response.status = code;
            response.set_content(reply.dump(), "application/json");
        };
        const std::string version = request.get_param_value("version");
        if (version.empty()) {
            context.updates.clear();
            return answer(200, rpcReply("0", "当前已是最新版本"));
        }
        auto offer = versionOfferFrom(version, request.get_param_value("url"),
                                      request.get_param_value("notes"));
        if (!offer)
            return answer(400, rpcReply("1", offer.status().message()));
        context.updates.set(std::move(offer).value());
        return answer(200, rpcReply("0", "version " + version + " offered"));
    });
}

}  // namespace devserver
