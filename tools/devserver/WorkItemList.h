#pragma once
// GET /_control/items: the work items the business services hold, so that
// whoever plays the other side (a person with one window, a test) finds the
// id a control route takes from what the app shows (its number, its room).

#include "platform/foundation/Json.h"
#include "tools/devserver/ServerContext.h"

namespace httplib {
class Server;
}

namespace devserver {

// {"questions": [...], "processes": [...], "businesses": [...], "circles": [...]},
// each row the item's id, its number as the app shows it, its state, owner,
// handler, room and a short text. `kind` ("question", "process", "business",
// "circle") keeps one list; an unknown kind answers nothing.
foundation::Json workItemList(BusinessState& business, const std::string& kind);

void addWorkItemListRoute(httplib::Server& http, ServerContext& context);

}  // namespace devserver
