#include "tools/devserver/BusinessDocument.h"

#include <algorithm>

#include "tools/devserver/Rpc.h"
#include "tools/devserver/ServerContext.h"
#include "tools/devserver/TextField.h"
#include "tools/devserver/WireText.h"

namespace devserver::business {

using foundation::Json;

// ----- Replies -----

Json ok(Json extra) {
    Json reply = rpcReply("0", "成功");
    for (auto& [key, value] : extra.items())
        reply[key] = value;
    return reply;
}

Json okUpper(Json extra) {
    Json reply = {{"STATUS", "0"}, {"DESC", "成功"}, {"desc", "成功"}};
    for (auto& [key, value] : extra.items())
        reply[key] = value;
    return reply;
}

Json fail(std::string_view status, std::string_view desc) {
    return rpcReply(status, desc);
}

Json failUpper(std::string_view status, std::string_view desc) {
    return {{"STATUS", status}, {"DESC", desc}, {"desc", desc}};
}

std::optional<std::string> lacking(const Json& body, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const std::string value = textField(body, name);
        if (value.empty() || value.size() > kMaxTextBytes)
            return std::string(name);
    }
    return std::nullopt;
}

Json missing(const std::string& name) {
    return fail("1", "缺少参数或参数格式不正确: " + name);
}

Json missingUpper(const std::string& name) {
    return failUpper("1", "缺少参数或参数格式不正确: " + name);
}

// ----- The state document -----

Json& object(Json& data, const char* name) {
    Json& value = data[name];
    if (!value.is_object())
        value = Json::object();
    return value;
}

std::string nextId(Json& data, const char* kind, const char* prefix) {
    Json& seq = object(data, "seq");
    const int next = seq.value(kind, 0) + 1;
    seq[kind] = next;
    return prefix + std::to_string(next);
}

Json& collection(Json& data, const char* name) {
    Json& list = data[name];
    if (!list.is_array())
        list = Json::array();
    return list;
}

Json* findById(Json& list, const char* key, const std::string& id) {
    for (Json& item : list) {
        if (textField(item, key) == id)
            return &item;
    }
    return nullptr;
}

int number(const Json& body, const char* name, int fallback) {
    const std::string text = textField(body, name);
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return fallback;
    }
    return std::stoi(text);
}

Json page(const Json& rows, int pageNo, int pageSize) {
    pageNo = std::max(pageNo, 1);
    pageSize = std::clamp(pageSize, 1, 100);
    Json out = Json::array();
    const std::size_t from = static_cast<std::size_t>(pageNo - 1) * pageSize;
    for (std::size_t i = from; i < rows.size() && i < from + pageSize; ++i)
        out.push_back(rows[i]);
    return out;
}

bool isLastPage(const Json& rows, int pageNo, int pageSize) {
    return static_cast<std::size_t>(std::max(pageNo, 1)) * std::clamp(pageSize, 1, 100) >=
           rows.size();
}

std::string now() {
    return chinaDateTime(ServerContext::nowSeconds());
}

std::vector<const Account*> experts(const Accounts& accounts) {
    std::vector<const Account*> out;
    for (const Account& account : accounts.all()) {
        if (account.profile.is_object() && account.profile.value("is_expert", "N") == "Y")
            out.push_back(&account);
    }
    return out;
}

}  // namespace devserver::business
