#pragma once
// The toolkit's own texts: the back button's, the edit menu's commands, the
// search bar's cancel button, the shake alert's... in the app's language.
// The app's localized table has the last word; where it has no text for a
// key, the toolkit's own translation stands in, as the phone's system brings
// its own. Keys are the English texts ("Back", "Select All").

#include <string>
#include <string_view>

namespace ui {

std::string toolkitString(std::string_view key);

}  // namespace ui
