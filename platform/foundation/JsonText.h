#pragma once
// The one way values from the network are read: server replies, their
// notices, bodies of messages and directory records. Each reader takes what
// it asks for and treats a member of any other JSON type, a missing member,
// or a value that is not an object (or array) as absent. None of them
// throws, so no server can end the app by sending a number where a text was
// expected; they copy nothing but the texts they return.
//
// Texts are read the way the servers mean them: a text as it stands, a
// number as its decimal text (codes sometimes arrive as numbers, 2.0 means
// "2"); numbers likewise accept a text that is a number.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

namespace foundation {

std::optional<std::string> jsonText(const Json& value);
std::optional<std::string> jsonMemberText(const Json& object, std::string_view name);
std::string jsonMemberTextOr(const Json& object, std::string_view name,
                             std::string_view fallback = {});
// Only a JSON string: for members whose number would mean something else
// (a dialling code 86 is not "0086").
std::optional<std::string> jsonString(const Json& value);
std::optional<std::string> jsonMemberString(const Json& object, std::string_view name);
// The words a screen shows (a name, a title, the server's own words): only
// a JSON string, else `fallback`.
std::string jsonMemberStringOr(const Json& object, std::string_view name,
                               std::string_view fallback = {});
// Present and not null.
bool jsonHasMember(const Json& object, std::string_view name);

// The member itself, or null.
const Json& jsonMember(const Json& object, std::string_view name);
// The member when it is an array (an object), else an empty one. The
// reference stays valid as long as `object`.
const Json& jsonMemberArray(const Json& object, std::string_view name);
const Json& jsonMemberObject(const Json& object, std::string_view name);
// The element of an array, or null.
const Json& jsonElement(const Json& array, std::size_t index);

// A number, or a text that is one in full ("12", "-3.5"); finite only.
std::optional<double> jsonNumber(const Json& value);
std::optional<double> jsonMemberNumber(const Json& object, std::string_view name);
// A whole number in range of int64 (5, 5.0, "5").
std::optional<std::int64_t> jsonInteger(const Json& value);
std::optional<std::int64_t> jsonMemberInteger(const Json& object, std::string_view name);

}  // namespace foundation
