// The chat screen's function panel: its items, what a tap on one does, and
// the work item (question, short process, business item) whose state
// decides the items and whose actions they start.

#include "chat/screen/IMInfoViewController.h"

#include "app/MySingleton.h"
#include "chat/screen/DocumentPickerViewController.h"
#include "chat/screen/IMInfoFunctionItems.h"
#include "chat/screen/core/ChatDocuments.h"
#include "chat/screen/core/ChatLocation.h"
#include "chat/screen/core/ChatVideo.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/LayerValues.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/KRAlbumActionSheet.h"

namespace {

// Builds the chat screen's function panel, routes a tapped item's key to the code that handles it,
// and keeps the items in step with the work item behind the chat. The fixed item sets come from
// panelItems, while updateFunctionScrollView replaces them from a plan when the chat is not a
// plain one. refreshWorkItemState re-reads the store into queState and firstExp and rebuilds the
// panel when a change matters to it. Those two fields also feed the JSON given to the hooks that
// carry out the work item's actions. Actions that need a yes first go through an action sheet held
// by the screen until it is answered.
constexpr const char* kShakeItem = "Fun_Shake";
constexpr const char* kPictureItem = "Fun_Pic";
constexpr const char* kCameraItem = "Fun_Camera";
constexpr const char* kScanItem = "Fun_Scan";
constexpr const char* kLocationItem = "Fun_Loc";
constexpr const char* kVideoItem = "Fun_Video";
constexpr const char* kFileItem = "Fun_File";
constexpr const char* kExpressionItem = "Fun_Exp";
// The work item's items.
constexpr const char* kRateItem = "Fun_Rate";
constexpr const char* kUrgeItem = "Fun_Urge";
constexpr const char* kCancelItem = "Fun_Cancel";
constexpr const char* kCloseItem = "Fun_Close";
constexpr const char* kReopenItem = "Fun_Reopen";
// A room's video conference.
constexpr const char* kVideoConfItem = "Fun_VideoConf";

}  // namespace

// Both modes get the same seven items first and an eighth that depends on the mode; every mode
// other than "room" gets the expressions. Each key used here needs a branch in
// chatPanelItemSelected, because a key without one is silently ignored there.
std::vector<chatcore::ChatPanelItem> IMInfoViewController::panelItems(const std::string& mode) {
    std::vector<chatcore::ChatPanelItem> items = {{kPictureItem, "图片", "IM-Fun-Pic.png"},
                                                  {kScanItem, "扫一扫", "IM-Fun-Scan.png"},
                                                  {kCameraItem, "拍照", "IM-Fun-Camera.png"},
                                                  {kLocationItem, "位置", "IM-Fun-Loc.png"},
                                                  {kFileItem, "文件", "IM-Fun-File.png"},
                                                  {kVideoItem, "视频", "IM-Fun-Video.png"},
                                                  {kShakeItem, "抖一抖", "IM-Fun-Shake.png"}};
    // A room's panel offers its conference where a chat's offers the
    // expressions, which the input bar's own button also opens.
    if (mode == "room")
        items.push_back({kVideoConfItem, "视频会议", "IM-Fun-VideoConf.png"});
    else
        items.push_back({kExpressionItem, "动态表情", "IM-Fun-Exp.png"});
    return items;
}

void IMInfoViewController::chatPanelItemSelected(const std::string& key) {
    if (key == kShakeItem) {
        core_->sendShake();
    } else if (key == kPictureItem) {
        onClickSendPic();
    } else if (key == kCameraItem) {
        onClickSendMedia();
    } else if (key == kScanItem) {
        onClickUseCamear();
    } else if (key == kLocationItem) {
        core_->location().openToSend();
    } else if (key == kVideoItem) {
        core_->video().onClickSendMedia();
    } else if (key == kExpressionItem) {
        onClickShowExp();
    } else if (key == kUrgeItem) {
        // The handlers of the work item's keys have names that don't tell their action: urge runs
        // onClickMakeSip, cancel onClickInterPhone, close onClickSendFile, rate onClickPost and
        // reopen onClickFlashPic. Go by the key when changing one of them.
        onClickMakeSip();
    } else if (key == kCancelItem) {
        onClickInterPhone();
    } else if (key == kCloseItem) {
        onClickSendFile();
    } else if (key == kRateItem) {
        onClickPost();
    } else if (key == kReopenItem) {
        onClickFlashPic();
    } else if (key == kVideoConfItem) {
        onClickVideoConf();
    } else if (key == kFileItem) {
        // The answer comes back through a callback, possibly after the screen has gone, so it is
        // bound to the screen's lifetime and checks core_ again. An empty path means nothing was
        // picked and ends quietly; only a document that sendDocument refuses brings up the alert.
        auto picked =
            ui::whileAlive(this, [](IMInfoViewController& self, std::optional<std::string> path) {
                if (!path || !self.core_)
                    return;
                if (!self.core_->documents().sendDocument(*path))
                    self.chatShowAlert("无法发送此文件。");
            });
        // A picker supplied in deps_ takes the place of the built-in one; both get the same
        // callback, so sending works alike for either.
        if (deps_.pickDocument)
            deps_.pickDocument(*this, std::move(picked));
        else
            DocumentPickerViewController::present(*this, std::move(picked));
    }
}


// Asks chatscreen for a plan based on this screen's state and the user's mobile, then applies it.
// A plain chat keeps the panel items it already has, but its input bar is still set at the end.
void IMInfoViewController::updateFunctionScrollView() {
    if (!core_)
        return;
    const auto plan = chatscreen::updateFunctionScrollView(*this, app_.getUserMobile());
    // This only ever sets the flag. A later plan without closeActions doesn't clear it, so the
    // input stays off even if that plan has inputShown true.
    if (plan.closeActions)
        actionsClosed_ = true;
    if (!plan.plainChat) {
        std::vector<chatcore::ChatPanelItem> items;
        for (auto item : plan.items) {
            using F = chatscreen::FunctionItem;
            // Picture, scan, location and shake repeat the key, label and image given in
            // panelItems, so a change to one of them belongs in both places. There is no default
            // case: a new FunctionItem adds nothing to the panel until it gets a case here.
            switch (item) {
                case F::Picture: items.push_back({kPictureItem, "图片", "IM-Fun-Pic.png"}); break;
                case F::Scan: items.push_back({kScanItem, "扫一扫", "IM-Fun-Scan.png"}); break;
                case F::Location: items.push_back({kLocationItem, "位置", "IM-Fun-Loc.png"}); break;
                case F::Shake: items.push_back({kShakeItem, "抖一抖", "IM-Fun-Shake.png"}); break;
                case F::Rate: items.push_back({kRateItem, "评价", "IM-Fun-Rate.png"}); break;
                case F::Urge: items.push_back({kUrgeItem, "催单", "IM-Fun-Urge.png"}); break;
                case F::Cancel: items.push_back({kCancelItem, "撤单", "IM-Fun-Cancel.png"}); break;
                case F::Close: items.push_back({kCloseItem, "结案", "IM-Fun-Close.png"}); break;
                case F::Reopen: items.push_back({kReopenItem, "重开", "IM-Fun-Reopen.png"}); break;
            }
        }
        core_->setPanelItems(std::move(items));
    }
    core_->setInputOff(actionsClosed_ || !plan.inputShown);
}

// Setting the flag as well as the input matters: updateFunctionScrollView computes the input state
// anew on each run and would otherwise turn the bar back on when its plan has inputShown.
void IMInfoViewController::workItemClosed() {
    actionsClosed_ = true;
    core_->setInputOff(true);
}

void IMInfoViewController::workItemRemoveMessage(const std::string& messageId) {
    if (core_)
        core_->removeMessage(messageId);
}

void IMInfoViewController::chatMessagesArrived() { refreshWorkItemState(); }

// The mention bar lies across the top of the screen; while it shows, the
// list starts below it, so that its first date line is not hidden under it.
void IMInfoViewController::chatMentionBarShown(bool shown) {
    if (core_)
        core_->setListTop(shown ? kMentionBarRoom : 0);
}

// Which store row is read, and what counts as a change, depends on the kind of chat. Without a
// store nothing is touched. The panel is rebuilt at most once, at the end, after both state and
// handler have been taken over, so the plan never sees a new state with an old handler.
void IMInfoViewController::refreshWorkItemState() {
    auto db = deps_.store();
    if (!db)
        return;
    auto text = [](const foundation::Json& row, const char* key) {
        return foundation::jsonMemberText(row, key);
    };
    bool changed = false;
    if (isQuestionChat()) {
        const auto row = db->TDGetQuestionDicInfoByJID(imJID, queId);
        bool returned = false;
        // The stored state is mapped by questionChatState before the comparison, since queState
        // holds the mapped value; comparing the raw text could report a change on every refresh. A
        // missing or empty state keeps the last known one.
        if (auto state = text(row, "state");
            state && !state->empty() && chatscreen::questionChatState(*state) != queState) {
            queState = chatscreen::questionChatState(*state);
            changed = true;
            returned = queState == "4";
        }
        if (returned) {
            // Given back, nobody handles it: the return names no handler, so
            // the store still holds the last one, which this chat forgets as
            // a chat opened on the returned question never learns it.
            firstExp.clear();
        } else if (auto handler = text(row, "handler");
                   handler && *handler != firstExp && queState != "4") {
            // The expert who applied for closing is the one a reward goes to.
            if (queState == "2")
                listQueInfo["applyclose_expert"] = firstExp;
            firstExp = *handler;
            changed = true;
        }
        // Covers a question that was already in state "4" before this refresh: returned is false
        // then and the handler branch is skipped, so the user's own number could still be in
        // firstExp.
        if (queState == "4" && firstExp == app_.getUserMobile())
            firstExp.clear();
    } else if (imViewType == IMChatOpening::kShortProcess) {
        const auto row = db->TDGetShortProDicInfoByJID(imJID, std::string("1002"));
        // Unlike a question's state, this one is compared and kept exactly as stored, without
        // mapping.
        if (auto state = text(row, "state"); state && *state != queState) {
            queState = *state;
            changed = true;
        }
        if (auto handler = text(row, "handler"); handler && *handler != firstExp) {
            firstExp = *handler;
            changed = true;
        }
    } else if (imViewType == IMChatOpening::kExpertGroup) {
        // Once the flag is false the store is no longer asked, so the group's end triggers one
        // panel rebuild and not one per refresh.
        if (isRateExpert && expertGroupEnded()) {
            isRateExpert = false;
            changed = true;
        }
    } else if (imViewType == IMChatOpening::kBusiness) {
        const auto row = db->TDGetShortProDicInfoByJID(imJID, std::string("1006"));
        if (auto state = text(row, "state"); state && *state != queState) {
            queState = *state;
            // Every new state is kept, but only "17" and "18" rebuild the panel. Going from "3" to
            // "5", for example, updates queState and leaves the items alone.
            changed = queState == "17" || queState == "18";
        }
    }
    // The conversation gets the state on every refresh, including business states that don't set
    // changed.
    if (core_)
        core_->conversation().queState = queState;
    if (changed)
        updateFunctionScrollView();
}

foundation::Json IMInfoViewController::questionsInfoByType(const std::string& code) {
    return {{"question_id", queId}, {"question_operation", code}, {"question_owner_id", app_.getUserMobile()}};
}

// Works on a copy, so listQueInfo keeps its own values. The current handler and state are written
// last and win over any older ones under the same keys; a listQueInfo that is not an object is
// replaced by an empty one so that the keys can be set.
foundation::Json IMInfoViewController::processInfo() const {
    foundation::Json info = listQueInfo.is_object() ? listQueInfo : foundation::Json::object();
    info["current_handler_id"] = firstExp;
    info["sp_status"] = queState;
    return info;
}

// Runs the callback only for the "确定" button; any other index just drops the sheet. The handler is
// tied to the screen's lifetime, which is why callers may capture a bare this in the callback they
// pass.
void IMInfoViewController::confirm(const std::string& title, std::function<void()> confirmed) {
    auto sheet = std::make_shared<ui::ActionSheet>(
        title, std::weak_ptr<ui::ActionSheetDelegate>{}, foundation::localizedString("取消"), "",
        std::vector<std::string>{foundation::localizedString("确定")});
    tdActionSheet_ = std::make_shared<KRAlbumActionSheet>();
    tdActionSheet_->setActionSheet(sheet);
    tdActionSheet_->setHandleSelectEvent(ui::whileAlive(
        this, [confirmed = std::move(confirmed)](IMInfoViewController& self, int index) {
            // Moving the sheet out first also leaves the member empty, so the callback can put up
            // another confirmation without this block destroying it on return.
            auto keep = std::move(self.tdActionSheet_);  // this block belongs to it
            if (index == keep->actionSheet()->firstOtherButtonIndex())
                confirmed();
        }));
    tdActionSheet_->showInView(view());
}

// Null before a confirmation is shown and again as soon as it is answered, because the handler
// takes the sheet out of the member.
std::shared_ptr<ui::ActionSheet> IMInfoViewController::confirmationSheet() const {
    return tdActionSheet_ ? tdActionSheet_->actionSheet() : nullptr;
}

// A short process is refused only when both hold: no handler is known and the state is "5". With a
// handler, or in any other state, the hook is called. All other kinds of chat go to the questions
// hook, which gets no process info.
void IMInfoViewController::onClickMakeSip() {
    auto& hooks = chatcore::workItemHooks();
    if (imViewType == IMChatOpening::kShortProcess) {
        if (!firstExp.empty() || queState != "5")
            chatcore::callWorkItemHook(hooks.shortProcess, *this, "urge", imJID, processInfo());
        else
            chatShowAlert("当前状态无法催单");
        return;
    }
    chatcore::callWorkItemHook(hooks.questions, *this, "td_drive", imJID);
}

// Only the question path asks for confirmation here; a short process goes straight to its hook.
void IMInfoViewController::onClickInterPhone() {
    if (imViewType == IMChatOpening::kShortProcess) {
        chatcore::callWorkItemHook(chatcore::workItemHooks().shortProcess, *this, "cancel", imJID,
                                   processInfo());
        return;
    }
    confirm("您确认撤单吗？撤单后系统将不再对该问题进行跟踪。", [this] {
        chatcore::callWorkItemHook(chatcore::workItemHooks().questions, *this, "td_cancelBusiness", imJID);
    });
}

// Short processes and business items have a close action of their own. For a question, closing is
// the same as rating: it falls through to onClickPost and its td_rateExpert action.
void IMInfoViewController::onClickSendFile() {
    auto& hooks = chatcore::workItemHooks();
    if (imViewType == IMChatOpening::kShortProcess)
        chatcore::callWorkItemHook(hooks.shortProcess, *this, "close", imJID, processInfo());
    else if (imViewType == IMChatOpening::kBusiness)
        chatcore::callWorkItemHook(hooks.business, *this, "close", imJID);
    else
        onClickPost();
}

void IMInfoViewController::onClickPost() {
    chatcore::callWorkItemHook(chatcore::workItemHooks().questions, *this, "td_rateExpert", imJID,
                               foundation::Json::object());
}

void IMInfoViewController::onClickFlashPic() {
    // Checked before the sheet appears, not again on confirmation. The operation info is built
    // only when the user confirms, so it carries the queId of that moment.
    if (!chatscreen::canReopenQuestion(*this))
        return;
    confirm("您确认重开吗？", [this] {
        chatcore::callWorkItemHook(chatcore::workItemHooks().questions, *this, "td_ReopenQuestion",
                                   imJID, questionsInfoByType("8"));
    });
}

// Without a store, or without a state in the row, the group counts as still running, so
// refreshWorkItemState leaves isRateExpert as it is.
bool IMInfoViewController::expertGroupEnded() const {
    // The server's end notice of the group, kept as its business item.
    auto db = deps_.store();
    if (!db)
        return false;
    const auto row = db->TDGetShortProDicInfoByJID(imJID, std::string("1003"));
    return foundation::jsonMemberText(row, "state") == "1";
}

void IMInfoViewController::onClickVideoConf() {
    auto* nav = navigationController();
    // A tap is ignored while another controller lies on top of this one, so the conference sheet
    // can't come up under it. The room's JID serves as the conference number.
    if (!nav || nav->topViewController() != this || imMode != "room")
        return;
    startVideoConf(imJID);
}

void IMInfoViewController::startVideoConf(const std::string& confNo) {
    // None or Wi-Fi: no data traffic to warn of.
    if (app_.dataNetworkTypeFromStatusBar() < 2) {
        startVideoConfReal(confNo);
        return;
    }
    auto sheet = std::make_shared<ui::ActionSheet>(
        foundation::localizedString("在非 Wi-Fi 环境下会影响视频和音频质量，并产生数据流量，确定继续？"),
        std::weak_ptr<ui::ActionSheetDelegate>{}, foundation::localizedString("取消"), "",
        std::vector<std::string>{foundation::localizedString("继续")});
    sheet->setTag(kVideoConfSheetTag);
    ui::setLayerValue(sheet, "confNo", confNo);
    videoConfSheet_ = std::make_shared<KRAlbumActionSheet>();
    videoConfSheet_->setActionSheet(sheet);
    // The number rides on the sheet's layer until it is answered: "继续"
    // starts the conference with it and takes it off the sheet.
    videoConfSheet_->setHandleSelectEvent(ui::whileAlive(this, [](IMInfoViewController& self, int index) {
        auto keep = std::move(self.videoConfSheet_);  // this block belongs to it
        const auto& answered = keep->actionSheet();
        // Checking the cancel index alone would not do: an index that belongs to neither button
        // must not start a conference either.
        if (index == answered->cancelButtonIndex() || index != answered->firstOtherButtonIndex())
            return;
        const auto number = ui::layerValue(*answered, "confNo");
        if (number)
            self.startVideoConfReal(*number);
        ui::removeLayerValue(*answered, "confNo");
    }));
    videoConfSheet_->showInView(view());
}

void IMInfoViewController::startVideoConfReal(const std::string& confNo) {
    lastVideoConfNo_ = confNo;
}

std::shared_ptr<ui::ActionSheet> IMInfoViewController::videoConfSheet() const {
    return videoConfSheet_ ? videoConfSheet_->actionSheet() : nullptr;
}

// A room uses its own JID. In a one-to-one chat the two numbers are joined smaller first, so both
// sides arrive at the same id: "138" and "139" give "138&139" whichever of them is the user. The
// comparison is by text, not by value, so "10" comes before "9". Other modes have no id.
std::optional<std::string> IMInfoViewController::getInterPhoneConfnoID() const {
    if (imMode == "room")
        return imJID;
    if (imMode == "chat") {
        const std::string me = app_.getUserMobile();
        return me < imJID ? me + "&" + imJID : imJID + "&" + me;
    }
    return std::nullopt;
}

// Tells whether gotoFlow has a hook to call for this kind of chat. The two functions sort the
// kinds in the same way and have to be changed together, or a flow could be offered that gotoFlow
// then doesn't open.
bool IMInfoViewController::hasFlow() const {
    const auto& hooks = chatcore::workItemHooks();
    if (isQuestionChat() || imViewType == IMChatOpening::kQuestionDetail ||
        imViewType == IMChatOpening::kExpertGroup)
        return static_cast<bool>(hooks.questions);
    if (imViewType == IMChatOpening::kShortProcess)
        return static_cast<bool>(hooks.shortProcess);
    if (imViewType == IMChatOpening::kBusiness)
        return static_cast<bool>(hooks.business);
    return false;
}

// Only the short process hook is given the handler and state; the other two get just the JID. A
// chat of any other kind does nothing, matching the false from hasFlow.
void IMInfoViewController::gotoFlow() {
    auto& hooks = chatcore::workItemHooks();
    if (isQuestionChat() || imViewType == IMChatOpening::kQuestionDetail ||
        imViewType == IMChatOpening::kExpertGroup)
        chatcore::callWorkItemHook(hooks.questions, *this, "td_flow", imJID);
    else if (imViewType == IMChatOpening::kShortProcess)
        chatcore::callWorkItemHook(hooks.shortProcess, *this, "flow", imJID, processInfo());
    else if (imViewType == IMChatOpening::kBusiness)
        chatcore::callWorkItemHook(hooks.business, *this, "flow", imJID);
}

