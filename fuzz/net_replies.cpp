// Replies as the servers send them, through the server client's readers: the
// first byte picks the reader, the rest is the reply. The XML reader must keep
// only names and texts it was given and never expand anything; the JSON
// reader must refuse what is too deep and the notice built from any reply
// must name a status.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/HttpXmlParseClass.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/JsonText.h"

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void xmlReply(std::string_view data) {
    const auto dict = net::HttpXmlParseClass::XmlParserFromResponseData(data);
    for (const auto& [name, text] : dict) {
        // Nothing is produced that the reply did not hold in some form.
        check(!name.empty() && !text.empty());
        check(text.size() <= data.size());
    }
    if (auto path = net::HttpXmlParseClass::storedPath(data))
        check(path->size() >= 4);
    net::HttpXmlParseClass::isWellFormed(data);
}

void jsonReply(std::string_view data) {
    auto parsed = foundation::parseBoundedJson(data, {1u << 20, 16});
    if (!parsed)
        return;
    const foundation::Json notice = JsonRpcMethods::noticeFor(
        *parsed, foundation::Status::ok(), {{"password", false}, {"groupId", true}});
    check(notice["json_notice_status"].is_string());
    foundation::jsonMemberText(*parsed, "status");
    foundation::jsonMemberText(*parsed, "STATUS");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view reply(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        xmlReply(reply);
    else
        jsonReply(reply);
    return 0;
}
