#pragma once
// What changes the unread sums of the conversations, posted once the rows
// are committed: messages stored, a notice or question message left unread,
// a conversation's history synced, the list reloaded. The home tab's count
// and the tab bar's badges both recount on these, from the same store.

namespace app {

inline constexpr const char* kUnreadCountNotifications[] = {
    "ListNewMessage", "TDmessageNoReadNotice", "IMListTableViewReloadDataNotice",
    "IMSynMessageReloadData"};

}  // namespace app
