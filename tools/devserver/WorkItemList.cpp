#include "tools/devserver/WorkItemList.h"

#include <httplib.h>

#include <array>
#include <string_view>

#include "tools/devserver/BusinessDocument.h"
#include "tools/devserver/Rpc.h"
#include "tools/devserver/TextField.h"

namespace devserver {
namespace {

using foundation::Json;

// What a row shows, and where each kind keeps it; the first member present wins.
struct Column {
    const char* name;
    std::array<const char*, 3> keys;
};

struct Kind {
    const char* name;        // the `kind` parameter
    const char* list;        // the reply's list
    const char* collection;  // where the business state keeps the items
    std::array<Column, 7> columns;
};

constexpr Kind kKinds[] = {
    {"question", "questions", "questions",
     {{{"id", {"QUESTION_ID"}},
       {"number", {"TD_QNO"}},
       {"state", {"STATUS"}},
       {"owner", {"OWNER"}},
       {"handler", {"CURRENT_PHONE_NO", "DISPATCHER"}},
       {"room", {"TD_GROUPID"}},
       {"text", {"QUESTION_TITLE", "QUESTION_CONTENT"}}}}},
    {"process", "processes", "shortProcesses",
     {{{"id", {"sid"}},
       {"number", {"serial_no"}},
       {"state", {"sp_status"}},
       {"owner", {"owner"}},
       {"handler", {"current_handler_id"}},
       {"room", {"im_group_id"}},
       {"text", {"sp_name", "sp_content"}}}}},
    {"business", "businesses", "businesses",
     {{{"id", {"BUSINESS_ID"}},
       {"number", {"NAME_CODE"}},
       {"state", {"BUSINESS_STATUS"}},
       {"owner", {"CREATE_PHONE"}},
       {"handler", {"HANDLER_PHONE"}},
       {"room", {"GROUP_ID"}},
       {"text", {"BUSINESS_NAME", "CUSTOMER_NAME", "PROJECT_CIRCLE_NAME"}}}}},
    {"circle", "circles", "circles",
     {{{"id", {"CIRCLE_ID"}},
       {"number", {"BUSINESS_ID"}},
       {"state", {"PROJECT_STATUS"}},
       {"owner", {"CREATOR_PHONE", "CREATE_PHONE"}},
       {"handler", {"CUS_MANAGER"}},
       {"room", {"GROUP_ID"}},
       {"text", {"CIRCLE_NAME"}}}}},
};

constexpr std::size_t kTextChars = 40;

// At most `count` characters of UTF-8 text, never cutting one in two.
std::string prefixOf(const std::string& text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t chars = 0; i < text.size() && chars < count; ++chars) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i < text.size() ? text.substr(0, i) + "…" : text;
}

Json rowOf(const Kind& kind, const Json& item) {
    Json row = Json::object();
    for (const Column& column : kind.columns) {
        std::string value;
        for (const char* key : column.keys) {
            if (key && (value = textField(item, key)).size())
                break;
        }
        row[column.name] = std::string_view(column.name) == "text" ? prefixOf(value, kTextChars) : value;
    }
    return row;
}

}  // namespace

Json workItemList(BusinessState& business, const std::string& kind) {
    return business.update([&](Json& data) {
        Json reply = Json::object();
        for (const Kind& k : kKinds) {
            if (!kind.empty() && kind != k.name)
                continue;
            // Read only: a list the document lacks stays absent (the first
            // project call makes the demo circles only where none are).
            Json rows = Json::array();
            const auto list = data.find(k.collection);
            if (list != data.end() && list->is_array()) {
                for (const Json& item : *list) {
                    if (item.is_object())
                        rows.push_back(rowOf(k, item));
                }
            }
            reply[k.list] = std::move(rows);
        }
        return reply;
    });
}

void addWorkItemListRoute(httplib::Server& http, ServerContext& context) {
    http.Get("/_control/items", [&context](const httplib::Request& request,
                                            httplib::Response& response) {
        const std::string kind = request.get_param_value("kind");
        Json reply = rpcReply("0", "成功");
        Json lists = workItemList(context.business, kind);
        if (!kind.empty() && lists.empty()) {
            response.status = 400;
            reply = rpcReply("1", "kind is question, process, business or circle");
        } else {
            reply.update(lists);
        }
        response.set_content(reply.dump(), "application/json");
    });
}

}  // namespace devserver
