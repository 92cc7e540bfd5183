/*
 * Shows one ordinary task and turns the signed-in user's role in it into at most two buttons.
 * `viewWillAppear` requests the detail, `fill` puts the reply into the views built by
 * `viewDidLoad`, and `taskButtons` picks titles and tags from role and status. A tap on the agree
 * button becomes an operation code through its tag, while the reject tag opens the reason panel,
 * whose answer comes back through `completedToClickWithTag`. Both ways meet in `handleTask`, and a
 * successful operation loads the detail again instead of changing the status locally.
 */
#include "projects/tasks/TDTaskDetailViewController.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TextMeasurer.h"
#include "projects/ProjectTexts.h"
#include "projects/ProjectViews.h"
#include "ui/controls/NavigationBarStyle.h"

namespace projects {

using foundation::Json;
using ui::Color;
using ui::Rect;

namespace {

constexpr double kTopHeight = 200;
constexpr double kBottomHeight = 120;
// A description up to this height keeps the block at `kBottomHeight`; a taller one makes it the
// text height plus 80. The two rules agree at the limit, as 40 + 80 = 120, so the block grows
// without a jump.
constexpr double kDescLineHeight = 40;
constexpr double kButtonBar = 60;
const Color kGreen = Color::rgb255(52, 200, 148);

}  // namespace

// The checks run in order: a user who is neither creator nor receiver gets no buttons, "3" and "2"
// are settled next, and only "0" and "1" reach the receiver test. A user who is both therefore
// gets the receiver's step at "0" and "1" but the creator's at "2". For example, a receiver at "1"
// gets "我已完成" with `kReportDoneTag`, while a creator who is no receiver sees a disabled "已接收".
std::optional<TaskButtons> taskButtons(bool creator, bool receiver, std::string_view status) {
    if (status != "0" && status != "1" && status != "2" && status != "3")
        return std::nullopt;
    TaskButtons b;
    if (!creator && !receiver)
        return b;
    b.agreeShown = true;
    const char s = status[0];
    if (s == '3') {
        b.agreeTitle = "已完成";
        return b;
    }
    if (s == '2') {
        if (creator) {
            // The values follow the field order of `TaskButtons`: shown, title, tag, enabled,
            // refuse shown. Reordering the struct changes what this line sets. It is the one case
            // that shows the refuse button.
            b = {true, "验收", kAcceptTag, true, true};
        } else {
            b.agreeTitle = "待验收";
        }
        return b;
    }
    if (receiver) {
        b.agreeTitle = s == '0' ? "接收" : "我已完成";
        b.agreeTag = s == '0' ? kReceiveTag : kReportDoneTag;
        b.agreeEnabled = true;
    } else {
        // The tag stays 0 and the button disabled, so here it only tells the creator how far the
        // receiver has come.
        b.agreeTitle = s == '0' ? "未接收" : "已接收";
    }
    return b;
}

// `kRejectTag` has no code here and gives "", because a rejection needs a reason first and goes
// through the panel.
std::string taskOperationForTag(int tag) {
    switch (tag) {
        case kReceiveTag: return "1";
        case kReportDoneTag: return "2";
        case kAcceptTag: return "3";
        default: return "";
    }
}

std::string taskOperationToast(std::string_view code) {
    if (code == "1")
        return "接收成功";
    if (code == "2")
        return "申请验收成功";
    if (code == "3")
        return "验收成功";
    // This code has no button tag; it is the one `clickDownToRefuse` stores for the reason panel.
    if (code == "5")
        return "驳回成功";
    return "";
}

TDTaskDetailViewController::TDTaskDetailViewController(ProjectContext context, std::string taskId,
                                                       std::string itemId)
    : context_(context.resolved()), taskId_(std::move(taskId)), itemId_(std::move(itemId)) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

// Covers a screen destroyed without `viewWillDisappear`, so the center is not left with an
// observer that no longer exists.
TDTaskDetailViewController::~TDTaskDetailViewController() {
    context_.center->removeObserver(this);
}

void TDTaskDetailViewController::viewDidLoad() {
    const double w = view()->bounds().width();
    const double h = view()->bounds().height();
    view()->setBackgroundColor(Color::rgb255(239, 239, 239));
    scroll_ = std::make_shared<ui::ScrollView>(Rect{0, 0, w, h - kButtonBar});
    scroll_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    view()->addSubview(scroll_);
    infoView_ = std::make_shared<ui::View>(Rect{0, 10, w, kTopHeight + kBottomHeight + 20});
    infoView_->setBackgroundColor(Color::white());
    scroll_->addSubview(infoView_);

    const Color caption = Color::rgb255(153, 153, 153);
    const Color value = Color::rgb255(51, 51, 51);
    topView_ = std::make_shared<ui::View>(Rect{0, 0, w, kTopHeight});
    infoView_->addSubview(topView_);
    topView_->addSubview(makeLabel(15, caption, {10, 10, 80, 20}, "截止时间"));
    timeLabel_ = makeLabel(15, value, {90, 10, w - 100, 20});
    topView_->addSubview(timeLabel_);
    topView_->addSubview(makeLabel(15, caption, {10, 40, 80, 20}, "接收人"));
    numPersonlabel_ = makeLabel(15, value, {90, 40, w - 100, 20});
    topView_->addSubview(numPersonlabel_);
    personScrollView_ = std::make_shared<ui::ScrollView>(Rect{0, 70, w, 80});
    personScrollView_->setShowsHorizontalScrollIndicator(false);
    topView_->addSubview(personScrollView_);
    topView_->addSubview(makeLabel(15, caption, {10, 160, 80, 20}, "完成情况"));
    statusLabel_ = makeLabel(15, Color::rgb255(246, 165, 23), {90, 160, w - 100, 20});
    topView_->addSubview(statusLabel_);

    bottomView_ = std::make_shared<ui::View>(Rect{0, kTopHeight, w, kBottomHeight});
    bottomView_->setBackgroundColor(Color::white());
    infoView_->addSubview(bottomView_);
    auto line = std::make_shared<ui::View>(Rect{10, 0, w - 20, 1});
    line->setBackgroundColor(Color::rgb255(230, 230, 230));
    bottomView_->addSubview(line);
    bottomView_->addSubview(makeLabel(15, caption, {10, 10, 120, 20}, "任务描述"));
    descLabel_ = makeLabel(16, value, {10, 40, w - 20, kDescLineHeight});
    descLabel_->setNumberOfLines(0);
    bottomView_->addSubview(descLabel_);

    // The buttons belong to the root view and not to the scroll view, so they stay in the bottom
    // bar while the detail scrolls. They start hidden because role and status are known only after
    // the first reply.
    auto actionButton = [this](const Color& fill) {
        auto b = makeButton("", fill, 3);
        b->setTitleColor(Color::white(0.85), ui::ControlState::Disabled);
        b->setHidden(true);
        b->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin);
        view()->addSubview(b);
        return b;
    };
    refuseBtn_ = actionButton(Color::rgb255(230, 90, 80));
    refuseBtn_->setTitle("驳回");
    refuseBtn_->setFrame({10, h - kButtonBar + 10, (w - 30) / 2, 40});
    refuseBtn_->addAction(ui::ControlEvent::TouchUpInside,
                          [this](ui::Control&) { clickDownToRefuse(*refuseBtn_); });
    agreeBtn_ = actionButton(kGreen);
    agreeBtn_->setFrame({10, h - kButtonBar + 10, w - 20, 40});
    agreeBtn_->addAction(ui::ControlEvent::TouchUpInside,
                         [this](ui::Control&) { clickDownToAgree(*agreeBtn_); });
    // No description is loaded yet; height 0 takes the short branch and gives the scroll view its
    // first content size.
    layoutBlocks(0);
}

void TDTaskDetailViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The cast relies on the controller handed to the callback being the one registered here.
    observeProjectSteps(*context_.center, *this, [](ui::ViewController& s, const Json& info) {
        static_cast<TDTaskDetailViewController&>(s).applyForToEndItem(info);
    });
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    setTitle(foundation::localizedString("任务详情"));
    installBackButton(*this);
    loadDetail();
}

void TDTaskDetailViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    stopObservingProjectSteps(*context_.center, *this);
}

void TDTaskDetailViewController::loadDetail() {
    ProjectPrompts(*context_.app).waitingStart("加载中...");
    // The app is captured apart from the screen, so the prompts can deal with the reply even when
    // the user has already left. The screen itself is held weakly and filled only if it still
    // exists. A refused reply leaves the old contents standing.
    context_.server->taskDetail(Json{{"task_id", taskId_}}, [app = context_.app, screen = ui::alive(this)](
                                                                const Json& reply, const foundation::Status& error) {
        ProjectPrompts prompts(*app);
        if (!prompts.replied(reply, error, "desc"))
            return;
        if (auto self = screen.lock())
            self->fill(reply);
    });
}

void TDTaskDetailViewController::fill(const Json& reply) {
    // `loadDetail` is public and may be called before the views are built; there is nothing to
    // fill then.
    if (!scroll_)
        return;
    const Json& task = foundation::jsonElement(foundation::jsonMemberArray(reply, "TASKDETAILS"), 0);
    const Json& staff = foundation::jsonMemberArray(reply, "TASKSTAFF");
    const std::string desc = memberWords(task, "TASK_DESC");
    descLabel_->setText(desc);
    // The text is measured with the label's own font size and current width, since a different
    // width would wrap it into another number of lines and give a wrong height.
    layoutBlocks(ui::TextMeasurer::current().size(desc, ui::Font::system(16), descLabel_->frame().width()).height);
    timeLabel_->setText(memberText(task, "LIMIT_TIME"));
    numPersonlabel_->setText(memberText(task, "STAFF_NUM") + "人");
    fillPersonStrip(*personScrollView_, staff, "RECEIVER_NAME", *context_.app, view()->bounds().width());
    const std::string status = memberText(task, "TASK_STATUS");
    statusLabel_->setText(status == "3" ? "已完成" : "未完成");

    const std::string me = context_.app->getUserMobile();
    // An empty mobile number must match nobody; otherwise a task with an empty `CREATE_PHONE`
    // would make a user without a number its creator. The receiver test below keeps the same rule.
    const bool creator = !me.empty() && memberText(task, "CREATE_PHONE") == me;
    bool receiver = false;
    for (const Json& person : staff)
        receiver = receiver || (!me.empty() && memberText(person, "PHONE_NO") == me);
    const auto buttons = taskButtons(creator, receiver, status);
    // With an unknown status the texts above are already updated, and only the buttons are left as
    // they were.
    if (!buttons)
        return;
    refuseBtn_->setHidden(!buttons->refuseShown);
    // The tag is cleared together with hiding, so `clickDownToRefuse` ignores a call for a button
    // that is not on offer.
    refuseBtn_->setTag(buttons->refuseShown ? kRejectTag : 0);
    agreeBtn_->setHidden(!buttons->agreeShown);
    agreeBtn_->setTitle(buttons->agreeTitle);
    agreeBtn_->setTag(buttons->agreeTag);
    agreeBtn_->setEnabled(buttons->agreeEnabled);
    agreeBtn_->setBackgroundColor(buttons->agreeEnabled ? kGreen : Color::rgb255(190, 190, 190));
    const double w = view()->bounds().width();
    const double y = view()->bounds().height() - kButtonBar + 10;
    // Two buttons share the width with gaps of 10. At width 320 each is 145 wide: refuse covers 10
    // to 155 and agree 165 to 310. Alone, agree spans 10 to 310.
    refuseBtn_->setFrame({10, y, (w - 30) / 2, 40});
    agreeBtn_->setFrame(buttons->refuseShown ? Rect{20 + (w - 30) / 2, y, (w - 30) / 2, 40} : Rect{10, y, w - 20, 40});
}

// Sizes the blocks from the inside out: label, bottom block, info block, then the scroll content.
// For a height of 100 the bottom block becomes 180, the info block 180 + 200 + 20 = 400, and its
// lower edge, starting at 10, lies at 410.
void TDTaskDetailViewController::layoutBlocks(double descHeight) {
    Rect desc = descLabel_->frame();
    Rect bottom = bottomView_->frame();
    if (descHeight > kDescLineHeight) {
        desc = {10, desc.origin.y, desc.width(), descHeight};
        bottom = {0, bottom.origin.y, scroll_->bounds().width(), descHeight + 80};
    } else {
        desc.size.height = kDescLineHeight;
        bottom.size.height = kBottomHeight;
    }
    descLabel_->setFrame(desc);
    bottomView_->setFrame(bottom);
    Rect info = infoView_->frame();
    info.size.height = bottom.height() + topView_->frame().height() + 20;
    infoView_->setFrame(info);
    // The content is never lower than the scroll view itself, so a short task still fills the
    // visible area.
    scroll_->setContentSize({scroll_->bounds().width(), std::max(info.maxY(), scroll_->bounds().height())});
}

void TDTaskDetailViewController::clickDownToAgree(const ui::Button& button) {
    const std::string code = taskOperationForTag(button.tag());
    // Tag 0 and unknown tags give "", and then no request is sent.
    if (!code.empty())
        handleTask(code, std::nullopt);
}

void TDTaskDetailViewController::clickDownToRefuse(const ui::Button& button) {
    if (button.tag() != kRejectTag)
        return;
    // Kept in a field because the request goes out only when the panel answers, in a later call.
    statusType_ = "5";
    // The panel is built at the first rejection and reused afterwards. Its frame must be set
    // before it is shown, as showing only slides it vertically.
    if (!inputView_) {
        inputView_ = std::make_shared<TDTextInputView>(*context_.app);
        inputView_->setTextInputeViewFrame(view()->bounds());
        inputView_->setDelegate(this);
        // The reason panel covers the detail while it is asked for.
        ui::setOverlaysAnything(*inputView_);
        view()->addSubview(inputView_);
    }
    inputView_->showTextInputViewTitle("请输入驳回理由", "", kReasonPanelTag);
}

void TDTaskDetailViewController::completedToClickWithTag(int tag, const std::string& content, bool) {
    // The tag given when the panel was opened comes back here; an answer with another tag sends
    // nothing.
    if (tag == kReasonPanelTag)
        handleTask(statusType_, content);
}

void TDTaskDetailViewController::handleTask(const std::string& code, const std::optional<std::string>& reason) {
    Json request = {{"task_id", taskId_}, {"pro_circle_id", itemId_}, {"oper_type", code}};
    // The key is left out for the agree steps, which pass no reason, instead of being sent empty.
    if (reason)
        request["reason"] = *reason;
    ProjectPrompts(*context_.app).waitingStart("加载中...");
    context_.server->handleTask(request, [app = context_.app, screen = ui::alive(this), code](
                                             const Json& reply, const foundation::Status& error) {
        ProjectPrompts prompts(*app);
        if (!prompts.replied(reply, error, "desc"))
            return;
        // The toast appears even if the screen is gone by now, while the reload needs it alive.
        // The code is captured by value, since the caller's string may no longer exist when the
        // reply comes.
        prompts.toast(taskOperationToast(code));
        if (auto self = screen.lock())
            self->loadDetail();
    });
}

void TDTaskDetailViewController::applyForToEndItem(const Json& info) {
    const std::string subtype = memberText(info, "sybtype");
    // Notices of other circles are dropped. The check is by circle and not by task, so a step on
    // another task of the same circle also reloads this detail.
    if (memberText(info, "circleId") != itemId_)
        return;
    if (subtype == "1" || subtype == "2" || subtype == "3" || subtype == "4")
        loadDetail();
}

}  // namespace projects
