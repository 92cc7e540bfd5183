// Opening a conversation (a row tap, a search result, another screen's
// request) and deleting one with a swipe.

#include "app/MySingleton.h"
#include "app/RoomIdPrefixes.h"
#include "chat/parts/IMListHost.h"
#include "chat/parts/IMListViewController.h"
#include "chat/parts/TextValue.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "store/messages/IMDBAction.h"

using chatparts::integerValue;
using foundation::Json;
using Text = std::optional<std::string>;

namespace {

// The question a row belongs to; none for a plain conversation.
Text questionOf(const ConversationRow& record) {
    if (record.queId().empty())
        return std::nullopt;
    return std::string(record.queId());
}

// The account of verification messages, whose conversation is never opened.
constexpr const char* kVerifyAccount = "901";
// A view other screens leave on the navigation bar.
constexpr int kNavigationBarExtraViewTag = 45678;

}  // namespace

// Serves both the list and the search results. The table's address decides which array the row
// number indexes, and an index outside that array only clears the selection.
void IMListViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    const auto row = static_cast<std::size_t>(path.row);
    if (&table == searchResultsTableView()) {
        // From here shouldReloadTableForSearchString returns false until the next search begins,
        // so the results stay as they were when the tap came.
        isSearchEnd_ = true;
        searchBar_->resignFirstResponder();
        if (row < searchArray_.size())
            gotoIMInfoView(ConversationRow(searchArray_[row]));
    } else if (row < listArray_.size() &&
               std::holds_alternative<ConversationRow>(listArray_[row])) {
        // The copy keeps the record valid even if listArray_ changes while the chat is being
        // opened.
        gotoIMInfoView(ConversationRow(std::get<ConversationRow>(listArray_[row])));
    }
    table.deselectRow(path, true);
}

// Fills an IMChatOpening from the row, settles the unread counters, then has the host make the
// chat screen and pushes it. The early returns come before any counter is touched, so a refused
// open leaves the unread count as it was.
void IMListViewController::gotoIMInfoView(const ConversationRow& record) {
    auto* nav = navigationController();
    if (nav && nav->viewControllers().size() >= 2)
        return;  // a chat is already open
    const std::string mode(record.mode());
    if (mode == "chat" && record.phoneJID() == kVerifyAccount)
        return;

    const std::string jid(conversationKey(record));
    const Text questId = questionOf(record);
    auto db = store();
    IMChatOpening opening;
    opening.imMode = mode;
    opening.imJID = jid;
    opening.queId = questId.value_or("");
    opening.isShowQuestionMsg = isShowQuestionMsg_;
    opening.myAvatar = app().getYouAvatar();
    // The handling state exists per question, so it is read only in question mode; otherwise the
    // field keeps its default.
    if (isShowQuestionMsg_ && db)
        opening.queState = db->TDGetQuestionsHandleStatusByJID(jid, questId).value_or("");
    if (mode == "room" && !isShowQuestionMsg_ && jid.starts_with(kExpertRoomIDPreStr)) {
        // An expert group is the same chat wherever it is opened from: its
        // trail, its closing, and no input once it has ended.
        opening.imViewType = IMChatOpening::kExpertGroup;
        opening.isRateExpert = true;
    }
    // Empty outside question mode, where the branches below pick the title by mode instead: the
    // contact name for "chat", the stored subject for "room", the row's roomJID for "gs".
    const std::string expertName = isShowQuestionMsg_ ? questionTitle(record) : std::string();
    if (mode == "chat") {
        opening.otherName = isShowQuestionMsg_
                                ? expertName
                                : app().nameFromDBMobile(std::string(record.phoneJID()));
    } else if (mode == "room") {
        opening.otherName = isShowQuestionMsg_ ? expertName : (db ? db->getroomsubject(jid) : "");
    } else if (mode == "gs") {
        opening.otherName = record.roomJID();
    }

    IMListHost* host = imListHost();
    const std::int64_t unread = integerValue(record.look());
    // The count comes from the row handed in, not from the store. A row with look "5" lowers the
    // badge by 5 and has its stored count set to "0"; a row with "0" skips the whole block.
    if (unread > 0) {
        if (host)
            host->changeBadgeMode("reduce", unread, jid);
        app().reportingOperationActionWithUnreadJid(jid, mode);
        if (db) {
            // One room can hold several questions, so with a question id only that question's row
            // is reset, not the other rows of the same jid.
            if (isShowQuestionMsg_ && questId)
                db->TDUpdateMEssageListForPhoneId(jid, questId, std::string("0"));
            else
                db->updateMEssageListForPhoneIdLook(mode, jid, std::string("0"));
        }
    }
    auto chat = host ? host->makeChatScreen(opening) : nullptr;
    if (chat && nav)
        nav->pushViewController(chat, true);
}

// Takes a request as a JSON array: [jid, mode], optionally followed by an object describing the
// question. A malformed request is dropped before the navigation stack is touched.
void IMListViewController::gotoInfoFromMyGuoupsView(const Json& object) {
    if (!object.is_array() || object.size() < 2 || !object[0].is_string() || !object[1].is_string())
        return;
    const std::string jid = object[0].get<std::string>();
    const std::string mode = object[1].get<std::string>();
    if (auto* nav = navigationController()) {
        // Must come before gotoIMInfoView, which refuses to open anything while two or more
        // controllers are stacked. It is not animated, so the push that follows starts from the
        // list.
        nav->popToViewController(this, false);
        if (auto* bar = nav->navigationBar()) {
            // The comparison with bar keeps the bar itself in place should the tag lookup return
            // it.
            if (auto* extra = bar->viewWithTag(kNavigationBarExtraViewTag); extra && extra != bar)
                extra->removeFromSuperview();
        }
    }
    navigationItem().setHidesBackButton(true);

    MessageInfo record;
    if (isShowQuestionMsg_) {
        // A missing or non-object third element becomes an empty object, so the record is still
        // built, just without question details.
        const Json info = object.size() > 2 && object[2].is_object() ? object[2] : Json::object();
        record.TDDataBase1Mode("room", jid, "", "", "", "0", "1001", "0", info);
    } else if (mode == "chat") {
        auto db = store();
        if (db) {
            record = db->GetOneListInfoByModeAndJID(mode, jid);
        } else {
            record.dataBase1Mode("chat", jid, "", "", "", "0", "0", "0");
        }
    } else if (mode == "room") {
        record.dataBase1Mode("room", jid, "", "", "", "0", "0", "0");
    } else {
        return;
    }
    gotoIMInfoView(ConversationRow::of(record));
}

// Only entries holding a ConversationRow can be swiped away; other kinds of list entry and the
// search results cannot.
bool IMListViewController::canEditRow(ui::TableView& table, const ui::IndexPath& path) {
    if (&table != listTableView_.get())
        return false;
    const auto row = static_cast<std::size_t>(path.row);
    return row < listArray_.size() && std::holds_alternative<ConversationRow>(listArray_[row]);
}

ui::EditingStyle IMListViewController::editingStyleForRow(ui::TableView& table,
                                                          const ui::IndexPath& path) {
    (void)table;
    (void)path;
    return ui::EditingStyle::Delete;
}

void IMListViewController::commitEditingStyle(ui::TableView& table, ui::EditingStyle style,
                                              const ui::IndexPath& path) {
    if (style != ui::EditingStyle::Delete || &table != listTableView_.get())
        return;
    deleteConversationAtRow(path.row);
}

// Removes the row from listArray_, then its files and stored data, then the table row. The array
// has to shrink before deleteRows, because the table's row count must agree with its data when the
// animation starts.
void IMListViewController::deleteConversationAtRow(int row) {
    const auto index = static_cast<std::size_t>(row);
    if (row < 0 || index >= listArray_.size() ||
        !std::holds_alternative<ConversationRow>(listArray_[index]))
        return;
    // Moved out before the erase, since jid, mode, question id and unread count are all still
    // needed after the slot is gone.
    const ConversationRow record = std::move(std::get<ConversationRow>(listArray_[index]));
    listArray_.erase(listArray_.begin() + row);
    const std::string jid(conversationKey(record));
    const std::string mode(record.mode());
    const Text questId = questionOf(record);
    const bool perQuestion = isShowQuestionMsg_ && questId;
    auto db = store();
    // Reads the messages from the store to learn which files to delete, so it must run before the
    // matching content delete; afterwards there would be nothing left to list. It uses db
    // unchecked, and each call sits in a branch that has tested db.
    auto deleteFiles = [&](const std::string& byMode) {
        // A question's row: the files of that question's messages only.
        const auto messages =
            perQuestion ? db->getTopMessageInfo(db->TDGetMessageCountByPhoneId(jid, byMode, questId), 0,
                                                jid, byMode, questId, true)
                        : db->getAllInfoByMode(byMode, jid);
        for (const auto& message : messages)
            app().deleteFileFromSandBox(kDeleteMessageFileAction, MessageFileFields::of(message));
    };
    if (db && (mode == "chat" || mode == "gs")) {
        deleteFiles(mode);
        if (perQuestion)
            db->TDDeleteContentByMode(mode, jid, questId);
        else
            db->deleteContentByMode(mode, jid);
        db->deleteAttByRoomJid(jid);
    } else if (db && mode == "room" && perQuestion) {
        // A question's row: the room, its members and its other questions
        // stay; only this question's messages go.
        deleteFiles("room");
        db->TDDeleteContentByMode("room", jid, questId);
    } else if (db && mode == "room") {
        // Deleting a whole room also takes the first tab back to its root.
        if (IMListHost* host = imListHost())
            host->popTabToRoot(0);
        db->deleteRoomJid(jid);
        db->deleteAttByRoomJid(jid);
        db->deleteAllIDByRoomJid(jid);
        // The room's own records are already gone here, but its messages are not, so their files
        // can still be found.
        deleteFiles("room");
        db->deleteContentByMode("room", jid);
        db->deleteOnlyListTableByJID(jid);
    }
    if (!isShowQuestionMsg_) {
        if (IMListHost* host = imListHost())
            host->changeBadgeMode("reduce", integerValue(record.look()), jid);
    }
    listTableView_->deleteRows({ui::IndexPath(0, row)}, ui::RowAnimation::Fade);
    // With the last row gone the layout is redone, which brings up the empty background.
    if (listArray_.empty())
        LayoutListView();
}
