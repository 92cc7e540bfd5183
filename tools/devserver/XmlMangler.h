#pragma once
// The conference service's XML replies bent as ReplyMangler bends the JSON
// ones, in the shapes XML can take: elements left out, an element's text
// and its elements exchanged, elements repeated with other texts, 64 KiB
// texts, content nested deeper than any client reads, and a mix by the
// seed. It reads only the small documents this server writes.

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/devserver/ReplyMangler.h"

namespace devserver {

// The same document, seed and kind always give the same reply; a document
// it cannot read leaves as it came.
std::string mangledXml(std::string_view xml, Mangling how, std::uint32_t seed);

}  // namespace devserver
