/*
 * Stateless string and JSON helpers for mentions: recordText reads the record fields for the
 * others, so a missing or non-text field becomes an empty string instead of an exception, and both
 * mention writers end in the same "@name " form.
 */
#include "chat/screen/core/ChatMentions.h"

namespace chatcore {

std::string recordText(const foundation::Json& record, const char* key) {
    if (!record.is_object())
        return {};
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string mentionText(const std::string& name) { return "@" + name + " "; }

bool typedMentionSign(const std::string& text, const std::string& previousText, bool composing) {
    if (composing || text.empty() || text.back() != '@')
        return false;
    // Sizes are in bytes. Going from "hi @x" to "hi @" compares 5 with 4 and opens nothing, while
    // equal sizes pass, as when one selected letter is replaced by the sign.
    return previousText.size() <= text.size();
}

std::string draftWithPickedMember(const std::string& draft, const std::string& name) {
    if (!draft.empty() && draft.back() == '@')
        return draft + name + " ";
    return draft + mentionText(name);
}

std::vector<foundation::Json> membersExceptSelf(const foundation::Json& members,
                                                const std::string& ownMobile) {
    std::vector<foundation::Json> out;
    if (!members.is_array())
        return out;
    for (const auto& member : members) {
        // A member without a text "mobile" compares as empty, so it stays on offer unless
        // ownMobile is empty too.
        if (recordText(member, "mobile") != ownMobile)
            out.push_back(member);
    }
    return out;
}

std::string mentionBarText(const foundation::Json& mentionRecords,
                           const foundation::Json& roomMembers) {
    if (!mentionRecords.is_array() || mentionRecords.empty())
        return {};
    const auto& last = mentionRecords.back();
    const std::string sender = recordText(last, "PhoneJID");
    std::string text;
    if (roomMembers.is_array()) {
        for (const auto& member : roomMembers) {
            // The loop runs to the end, so if two members share the number, the later one supplies
            // the name.
            if (recordText(member, "mobile") == sender)
                text = " " + recordText(member, "name") + ":" + recordText(last, "Message");
        }
    }
    return text;
}

}  // namespace chatcore
