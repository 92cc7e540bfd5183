#pragma once
// Records the servers send wholly as texts (list rows and the like), read so
// that a bent member is never shown nor stored: a member of another type
// than a text counts as absent.

#include <initializer_list>
#include <string_view>

#include "platform/foundation/Json.h"

namespace foundation {

// The text members of `object`, every member of another type left out; the
// members named in `lists` are kept when they are arrays. Anything but an
// object gives an empty object.
Json jsonTextRecord(const Json& object, std::initializer_list<std::string_view> lists = {});
// The objects of an array each as jsonTextRecord; other elements left out.
Json jsonTextRecords(const Json& array, std::initializer_list<std::string_view> lists = {});

}  // namespace foundation
