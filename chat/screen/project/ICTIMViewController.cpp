// The project room: its life, its own row kinds over the chat core's and
// what the core asks of it. Its openings are in ICTIMViewControllerOpening.cpp,
// the title and its drop-downs in ICTIMViewControllerTitle.cpp, the closing
// and the rating in ICTIMViewControllerRating.cpp.

#include "chat/screen/project/ICTIMViewController.h"

#include "app/MySingleton.h"
#include "app/services/UserPrompts.h"
#include "chat/screen/ChatScreenDefaults.h"
#include "chat/screen/ChatScreenMedia.h"
#include "chat/screen/cells/IMRoomCell.h"
#include "chat/screen/core/ChatEngine.h"
#include "chat/screen/core/ChatLocation.h"
#include "chat/screen/project/AssignTaskCell.h"
#include "chat/screen/project/BusinessProgressCell.h"
#include "chat/screen/project/FlowBusinessCell.h"
#include "chat/screen/project/ProjectRoomRowSource.h"
#include "chat/screen/project/ProjectRoomTables.h"
#include "messaging/business/BusinessFlowMessages.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/KRAlbumActionSheet.h"

namespace {

using foundation::Json;
using projectroom::ProjectPanelItem;
using projectroom::ProjectRowKind;

constexpr const char* kPictureOrVideoItem = "Fun_Camera";
constexpr const char* kScanItem = "Fun_Scan";
constexpr const char* kLocationItem = "Fun_Loc";
constexpr const char* kEvaluationItem = "Fun_Rate";

std::string text(const Json& object, const char* key) {
    return foundation::jsonMemberTextOr(object, key, "");
}

}  // namespace

// --- Life ---

ICTIMViewController::ICTIMViewController(Opening opening, Dependencies dependencies)
    : opening_(std::move(opening)),
      deps_(std::move(dependencies)),
      app_(deps_.app ? *deps_.app : MySingleton::instance()),
      center_(deps_.center ? *deps_.center : foundation::NotificationCenter::defaultCenter()),
      projectNotices_(deps_.projectNotices ? *deps_.projectNotices
                                           : foundation::NotificationCenter::defaultCenter()),
      statusAry_{"非常满意", "满意", "一般", "不满意", "非常不满意", "取消"} {
    chatscreen::fillDefaults(deps_, app_);
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

ICTIMViewController::~ICTIMViewController() {
    center_.removeObserver(this);
    projectNotices_.removeObserver(this);
    leaveRoom();
}

void ICTIMViewController::loadView() {
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color::rgb255(236, 236, 236));
}

std::vector<chatcore::ChatPanelItem> ICTIMViewController::panelItemsFor(const std::string& projectState,
                                                                       bool ratingOffered,
                                                                       bool isCreator) {
    std::vector<chatcore::ChatPanelItem> items;
    for (ProjectPanelItem item : projectroom::projectPanelItems(projectState, ratingOffered, isCreator)) {
        switch (item) {
            case ProjectPanelItem::kPictureOrVideo:
                items.push_back({kPictureOrVideoItem, "图片/视频", "IM-Fun-Camera.png"});
                break;
            case ProjectPanelItem::kScanCode:
                items.push_back({kScanItem, "扫一扫", "IM-Fun-Scan.png"});
                break;
            case ProjectPanelItem::kLocation:
                items.push_back({kLocationItem, "位置", "IM-Fun-Loc.png"});
                break;
            case ProjectPanelItem::kEvaluation:
                items.push_back({kEvaluationItem, "评价", "IM-Fun-Rate.png"});
                break;
        }
    }
    return items;
}

void ICTIMViewController::viewDidLoad() {
    // Listening first: a project step stored after the state is read below
    // still reaches the room.
    observe();
    readStateFromStore();
    stateReadOnLoad_ = true;
    chooseIsShowStatusBtn();
    if (deps_.engine && !activeRegistered_) {
        deps_.engine->setActiveJIDByValue(opening_.imJID);
        activeRegistered_ = true;
    }
    setTitle("");

    chatcore::ChatConversation conversation;
    conversation.mode = "room";
    conversation.jid = opening_.imJID;
    source_ = std::make_shared<ProjectRoomRowSource>(deps_.store, opening_.imJID);
    auto config = chatscreen::coreConfig(deps_, app_, center_);
    config.conversation = conversation;
    config.source = source_;
    config.panelItems = panelItemsFor(opening_.imCProjectState, isShowStatusBtn_, isUser_);
    // No forwarding in a project room: its menu copies and deletes, and it
    // answers a favourite sent by another responder.
    config.menuActions = {chatcore::ChatMessageMenu::kCopyAction, chatcore::ChatMessageMenu::kDeleteAction,
                          chatcore::ChatMessageMenu::kDeleteAllAction,
                          chatcore::ChatMessageMenu::kCollectAction};
    config.myAvatar = app_.getYouAvatar();
    core_ = std::make_unique<chatcore::ChatCore>(*this, std::move(config));
    registerProjectKinds();
    // The status bar keeps its own band above the list, in the list's grey:
    // no row is ever drawn under the toggle or the expanded bar. The list is
    // made there, so its first load is laid out once, where it stays.
    core_->setListTop(kStatusBarRoom);
    core_->buildViews(*view());
    core_->start();
    core_->synLastMsgTimes();

    addNaviBarButtonItems();
    buildStatusBar();
    view()->setBackgroundColor(ui::Color::rgb255(236, 236, 236));
    // The progress card and the stage strip wait above the room's top, under
    // the navigation bar, until they drop: nothing of the room shows above
    // it, so nothing there is drawn.
    view()->setClipsToBounds(true);
    updateFunctionScrollView();
    if (deps_.queryRoomMembers)
        deps_.queryRoomMembers({{"roomJID", opening_.imJID}, {"toJid", app_.getUserMobile()}});
    // A room whose history this phone never fetched asks the server first;
    // otherwise the progress card drops down once.
    // (A room with rows is not asked about.)
    auto neverFetched = [this] {
        const auto db = deps_.store();
        return !db || db->TDCountOfLoadedAllRoom(opening_.imJID, std::string("1")) == 0;
    };
    if (core_->rows().size() == 0 && deps_.syncRoomHistory && neverFetched())
        deps_.syncRoomHistory(opening_.imJID);
    else
        addPressLineView();
}

void ICTIMViewController::registerProjectKinds() {
    auto& cells = core_->cells();
    cells.setVariant("1006", &projectroom::projectRowVariant);
    auto heightOf = [](ProjectRowKind kind) {
        return [kind](const MessageInfo& row, const chatcore::ChatRowMetrics& m) {
            return projectroom::projectRowHeight(kind, row, m);
        };
    };
    auto bubble = [this, heightOf](const char* name, ProjectRowKind kind, auto make) {
        chatcore::ChatRowKind k;
        k.name = name;
        k.height = heightOf(kind);
        k.build = [this, make](const MessageInfo& row, int) -> std::shared_ptr<ui::TableViewCell> {
            return core_->layOut(make(), row);
        };
        return k;
    };
    cells.add("1006", "9",
              bubble("AssignTaskCell", ProjectRowKind::kAssignTask, [] { return std::make_shared<AssignTaskCell>(); }));
    cells.add("1006", "7",
              bubble("FlowBusinessCell", ProjectRowKind::kFlow, [] { return std::make_shared<FlowBusinessCell>(); }));
    // The project's notices come from the server, not from whoever the
    // store names as their writer: drawn centred, whatever side they carry.
    auto notice = [this, heightOf](ProjectRowKind kind) {
        chatcore::ChatRowKind k;
        k.name = "IMRoomCell";
        k.height = heightOf(kind);
        k.build = [this](const MessageInfo& row, int) -> std::shared_ptr<ui::TableViewCell> {
            MessageInfo shown = row;
            const std::string from = row.mFrom.value_or("");
            if (from != "3" && from != "4" && from != "5001" && from != "10035001")
                shown.mFrom = std::string("5001");
            return core_->layOut(std::make_shared<IMRoomCell>(), shown);
        };
        return k;
    };
    cells.add("1006", std::string(projectroom::kNoticeVariant), notice(ProjectRowKind::kRoomNotice));
    // The progress row shows the room's business state, not the row's own.
    chatcore::ChatRowKind progress;
    progress.name = "BusinessProgressCell";
    progress.height = heightOf(ProjectRowKind::kProgress);
    progress.build = [this](const MessageInfo& row, int) -> std::shared_ptr<ui::TableViewCell> {
        MessageInfo shown = row;
        shown.mMessageStatus = opening_.imCProjectState;
        return core_->layOut(std::make_shared<BusinessProgressCell>(), shown);
    };
    cells.add("1006", "progress", progress);
    // Task stages open their task; without the project module's cell the
    // fallback cell draws them.
    chatcore::ChatRowKind stage;
    stage.name = "TDNPTaskCell";
    stage.height = heightOf(ProjectRowKind::kTaskStage);
    const auto alive = ui::alive(this);
    stage.build = alive.bind([alive](ICTIMViewController& self, const MessageInfo& row,
                                     int) -> std::shared_ptr<ui::TableViewCell> {
        if (!self.deps_.taskStageCell)
            return nullptr;
        const std::string task = row.mQueQno.value_or("");
        const std::string stageReached = row.mQueState.value_or("");
        auto cell = self.deps_.taskStageCell(
            row, alive.bind([task, stageReached](ICTIMViewController& later) {
                later.openTaskDetail(task, stageReached);
            }));
        if (cell && self.core_->tableView()) {
            const ui::Rect f = cell->frame();
            cell->setFrame({f.x(), f.y(), self.core_->tableView()->bounds().width(), f.height()});
        }
        return cell;
    });
    cells.add("1006", std::string(projectroom::kStageVariant), stage);
    // Any other step (the closing request among them) is said as a notice
    // of its text, which its height is measured for.
    cells.add("1006", "", notice(ProjectRowKind::kFallback));
}

void ICTIMViewController::observe() {
    const auto alive = ui::alive(this);
    // The engine says a project step on its own queue.
    projectNotices_.addObserver(
        this, messaging::business::kApplyForToEndItem, [alive](const foundation::Notification& n) {
            Json info = n.userInfo;
            foundation::DispatchQueue::main()->async(
                alive.bind([info](ICTIMViewController& self) { self.applyForToEndItem(info); }));
        });
    center_.addObserver(
        this, "clearIMinfoView",
        alive.bind([](ICTIMViewController& self, const foundation::Notification& n) {
            if (!n.object.is_string() || n.object.get<std::string>() != self.opening_.imJID)
                return;
            self.viewWillDisappear(true);
        }));
}

void ICTIMViewController::viewWillAppear(bool animated) {
    (void)animated;
    if (titleView_) {
        titleView_->setTitleString(opening_.otherName, false);
        const bool down = usesStageStrip() ? isShowStatusView_ : (pressView_ && pressView_->isShow);
        titleView_->setNewRotationAction(!down);
    }
    // The first appearance follows the load, which has just read the state.
    if (stateReadOnLoad_)
        stateReadOnLoad_ = false;
    else
        refreshStateFromStore();
    showAnimateView(false);
    if (auto db = deps_.store())
        db->updateMEssageListForPhoneIdLook("room", opening_.imJID, std::string("0"));
}

void ICTIMViewController::viewDidAppear(bool animated) {
    (void)animated;
    if (core_)
        core_->appear();
}

void ICTIMViewController::viewWillDisappear(bool animated) {
    (void)animated;
    if (core_) {
        core_->putAway();
        core_->disappear();
    }
    if (auto db = deps_.store())
        db->updateMEssageListForPhoneIdLook("room", opening_.imJID, std::string("0"));
}

void ICTIMViewController::viewDidDisappear(bool animated) {
    (void)animated;
    if (core_)
        core_->synLastMsgTimes();
    if (isMovingFromParentViewController() || (!navigationController() && !presentingViewController()))
        leaveRoom();
}

void ICTIMViewController::viewDidLayoutSubviews() { updateFunctionScrollView(); }

void ICTIMViewController::leaveRoom() {
    if (activeRegistered_ && deps_.engine) {
        deps_.engine->removeActiveJIDByValue(opening_.imJID);
        activeRegistered_ = false;
    }
    if (left_ || !core_)
        return;
    left_ = true;
    if (auto db = deps_.store())
        db->deleteMentionMessageByRoomJID(opening_.imJID);
    app_.reportingOperationActionWithUnreadJid(opening_.imJID, "room");
}

// The room leaves the way it came: a room at the root of a presented
// navigation (the circle notice's) is dismissed with it, a pushed room is
// popped and tells a business form whether it was rated here.
void ICTIMViewController::backAction() {
    isBack_ = true;
    leaveRoom();
    auto* nav = navigationController();
    const bool rootOfNavigation = nav && !nav->viewControllers().empty() &&
                                  nav->viewControllers().front().get() == this;
    if (!nav || (rootOfNavigation && nav->presentingViewController())) {
        dismissViewController(true);
        return;
    }
    if (!opening_.businessNo.empty() && isReload_ && opening_.isReloadTableView)
        opening_.isReloadTableView(true);
    nav->popViewController(true);
}

// The project state as the room's last project-flow row left it: a stored
// close request is the rating's turn, a stored finish ends the input.
bool ICTIMViewController::readStateFromStore() {
    auto db = deps_.store();
    if (!db)
        return false;
    const Json row = db->TDGetShortProDicInfoByJID(opening_.imJID, std::string("1006"));
    const std::string state = text(row, "state");
    // Read with its subtype: a stage row leaves its stage there ("7" is
    // 奖励发放), which is no project state.
    if (const auto next = projectroom::projectStateAfter(text(row, "subtype"), state))
        opening_.imCProjectState = *next;
    return true;
}

void ICTIMViewController::refreshStateFromStore() {
    if (!readStateFromStore())
        return;
    isShowStatusBtn_ = projectroom::projectRatingOffered(opening_.imCProjectState);
    updateFunctionScrollView();
}

void ICTIMViewController::updateFunctionScrollView() {
    if (!core_)
        return;
    const bool off = !projectroom::projectInputShows(opening_.imCProjectState);
    auto items = panelItemsFor(opening_.imCProjectState, isShowStatusBtn_, isUser_);
    const auto& current = core_->panelItems();
    bool same = current.size() == items.size();
    for (std::size_t i = 0; same && i < items.size(); ++i)
        same = current[i].key == items[i].key;
    if (!same)
        core_->setPanelItems(std::move(items));
    if (core_->inputOff() != off)
        core_->setInputOff(off);
}

// --- Chat core host ---

void ICTIMViewController::chatShowAlert(const std::string& message) {
    std::make_shared<ui::AlertView>("", message, std::weak_ptr<ui::AlertViewDelegate>{},
                                    foundation::localizedString("确定"))
        ->show();
}

Json ICTIMViewController::chatRoomMembers() {
    Json members = Json::array();
    auto db = deps_.store();
    if (!db || !deps_.memberRecords)
        return members;
    for (const auto& member : deps_.memberRecords(db->getRoomMember(opening_.imJID)))
        members.push_back(member);
    return members;
}

bool ICTIMViewController::chatCanLoadHistory() {
    return !isBack_ && isViewLoaded() && view()->window() != nullptr;
}

ChatScreenMedia& ICTIMViewController::media() {
    if (!media_) {
        auto parts = ChatScreenMedia::Parts::of(*this, [this] { return core_.get(); }, app_, deps_);
        parts.jid = opening_.imJID;
        parts.mode = "room";
        parts.alert = [this](const std::string& message) { chatShowAlert(message); };
        media_ = std::make_unique<ChatScreenMedia>(std::move(parts));
    }
    return *media_;
}

void ICTIMViewController::chatPanelItemSelected(const std::string& key) {
    if (key == kPictureOrVideoItem)
        media().onClickSendMedia();
    else if (key == kScanItem)
        media().onClickUseCamear();
    else if (key == kLocationItem)
        core_->location().openToSend();
    else if (key == kEvaluationItem)
        onClickEvaluation();
}

bool ICTIMViewController::canPerformAction(std::string_view action) const {
    return core_ && core_->canPerformMenuAction(action);
}

bool ICTIMViewController::performAction(std::string_view action) {
    return core_ && core_->performMenuAction(action);
}

void ICTIMViewController::chatOpenPicture(const std::string& messageId) {
    media().openPicture(messageId);
}

void ICTIMViewController::chatMessagesArrived() {
    core_->voice().stopIfRecorderFilePlaying();
}

void ICTIMViewController::chatMentionBarShown(bool shown) {
    const double top = shown ? kStatusBarTopUnderMentions : kStatusBarTop;
    if (top == statusBarTop_)
        return;
    statusBarTop_ = top;
    if (!animateView_)
        return;
    ui::Rect bar = animateView_->frame();
    bar.origin.y = top;
    animateView_->setFrame(bar);
    ui::Rect toggle = statusBtn_->frame();
    toggle.origin.y = top;
    statusBtn_->setFrame(toggle);
    statusBand_ = statusListTop(statusBtn_->isSelected(), bar.height());
    if (core_)
        core_->setListTop(listTopWith(statusBand_, stageStripDown_));
}
