#include "chat/screen/IMInfoViewController.h"

#include "app/MySingleton.h"
#include "chat/screen/AppChatFileService.h"
#include "chat/screen/DocumentPickerViewController.h"
#include "chat/screen/IMInfoRowSource.h"
#include "chat/screen/core/ChatDocuments.h"
#include "chat/screen/TDShowInfoMemberListView.h"
#include "chat/screen/core/ChatEngine.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "store/contacts/DBAction.h"
#include "store/messages/IMDBAction.h"

namespace {

constexpr const char* kShakeItem = "Fun_Shake";
constexpr const char* kFileItem = "Fun_File";

std::string jsonText(const foundation::Json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

}  // namespace

IMInfoViewController::IMInfoViewController() : IMInfoViewController(Dependencies{}) {}

IMInfoViewController::IMInfoViewController(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      app_(deps_.app ? *deps_.app : MySingleton::instance()),
      center_(deps_.center ? *deps_.center : foundation::NotificationCenter::defaultCenter()) {
    if (!deps_.store)
        deps_.store = [] { return IMDBAction::instance(); };
    if (!deps_.engine)
        deps_.engine = chatcore::engineOf(messaging::XMPPDelegate::instance());
    if (!deps_.files)
        deps_.files = AppChatFileService::forApp(app_);
    if (!deps_.memberRecords) {
        deps_.memberRecords = [](const std::vector<std::string>& mobiles) {
            auto contacts = DBAction::instance();
            return contacts ? contacts->getTDUserInfoByMobiles(mobiles)
                            : std::vector<foundation::Json>{};
        };
    }
    setHidesBottomBarWhenPushed(true);
    // The rows begin under the navigation bar, not behind it.
    setExtendsUnderTopBar(false);
}

IMInfoViewController::~IMInfoViewController() {
    *alive_ = false;
    center_.removeObserver(this);
    removeIMInfoActiveJID();
}

void IMInfoViewController::applyOpening(const IMChatOpening& opening) {
    imMode = opening.imMode;
    imJID = opening.imJID;
    otherName = opening.otherName;
    imComeFrom = opening.imComeFrom;
    queId = opening.queId;
    queState = opening.queState;
    isShowQuestionMsg = opening.isShowQuestionMsg;
}

std::vector<chatcore::ChatPanelItem> IMInfoViewController::panelItems() {
    return {{"Fun_Pic", "图片", "IM-Fun-Pic.png"},
            {"Fun_Camera", "拍照", "IM-Fun-Camera.png"},
            {"Fun_Loc", "位置", "IM-Fun-Loc.png"},
            {kFileItem, "文件", "IM-Fun-File.png"},
            {kShakeItem, "抖一抖", "IM-Fun-Shake.png"}};
}

std::string IMInfoViewController::activeKey() const { return conversation_.activeKey(); }

void IMInfoViewController::setIMInfoActiveJID() {
    if (activeRegistered_ || !deps_.engine)
        return;
    registeredKey_ = activeKey();
    deps_.engine->setActiveJIDByValue(registeredKey_);
    activeRegistered_ = true;
}

void IMInfoViewController::removeIMInfoActiveJID() {
    if (!activeRegistered_ || !deps_.engine)
        return;
    deps_.engine->removeActiveJIDByValue(registeredKey_);
    activeRegistered_ = false;
}

void IMInfoViewController::loadView() {
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color::rgb255(236, 236, 236));
}

void IMInfoViewController::viewDidLoad() {
    conversation_.mode = imMode;
    conversation_.jid = imJID;
    conversation_.queId = queId;
    conversation_.isShowQuestionMsg = isShowQuestionMsg;
    conversation_.queState = queState;
    if (listQueInfo.is_object() && listQueInfo.contains("serial_no"))
        conversation_.serialNo = jsonText(listQueInfo["serial_no"]);

    setIMInfoActiveJID();
    setTitle("");

    source_ = std::make_shared<IMInfoRowSource>(deps_.store, conversation_);
    chatcore::ChatCoreConfig config;
    config.conversation = conversation_;
    config.source = source_;
    config.store = deps_.store;
    config.engine = deps_.engine;
    config.app = &app_;
    config.center = &center_;
    config.panelItems = panelItems();
    config.expInfoPath = deps_.expInfoPath;
    config.files = deps_.files;
    config.myAvatar = myAvatar.isNull() ? media::ImageResources::shared().imageNamed("Default_Avatar")
                                        : myAvatar;
    core_ = std::make_unique<chatcore::ChatCore>(*this, std::move(config));
    core_->buildViews(*view());
    core_->start();
    core_->synLastMsgTimes();
    observe();

    // Title: the conversation's name; a tap drops the member list down.
    titleView_ = std::make_shared<BarTitleView>(shared_from_this());
    titleView_->setIsTapEnabled(!app_.isPelmoraProject());
    titleView_->setDelegate(this);
    titleView_->setIconImage(media::ImageResources::shared().imageNamed("bar-icon.png"));
    titleView_->setTitleString(otherName, false);
    navigationItem().setTitleView(titleView_);

    auto back = std::make_shared<ui::Button>(ui::Rect{0, 0, 20, 20});
    back->setImage(media::ImageResources::shared().imageNamed("RPW_back.png"));
    back->setImage(media::ImageResources::shared().imageNamed("RPW_back_press.png"),
                   ui::ControlState::Highlighted);
    std::weak_ptr<bool> alive = alive_;
    back->addAction(ui::ControlEvent::TouchUpInside, [this, alive](ui::Control&) {
        if (!alive.expired())
            backAction();
    });
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(back));
}

void IMInfoViewController::observe() {
    std::weak_ptr<bool> alive = alive_;
    center_.addObserver(this, "clearIMinfoView", [this, alive](const foundation::Notification& n) {
        if (!alive.expired())
            clearIMinfoView(n.object);
    });
    center_.addObserver(this, "ThisRoomMemberChanged",
                        [this, alive](const foundation::Notification& n) {
                            if (!alive.expired())
                                ThisRoomMemberChanged(n.object);
                        });
    center_.addObserver(this, "changeRoomSubjectComplete", [this, alive](const foundation::Notification&) {
        if (alive.expired() || imMode != "room")
            return;
        if (!isShowQuestionMsg)
            if (auto db = deps_.store())
                otherName = db->getroomsubject(imJID);
        if (titleView_)
            titleView_->setTitleString(otherName, false);
    });
}

void IMInfoViewController::viewWillAppear(bool animated) {
    (void)animated;
    setIMInfoActiveJID();
    // The conversation is being read: nothing of it is unread.
    if (auto db = deps_.store()) {
        if (conversation_.isQuestion())
            db->TDUpdateMEssageListForPhoneId(imJID, queId, std::string("0"));
        else
            db->updateMEssageListForPhoneIdLook(imJID, std::string("0"));
    }
    if (titleView_ && memberList_)
        titleView_->setNewRotationAction(memberList_->getMemberViewIsShowOrHidden());
}

void IMInfoViewController::viewDidAppear(bool animated) {
    (void)animated;
    if (core_)
        core_->appear();
}

void IMInfoViewController::viewWillDisappear(bool animated) {
    (void)animated;
    if (core_) {
        core_->putAway();
        core_->disappear();
    }
    if (auto db = deps_.store()) {
        if (conversation_.isQuestion())
            db->TDUpdateMEssageListForPhoneId(imJID, queId, std::string("0"));
        else
            db->updateMEssageListForPhoneIdLook(imJID, std::string("0"));
    }
}

void IMInfoViewController::viewDidDisappear(bool animated) {
    (void)animated;
    if (core_)
        core_->synLastMsgTimes();
    // Leaving the stack, by the back button, a swipe, a pop to the root or
    // a tab switch that pops: the conversation is no longer open.
    if (isMovingFromParentViewController() || !navigationController())
        removeIMInfoActiveJID();
}

void IMInfoViewController::didMoveToParentViewController(ui::ViewController* parent) {
    if (!parent)
        removeIMInfoActiveJID();
}

void IMInfoViewController::backAction() {
    isBack_ = true;
    removeIMInfoActiveJID();
    if (isReloadTableView)
        isReloadTableView(false);
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

void IMInfoViewController::clearIMinfoView(const foundation::Json& object) {
    // Only the screen of the room that was closed acts.
    if (!object.is_string() || object.get<std::string>() != imJID)
        return;
    viewWillDisappear(true);
    removeIMInfoActiveJID();
}

// --- Members ---

void IMInfoViewController::loadRoomMembers() {
    std::vector<std::string> mobiles;
    if (imMode == "room") {
        if (auto db = deps_.store())
            mobiles = db->getRoomMember(imJID);
    } else {
        mobiles.push_back(imJID);
    }
    roomMemberInfo_ = deps_.memberRecords ? deps_.memberRecords(mobiles)
                                          : std::vector<foundation::Json>{};
}

const std::vector<foundation::Json>& IMInfoViewController::roomMemberInfo() {
    if (!roomMemberInfo_)
        loadRoomMembers();
    return *roomMemberInfo_;
}

TDShowInfoMemberListView* IMInfoViewController::showInfoMemberListView() {
    if (!memberList_) {
        memberList_ = std::make_shared<TDShowInfoMemberListView>();
        memberList_->initWithInfoMemberViewByList(roomMemberInfo(), *view());
        view()->addSubview(memberList_);
        std::weak_ptr<bool> alive = alive_;
        memberList_->handleHiddenViewEvent = [this, alive] {
            if (!alive.expired())
                barbtnAction();
        };
    }
    return memberList_.get();
}

void IMInfoViewController::barbtnAction() {
    auto* list = showInfoMemberListView();
    view()->bringSubviewToFront(list);
    if (list->showOrHiddenInfoMemberView() && titleView_)
        titleView_->rotationAction();
}

void IMInfoViewController::ThisRoomMemberChanged(const foundation::Json& object) {
    if (!object.is_object() || imMode != "room")
        return;
    if (jsonText(object.value("roomJID", foundation::Json())) != imJID)
        return;
    if (jsonText(object.value("operType", foundation::Json())) != "refreshView")
        return;
    loadRoomMembers();
    if (memberList_)
        memberList_->refreshMemberViewByList(*roomMemberInfo_);
}

// --- Chat core host ---

ui::NavigationController* IMInfoViewController::chatNavigation() { return navigationController(); }

void IMInfoViewController::chatShowAlert(const std::string& message) {
    std::make_shared<ui::AlertView>("", message, std::weak_ptr<ui::AlertViewDelegate>{},
                                    foundation::localizedString("确定"))
        ->show();
}

foundation::Json IMInfoViewController::chatRoomMembers() {
    foundation::Json members = foundation::Json::array();
    for (const auto& member : roomMemberInfo())
        members.push_back(member);
    return members;
}

bool IMInfoViewController::chatCanLoadHistory() {
    return !isBack_ && isViewLoaded() && view()->window() != nullptr;
}

void IMInfoViewController::chatPanelItemSelected(const std::string& key) {
    if (key == kShakeItem) {
        core_->sendShake();
    } else if (key == kFileItem) {
        std::weak_ptr<bool> alive = alive_;
        auto picked = [this, alive](std::optional<std::string> path) {
            if (alive.expired() || !path || !core_)
                return;
            if (!core_->documents().sendDocument(*path))
                chatShowAlert("无法发送此文件。");
        };
        if (deps_.pickDocument)
            deps_.pickDocument(*this, std::move(picked));
        else
            DocumentPickerViewController::present(*this, std::move(picked));
    }
}

bool IMInfoViewController::canPerformAction(std::string_view action) const {
    return core_ && core_->canPerformMenuAction(action);
}

bool IMInfoViewController::performAction(std::string_view action) {
    return core_ && core_->performMenuAction(action);
}
