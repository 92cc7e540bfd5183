#pragma once
// What the expression panel's keys do to the draft: an emoticon is typed as
// its name in square brackets, and the delete key removes a whole trailing
// emoticon code at once (only a known name: "[abc]" typed by hand loses its
// last character like any text).

#include <set>
#include <string>

namespace chatcore {

std::string draftWithEmoticon(const std::string& draft, const std::string& desc);

// The draft after the delete key; `known` holds the emoticon names.
std::string draftAfterDelete(const std::string& draft, const std::set<std::string>& known);

}  // namespace chatcore
