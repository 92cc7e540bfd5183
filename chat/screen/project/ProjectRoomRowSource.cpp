/*
 * Answers the chat's row queries for one room from the message store. Each query asks the store
 * function afresh and keeps the result only for that call, so a store that is absent now can be
 * there for the next one. Without a store, counts are 0 and lists empty.
 */
#include "chat/screen/project/ProjectRoomRowSource.h"

#include "store/messages/IMDBAction.h"
#include "store/messages/MessagesBefore.h"

ProjectRoomRowSource::ProjectRoomRowSource(std::function<std::shared_ptr<IMDBAction>()> store,
                                           std::string room)
    : store_(std::move(store)), room_(std::move(room)) {}

int ProjectRoomRowSource::count() {
    auto db = store_ ? store_() : nullptr;
    return db ? db->getICTMessageCountByRoomJID(room_) : 0;
}

std::vector<MessageInfo> ProjectRoomRowSource::page(int count, int start) {
    auto db = store_ ? store_() : nullptr;
    return db ? db->getICTTopMessageInfo(count, start, room_, "room", IMDBAction::RecordText::Shown) : std::vector<MessageInfo>{};
}

std::vector<MessageInfo> ProjectRoomRowSource::newest(int number) {
    auto db = store_ ? store_() : nullptr;
    return db ? db->getTopICTMessagePhoneId(room_, "room", number, IMDBAction::RecordText::Shown) : std::vector<MessageInfo>{};
}

std::optional<std::vector<MessageInfo>> ProjectRoomRowSource::before(
    const std::string& messageId, int count) {
    auto db = store_ ? store_() : nullptr;
    // Here a missing store gives nullopt, not an empty list, so callers can tell it from a page
    // without rows.
    return db ? getICTMessagesBefore(*db, messageId, count, room_, IMDBAction::RecordText::Shown) : std::nullopt;
}

std::optional<MessageInfo> ProjectRoomRowSource::byId(const std::string& messageId) {
    auto db = store_ ? store_() : nullptr;
    if (!db)
        return std::nullopt;
    MessageInfo row = db->GetOneICTMessageInfoByID(messageId);
    // The lookup's row counts as found only if it carries the requested id; a row with no id or
    // another one becomes nullopt.
    if (!row.mMessageID || *row.mMessageID != messageId)
        return std::nullopt;
    return row;
}
