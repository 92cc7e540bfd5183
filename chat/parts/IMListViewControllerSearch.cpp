// The search of the conversation list: listed conversations by number, name
// and the name's pinyin, the enterprise directory, and the user's rooms that
// have no conversation row.

#include "app/MySingleton.h"
#include "chat/parts/IMListViewController.h"
#include "chat/parts/TextValue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Pinyin.h"
#include "platform/foundation/Text.h"
#include "store/messages/IMDBAction.h"

using foundation::Json;

namespace {

// Without spaces the syllables form one word: "张伟" gives "zhangwei", so typing "zhangw" matches
// across the syllable boundary.
std::string runTogetherPinyin(const std::string& name) {
    foundation::PinyinOptions options;
    options.spaces = false;
    return foundation::pinyin(name, options);
}

bool containsInsensitive(const std::string& text, const std::string& needle) {
    return foundation::contains(text, needle, foundation::kCaseAndDiacriticInsensitive);
}

// Reads a directory value as text whatever its JSON type: a missing or null key gives "", a string
// comes without quotes, and a number such as 138 gives "138".
std::string field(const Json& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    return it->dump();
}

}  // namespace

// Takes a snapshot of what can be searched. It must run before shouldReloadTableForSearchString,
// which matches against these arrays and not against listArray_, so rows that arrive during a
// search are not found until the next one.
void IMListViewController::searchDisplayControllerWillBeginSearch() {
    isSearchEnd_ = false;
    filterArray_.clear();
    for (const auto& row : listArray_) {
        const auto* record = std::get_if<ConversationRow>(&row);
        if (!record)
            continue;
        const std::string_view mode = record->mode();
        const std::string phone(record->phoneJID()), room(record->roomJID());
        std::string filter;
        // For the number 13912345678 named 张伟 the filter is "13912345678张伟zhangwei", so "345", "张"
        // and "ZHANGW" all hit the one string.
        if (mode == "chat") {
            const std::string name = app().nameFromDBMobile(phone);
            filter = phone + name + runTogetherPinyin(name);
        } else if (mode == "room") {
            filter = room + phone + runTogetherPinyin(phone);
        } else if (mode == "gs") {
            filter = phone + room + runTogetherPinyin(room);
        }
        filterArray_.push_back({std::move(filter), *record});
    }
    // Cleared before the store is checked, so without a store no rooms from an earlier search
    // remain.
    filterGroupArray_.clear();
    searchmemberDic_ = Json::object();
    auto db = store();
    if (!db)
        return;
    for (const auto& room : db->getAllJidInTable4()) {
        // A room found in memberDic_ reuses that entry and stays out of filterGroupArray_; the
        // others are matched by subject and subject pinyin.
        if (auto it = memberDic_.find(room); it != memberDic_.end()) {
            searchmemberDic_[room] = *it;
            continue;
        }
        const std::string subject = db->getroomsubject(room);
        filterGroupArray_.push_back({subject + runTogetherPinyin(subject), subject, room});
    }
}

// Rebuilds searchArray_ in a fixed order: listed conversations, directory people, then rooms from
// filterGroupArray_. A false return leaves the previous results untouched, which is how they
// survive a trip into a chat and back.
bool IMListViewController::shouldReloadTableForSearchString(const std::string& text) {
    if (isSearchEnd_ || text.empty())
        return false;
    searchArray_.clear();
    const std::string query = app().chineseDealWithForStr(text);

    // Points into filterArray_, which must not change during this call. Only "chat" entries are
    // collected, because a person inside a room or group send still has no chat of their own.
    std::vector<const ConversationEntry*> chats;
    for (const auto& entry : filterArray_) {
        if (!containsInsensitive(entry.filter, query))
            continue;
        searchArray_.push_back(entry.record);
        if (entry.record.mode() == "chat")
            chats.push_back(&entry);
    }

    // The user is in the directory too, but is no one to start a chat with.
    const std::string own = app().getUserMobile();
    for (const Json& person : deps_.searchDirectory(query)) {
        if (!person.is_object())
            continue;
        // The enter_code key tells the two kinds of record apart: with it the number is under
        // "mobile", without it under "phone" and a "pyName" is available too.
        const bool employee = person.contains("enter_code");
        std::vector<std::string> needles;
        std::string number;
        std::string caption;
        if (employee) {
            number = field(person, "mobile");
            needles = {number, field(person, "name")};
            caption = foundation::localizedString("企业通讯录搜索结果");
        } else {
            number = field(person, "phone");
            needles = {number, field(person, "name"), field(person, "pyName")};
            caption = foundation::localizedString("手机通讯录搜索结果");
        }
        // Compared by number, not name, so a namesake of the user is still offered. With no own
        // number known the check is skipped.
        if (!own.empty() && number == own)
            continue;
        // A person is left out when a matching chat's filter contains the number or one of the
        // names, since that chat is already in the results.
        const bool hasChat = std::any_of(chats.begin(), chats.end(), [&](const auto* entry) {
            return std::any_of(needles.begin(), needles.end(), [&](const std::string& needle) {
                return containsInsensitive(entry->filter, needle);
            });
        });
        if (hasChat)
            continue;
        // The caption goes in the message column, so it shows where a row has its last message;
        // style "888" marks the row as a search result.
        searchArray_.push_back(ConversationRow::fromColumns("chat", number, field(person, "name"),
                                                            caption, "", "", "888", ""));
    }

    auto db = store();
    for (const auto& room : filterGroupArray_) {
        if (!containsInsensitive(room.filter, query))
            continue;
        // Members are fetched only for rooms that match. Their count goes in the last column, and
        // without a store it is "0".
        const Json members = db ? db->getRoomMemberAndRole(room.groupID) : Json::array();
        searchmemberDic_[room.groupID] = members;
        searchArray_.push_back(ConversationRow::fromColumns(
            "room", room.groupID, room.groupName, foundation::localizedString("我的圈子搜索结果"),
            "", "", "888", std::to_string(members.is_array() ? members.size() : 0)));
    }
    return true;
}

// --- The search display ---

ui::TableView* IMListViewController::searchResultsTableView() const {
    // Null until a search display exists; didSelectRow compares addresses, so a null here never
    // matches a real table.
    return searchDC_ ? searchDC_->searchResultsTableView() : nullptr;
}

void IMListViewController::willBeginSearch(ui::SearchDisplayController& search) {
    (void)search;
    searchDisplayControllerWillBeginSearch();
}

bool IMListViewController::shouldReloadTableForSearchString(ui::SearchDisplayController& search,
                                                            const std::string& text) {
    (void)search;
    return shouldReloadTableForSearchString(text);
}
