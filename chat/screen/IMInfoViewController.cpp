#include "chat/screen/IMInfoViewController.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "chat/screen/AppChatFileService.h"
#include "chat/screen/ChatScreenDefaults.h"
#include "chat/screen/ChatScreenMedia.h"
#include "chat/screen/DocumentPickerViewController.h"
#include "chat/screen/IMInfoFunctionItems.h"
#include "chat/screen/IMInfoRowSource.h"
#include "chat/screen/cells/IMExpCell.h"
#include "chat/screen/core/ChatDocuments.h"
#include "chat/screen/TDShowInfoMemberListView.h"
#include "chat/screen/TDShowQueDetailView2.h"
#include "chat/screen/TDShowRoomMemeberView.h"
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
// The tab of the conversation list.
constexpr int kMessageTab = 1;

std::function<void(const foundation::Json&)>& installedRoomMemberQuery() {
    static std::function<void(const foundation::Json&)> query;
    return query;
}

std::function<void(const std::string&)>& installedRoomHistorySync() {
    static std::function<void(const std::string&)> sync;
    return sync;
}

// The chat's word for a question awaiting its asker's closing ("6") is "2".
std::string questionChatState(const std::string& status) { return status == "6" ? "2" : status; }

IMInfoViewController::PersonCardMaker& installedPersonCardMaker() {
    static IMInfoViewController::PersonCardMaker maker;
    return maker;
}

chatscreen::QueDetailRowMaker& installedQuestionRowMaker() {
    static chatscreen::QueDetailRowMaker maker;
    return maker;
}

}  // namespace

void IMInfoViewController::setQuestionRowMaker(chatscreen::QueDetailRowMaker maker) {
    installedQuestionRowMaker() = std::move(maker);
}

void IMInfoViewController::setPersonCardMaker(PersonCardMaker maker) {
    installedPersonCardMaker() = std::move(maker);
}

void IMInfoViewController::setRoomHistorySync(std::function<void(const std::string&)> sync) {
    installedRoomHistorySync() = std::move(sync);
}

void IMInfoViewController::setRoomMemberQuery(std::function<void(const foundation::Json&)> query) {
    installedRoomMemberQuery() = std::move(query);
}

const std::function<void(const foundation::Json&)>& IMInfoViewController::roomMemberQuery() {
    return installedRoomMemberQuery();
}

const std::function<void(const std::string&)>& IMInfoViewController::roomHistorySync() {
    return installedRoomHistorySync();
}

IMInfoViewController::IMInfoViewController() : IMInfoViewController(Dependencies{}) {}

IMInfoViewController::IMInfoViewController(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      app_(deps_.app ? *deps_.app : MySingleton::instance()),
      center_(deps_.center ? *deps_.center : foundation::NotificationCenter::defaultCenter()) {
    chatscreen::fillDefaults(deps_, app_);
    if (!deps_.questionRows)
        deps_.questionRows = installedQuestionRowMaker();
    setHidesBottomBarWhenPushed(true);
    // The rows begin under the navigation bar, not behind it.
    setExtendsUnderTopBar(false);
}

IMInfoViewController::~IMInfoViewController() {
    *alive_ = false;
    if (queDetailView_)
        queDetailView_->removeQueDetailView();
    center_.removeObserver(this);
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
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
    myAvatar = opening.myAvatar;
    imViewType = opening.imViewType;
    firstExp = opening.firstExp;
    listQueInfo = opening.listQueInfo.is_object() ? opening.listQueInfo : foundation::Json::object();
    isRateExpert = opening.isRateExpert;
    businessId = opening.businessId;
    businessType = opening.businessType;
    isReloadTableView = opening.isReloadTableView;
}

std::vector<chatcore::ChatPanelItem> IMInfoViewController::panelItems() {
    return {{kPictureItem, "图片", "IM-Fun-Pic.png"},
            {kScanItem, "扫一扫", "IM-Fun-Scan.png"},
            {kCameraItem, "拍照", "IM-Fun-Camera.png"},
            {kLocationItem, "位置", "IM-Fun-Loc.png"},
            {kFileItem, "文件", "IM-Fun-File.png"},
            {kVideoItem, "视频", "IM-Fun-Video.png"},
            {kShakeItem, "抖一抖", "IM-Fun-Shake.png"},
            {kExpressionItem, "动态表情", "IM-Fun-Exp.png"}};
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
    if (isQuestionChat())
        queState = questionChatState(queState);
    conversation_.mode = imMode;
    conversation_.jid = imJID;
    conversation_.queId = queId;
    conversation_.isShowQuestionMsg = isShowQuestionMsg;
    conversation_.queState = queState;
    if (listQueInfo.contains("serial_no"))
        conversation_.serialNo = foundation::jsonMemberString(listQueInfo, "serial_no").value_or("");

    setIMInfoActiveJID();
    setTitle("");

    source_ = std::make_shared<IMInfoRowSource>(deps_.store, conversation_);
    auto config = chatscreen::coreConfig(deps_, app_, center_);
    config.conversation = conversation_;
    config.source = source_;
    config.panelItems = panelItems();
    if (imMode == "room") {
        // A room's panel offers its conference where a chat's offers the
        // expressions, which the input bar's own button also opens.
        auto& items = config.panelItems;
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [](const chatcore::ChatPanelItem& i) { return i.key == kExpressionItem; }),
                    items.end());
        items.push_back({kVideoConfItem, "视频会议", "IM-Fun-VideoConf.png"});
    }
    config.myAvatar = myAvatar.isNull() ? app_.getYouAvatar() : myAvatar;
    core_ = std::make_unique<chatcore::ChatCore>(*this, std::move(config));
    core_->buildViews(*view());
    if (imViewType == IMChatOpening::kExpertGroup && expertGroupEnded())
        isRateExpert = false;
    updateFunctionScrollView();
    core_->start();
    core_->synLastMsgTimes();
    locationReport_ = chatcore::ChatLocationReport::create(
        {&conversation_, deps_.engine, &app_, [this, alive = std::weak_ptr<bool>(alive_)] {
             auto* nav = alive.expired() ? nullptr : navigationController();
             if (!nav)
                 return false;
             for (const auto& screen : nav->viewControllers())
                 if (screen.get() == this)
                     return true;
             return false;
         }});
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
    std::weak_ptr<bool> alive = alive_;
    back->addAction(ui::ControlEvent::TouchUpInside, [this, alive](ui::Control&) {
        if (!alive.expired())
            backAction();
    });
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(back));

    // An expert-question room chooses whom the call and the rating address;
    // every question chat shows its question.
    std::vector<std::shared_ptr<ui::BarButtonItem>> rightItems;
    if (imMode == "room" && isShowQuestionMsg) {
        rightItems.push_back(std::make_shared<ui::BarButtonItem>(
            foundation::localizedString("成员"), ui::BarButtonItem::Style::Plain,
            [this, alive](ui::BarButtonItem&) {
                if (!alive.expired())
                    showRoomMember();
            }));
    }
    if (conversation_.isQuestion()) {
        rightItems.push_back(std::make_shared<ui::BarButtonItem>(
            foundation::localizedString("问题"), ui::BarButtonItem::Style::Plain,
            [this, alive](ui::BarButtonItem&) {
                if (!alive.expired())
                    showQueDetailAction();
            }));
    }
    if (hasFlow()) {
        rightItems.push_back(std::make_shared<ui::BarButtonItem>(
            foundation::localizedString("轨迹"), ui::BarButtonItem::Style::Plain,
            [this, alive](ui::BarButtonItem&) {
                if (!alive.expired())
                    gotoFlow();
            }));
    }
    if (!rightItems.empty())
        navigationItem().setRightBarButtonItems(std::move(rightItems));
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
    // A report timer waits while the app is in the background.
    center_.addObserver(this, ui::kApplicationDidEnterBackgroundNotification,
                        [this, alive](const foundation::Notification&) {
                            if (!alive.expired() && locationReport_)
                                locationReport_->onDidEnterBackground();
                        });
    center_.addObserver(this, ui::kApplicationDidBecomeActiveNotification,
                        [this, alive](const foundation::Notification&) {
                            if (!alive.expired() && locationReport_)
                                locationReport_->onDidBecomeActive();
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
    if (core_)
        updateFunctionScrollView();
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
    if (locationReport_ && !locationSharingOffered_) {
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
        leaveConversation();
}

void IMInfoViewController::didMoveToParentViewController(ui::ViewController* parent) {
    if (!parent)
        leaveConversation();
}

void IMInfoViewController::leaveConversation() {
    removeIMInfoActiveJID();
    if (left_)
        return;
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
        auto panel = std::move(workItemPanel_);
        const ui::Rect bounds = view()->bounds();
        ui::Animator::animate(0.3, 0, ui::Animator::Curve::EaseOut, [panel, bounds] {
            panel->setFrame({0, bounds.height(), bounds.width(), bounds.height()});
        }, [panel](bool) { panel->removeFromSuperview(); });
        return;
    }
    isBack_ = true;
    removeIMInfoActiveJID();
    if (locationReport_)
        locationReport_->stop();
    if (imViewType == IMChatOpening::kBusiness && isReloadTableView && isReload)
        isReloadTableView(true);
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
        memberList_ = std::make_shared<TDShowInfoMemberListView>(app_);
        memberList_->initWithInfoMemberViewByList(roomMemberInfo(), *view());
        view()->addSubview(memberList_);
        std::weak_ptr<bool> alive = alive_;
        memberList_->handleHiddenViewEvent = [this, alive] {
            if (!alive.expired())
                barbtnAction();
        };
        // A chosen member's person card goes over the chat; the list stays
        // open underneath.
        memberList_->handleSelectMember = [this, alive](const foundation::Json& member) {
            if (!alive.expired())
                chatOpenPersonCard(foundation::jsonMemberString(member, "mobile").value_or(""));
        };
        // A member's chat control: the peer of this chat only closes the list.
        // The chat leaves the stack, so it goes from the main queue, not from
        // inside the list's own button.
        memberList_->handleSendIMMsgEvent = [this, alive](const std::string& mobile) {
            if (alive.expired())
                return;
            if (mobile == imJID) {
                barbtnAction();
                return;
            }
            std::weak_ptr<ui::ViewController> weak = weak_from_this();
            foundation::DispatchQueue::main()->async([weak, mobile] {
                if (auto self = std::static_pointer_cast<IMInfoViewController>(weak.lock()))
                    self->openOneToOneChat(mobile);
            });
        };
    }
    return memberList_.get();
}

void IMInfoViewController::openOneToOneChat(const std::string& mobile) {
    if (mobile.empty() || mobile == app_.getUserMobile())
        return;
    auto keep = shared_from_this();
    if (auto* nav = navigationController())
        nav->popToRootViewController(false);
    // The message tab shows its list, whichever tab this chat was on.
    if (IMListHost* host = imListHost()) {
        host->popTabToRoot(kMessageTab);
        host->setSelectedBar(kMessageTab);
    }
    // The conversation list opens the chat once it is on screen again.
    foundation::DispatchQueue::main()->asyncAfter(
        std::chrono::milliseconds(100), [center = &center_, mobile] {
            center->post("gotoInfoFromMyGuoupsView", foundation::Json::array({mobile, "chat"}));
        });
}

void IMInfoViewController::barbtnAction() {
    auto* list = showInfoMemberListView();
    view()->bringSubviewToFront(list);
    if (list->showOrHiddenInfoMemberView()) {
        if (titleView_)
            titleView_->rotationAction();
        if (queDetailView_)
            queDetailView_->hiddenQueDetailView();
    }
}

TDShowQueDetailView2* IMInfoViewController::queDetailView() {
    if (!queDetailView_) {
        if (!deps_.questionDetails)
            deps_.questionDetails = makeAppQuestionDetailSource(app_);
        queDetailView_ = std::make_shared<TDShowQueDetailView2>(deps_.questionDetails, deps_.questionRows);
        queDetailView_->initWithQueDetailViewByQueId(queId, *view(), this);
    }
    return queDetailView_.get();
}

void IMInfoViewController::showQueDetailAction() {
    if (!conversation_.isQuestion())
        return;
    auto* detail = queDetailView();
    view()->bringSubviewToFront(detail);
    detail->showOrHiddenQueDetailView();
    // At once: no slide, the title's arrow stays as it is.
    if (memberList_)
        memberList_->hiddenInfoMemberView();
}

void IMInfoViewController::ThisRoomMemberChanged(const foundation::Json& object) {
    if (!object.is_object() || imMode != "room")
        return;
    if (foundation::jsonMemberString(object, "roomJID").value_or("") != imJID)
        return;
    const std::string operType = foundation::jsonMemberString(object, "operType").value_or("");
    if (operType == "queryData") {
        queryRoomMembers();
    } else if (operType == "refreshView") {
        loadRoomMembers();
        currentExpertAccInfo_ = roomMemberInfo_->empty() ? foundation::Json::object()
                                                         : roomMemberInfo_->back();
        // The drawer keeps the rows it was made with.
        showInfoMemberListView()->refreshMemberViewByList(*roomMemberInfo_);
    }
}

void IMInfoViewController::queryRoomMembers() {
    const auto& query =
        deps_.queryRoomMembers ? deps_.queryRoomMembers : installedRoomMemberQuery();
    if (query && imMode == "room")
        query({{"roomJID", imJID}, {"toJid", app_.getUserMobile()}});
}

const foundation::Json& IMInfoViewController::currentExpertAccInfo() {
    if (!currentExpertAccInfo_) {
        const auto& members = roomMemberInfo();
        currentExpertAccInfo_ = members.empty() ? foundation::Json::object() : members.back();
    }
    return *currentExpertAccInfo_;
}

TDShowRoomMemeberView* IMInfoViewController::showRoommemberView() {
    if (!memberDrawer_) {
        memberDrawer_ = std::make_shared<TDShowRoomMemeberView>();
        const double barHeight = core_ && core_->inputBar() ? core_->inputBar()->frame().height() : 0;
        memberDrawer_->initWithDataSource(roomMemberInfo(), *view(), barHeight);
        const ui::Rect bounds = view()->bounds();
        memberDrawer_->setFrame({bounds.width(), 0, bounds.width(), bounds.height()});
        std::weak_ptr<bool> alive = alive_;
        memberDrawer_->handleHiddenViewEvent = [this,
                                                alive](const std::optional<foundation::Json>& member) {
            if (alive.expired())
                return;
            showRoomMember();
            if (member) {
                currentExpertAccInfo_ = *member;
                const std::string name = foundation::jsonMemberString(*member, "name").value_or("");
                if (titleView_)
                    titleView_->setTitleString(name, false);
                else
                    setTitle(name);
            }
        };
        isShowRoomViewAnimation_ = false;
    }
    return memberDrawer_.get();
}

void IMInfoViewController::showRoomMember() {
    if (isShowRoomViewAnimation_)
        return;
    auto* drawer = showRoommemberView();
    view()->bringSubviewToFront(drawer);
    const double w = view()->bounds().width();
    const double h = view()->bounds().height();
    const bool hidden = drawer->frame().x() > 0;
    drawer->setFrame({hidden ? w : 0, 0, w, h});
    isShowRoomViewAnimation_ = true;
    std::weak_ptr<bool> alive = alive_;
    ui::Animator::animate(
        hidden ? 0.5 : 1.0, 0, ui::Animator::Curve::EaseOut,
        [drawer, hidden, w, h] { drawer->setFrame({hidden ? 0 : w, 0, w, h}); },
        [this, alive](bool) {
            if (!alive.expired())
                isShowRoomViewAnimation_ = false;
        });
}

void IMInfoViewController::callExpertAction() {
    const std::string mobile = foundation::jsonMemberString(currentExpertAccInfo(), "mobile").value_or("");
    if (!mobile.empty())
        app_.SwitchToGSM(mobile);
}

// --- Chat core host ---

void IMInfoViewController::chatOpenPersonCard(const std::string& mobile) {
    const auto& maker = deps_.personCard ? deps_.personCard : installedPersonCardMaker();
    auto* nav = navigationController();
    if (mobile.empty() || !maker || !nav)
        return;
    if (auto card = maker(mobile))
        nav->pushViewController(card, true);
}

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

// --- The work item ---

void IMInfoViewController::updateFunctionScrollView() {
    if (!core_)
        return;
    const auto plan = chatscreen::updateFunctionScrollView(*this, app_.getUserMobile());
    if (plan.closeActions)
        actionsClosed_ = true;
    if (!plan.plainChat) {
        std::vector<chatcore::ChatPanelItem> items;
        for (auto item : plan.items) {
            using F = chatscreen::FunctionItem;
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

void IMInfoViewController::workItemClosed() {
    actionsClosed_ = true;
    core_->setInputOff(true);
}

void IMInfoViewController::workItemRemoveMessage(const std::string& messageId) {
    if (core_)
        core_->removeMessage(messageId);
}

void IMInfoViewController::chatMessagesArrived() { refreshWorkItemState(); }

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
        if (auto state = text(row, "state"); state && !state->empty() && *state != queState) {
            queState = questionChatState(*state);
            changed = true;
        }
        if (auto handler = text(row, "handler"); handler && *handler != firstExp) {
            // The expert who applied for closing is the one a reward goes to.
            if (queState == "2")
                listQueInfo["applyclose_expert"] = firstExp;
            firstExp = *handler;
            changed = true;
        }
        if (queState == "4" && firstExp == app_.getUserMobile())
            firstExp.clear();
    } else if (imViewType == IMChatOpening::kShortProcess) {
        const auto row = db->TDGetShortProDicInfoByJID(imJID, std::string("1002"));
        if (auto state = text(row, "state"); state && *state != queState) {
            queState = *state;
            changed = true;
        }
        if (auto handler = text(row, "handler"); handler && *handler != firstExp) {
            firstExp = *handler;
            changed = true;
        }
    } else if (imViewType == IMChatOpening::kExpertGroup) {
        if (isRateExpert && expertGroupEnded()) {
            isRateExpert = false;
            changed = true;
        }
    } else if (imViewType == IMChatOpening::kBusiness) {
        const auto row = db->TDGetShortProDicInfoByJID(imJID, std::string("1006"));
        if (auto state = text(row, "state"); state && *state != queState) {
            queState = *state;
            changed = queState == "17" || queState == "18";
        }
    }
    if (core_)
        core_->conversation().queState = queState;
    if (changed)
        updateFunctionScrollView();
}

bool IMInfoViewController::expertGroupEnded() const {
    // The server's end notice of the group, kept as its business item.
    auto db = deps_.store();
    if (!db)
        return false;
    const auto row = db->TDGetShortProDicInfoByJID(imJID, std::string("1003"));
    return foundation::jsonMemberText(row, "state") == "1";
}

foundation::Json IMInfoViewController::questionsInfoByType(const std::string& code) {
    return {{"question_id", queId}, {"question_operation", code}, {"question_owner_id", app_.getUserMobile()}};
}

foundation::Json IMInfoViewController::processInfo() const {
    foundation::Json info = listQueInfo.is_object() ? listQueInfo : foundation::Json::object();
    info["current_handler_id"] = firstExp;
    info["sp_status"] = queState;
    return info;
}

void IMInfoViewController::confirm(const std::string& title, std::function<void()> confirmed) {
    auto sheet = std::make_shared<ui::ActionSheet>(
        title, std::weak_ptr<ui::ActionSheetDelegate>{}, foundation::localizedString("取消"), "",
        std::vector<std::string>{foundation::localizedString("确定")});
    tdActionSheet_ = std::make_shared<KRAlbumActionSheet>();
    tdActionSheet_->setActionSheet(sheet);
    std::weak_ptr<bool> alive = alive_;
    tdActionSheet_->setHandleSelectEvent([this, alive, confirmed = std::move(confirmed)](int index) {
        if (alive.expired())
            return;
        auto keep = std::move(tdActionSheet_);  // this block belongs to it
        if (index == keep->actionSheet()->firstOtherButtonIndex())
            confirmed();
    });
    tdActionSheet_->showInView(view());
}

std::shared_ptr<ui::ActionSheet> IMInfoViewController::confirmationSheet() const {
    return tdActionSheet_ ? tdActionSheet_->actionSheet() : nullptr;
}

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
    if (!chatscreen::canReopenQuestion(*this))
        return;
    confirm("您确认重开吗？", [this] {
        chatcore::callWorkItemHook(chatcore::workItemHooks().questions, *this, "td_ReopenQuestion",
                                   imJID, questionsInfoByType("8"));
    });
}

void IMInfoViewController::onClickVideoConf() {
    auto* nav = navigationController();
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
    videoConfSheet_ = std::make_shared<KRAlbumActionSheet>();
    videoConfSheet_->setActionSheet(sheet);
    std::weak_ptr<bool> alive = alive_;
    // The number rides with the sheet until it is answered.
    videoConfSheet_->setHandleSelectEvent([this, alive, confNo](int index) {
        if (alive.expired())
            return;
        auto keep = std::move(videoConfSheet_);  // this block belongs to it
        if (index == keep->actionSheet()->firstOtherButtonIndex())
            startVideoConfReal(confNo);
    });
    videoConfSheet_->showInView(view());
}

void IMInfoViewController::startVideoConfReal(const std::string& confNo) {
    lastVideoConfNo_ = confNo;
}

std::shared_ptr<ui::ActionSheet> IMInfoViewController::videoConfSheet() const {
    return videoConfSheet_ ? videoConfSheet_->actionSheet() : nullptr;
}

std::optional<std::string> IMInfoViewController::getInterPhoneConfnoID() const {
    if (imMode == "room")
        return imJID;
    if (imMode == "chat") {
        const std::string me = app_.getUserMobile();
        return me < imJID ? me + "&" + imJID : imJID + "&" + me;
    }
    return std::nullopt;
}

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
