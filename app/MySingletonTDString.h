#pragma once
// Texts of the question and directory screens: the height a notice text
// takes in a chat (the same measurement as a text row's, without the cache),
// and the depth mark of directory entries.

#include <optional>
#include <string>

#include "app/MySingletonCategory.h"
#include "platform/foundation/Json.h"

inline constexpr const char* kOrgLevelKey = "OrgLevelKey";

class MySingletonTDString : public MySingletonCategory<MySingletonTDString> {
  public:
    // The marked-up text in the 15-point font with line spacing 3 within the
    // chat text width, plus 10; 0 for no text.
    float getTDNoticeMsgHeightForMessage(const std::optional<std::string>& text) const;
    // Sets kOrgLevelKey of every dictionary of the array to `level`; other
    // elements are skipped.
    foundation::Json updateTDEnterInfoByValue(foundation::Json entries,
                                              const foundation::Json& level) const;
};
