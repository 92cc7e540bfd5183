/*
 * Decides what the long-press menu offers for a row and carries the actions out on the store, the
 * message files and the row window. press keeps a copy of the row; copyText reads that copy, while
 * deletePressed hands only its id to deleteMessage. Both kinds of deletion go through the store
 * first, then the files, then the window, and finish by rewriting the conversation's list row from
 * what the store still holds. The store comes from a callback at each use and may be null.
 */
#include "chat/screen/core/ChatMessageMenu.h"

#include "app/MySingleton.h"
#include "chat/parts/TextValue.h"
#include "chat/screen/core/ChatRowSource.h"
#include "chat/screen/core/ChatRowWindow.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/LocalizedStrings.h"
#include "store/messages/IMDBAction.h"

namespace chatcore {

using chatparts::textOf;

ChatMessageMenu::ChatMessageMenu(const ChatConversation& conversation,
                                 std::function<std::shared_ptr<IMDBAction>()> store,
                                 MySingleton& app, ChatRowWindow& window)
    : conversation_(conversation), store_(std::move(store)), app_(app), window_(window) {}

bool ChatMessageMenu::canMessageInfoCopy(const MessageInfo& row) {
    const std::string& style = textOf(row.mStyle);
    if (style == "1" || style == "4" || style == "1003" || style == "1002")
        return true;
    // Style 1001 depends on its subtype: with "51" it can be copied, with "2" it cannot.
    const std::string& subtype = textOf(row.mQueSubtype);
    return style == "1001" && (subtype == "1" || subtype == "51");
}

std::vector<ui::MenuItem> ChatMessageMenu::itemsFor(const MessageInfo& row) {
    const ui::MenuItem copy{foundation::localizedString("拷贝"), kCopyAction};
    const ui::MenuItem remove{foundation::localizedString("删除"), kDeleteAction};
    const ui::MenuItem removeAll{foundation::localizedString("删除全部"), kDeleteAllAction};
    const ui::MenuItem more{foundation::localizedString("更多"), kMoreAction};
    // Copyable rows leave here, so the more item is reached only by styles 14, 15 and 101, which
    // are not copyable.
    if (canMessageInfoCopy(row))
        return {copy, remove, removeAll};
    const std::string& style = textOf(row.mStyle);
    if (style == "14" || style == "15" || style == "101")
        return {remove, removeAll, more};
    return {remove, removeAll};
}

std::optional<std::string> ChatMessageMenu::copyText() const {
    if (!pressed_ || !canMessageInfoCopy(*pressed_))
        return std::nullopt;
    return app_.decodingUtfCharOf4Bytes(textOf(pressed_->mMessage));
}

std::optional<int> ChatMessageMenu::deletePressed() {
    if (!pressed_)
        return std::nullopt;
    // The id is copied out because reset destroys the row that holds it. A second call without a
    // new press then finds nothing to delete.
    const std::string id = textOf(pressed_->mMessageID);
    pressed_.reset();
    return deleteMessage(id);
}

std::optional<int> ChatMessageMenu::deleteMessage(const std::string& id) {
    // A message whose row has already left the window is left alone in the store too.
    if (id.empty() || !window_.indexOf(id))
        return std::nullopt;
    if (auto db = store_ ? store_() : nullptr) {
        // Read before the deletion, since the file fields come from the stored record. In a
        // question chat the lookup takes the question id as well.
        const MessageInfo stored = conversation_.isQuestion()
                                       ? db->TDGetOneMessageInfoByID(id, conversation_.queId)
                                       : db->GetOneMessageInfoByID(id);
        db->deleteMessage(id);
        app_.deleteFileFromSandBox(kDeleteMessageFileAction, MessageFileFields::of(stored));
    }
    const auto index = window_.removeById(id);
    refreshListRow();
    return index;
}

bool ChatMessageMenu::deleteAll() {
    // The pressed row is dropped even if the deletion below fails, so a later copy or single
    // delete needs a new press.
    pressed_.reset();
    if (auto db = store_ ? store_() : nullptr) {
        // Every row the screen can show, read from its own source: the
        // project room's tasks, stages and notices go with its texts.
        ChatRowSource& source = window_.source();
        // The page is as long as the source's own count, so the deletion is not limited to the
        // rows the window holds at the moment.
        const auto rows = source.page(source.count(), 0);
        std::vector<std::string> ids;
        ids.reserve(rows.size());
        for (const auto& row : rows) {
            // A row without an id cannot be named to the store and is left out here, though the
            // file loop below still visits it.
            if (const std::string& id = textOf(row.mMessageID); !id.empty())
                ids.push_back(id);
        }
        // The rows go (and their ids are remembered) before their files: a
        // failed write leaves the messages whole, files included, and shown.
        if (db->deleteMessages(ids) != 0)
            return false;
        // These copies were read before the deletion, so their file fields remain usable now that
        // the stored rows are gone.
        for (const auto& row : rows)
            app_.deleteFileFromSandBox(kDeleteMessageFileAction, MessageFileFields::of(row));
        // The emptied room must not ask the server for its history again.
        if (conversation_.isRoom() &&
            db->TDCountOfLoadedAllRoom(conversation_.jid, std::string("1")) == 0)
            db->TDInsertIntoLoadAllTableJID(conversation_.jid, std::string("1"));
    }
    window_.clear();
    refreshListRow();
    return true;
}

bool ChatMessageMenu::collect(const MessageInfo& row) {
    auto db = store_ ? store_() : nullptr;
    const std::string id = textOf(row.mMessageID);
    // False also stands for a missing store, an empty id or a failed insert, so it does not by
    // itself prove that the message was already collected.
    if (!db || id.empty() || db->isHaveMessageIDInTable6(id))
        return false;
    // The entry carries the time of collecting, not the time of the message.
    const std::string now = app_.xmppCurrentTime(foundation::Date::now());
    // A row with mFrom "1" is recorded under the user's own number, any other under the number
    // kept in the row.
    const std::string phone =
        textOf(row.mFrom) == "1" ? app_.getUserMobile() : textOf(row.mPhoneJID);
    return db->insertMessageCollectInfoAndMode(
               std::string(), row.mRoomJID, phone, id, row.mMessage, std::string(), now,
               row.mStyle, row.mFrom, std::string(), row.mBigImageOrRecordURL, row.mSmallImageURL,
               row.mBigImaggOrRecordName, row.mSmallImageNameOrRecordTime, std::string(),
               std::string(), std::string()) == 0;
}

// Must run after the store has changed: it asks the store for the newest message, and before the
// deletion it could write the deleted one back into the list.
void ChatMessageMenu::refreshListRow() {
    auto db = store_ ? store_() : nullptr;
    if (!db)
        return;
    if (conversation_.isQuestion()) {
        // A question chat's list row is keyed by the JID and the question
        // id together; the plain newest message would belong to another list.
        auto newest = db->getTopMessagePhoneId(conversation_.jid, conversation_.mode,
                                               conversation_.queId, true);
        // With no message left, the list row is not removed but set to empty text and style "1".
        if (newest)
            db->TDUpdateMessageListMessage(newest->mMessage, newest->mStyle, conversation_.jid,
                                           conversation_.queId);
        else
            db->TDUpdateMessageListMessage(std::string(), std::string("1"), conversation_.jid,
                                           conversation_.queId);
        return;
    }
    if (auto newest = db->getTopMessagePhoneId(conversation_.jid, conversation_.mode)) {
        db->updateMessageListMessage(newest->mMessage, newest->mStyle, conversation_.jid);
        // The status comes from the same message as the text. An emptied chat gets "0" below, so
        // the status of a deleted message does not linger.
        db->setAttSpare2ByJid(conversation_.jid, newest->mMessageStatus);
    } else {
        db->updateMessageListMessage(std::string(), std::string("1"), conversation_.jid);
        db->setAttSpare2ByJid(conversation_.jid, std::string("0"));
    }
}

}  // namespace chatcore
