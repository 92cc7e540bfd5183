#pragma once
// Reading one line of a directory file: a JSON object whose members are the
// record's columns. The reader accepts exactly what a standard JSON parser
// accepts (white space around the value, nothing after it) and keeps the
// members a directory row can hold; see Record::fromJson for which.
//
// Directory files hold hundreds of thousands of flat records, so flat
// objects are read here in one pass without building a JSON tree; a member
// holding an object or an array is only checked for validity.

#include <optional>
#include <string_view>

#include "store/contacts/Record.h"

namespace contacts {

// Nothing when the line is not one JSON object (empty, malformed, another
// kind of value, text after the object, invalid UTF-8).
std::optional<Record> parseRecordLine(std::string_view line);

namespace detail {
// As parseRecordLine for text already known to be valid UTF-8.
std::optional<Record> parseRecordLineUtf8(std::string_view line);
}  // namespace detail

}  // namespace contacts
