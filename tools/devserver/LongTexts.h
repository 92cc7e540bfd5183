#pragma once
// Long names, titles and texts for trying the screens with them: with
// `--long-texts` the devserver gives the seed's people, departments,
// subject groups, short processes, businesses, business orders and project
// circles long names and titles and 1,000-character descriptions, as a real
// enterprise's directory and items may carry them. Without the option the
// seed is answered as it stands.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

namespace devserver::longtexts {

// The longest description the app takes, in characters.
inline constexpr std::size_t kLongTextCharacters = 1000;

// A person's name as long as names come in a directory; it still starts
// with the seed's name, so searching by it finds the person.
std::string name(std::string_view seedName);
// A title of an item, a department or a process that runs over two lines
// of any row; it starts with the seed's title.
std::string title(std::string_view seedTitle);
// The seed's text made up to kLongTextCharacters characters with running
// sentences; a longer text is kept whole.
std::string text(std::string_view seedText);

// The number of characters (code points) of UTF-8 text.
std::size_t characters(std::string_view utf8);

// The seed's accounts (the array of accounts.json) with long nicknames,
// departments, positions, descriptions and process names.
foundation::Json accounts(foundation::Json list);
// One directory record with long names: the enterprise, a department, an
// employee or a subject group.
void directoryRecord(foundation::Json& record);

}  // namespace devserver::longtexts
