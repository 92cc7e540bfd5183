// The chat core's message menu: the long press that opens it and its
// actions (copy, delete, delete all, favourite, call, reply, more).

#include "chat/screen/core/ChatCore.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "chat/parts/TextValue.h"
#include "chat/screen/core/ChatSharing.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/GrowingTextView.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"

namespace chatcore {

using chatparts::textOf;

// A long press opens a menu for one message and the chosen action is carried out on it.
// longPressRow hands the row to menu_, which remembers it, and shows the items that
// answersMenuAction lets through. performMenuAction applies the same filter and then works on the
// remembered row, so the press has to come first. Deletes that give back an index take one row out
// of the table, while deleting everything reloads it.
void ChatCore::longPressRow(const std::string& messageId, ui::Point inTable) {
    const auto index = window_->indexOf(messageId);
    if (!index)
        return;
    window_->cellAt(*index);
    menu_->press(window_->wholeRow(*index));
    // The menu asks its first responder what it can show: without one there is no menu.
    if (!host_.chatMenuResponder().becomeFirstResponder())
        return;
    auto& menu = ui::MenuController::shared();
    // A menu still open for another row is closed before its items and target are replaced.
    if (menu.isMenuVisible())
        menu.setMenuVisible(false);
    std::vector<ui::MenuItem> items;
    for (auto& item : ChatMessageMenu::itemsFor(window_->row(*index))) {
        if (answersMenuAction(item.action))
            items.push_back(std::move(item));
    }
    menu.setMenuItems(std::move(items));
    // An empty rectangle at the finger's position, in the table's coordinates, so the menu points
    // at the touch and not at the whole row.
    menu.setTargetRect({inTable, {0, 0}}, table_.get());
    menu.setMenuVisible(true, true);
}

bool ChatCore::canPerformMenuAction(std::string_view action) const {
    // While the draft field has the focus, the message actions are refused.
    if (textView_ && textView_->internalTextView()->isFirstResponder())
        return false;
    return answersMenuAction(action);
}

bool ChatCore::answersMenuAction(std::string_view action) const {
    // A configured list replaces the defaults and doesn't add to them: with just the copy action
    // in it, delete and reply are refused.
    if (!config_.menuActions.empty())
        return std::find(config_.menuActions.begin(), config_.menuActions.end(), action) !=
               config_.menuActions.end();
    return action == ChatMessageMenu::kCopyAction || action == ChatMessageMenu::kDeleteAction ||
           action == ChatMessageMenu::kDeleteAllAction || action == ChatMessageMenu::kMoreAction ||
           action == ChatMessageMenu::kCollectAction ||
           action == ChatMessageMenu::kCallSenderAction ||
           action == ChatMessageMenu::kReplySenderAction;
}

// Takes the optional index of a delete. Empty means no row went, and the table must then stay as
// it is, because its row count has to match the data.
void ChatCore::removeRow(std::optional<int> index) {
    if (!index)
        return;
    if (table_)
        table_->deleteRows({{0, *index}}, ui::RowAnimation::None);
}

void ChatCore::removeMessage(const std::string& messageId) {
    removeRow(menu_->deleteMessage(messageId));
}

// The result tells whether the action belongs to this menu, not whether it had an effect: copy
// returns true even when there is no text to copy.
bool ChatCore::performMenuAction(std::string_view action) {
    if (!answersMenuAction(action))
        return false;
    if (action == ChatMessageMenu::kCopyAction) {
        if (auto text = menu_->copyText())
            ui::Pasteboard::general().setString(*text);
        return true;
    }
    if (action == ChatMessageMenu::kDeleteAction) {
        removeRow(menu_->deletePressed());
        return true;
    }
    if (action == ChatMessageMenu::kDeleteAllAction) {
        if (!menu_->deleteAll())
            host_.chatShowAlert(foundation::localizedString("删除失败,请稍后再试."));
        // Reloaded after a failure too, so the list shows whatever rows are left.
        reloadTable();
        return true;
    }
    if (action == ChatMessageMenu::kCollectAction) {
        if (menu_->pressed())
            menu_->collect(*menu_->pressed());
        return true;
    }
    if (action == ChatMessageMenu::kCallSenderAction) {
        if (!menu_->pressed())
            return true;
        // A device that can't place calls gets an alert suggesting a message instead.
        if (app_.canCalling())
            app_.SwitchToGSM(textOf(menu_->pressed()->mPhoneJID));
        else
            host_.chatShowAlert(foundation::localizedString(
                "该设备没有拨打电话功能,您可以发送免费消息给Ta留言."));
        return true;
    }
    if (action == ChatMessageMenu::kReplySenderAction) {
        // "@name " as the picker writes it, so the reply reaches the sender.
        if (menu_->pressed())
            mentionMember(textOf(menu_->pressed()->mPhoneJID));
        return true;
    }
    if (action == ChatMessageMenu::kMoreAction) {
        sharing_->imMore();
        return true;
    }
    return false;
}

}  // namespace chatcore
