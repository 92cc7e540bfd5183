#include "tools/devserver/WorkItemText.h"

#include <algorithm>

#include "tools/devserver/BusinessDocument.h"
#include "tools/devserver/ServerContext.h"
#include "tools/devserver/TextField.h"

namespace devserver {

using foundation::Json;

namespace {
constexpr std::size_t kMaxAttachmentBytes = 2048;
}

std::optional<Json> attachmentList(const Json& body, const char* member,
                                   std::initializer_list<std::pair<const char*, const char*>> keys,
                                   const std::vector<std::string_view>& types) {
    const auto it = body.find(member);
    if (it == body.end() || it->is_null())
        return Json::array();
    if (!it->is_array() || it->size() > business::kMaxListItems)
        return std::nullopt;
    Json out = Json::array();
    for (const Json& item : *it) {
        if (!item.is_object())
            return std::nullopt;
        Json kept = Json::object();
        for (const auto& [from, to] : keys) {
            const std::string value = textField(item, from);
            if (value.empty() || value.size() > kMaxAttachmentBytes)
                return std::nullopt;
            kept[to] = value;
        }
        if (!types.empty() &&
            std::find(types.begin(), types.end(), textField(kept, "TYPE")) == types.end())
            return std::nullopt;
        out.push_back(std::move(kept));
    }
    return out;
}

std::string bodyValue(std::string text) {
    for (std::size_t at; (at = text.find("|||")) != std::string::npos;)
        text.replace(at, 3, "| |");
    return text;
}

std::int64_t nextNoticeTime(foundation::Json& item, std::int64_t nowSeconds) {
    const auto it = item.find("notice_optime");
    const std::int64_t last =
        it != item.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
    const std::int64_t time = std::max(nowSeconds * 1000, last + 1);
    item["notice_optime"] = time;
    return time;
}

bool inItemRoom(ServerContext& context, const std::string& room, const std::string& mobile) {
    if (mobile.empty())
        return false;
    const auto accounts = context.accounts.snapshot();
    const Account* account = accounts->findByMobile(mobile);
    return account && context.rooms.hasMember(room, account->username);
}

}  // namespace devserver
