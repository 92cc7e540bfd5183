// The chat screen: its opening, its life and what the chat core asks of it.
// The room's members are in IMInfoViewControllerMembers.cpp, the function
// panel and the work item in IMInfoViewControllerPanel.cpp.

#include "chat/screen/IMInfoViewController.h"

#include <set>

#include "app/MySingleton.h"
#include "chat/screen/AppChatFileService.h"
#include "chat/screen/ChatScreenDefaults.h"
#include "chat/screen/ChatScreenMedia.h"
#include "chat/screen/DocumentPickerViewController.h"
#include "chat/screen/IMInfoFunctionItems.h"
#include "chat/screen/IMInfoRowSource.h"
#include "chat/screen/TDShowInfoMemberListView.h"
#include "chat/screen/TDShowQueDetailView2.h"
#include "chat/screen/TDShowRoomMemeberView.h"
#include "chat/screen/cells/IMExpCell.h"
#include "chat/screen/core/ChatDocuments.h"
#include "chat/screen/core/ChatEngine.h"
#include "chat/screen/core/ChatLocation.h"
#include "chat/screen/core/ChatLocationReport.h"
#include "chat/screen/core/ChatVideo.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "store/contacts/DBAction.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/KRAlbumActionSheet.h"

namespace {

// The slot is a function-local static, built on first call, so installing a query works even
// during static initialisation. The reference returned lets the setter and the readers below share
// one slot.
std::function<void(const foundation::Json&)>& installedRoomMemberQuery() {
    static std::function<void(const foundation::Json&)> query;
    return query;
}

std::function<void(const std::string&)>& installedRoomHistorySync() {
    static std::function<void(const std::string&)> sync;
    return sync;
}

chatscreen::QueDetailRowMaker& installedQuestionRowMaker() {
    static chatscreen::QueDetailRowMaker maker;
    return maker;
}

}  // namespace

// The constructor copies the installed maker into its own dependencies, so a maker installed later
// reaches new screens but not those already constructed.
void IMInfoViewController::setQuestionRowMaker(chatscreen::QueDetailRowMaker maker) {
    installedQuestionRowMaker() = std::move(maker);
}

void IMInfoViewController::setPersonCardMaker(PersonCardMaker maker) {
    chatscreen::setPersonCardMaker(std::move(maker));
}

// Unlike the row maker, this slot is read in viewDidLoad, so a sync installed after construction
// but before the view loads is still used.
void IMInfoViewController::setRoomHistorySync(std::function<void(const std::string&)> sync) {
    installedRoomHistorySync() = std::move(sync);
}

void IMInfoViewController::setRoomMemberQuery(std::function<void(const foundation::Json&)> query) {
    installedRoomMemberQuery() = std::move(query);
}

// Hands out the slot itself, not a copy: a caller that keeps the reference sees later installs.
// The function is empty until something is installed, so test it before calling.
const std::function<void(const foundation::Json&)>& IMInfoViewController::roomMemberQuery() {
    return installedRoomMemberQuery();
}

const std::function<void(const std::string&)>& IMInfoViewController::roomHistorySync() {
    return installedRoomHistorySync();
}

IMInfoViewController::IMInfoViewController() : IMInfoViewController(Dependencies{}) {}

// The initialisers rely on the declaration order in the class: deps_ comes before app_ and
// center_, which read it after the move. Both are references, so an injected app or center must
// outlive the screen.
IMInfoViewController::IMInfoViewController(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      app_(deps_.app ? *deps_.app : MySingleton::instance()),
      center_(deps_.center ? *deps_.center : foundation::NotificationCenter::defaultCenter()) {
    chatscreen::fillDefaults(deps_, app_);
    // A maker passed in by the creator wins over the installed one. If neither exists the member
    // stays empty.
    if (!deps_.questionRows)
        deps_.questionRows = installedQuestionRowMaker();
    setHidesBottomBarWhenPushed(true);
    // The rows begin under the navigation bar, not behind it.
    setExtendsUnderTopBar(false);
}

// Last chance to undo what the screen registered elsewhere. The drop-down is taken down and the
// active key given back while deps_ still holds the engine.
IMInfoViewController::~IMInfoViewController() {
    if (queDetailView_)
        queDetailView_->removeQueDetailView();
    // Observers are keyed by this pointer. The injected center can differ from the default one, so
    // both are cleared; a leftover entry would be keyed by a dead screen.
    center_.removeObserver(this);
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    removeIMInfoActiveJID();
}

// Must run before the view loads. viewDidLoad copies these fields into conversation_ and the
// core's configuration, and a later call would change the members without reaching those copies.
void IMInfoViewController::applyOpening(const IMChatOpening& opening) {
    imMode = opening.imMode;
    imJID = opening.imJID;
    otherName = opening.otherName;
    imComeFrom = opening.imComeFrom;
    queId = opening.queId;
    queState = opening.queState;
    isShowQuestionMsg = opening.isShowQuestionMsg;
    myAvatar = opening.myAvatar;
    imViewType = opening.imViewType;
    firstExp = opening.firstExp;
    // Anything but an object becomes an empty one, because learnQuestionHandler writes into it by
    // key.
    listQueInfo = opening.listQueInfo.is_object() ? opening.listQueInfo : foundation::Json::object();
    isRateExpert = opening.isRateExpert;
    businessId = opening.businessId;
    businessType = opening.businessType;
    isReloadTableView = opening.isReloadTableView;
}


std::string IMInfoViewController::activeKey() const { return conversation_.activeKey(); }

// Safe to repeat: viewDidLoad and viewWillAppear both call it, and the flag lets one registration
// through. Without an engine the flag stays false, so a later call tries again.
void IMInfoViewController::setIMInfoActiveJID() {
    if (activeRegistered_ || !deps_.engine)
        return;
    // The key is kept because removal must name exactly what was registered, even if conversation_
    // yields another key by then.
    registeredKey_ = activeKey();
    deps_.engine->setActiveJIDByValue(registeredKey_);
    activeRegistered_ = true;
}

// Several exits call this for the same departure: back, the disappearance, a closed room and the
// destructor. The first one after a registration reaches the engine, the rest return here.
void IMInfoViewController::removeIMInfoActiveJID() {
    if (!activeRegistered_ || !deps_.engine)
        return;
    deps_.engine->removeActiveJIDByValue(registeredKey_);
    activeRegistered_ = false;
}

void IMInfoViewController::loadView() {
    // The base class makes the view, so it has to run before the colour is set.
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color::rgb255(236, 236, 236));
}

// A question chat opened from the conversation list knows neither its
// handler nor who applied for closing: the stored notices name the handler
// (the detail reads it from the server). Only while the question has one: a
// returned question keeps its last handler in the store.
void IMInfoViewController::learnQuestionHandler() {
    static const std::set<std::string> handled = {"1", "2", "94", "95", "96", "97", "98"};
    // A handler given by the opener is kept. The state is compared in the form questionChatState
    // returns, so viewDidLoad must have converted queState first.
    if (!isQuestionChat() || !firstExp.empty() || !handled.contains(queState))
        return;
    auto db = deps_.store();
    if (!db)
        return;
    // A record without a handler reads as an empty string, and the method then leaves firstExp and
    // listQueInfo as they were.
    const auto handler =
        foundation::jsonMemberTextOr(db->TDGetQuestionDicInfoByJID(imJID, queId), "handler", "");
    if (handler.empty())
        return;
    firstExp = handler;
    // Closing was applied for by the one handling it.
    if (queState == "2" && foundation::jsonMemberTextOr(listQueInfo, "applyclose_expert", "").empty())
        listQueInfo["applyclose_expert"] = handler;
}

// The order matters: the opener's fields are settled first, then copied into conversation_, then
// the row source and the core are built from it. The bars come last, since their buttons depend on
// the mode, the question and the flow.
void IMInfoViewController::viewDidLoad() {
    if (isQuestionChat()) {
        // Opened without the question's state (right after asking): the
        // conversation row has it, from the first notice on.
        if (queState.empty())
            if (auto db = deps_.store())
                queState = db->TDGetQuestionsHandleStatusByJID(imJID, queId).value_or("");
        // Converted before the copy into conversation_ below, so the core and this screen start
        // from the same state.
        queState = chatscreen::questionChatState(queState);
    }
    conversation_.mode = imMode;
    conversation_.jid = imJID;
    conversation_.queId = queId;
    conversation_.isShowQuestionMsg = isShowQuestionMsg;
    conversation_.queState = queState;
    if (listQueInfo.contains("serial_no"))
        conversation_.serialNo = foundation::jsonMemberString(listQueInfo, "serial_no").value_or("");

    // The key is built from conversation_, so this cannot move above the assignments.
    setIMInfoActiveJID();
    setTitle("");

    source_ = std::make_shared<IMInfoRowSource>(deps_.store, conversation_);
    auto config = chatscreen::coreConfig(deps_, app_, center_);
    config.conversation = conversation_;
    config.source = source_;
    config.panelItems = panelItems(imMode);
    config.myAvatar = myAvatar.isNull() ? app_.getYouAvatar() : myAvatar;
    // The core receives this screen as its host and can ask it for members, navigation and alerts,
    // so the members those answers use must be set by now.
    core_ = std::make_unique<chatcore::ChatCore>(*this, std::move(config));
    core_->buildViews(*view());
    // An expert group that has ended is no longer offered for rating, whatever the opener said.
    // Other view types keep the opener's value.
    if (imViewType == IMChatOpening::kExpertGroup && expertGroupEnded())
        isRateExpert = false;
    // Runs before the panel update, which depends on the work item's state, so that the handler is
    // already known when the panel is set up.
    learnQuestionHandler();
    updateFunctionScrollView();
    core_->start();
    core_->synLastMsgTimes();
    locationReport_ = chatcore::ChatLocationReport::create(
        {&conversation_, deps_.engine, &app_, ui::whileAlive(this, [](IMInfoViewController& self) {
             auto* nav = self.navigationController();
             if (!nav)
                 return false;
             // Searches the whole stack rather than comparing the top, so the screen still counts
             // as open while another one is pushed over it.
             for (const auto& screen : nav->viewControllers())
                 if (screen.get() == &self)
                     return true;
             return false;
         })});
    observe();
    // The room's members may have changed while it was closed.
    if (imMode == "room")
        queryRoomMembers();
    // What the room said before this phone took part comes from the server
    // once; the sync's notice marks the room as loaded.
    if (imMode == "room") {
        const auto db = deps_.store();
        const auto& sync =
            deps_.syncRoomHistory ? deps_.syncRoomHistory : installedRoomHistorySync();
        // A count of 0 means the room was not yet marked as loaded: the sync runs. With a count of
        // 1 it is skipped, and without a store or a sync nothing is requested.
        if (db && sync && db->TDCountOfLoadedAllRoom(imJID, std::string("1")) == 0)
            sync(imJID);
    }

    // Title: the conversation's name; a tap drops the member list down.
    titleView_ = std::make_shared<BarTitleView>(shared_from_this());
    titleView_->setIsTapEnabled(!app_.isPelmoraProject());
    titleView_->setDelegate(this);
    titleView_->setIconImage(media::ImageResources::shared().imageNamed("bar-icon.png"));
    // Three bar buttons leave the title less room than its text: it is cut, not drawn under them.
    titleView_->setClipsToBounds(true);
    titleView_->setTitleString(otherName, false);
    navigationItem().setTitleView(titleView_);

    auto back = std::make_shared<ui::Button>(ui::Rect{0, 0, 20, 20});
    back->setImage(media::ImageResources::shared().imageNamed("RPW_back.png"));
    back->setImage(media::ImageResources::shared().imageNamed("RPW_back_press.png"),
                   ui::ControlState::Highlighted);
    // The button is owned by this screen's navigation item, so a handler holding the screen by
    // shared pointer would form a cycle and keep both alive. The alive binding avoids that
    // ownership.
    const auto alive = ui::alive(this);
    back->addAction(
        ui::ControlEvent::TouchUpInside,
        alive.bind([](IMInfoViewController& self, ui::Control&) { self.backAction(); }));
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(back));

    // An expert-question room chooses whom the call and the rating address;
    // every question chat shows its question.
    std::vector<std::shared_ptr<ui::BarButtonItem>> rightItems;
    // The buttons are appended in a fixed order. A question room that also has a flow gets
    // members, question and trail; a one-to-one question chat without a flow gets the question
    // alone.
    if (imMode == "room" && isShowQuestionMsg) {
        rightItems.push_back(std::make_shared<ui::BarButtonItem>(
            foundation::localizedString("成员"), ui::BarButtonItem::Style::Plain,
            alive.bind(
                [](IMInfoViewController& self, ui::BarButtonItem&) { self.showRoomMember(); })));
    }
    if (conversation_.isQuestion()) {
        rightItems.push_back(std::make_shared<ui::BarButtonItem>(
            foundation::localizedString("问题"), ui::BarButtonItem::Style::Plain,
            alive.bind([](IMInfoViewController& self, ui::BarButtonItem&) {
                self.showQueDetailAction();
            })));
    }
    if (hasFlow()) {
        rightItems.push_back(std::make_shared<ui::BarButtonItem>(
            foundation::localizedString("轨迹"), ui::BarButtonItem::Style::Plain,
            alive.bind([](IMInfoViewController& self, ui::BarButtonItem&) { self.gotoFlow(); })));
    }
    if (!rightItems.empty())
        navigationItem().setRightBarButtonItems(std::move(rightItems));
}

// Called once the core and the location report exist. Every observer is registered under this
// pointer, which is what lets the destructor drop them together.
void IMInfoViewController::observe() {
    const auto alive = ui::alive(this);
    center_.addObserver(
        this, "clearIMinfoView",
        alive.bind([](IMInfoViewController& self, const foundation::Notification& n) {
            self.clearIMinfoView(n.object);
        }));
    center_.addObserver(
        this, "ThisRoomMemberChanged",
        alive.bind([](IMInfoViewController& self, const foundation::Notification& n) {
            self.ThisRoomMemberChanged(n.object);
        }));
    // A report timer waits while the app is in the background.
    center_.addObserver(this, ui::kApplicationDidEnterBackgroundNotification,
                        alive.bind([](IMInfoViewController& self, const foundation::Notification&) {
                            if (self.locationReport_)
                                self.locationReport_->onDidEnterBackground();
                        }));
    center_.addObserver(this, ui::kApplicationDidBecomeActiveNotification,
                        alive.bind([](IMInfoViewController& self, const foundation::Notification&) {
                            if (self.locationReport_)
                                self.locationReport_->onDidBecomeActive();
                        }));
    center_.addObserver(this, "changeRoomSubjectComplete",
                        alive.bind([](IMInfoViewController& self, const foundation::Notification&) {
                            if (self.imMode != "room")
                                return;
                            // A question room keeps the name its opener gave; an ordinary room
                            // rereads its subject from the store. Without a store the old name is
                            // shown again.
                            if (!self.isShowQuestionMsg)
                                if (auto db = self.deps_.store())
                                    self.otherName = db->getroomsubject(self.imJID);
                            if (self.titleView_)
                                self.titleView_->setTitleString(self.otherName, false);
                        }));
}

void IMInfoViewController::viewWillAppear(bool animated) {
    (void)animated;
    // Registers again when the key was given up while the screen stayed on the stack, as
    // clearIMinfoView does. Otherwise the flag makes this a no-op.
    setIMInfoActiveJID();
    if (core_)
        updateFunctionScrollView();
    // The conversation is being read: nothing of it is unread.
    if (auto db = deps_.store()) {
        // A question's messages have their own list row, found by JID and question id. Using the
        // mode and JID alone would address the ordinary conversation instead.
        if (conversation_.isQuestion())
            db->TDUpdateMEssageListForPhoneId(imJID, queId, std::string("0"));
        else
            db->updateMEssageListForPhoneIdLook(imMode, imJID, std::string("0"));
    }
    // The title's arrow may be out of step with the member list after a return, so it is set from
    // the list's actual state.
    if (titleView_ && memberList_)
        titleView_->setNewRotationAction(memberList_->getMemberViewIsShowOrHidden());
}

void IMInfoViewController::viewDidAppear(bool animated) {
    (void)animated;
    if (core_)
        core_->appear();
    if (locationReport_ && !locationSharingOffered_) {
        // Set before the offer, because viewDidAppear runs again on each return from a pushed
        // screen and the user should be asked once per screen.
        locationSharingOffered_ = true;
        locationReport_->offerLocationSharing(otherName);
    }
}

void IMInfoViewController::viewWillDisappear(bool animated) {
    (void)animated;
    if (core_) {
        core_->putAway();
        core_->disappear();
    }
    // Repeats the write of viewWillAppear, so the row is also cleared of anything counted while
    // the conversation was on screen.
    if (auto db = deps_.store()) {
        if (conversation_.isQuestion())
            db->TDUpdateMEssageListForPhoneId(imJID, queId, std::string("0"));
        else
            db->updateMEssageListForPhoneIdLook(imMode, imJID, std::string("0"));
    }
}

void IMInfoViewController::viewDidDisappear(bool animated) {
    (void)animated;
    if (core_)
        core_->synLastMsgTimes();
    // Leaving the stack, by the back button, a swipe, a pop to the root or
    // a tab switch that pops: the conversation is no longer open.
    if (isMovingFromParentViewController() || !navigationController())
        leaveConversation();
}

// A null parent means removal from the container. This can follow or precede viewDidDisappear for
// the same departure; leaveConversation copes with both.
void IMInfoViewController::didMoveToParentViewController(ui::ViewController* parent) {
    if (!parent)
        leaveConversation();
}

void IMInfoViewController::leaveConversation() {
    // Done ahead of the left_ test on purpose: if the screen appeared again after a first leave,
    // viewWillAppear registered the key anew and it has to go again.
    removeIMInfoActiveJID();
    if (left_)
        return;
    // From here chatIsBack answers true, and a second call stops above, so the read is reported
    // once.
    left_ = true;
    if (queDetailView_)
        queDetailView_->removeQueDetailView();
    // Read: the mention bar has nothing to bring back, and the server learns
    // the conversation was read (once, however the screen went).
    if (auto db = deps_.store())
        db->deleteMentionMessageByRoomJID(imJID);
    app_.reportingOperationActionWithUnreadJid(imJID, imMode);
}

void IMInfoViewController::backAction() {
    // The evaluation panel slides away; the chat stays.
    if (workItemPanel_) {
        // Moving the panel out empties the member at once, so a second press during the 0.3 s
        // slide leaves the chat. The lambdas' copies keep the view alive until it is removed.
        auto panel = std::move(workItemPanel_);
        const ui::Rect bounds = view()->bounds();
        ui::Animator::animate(0.3, 0, ui::Animator::Curve::EaseOut, [panel, bounds] {
            // Same size, moved down by one full height: in bounds of 320 by 568 the panel ends at
            // y = 568, just below the visible area.
            panel->setFrame({0, bounds.height(), bounds.width(), bounds.height()});
        }, [panel](bool) { panel->removeFromSuperview(); });
        return;
    }
    // Set before the pop so that chatCanLoadHistory already refuses while the screen slides out.
    isBack_ = true;
    removeIMInfoActiveJID();
    if (locationReport_)
        locationReport_->stop();
    // The opener's list is told to reload under three conditions: a business view, a callback
    // supplied and isReload set.
    if (imViewType == IMChatOpening::kBusiness && isReloadTableView && isReload)
        isReloadTableView(true);
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

void IMInfoViewController::clearIMinfoView(const foundation::Json& object) {
    // Only the screen of the room that was closed acts.
    if (!object.is_string() || object.get<std::string>() != imJID)
        return;
    // Called directly, without the screen leaving the stack: the core is put away and the row
    // marked read. left_ is untouched, so a real departure later still reports the read.
    viewWillDisappear(true);
    removeIMInfoActiveJID();
}

// --- Chat core host ---

ui::NavigationController* IMInfoViewController::chatNavigation() { return navigationController(); }

void IMInfoViewController::chatShowAlert(const std::string& message) {
    // The delegate is an empty weak pointer, so nobody is told when the alert is dismissed.
    std::make_shared<ui::AlertView>("", message, std::weak_ptr<ui::AlertViewDelegate>{},
                                    foundation::localizedString("确定"))
        ->show();
}

foundation::Json IMInfoViewController::chatRoomMembers() {
    // Starts as an array so that a room without members yields [] rather than null.
    foundation::Json members = foundation::Json::array();
    for (const auto& member : roomMemberInfo())
        members.push_back(member);
    return members;
}

bool IMInfoViewController::chatCanLoadHistory() {
    // isViewLoaded comes before view() so that asking does not touch a view not yet loaded. A view
    // without a window is off screen, and history waits.
    return !isBack_ && isViewLoaded() && view()->window() != nullptr;
}

bool IMInfoViewController::canPerformAction(std::string_view action) const {
    // core_ is null until viewDidLoad, and the menu can be queried through the responder chain
    // before that; the answer is then false.
    return core_ && core_->canPerformMenuAction(action);
}

bool IMInfoViewController::performAction(std::string_view action) {
    return core_ && core_->performMenuAction(action);
}

// --- The work item ---
