#pragma once
// Keeping the user's contacts current: the once-a-day rule of the directory
// download, and the registration-status sync that asks the contact server
// which address-book numbers belong to registered users, 40 at a time.

#include <string>
#include <vector>

#include "app/MySingletonCategory.h"

inline constexpr const char* kUserEnterSynTimeKey = "User_Enter_Syn_Time";
inline constexpr const char* kSynEnterAddressStartNotice = "SynEnterAddressStart";
inline constexpr const char* kSynEnterAddressEndNotice = "SynEnterAddressEnd";
inline constexpr std::size_t kSynEnterBatchSize = 40;

class MySingletonAddressSync : public MySingletonCategory<MySingletonAddressSync> {
  public:
    // Whether the directory download is due today.
    bool isSynEnter();
    void setSysEnterDate();

    // Marks the registered numbers among `numbers`; blocks for each batch's
    // request, so never on the main thread. 0 when every batch was sent, 1
    // when the sync did not start or stopped (numbers confirmed before the
    // stop are still marked). The second list is not used.
    int synEnterListDbLocal(const std::vector<std::string>& numbers,
                            const std::vector<std::string>& enterArray = {});
};
