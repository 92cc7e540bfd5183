#pragma once
// What the business-service families share: their two reply cases, the check
// of a request's members, and the sections of the business state document
// (BusinessState) they keep their records in.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"
#include "tools/devserver/Accounts.h"

namespace devserver::business {

inline constexpr std::size_t kMaxTextBytes = 8 * 1024;
inline constexpr std::size_t kMaxListItems = 64;

// Lower-case `status`/`desc` replies, with `extra` members added.
foundation::Json ok(foundation::Json extra = foundation::Json::object());
foundation::Json fail(std::string_view status, std::string_view desc);
// Upper-case `STATUS`/`DESC` replies (businessService and the reward methods).
foundation::Json okUpper(foundation::Json extra = foundation::Json::object());
foundation::Json failUpper(std::string_view status, std::string_view desc);

// The first of `names` that the request lacks (or holds overlong), if any.
std::optional<std::string> lacking(const foundation::Json& body,
                                   std::initializer_list<const char*> names);
// The refusal naming the member that `lacking` found.
foundation::Json missing(const std::string& name);
foundation::Json missingUpper(const std::string& name);

// A member of the document that is an object, or a list, made when missing.
foundation::Json& object(foundation::Json& data, const char* name);
foundation::Json& collection(foundation::Json& data, const char* name);
// The next id of a kind: `prefix` and a counter kept in the document.
std::string nextId(foundation::Json& data, const char* kind, const char* prefix);
foundation::Json* findById(foundation::Json& list, const char* key, const std::string& id);

// A decimal member of at most six digits, or `fallback`.
int number(const foundation::Json& body, const char* name, int fallback);
// One page of `rows` (pages counted from 1), and whether it is the last one.
foundation::Json page(const foundation::Json& rows, int pageNo, int pageSize);
bool isLastPage(const foundation::Json& rows, int pageNo, int pageSize);

// Now, as the servers write dates.
std::string now();

// The seed's experts, in seed order.
std::vector<const Account*> experts(const Accounts& accounts);

}  // namespace devserver::business
