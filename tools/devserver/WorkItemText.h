#pragma once
// What the question, short-process and business services share: the attachment lists
// of a submission, the values placed in a room notice's body and who is in an
// item's room.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Json.h"

namespace devserver {

struct ServerContext;

// The room notice bodies begin with this.
inline constexpr std::string_view kNoticeExtension = "m1_extend_msg@@@kovara-vesko@@@v1.0";

// The items of one attachment list as the detail reply names them: `from`
// keys of the request's items become the `to` keys; every key is required
// and its value checked. Nothing when the list is malformed: an attachment
// the submitter sent is never dropped quietly. An absent list is empty.
std::optional<foundation::Json> attachmentList(
    const foundation::Json& body, const char* member,
    std::initializer_list<std::pair<const char*, const char*>> keys,
    const std::vector<std::string_view>& types);

// A value placed in a message body: "|||" would end its field early.
std::string bodyValue(std::string text);

// A work item's next notice time in milliseconds (from `nowSeconds`), later
// than the item's notice before it, which the item keeps as
// "notice_optime": the phone keeps the state of the latest notice, and two
// steps can fall in one second.
std::int64_t nextNoticeTime(foundation::Json& item, std::int64_t nowSeconds);

// Whether the account of `mobile` is in the item's room as this server keeps
// it (its owner, those added or invited, less those who left).
bool inItemRoom(ServerContext& context, const std::string& room, const std::string& mobile);

}  // namespace devserver
