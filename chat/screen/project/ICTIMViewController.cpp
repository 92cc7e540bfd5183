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
constexpr double kPressHeight = 140;
const ui::Color kPromptGreen = ui::Color::rgb255(44, 188, 126);

std::string text(const Json& object, const char* key) {
    return foundation::jsonMemberTextOr(object, key, "");
}

}  // namespace

// --- Openings ---

ICTIMViewController::Opening ICTIMViewController::Opening::fromFoundItem(const Json& item) {
    Opening o;
    o.imJID = text(item, "GROUP_ID");
    o.imCircleId = text(item, "CIRCLE_ID");
    const Json& first = foundation::jsonElement(foundation::jsonMemberArray(item, "BUSINESS_DETAILS"), 0);
    o.imBusinessId = text(first, "BUSINESS_ID");
    o.imCreatPhone = text(first, "CREATOR_PHONE");
    o.businessType = text(item, "PROJECT_TYPE");
    o.itemStatus = text(item, "PRO_LIFECIRCLE");
    o.imCProjectState = text(item, "PROJECT_STATUS");
    o.imCQueId = text(item, "QUESTION_ID");
    o.otherName = text(item, "CIRCLE_NAME");
    return o;
}

ICTIMViewController::Opening ICTIMViewController::Opening::fromCircleNotice(const Json& notice) {
    Opening o;
    o.imJID = text(notice, "groupid");
    o.imCircleId = text(notice, "circle_id");
    o.imCreatPhone = text(notice, "sjd_cr_user");
    o.imBusinessId = text(notice, "sjd_id");
    o.imCProjectState = text(notice, "sjd_curr_status");
    o.imCQueId = text(notice, "qid");
    o.otherName = text(notice, "circle_name");
    o.isPrentTo = true;
    return o;
}

ICTIMViewController::Opening ICTIMViewController::Opening::fromQuestionRow(const Json& row,
                                                                          const std::string& ownMobile) {
    Opening o;
    o.imJID = text(row, "group_id");
    o.imCircleId = text(row, "handler_phone");
    o.imBusinessId = text(row, "serial_no");
    o.imCreatPhone = ownMobile;
    o.imCProjectState = text(row, "question_status");
    o.imCQueId = text(row, "question_id");
    o.otherName = text(row, "handler");
    return o;
}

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
    *alive_ = false;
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
    config.myAvatar = app_.getYouAvatar();
    core_ = std::make_unique<chatcore::ChatCore>(*this, std::move(config));
    registerProjectKinds();
    core_->buildViews(*view());
    core_->start();
    core_->synLastMsgTimes();

    addNaviBarButtonItems();
    buildStatusBar();
    // The status bar's toggle floats over the list: the first row starts under it.
    if (auto* table = core_->tableView()) {
        ui::EdgeInsets inset = table->contentInset();
        inset.top = kStatusBarRoom;
        table->setContentInset(inset);
    }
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
    observe();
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
    std::weak_ptr<bool> alive = alive_;
    stage.build = [this, alive](const MessageInfo& row, int) -> std::shared_ptr<ui::TableViewCell> {
        if (!deps_.taskStageCell)
            return nullptr;
        const std::string task = row.mQueQno.value_or("");
        const std::string stageReached = row.mQueState.value_or("");
        auto cell = deps_.taskStageCell(row, [this, alive, task, stageReached] {
            if (!alive.expired())
                openTaskDetail(task, stageReached);
        });
        if (cell && core_->tableView()) {
            const ui::Rect f = cell->frame();
            cell->setFrame({f.x(), f.y(), core_->tableView()->bounds().width(), f.height()});
        }
        return cell;
    };
    cells.add("1006", std::string(projectroom::kStageVariant), stage);
    // Any other step (the closing request among them) is said as a notice
    // of its text, which its height is measured for.
    cells.add("1006", "", notice(ProjectRowKind::kFallback));
}

void ICTIMViewController::observe() {
    std::weak_ptr<bool> alive = alive_;
    // The engine says a project step on its own queue.
    projectNotices_.addObserver(this, messaging::business::kApplyForToEndItem, [this, alive](const foundation::Notification& n) {
        Json info = n.userInfo;
        foundation::DispatchQueue::main()->async([this, alive, info] {
            if (!alive.expired())
                applyForToEndItem(info);
        });
    });
    center_.addObserver(this, "clearIMinfoView", [this, alive](const foundation::Notification& n) {
        if (alive.expired() || !n.object.is_string() || n.object.get<std::string>() != opening_.imJID)
            return;
        viewWillDisappear(true);
    });
}

void ICTIMViewController::viewWillAppear(bool animated) {
    (void)animated;
    if (titleView_) {
        titleView_->setTitleString(opening_.otherName, false);
        const bool down = usesStageStrip() ? isShowStatusView_ : (pressView_ && pressView_->isShow);
        titleView_->setNewRotationAction(!down);
    }
    refreshStateFromStore();
    showAnimateView(false);
    if (auto db = deps_.store())
        db->updateMEssageListForPhoneIdLook(opening_.imJID, std::string("0"));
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
        db->updateMEssageListForPhoneIdLook(opening_.imJID, std::string("0"));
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

void ICTIMViewController::backAction() {
    isBack_ = true;
    leaveRoom();
    if (opening_.isPrentTo) {
        dismissViewController(true);
        return;
    }
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

// The project state as the room's last project-flow row left it: a stored
// close request is the rating's turn, a stored finish ends the input.
void ICTIMViewController::refreshStateFromStore() {
    auto db = deps_.store();
    if (!db)
        return;
    const Json row = db->TDGetShortProDicInfoByJID(opening_.imJID, std::string("1006"));
    const std::string state = text(row, "state");
    // Read with its subtype: a stage row leaves its stage there ("7" is
    // 奖励发放), which is no project state.
    if (const auto next = projectroom::projectStateAfter(text(row, "subtype"), state))
        opening_.imCProjectState = *next;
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

// --- Title and buttons ---

void ICTIMViewController::addNaviBarButtonItems() {
    titleView_ = std::make_shared<BarTitleView>(shared_from_this());
    titleView_->setDelegate(this);
    titleView_->setIsTapEnabled(false);
    titleView_->setIconImage(media::ImageResources::shared().imageNamed("bar-icon.png"));
    titleView_->setClipsToBounds(true);
    titleView_->setTitleString(opening_.otherName, false);
    navigationItem().setTitleView(titleView_);

    std::weak_ptr<bool> alive = alive_;
    auto button = [this, alive](const char* image, ui::Rect frame, void (ICTIMViewController::*action)()) {
        auto b = std::make_shared<ui::Button>(frame);
        b->setImage(media::ImageResources::shared().imageNamed(image));
        b->addAction(ui::ControlEvent::TouchUpInside, [this, alive, action](ui::Control&) {
            if (!alive.expired())
                (this->*action)();
        });
        return std::make_shared<ui::BarButtonItem>(b);
    };
    navigationItem().setLeftBarButtonItem(button("RPW_back.png", {0, 0, 20, 20}, &ICTIMViewController::backAction));
    // Laid out from the right edge: the task list outermost.
    navigationItem().setRightBarButtonItems(
        {button("td_task_list", {0, 0, 30, 40}, &ICTIMViewController::pushToTaskListView),
         button("td_item_detail", {0, 0, 30, 40}, &ICTIMViewController::pushToItemDetailView)});
}

void ICTIMViewController::push(std::shared_ptr<ui::ViewController> screen) {
    auto* nav = navigationController();
    if (!screen || !nav)
        return;
    if (core_)
        core_->putAway();
    nav->pushViewController(std::move(screen), true);
}

void ICTIMViewController::pushToTaskListView() {
    if (deps_.links.makeTaskList)
        push(deps_.links.makeTaskList(opening_.imCircleId));
}

void ICTIMViewController::pushToItemDetailView() {
    if (deps_.links.makeItemDetail)
        push(deps_.links.makeItemDetail(opening_.imCircleId));
}

void ICTIMViewController::openTaskDetail(const std::string& taskId, const std::string& stage) {
    if (deps_.links.makeTaskDetail && !taskId.empty())
        push(deps_.links.makeTaskDetail(taskId, stage));
}

bool ICTIMViewController::usesStageStrip() const {
    return opening_.businessType == "0" && deps_.stageStrip;
}

// Made out of sight above the list, white with a green frame.
ProjectStageStrip& ICTIMViewController::stageStrip() {
    if (!statusView_) {
        const double width = ui::Screen::main().bounds().width();
        statusView_ = deps_.stageStrip({10, -kPressHeight, width - 20, 80});
        statusView_->setBackgroundColor(ui::Color::white());
        statusView_->setCornerRadius(5);
        statusView_->setBorderWidth(2);
        statusView_->setBorderColor(ui::Color::rgb255(52, 200, 148));
        statusView_->setClipsToBounds(true);
        statusView_->setHidden(true);
        view()->addSubview(statusView_);
    }
    return *statusView_;
}

void ICTIMViewController::enableTitleTap() {
    if (!titleView_)
        return;
    titleView_->setIsTapEnabled(true);
    titleView_->setTitleString(opening_.otherName, false);
}

// The stage strip drops down once when the room opens, stays two seconds
// and rises; the title's tap works from then on.
void ICTIMViewController::dropStageStripOnce() {
    const double width = ui::Screen::main().bounds().width();
    stageStrip();
    auto strip = statusView_;
    strip->setStatusForView(opening_.itemStatus);
    strip->setHidden(false);
    view()->bringSubviewToFront(strip.get());
    std::weak_ptr<bool> alive = alive_;
    ui::Animator::animate(1.0, 0.5, ui::Animator::Curve::EaseInOut,
        [strip, width] { strip->setFrame({10, 20, width - 20, 80}); },
        [this, alive, strip, width](bool) {
            if (alive.expired())
                return;
            isShowStatusView_ = true;
            ui::Animator::animate(0.6, 2.0, ui::Animator::Curve::EaseInOut,
                [strip, width] { strip->setFrame({10, -kPressHeight, width - 20, 80}); },
                [this, alive, strip](bool) {
                    if (alive.expired())
                        return;
                    isShowStatusView_ = false;
                    strip->setHidden(true);
                    enableTitleTap();
                });
        });
}

// Down, the strip folds to no height on its way up; up, it is drawn again
// for the stage and comes down at full height.
void ICTIMViewController::toggleStageStrip() {
    const double width = view()->frame().width();
    stageStrip();
    auto strip = statusView_;
    std::weak_ptr<bool> alive = alive_;
    const bool show = !isShowStatusView_;
    if (show) {
        strip->setStatusForView(opening_.itemStatus);
        strip->setHidden(false);
        view()->bringSubviewToFront(strip.get());
    }
    ui::Animator::animate(0.5, 0, ui::Animator::Curve::EaseInOut,
        [strip, width, show] {
            strip->setFrame(show ? ui::Rect{10, 20, width - 20, 80} : ui::Rect{10, -kPressHeight, width - 20, 0});
        },
        [this, alive, strip, show](bool) {
            if (alive.expired())
                return;
            isShowStatusView_ = show;
            strip->setHidden(!show);
        });
    if (titleView_)
        titleView_->rotationAction();
}

// The progress card drops down once when the room opens; the title's tap
// works from then on.
void ICTIMViewController::addPressLineView() {
    if (usesStageStrip()) {
        dropStageStripOnce();
        return;
    }
    const double width = ui::Screen::main().bounds().width();
    if (!pressView_) {
        pressView_ = std::make_shared<BusinessPressView>(ui::Rect{0, -kPressHeight, width, kPressHeight});
        view()->addSubview(pressView_);
    }
    pressView_->beganToLayoutWithStatus(opening_.imCProjectState);
    pressView_->setHidden(false);
    view()->bringSubviewToFront(pressView_.get());
    std::weak_ptr<bool> alive = alive_;
    auto card = pressView_;
    ui::Animator::animate(1.0, 0.5, ui::Animator::Curve::EaseInOut,
        [card, width] { card->setFrame({0, 0, width, kPressHeight}); },
        [this, alive, card, width](bool) {
            if (alive.expired())
                return;
            card->isShow = true;
            ui::Animator::animate(0.6, 2.0, ui::Animator::Curve::EaseInOut,
                [card, width] { card->setFrame({0, -kPressHeight, width, kPressHeight}); },
                [this, alive, card](bool) {
                    if (alive.expired())
                        return;
                    card->isShow = false;
                    // Up, it would stand over the bar.
                    card->setHidden(true);
                    enableTitleTap();
                });
        });
}

void ICTIMViewController::barbtnAction() {
    if (usesStageStrip()) {
        toggleStageStrip();
        return;
    }
    if (!pressView_)
        return;
    const double width = ui::Screen::main().bounds().width();
    pressView_->beganToLayoutWithStatus(opening_.imCProjectState);
    pressView_->setHidden(false);
    view()->bringSubviewToFront(pressView_.get());
    auto card = pressView_;
    const bool show = !card->isShow;
    ui::Animator::animate(0.5, 0, ui::Animator::Curve::EaseInOut,
        [card, width, show] { card->setFrame({0, show ? 0 : -kPressHeight, width, kPressHeight}); },
        [card, show](bool) {
            card->isShow = show;
            card->setHidden(!show);
        });
    if (titleView_)
        titleView_->rotationAction();
}

// --- Status bar and end-item rating ---

void ICTIMViewController::chooseIsShowStatusBtn() {
    isShowStatusBtn_ = projectroom::projectRatingOffered(opening_.imCProjectState);
    isUser_ = !opening_.imCreatPhone.empty() && app_.getUserMobile() == opening_.imCreatPhone;
}

void ICTIMViewController::buildStatusBar() {
    animateView_ = std::make_shared<ui::View>(ui::Rect{20, 20, 40, 40});
    animateView_->setCornerRadius(20);
    animateView_->setBackgroundColor(ui::Color::rgb255(255, 255, 255, 0.92));
    animateView_->setBorderWidth(1);
    animateView_->setBorderColor(kPromptGreen);
    statusLabel_ = std::make_shared<ui::Label>(ui::Rect{5, 5, 30, 30});
    statusLabel_->setFont(ui::Font::system(12));
    statusLabel_->setNumberOfLines(0);
    clickBtn_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 40, 40});
    statusBtn_ = std::make_shared<ui::Button>(ui::Rect{20, 20, 40, 40});
    statusBtn_->setCornerRadius(20);
    statusBtn_->setClipsToBounds(true);
    statusBtn_->setBackgroundColor(kPromptGreen);
    statusBtn_->setImage(media::ImageResources::shared().imageNamed("td_item_detail"));
    statusBtn_->setSelected(false);
    statusLabel_->setHidden(true);
    animateView_->addSubview(statusLabel_);
    animateView_->addSubview(clickBtn_);
    view()->addSubview(animateView_);
    view()->addSubview(statusBtn_);
    std::weak_ptr<bool> alive = alive_;
    statusBtn_->addAction(ui::ControlEvent::TouchUpInside, [this, alive](ui::Control&) {
        if (!alive.expired())
            showAnimateView(true);
    });
    // The prompt's tap offers the rating it asks for.
    clickBtn_->addAction(ui::ControlEvent::TouchUpInside, [this, alive](ui::Control&) {
        if (!alive.expired())
            onClickEvaluation();
    });
    setProjectForStatusLabel();
}

void ICTIMViewController::setProjectForStatusLabel() {
    if (!statusLabel_)
        return;
    if (isShowStatusBtn_ && isUser_) {
        // The project's name and business number in green, before the request.
        ui::TextAttributes plain;
        plain.font = ui::Font::system(12);
        ui::TextAttributes name = plain;
        name.foregroundColor = kPromptGreen;
        ui::AttributedString prompt(opening_.otherName + "[" + opening_.imBusinessId + "]", name);
        prompt.append("已结项，请对本次支撑给出评价", plain);
        statusLabel_->setAttributedText(std::move(prompt));
        statusLabel_->setTextAlignment(ui::TextAlignment::Left);
        clickBtn_->setEnabled(true);
    } else {
        statusLabel_->setText("当前没有待办事项");
        statusLabel_->setTextAlignment(ui::TextAlignment::Center);
        clickBtn_->setEnabled(false);
    }
}

void ICTIMViewController::showAnimateView(bool bySender) {
    if (!animateView_)
        return;
    setProjectForStatusLabel();
    if (!bySender && !clickBtn_->isEnabled())
        return;
    const double w = view()->bounds().width() - 40;
    const ui::Size text = statusLabel_->sizeThatFits({w - 90, 10000});
    const double h = std::max(text.height + 10, 40.0);
    statusBtn_->setSelected(!statusBtn_->isSelected());
    auto bar = animateView_;
    auto label = statusLabel_;
    auto tap = clickBtn_;
    label->setHidden(!statusBtn_->isSelected());
    if (statusBtn_->isSelected()) {
        ui::Animator::animate(1.0, [bar, label, tap, w, h] {
            bar->setFrame({20, 20, w, h});
            label->setFrame({45, 5, w - 90, h - 10});
            tap->setFrame({0, 0, w, h});
        });
    } else {
        ui::Animator::animate(1.0, [bar, tap] {
            bar->setFrame({20, 20, 40, 40});
            tap->setFrame({0, 0, 40, 40});
        });
    }
}

void ICTIMViewController::onClickEvaluation() {
    auto sheet = std::make_shared<ui::ActionSheet>("", std::weak_ptr<ui::ActionSheetDelegate>{});
    for (const auto& title : statusAry_)
        sheet->addButtonWithTitle(title);
    sheet->setCancelButtonIndex(static_cast<int>(statusAry_.size()) - 1);
    sheet->setTag(kRatingSheetTag);
    ratingSheet_ = std::make_shared<KRAlbumActionSheet>();
    ratingSheet_->setActionSheet(sheet);
    std::weak_ptr<bool> alive = alive_;
    ratingSheet_->setHandleSelectEvent([this, alive](int index) {
        if (alive.expired())
            return;
        auto keep = std::move(ratingSheet_);
        static const char* levels[] = {"5", "4", "3", "2", "1"};
        if (index >= 0 && index < 5)
            endItem(levels[index]);
    });
    ratingSheet_->showInView(view());
}

std::shared_ptr<ui::ActionSheet> ICTIMViewController::ratingSheet() const {
    return ratingSheet_ ? ratingSheet_->actionSheet() : nullptr;
}

void ICTIMViewController::alertEndItem(const std::string& message) {
    std::make_shared<ui::AlertView>("温馨提示", message, std::weak_ptr<ui::AlertViewDelegate>{}, "确定")
        ->show();
}

void ICTIMViewController::endItem(const std::string& level) {
    if (!deps_.endItem)
        return;
    const bool fromForm = !opening_.businessNo.empty();
    const Json body{{"oper_type", "4"},
                    {"com_level", level},
                    {"business_id", opening_.imBusinessId},
                    {"pro_circle_id", opening_.imCircleId},
                    {"question_id", fromForm ? opening_.businessNo : opening_.imCQueId}};
    auto prompts = app_.userPrompts();
    if (prompts)
        prompts->appWaitingStart("加载中...");
    std::weak_ptr<bool> alive = alive_;
    deps_.endItem(body, [this, alive, prompts, fromForm](const Json& reply, const foundation::Status& error) {
        if (prompts)
            prompts->appWaitingEnd();
        if (!error.isOk()) {
            alertEndItem(foundation::localizedString("连接失败，请检查你的网络设置。"));
            return;
        }
        if (reply.is_null()) {
            alertEndItem(foundation::localizedString("当前服务器繁忙或网络异常,请稍后再试!"));
            return;
        }
        if (text(reply, "STATUS") != "0") {
            const std::string desc = text(reply, "DESC");
            alertEndItem(desc.empty() ? foundation::localizedString("当前服务器繁忙或网络异常,请稍后再试!")
                                      : desc);
            return;
        }
        if (prompts)
            prompts->showHint("评价成功");
        if (alive.expired())
            return;
        if (fromForm)
            isReload_ = true;
        isShowStatusBtn_ = false;
        // Rated: the project is finished and the room takes no more input.
        opening_.imCProjectState = std::string(projectroom::kProjectFinished);
        updateFunctionScrollView();
        setProjectForStatusLabel();
    });
}

// --- Notices ---

void ICTIMViewController::applyForToEndItem(const Json& info) {
    if (!info.is_object() || text(info, "circleId") != opening_.imCircleId)
        return;
    const std::string subtype = text(info, "sybtype");
    const std::string state = text(info, "state");
    if (subtype == "6") {
        if (state == opening_.itemStatus)
            return;
        opening_.itemStatus = state;
        if (isShowStatusView_ && statusView_)
            statusView_->setStatusForView(state);
        return;
    }
    const auto next = projectroom::projectStateAfter(subtype, state);
    if (!next)
        return;
    opening_.imCProjectState = *next;
    const bool offered = projectroom::projectRatingOffered(*next);
    if (offered != isShowStatusBtn_) {
        isShowStatusBtn_ = offered;
        if (statusBtn_ && statusBtn_->isSelected())
            showAnimateView(false);
    }
    setProjectForStatusLabel();
    if (pressView_)
        pressView_->beganToLayoutWithStatus(opening_.imCProjectState);
    updateFunctionScrollView();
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

void ICTIMViewController::chatOpenPicture(const std::string& messageId) {
    media().openPicture(messageId);
}

void ICTIMViewController::chatMessagesArrived() {
    core_->voice().stopIfRecorderFilePlaying();
}
