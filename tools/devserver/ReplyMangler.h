#pragma once
// Replies bent out of shape on request, as a misbehaving operator server
// would send them: members dropped, texts and numbers swapped, objects and
// arrays exchanged, huge texts, nesting deeper than any client reads. Tests
// set it through the control API for one route or all; every JSON reply of a
// matching path leaves the server mangled.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

namespace devserver {

enum class Mangling {
    kDrop,    // about every second member left out, at every level
    kSwap,    // texts become numbers (their value, or their length), numbers texts
    kArrays,  // objects become arrays of their values, arrays objects keyed "0", "1", ...
    kHuge,    // every text 64 KiB long (CJK and Latin), the reply bounded to 4 MiB
    kDeep,    // every member nested 100 arrays deep: deeper than clients read
    kMixed,   // each value, by the seed, one of the above or a value of another type
};

std::optional<Mangling> manglingNamed(std::string_view name);

// The same value, seed and kind always give the same reply.
foundation::Json mangled(const foundation::Json& reply, Mangling how, std::uint32_t seed);

}  // namespace devserver
