/*
 * Answers row queries for one conversation by asking the store handle anew on each call, so a
 * missing store gives zero, an empty list or nullopt. The count and the lookup by id pick a
 * separate query for question chats, while the paging calls hand the question id and the
 * isShowQuestionMsg flag down with the query.
 */
#include "chat/screen/IMInfoRowSource.h"

#include "store/messages/IMDBAction.h"
#include "store/messages/MessagesBefore.h"

// Only a reference to the conversation is kept: it must outlive this object, and later changes to
// it show in the next query.
IMInfoRowSource::IMInfoRowSource(std::function<std::shared_ptr<IMDBAction>()> store,
                                 const chatcore::ChatConversation& conversation)
    : store_(std::move(store)), conversation_(conversation) {}

int IMInfoRowSource::count() {
    // Calling an empty std::function would throw, hence the test first; the local pointer keeps
    // the store alive during the query.
    auto db = store_ ? store_() : nullptr;
    if (!db)
        return 0;
    return conversation_.isQuestion()
               ? db->TDGetMessageCountByPhoneId(conversation_.jid, conversation_.mode,
                                                conversation_.queId)
               : db->getMessageCountByPhoneId(conversation_.jid, conversation_.mode);
}

std::vector<MessageInfo> IMInfoRowSource::page(int count, int start) {
    auto db = store_ ? store_() : nullptr;
    if (!db || count <= 0)
        return {};
    return db->getTopMessageInfo(count, start, conversation_.jid, conversation_.mode,
                                 conversation_.queId, conversation_.isShowQuestionMsg,
                                 IMDBAction::RecordText::Shown);
}

std::vector<MessageInfo> IMInfoRowSource::newest(int number) {
    auto db = store_ ? store_() : nullptr;
    if (!db || number <= 0)
        return {};
    return db->getTopMessagePhoneId(conversation_.jid, conversation_.mode, number,
                                    conversation_.queId, conversation_.isShowQuestionMsg,
                                 IMDBAction::RecordText::Shown);
}

std::optional<std::vector<MessageInfo>> IMInfoRowSource::before(const std::string& messageId,
                                                                int count) {
    auto db = store_ ? store_() : nullptr;
    // Nullopt means there was no store to ask, which differs from an empty list.
    if (!db)
        return std::nullopt;
    return getMessagesBefore(*db, messageId, count, conversation_.jid, conversation_.mode,
                             conversation_.queId, conversation_.isShowQuestionMsg,
                                 IMDBAction::RecordText::Shown);
}

std::optional<MessageInfo> IMInfoRowSource::byId(const std::string& messageId) {
    auto db = store_ ? store_() : nullptr;
    if (!db)
        return std::nullopt;
    MessageInfo row = conversation_.isQuestion()
                          ? db->TDGetOneMessageInfoByID(messageId, conversation_.queId)
                          : db->GetOneMessageInfoByID(messageId);
    // The row comes back by value, so a miss shows only as an absent or different id.
    if (!row.mMessageID || *row.mMessageID != messageId)
        return std::nullopt;
    return row;
}
