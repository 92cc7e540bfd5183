/*
 * Shows one project on a scrolling page: its number, name, staff, description, entries to tasks
 * and feedback, its stage and, for the one who raised the business, a rating. viewDidLoad builds
 * the blocks once; each appearance subscribes to project steps and loads the detail again, and
 * fill spreads the reply over the views. stackBlocks must run after a change of the description or
 * of the feedback entry's height, since the lower blocks take their places from those above. The
 * record kept in dataDic_ links loading to what follows: rating takes its ids from it, and a step
 * notice the raiser's number. Callbacks that outlast a call hold the screen weakly and do nothing
 * to it once it is gone.
 */
#include "projects/detail/TDItemDetailViewController.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "chat/screen/project/ProjectRoomTables.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "projects/ProjectTexts.h"
#include "projects/ProjectViews.h"
#include "projects/feedback/TDFeedbackListViewController.h"
#include "projects/tasks/TDTaskListViewController.h"
#include "ui/controls/KRAlbumActionSheet.h"
#include "ui/controls/NavigationBarStyle.h"
#include "ui/controls/ScreenWaitingView.h"

namespace projects {

using foundation::Json;
using ui::Color;
using ui::Rect;

namespace {

constexpr double kEntryHeight = 40;
constexpr double kStageHeight = 80;
const Color kGreen = Color::rgb255(52, 200, 148);
const Color kCaption = Color::rgb255(153, 153, 153);
const Color kValue = Color::rgb255(51, 51, 51);

// Moves a view up or down and keeps its x and width; the height changes only when one is given.
void setY(ui::View& view, double y, std::optional<double> height = std::nullopt) {
    Rect f = view.frame();
    f.origin.y = y;
    if (height)
        f.size.height = *height;
    view.setFrame(f);
}

}  // namespace

// Places the creator's mark, 15 wide, and a name of width j with a gap of 4 between them. The two
// cases meet without a jump: at j = 61 the sum is exactly 80, and the centred layout gives 0, 19
// and 61, the same as the fixed one.
CreatorMarkLayout creatorMarkLayout(double j) {
    if (j + 19 > kPersonItemSize)
        return {0, 15 + 4, 61};
    // Centres mark, gap and name as one group: taking off 2 after halving equals counting the gap
    // of 4 in the sum. For j = 30 this leaves 15.5 free on either side.
    const double markX = (kPersonItemSize - j - 15) / 2 - 2;
    return {markX, markX + 15 + 4, j};
}

// The order carries meaning: rateWithButton turns the index into a level, best first, and
// commentItem takes the last title as the cancel button. A title added or moved here changes both.
const std::vector<std::string>& TDItemDetailViewController::statusAry() {
    static const std::vector<std::string> kTitles = {"非常满意", "满意", "一般", "不满意", "非常不满意", "取消"};
    return kTitles;
}

TDItemDetailViewController::TDItemDetailViewController(ProjectContext context, std::string itemId)
    : context_(context.resolved()), itemId_(std::move(itemId)) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

// Ends the subscription of a screen that is destroyed without having disappeared first.
TDItemDetailViewController::~TDItemDetailViewController() {
    context_.center->removeObserver(this);
}

// Builds a tappable row and adds it to scroll_, which must therefore exist already. The y given is
// provisional, as stackBlocks places the rows.
std::shared_ptr<ui::View> TDItemDetailViewController::entry(const std::string& title, double y,
                                                            std::function<void()> action) {
    const double w = view()->bounds().width();
    auto block = std::make_shared<ui::View>(Rect{0, y, w, kEntryHeight});
    block->setBackgroundColor(Color::white());
    // The feedback entry is folded to height 0; without clipping, its labels would still be drawn
    // outside it.
    block->setClipsToBounds(true);
    block->addSubview(makeLabel(15, kValue, {10, 10, w - 60, 20}, title));
    block->addSubview(makeLabel(15, kCaption, {w - 30, 10, 20, 20}, ">"));
    auto button = std::make_shared<ui::Button>(Rect{0, 0, w, kEntryHeight});
    button->addAction(ui::ControlEvent::TouchUpInside, [action = std::move(action)](ui::Control&) { action(); });
    // Added last, the button lies over both labels and takes a tap anywhere in the row.
    block->addSubview(button);
    scroll_->addSubview(block);
    return block;
}

void TDItemDetailViewController::viewDidLoad() {
    const double w = view()->bounds().width();
    view()->setBackgroundColor(Color::rgb255(239, 239, 239));
    scroll_ = std::make_shared<ui::ScrollView>(view()->bounds());
    scroll_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    view()->addSubview(scroll_);

    auto head = std::make_shared<ui::View>(Rect{0, 0, w, 170});
    head->setBackgroundColor(Color::white());
    scroll_->addSubview(head);
    head->addSubview(makeLabel(14, kCaption, {10, 8, 70, 20}, "商机编号"));
    itemNumberLabel_ = makeLabel(14, kValue, {80, 8, w - 90, 20});
    head->addSubview(itemNumberLabel_);
    itemNameLabel_ = makeLabel(17, Color::black(), {10, 32, w - 20, 24});
    itemNameLabel_->setFont(ui::Font::boldSystem(17));
    head->addSubview(itemNameLabel_);
    head->addSubview(makeLabel(14, kCaption, {10, 60, 70, 20}, "项目成员"));
    personNumLabel_ = makeLabel(14, kValue, {80, 60, w - 90, 20});
    head->addSubview(personNumLabel_);
    personScrollview_ = std::make_shared<ui::ScrollView>(Rect{0, 85, w, kPersonItemSize});
    personScrollview_->setShowsHorizontalScrollIndicator(false);
    head->addSubview(personScrollview_);

    // This y is the fixed point of the page: stackBlocks keeps it and works out the position of
    // each lower block from it.
    contentView_ = std::make_shared<ui::View>(Rect{0, 175, w, 70});
    contentView_->setBackgroundColor(Color::white());
    contentView_->addSubview(makeLabel(14, kCaption, {10, 5, 100, 20}, "项目描述"));
    contentLabel_ = makeLabel(14, kValue, {10, 30, w - 20, 20});
    // Zero means no limit on lines, which the measured height in stackBlocks relies on.
    contentLabel_->setNumberOfLines(0);
    contentView_->addSubview(contentLabel_);
    scroll_->addSubview(contentView_);

    auto weak = ui::alive(this);
    // Turns a method into a callback that holds the screen weakly. The screen owns its views and
    // they own their callbacks, so a strong reference would keep the screen alive for good.
    auto act = [weak](void (TDItemDetailViewController::*method)()) {
        return [weak, method] {
            if (auto s = weak.lock())
                ((*s).*method)();
        };
    };
    taskView_ = entry("任务列表", 250, act(&TDItemDetailViewController::pushToTaskView));
    feedbackView_ = entry("月度反馈", 295, act(&TDItemDetailViewController::pushToFeedBackView));

    statusView_ = std::make_shared<ui::View>(Rect{0, 335, w, kStageHeight});
    statusView_->setBackgroundColor(Color::white());
    scroll_->addSubview(statusView_);

    clickView_ = std::make_shared<ui::View>(Rect{10, 425, w - 20, 44});
    clickView_->setBackgroundColor(kGreen);
    clickView_->setCornerRadius(5);
    // Stays hidden until a reply or a notice shows that this user may rate.
    clickView_->setHidden(true);
    clickBtn_ = std::make_shared<ui::Button>(Rect{0, 0, w - 20, 44});
    clickBtn_->setTitle("评价项目");
    clickBtn_->setTitleColor(Color::white());
    clickBtn_->setCornerRadius(5);
    clickBtn_->addAction(ui::ControlEvent::TouchUpInside, [act](ui::Control&) {
        act(&TDItemDetailViewController::commentItem)();
    });
    clickView_->addSubview(clickBtn_);
    scroll_->addSubview(clickView_);
    // The description is still empty here, so this first layout uses the minimum text height.
    stackBlocks();
}

void TDItemDetailViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    setTitle(foundation::localizedString("项目详情"));
    // The cast holds because the controller handed back is the one passed in, this screen.
    observeProjectSteps(*context_.center, *this, [](ui::ViewController& s, const Json& info) {
        static_cast<TDItemDetailViewController&>(s).applyForToEndItem(info);
    });
    installBackButton(*this);
    // Both flags must agree; either one alone leaves the feedback entry closed.
    const bool business = context_.app->isCustomerCity() == "0" && context_.app->isAddBusiness() == "1";
    feedbackView_->setHidden(!business);
    Rect f = feedbackView_->frame();
    // The height goes to 0 together with hiding, and stackBlocks then closes the space.
    f.size.height = business ? kEntryHeight : 0;
    feedbackView_->setFrame(f);
    stackBlocks();
    loadDetail();
}

void TDItemDetailViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // Steps that happen while the screen is covered are not heard; the reload at the next
    // appearance picks up their result.
    stopObservingProjectSteps(*context_.center, *this);
}

void TDItemDetailViewController::loadDetail() {
    // The wait covers the detail only: ‹ still leaves it, and a reply that
    // comes after the detail went changes nothing and blames nothing.
    controls::screenWaitingStart(*this, foundation::localizedString("加载中..."));
    context_.server->projectDetail(Json{{"circle_id", itemId_}}, [app = context_.app, screen = ui::alive(this)](
                                                                     const Json& reply, const foundation::Status& error) {
        auto self = screen.lock();
        if (!self)
            return;
        // The wait ends before the reply is judged, so a failure lifts it too.
        controls::screenWaitingEnd(*self);
        const ReplyCheck check = checkReply(reply, error, "desc");
        // A failed load leaves the page as it was, with the values of an earlier reply if there
        // was one.
        if (!check.ok) {
            ProjectPrompts(*app).alert(check.failure);
            return;
        }
        self->fill(reply);
    });
}

// Spreads a checked reply over the page. The creator's number and the staff list must be set
// before fillStaff, which reads both, and the description before stackBlocks, which measures it.
void TDItemDetailViewController::fill(const Json& reply) {
    if (!scroll_)
        return;
    const Json& record = foundation::jsonElement(foundation::jsonMemberArray(reply, "PROJECT_DETAILS"), 0);
    createrPhone_ = memberText(record, "PROJECT_CREATE_PHONE");
    const Json& staff = foundation::jsonMemberArray(reply, "PROJECT_STAFF");
    memberAry_.assign(staff.begin(), staff.end());
    fillStaff();

    itemNumberLabel_->setText(memberText(record, "PROJECT_BUSINESS_ID"));
    itemNameLabel_->setText(memberWords(record, "CIRCLE_NAME"));
    // The number shown is the record's own count, not the size of the staff list.
    personNumLabel_->setText(memberText(record, "STAFF_NUM") + "人");
    contentLabel_->setText(memberWords(record, "CIRCLE_DESC"));
    stackBlocks();

    // Walks a copy of the list, because each removal changes the original.
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>(statusView_->subviews()))
        v->removeFromSuperview();
    const Rect area{0, 0, statusView_->bounds().width(), statusView_->bounds().height()};
    if (memberText(record, "PROJECT_TYPE") == "0") {
        // The strip is made once and reused: the loop above takes it off the page, and it is added
        // again after its stage is set. The progress line is made anew for each reply.
        if (!drawView_)
            drawView_ = std::make_shared<TDStatusView>(area);
        drawView_->setStatusForView(memberText(record, "PRO_LIFECIRCLE"));
        statusView_->addSubview(drawView_);
    } else if (context_.makeProgressLine) {
        pressView_ = context_.makeProgressLine({0, 0, area.width(), 80}, memberText(record, "PROJECT_STATUS"));
        // The factory may return nothing, which leaves the stage block empty.
        if (pressView_)
            statusView_->addSubview(pressView_);
    }
    const std::string me = context_.app->getUserMobile();
    // The entry needs status "3" and the raiser's number. Without the test for an empty number, a
    // user with none would match a record whose SJ_CREATEPHONE is empty.
    clickView_->setHidden(!(memberText(record, "PROJECT_STATUS") == "3" && !me.empty() &&
                            memberText(record, "SJ_CREATEPHONE") == me));
    // Kept beyond the reply, as rating and step notices come later.
    dataDic_ = record;
}

// Fills the strip and then adjusts each item; item i belongs to memberAry_[i], which the names,
// the mark and the tags depend on.
void TDItemDetailViewController::fillStaff() {
    auto items = fillPersonStrip(*personScrollview_, Json(memberAry_), "NAME", *context_.app, view()->bounds().width());
    auto weak = ui::alive(this);
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto& item = items[i];
        const std::string name = memberWords(memberAry_[i], "NAME");
        // An empty creator number marks nobody, even a member whose own number is empty.
        if (!createrPhone_.empty() && memberText(memberAry_[i], "PHONE_NO") == createrPhone_) {
            // Measured in the font the item draws it with, so that a name that fits is never cut.
            const double j = ui::TextMeasurer::current().size(name, item->nameLabel()->font(), 1e6).width;
            const CreatorMarkLayout layout = creatorMarkLayout(j);
            Rect nameFrame = item->nameLabel()->frame();
            item->createrView()->setHidden(false);
            item->createrView()->setFrame({layout.markX, nameFrame.origin.y + 1.5, 15, 15});
            // Half of the side of 15, which makes the mark round.
            item->createrView()->setCornerRadius(7.5);
            item->nameLabel()->setFrame({layout.nameX, nameFrame.origin.y, layout.nameWidth, nameFrame.height()});
            item->nameLabel()->setTextAlignment(ui::TextAlignment::Left);
        } else {
            // Other members have no mark, so the name gets the item's whole width.
            Rect nameFrame = item->nameLabel()->frame();
            item->nameLabel()->setFrame({0, nameFrame.origin.y, kPersonItemSize, nameFrame.height()});
            item->nameLabel()->setTextAlignment(ui::TextAlignment::Center);
        }
        // The tag carries the list position: the second member gets offset + 1, and
        // pushToPersonInfoView subtracts the offset to reach index 1.
        const int tag = kStaffTagOffset + static_cast<int>(i);
        item->clickBtn()->setTag(tag);
        item->clickBtn()->addAction(ui::ControlEvent::TouchUpInside, [weak, tag](ui::Control&) {
            if (auto s = weak.lock())
                s->pushToPersonInfoView(tag);
        });
    }
}

// The blocks follow each other down the page; the description grows with
// its text, the feedback entry is 0 high where it is not offered.
void TDItemDetailViewController::stackBlocks() {
    // Measured at size 14 and at the label's own width, as the label draws it; another font or
    // width here would cut the text or leave a gap.
    const double h = ui::TextMeasurer::current()
                         .size(contentLabel_->text(), ui::Font::system(14), contentLabel_->frame().width())
                         .height;
    // An empty or very short description still takes one line of 20.
    const double textHeight = std::max(h, 20.0);
    Rect text = contentLabel_->frame();
    text.size.height = textHeight;
    contentLabel_->setFrame(text);
    // The 50 is the 30 above the text, caption included, and 20 below. With one line the block is
    // 70 high and ends at 245; the tasks follow to 285, the feedback from 290 to 330, the stage
    // from 335 to 415 and the rating at 425. With the feedback hidden, the stage starts at 290.
    setY(*contentView_, contentView_->frame().origin.y, textHeight + 50);
    setY(*taskView_, contentView_->frame().maxY());
    setY(*feedbackView_, taskView_->frame().maxY() + 5);
    setY(*statusView_, feedbackView_->frame().maxY() + (feedbackView_->isHidden() ? 0 : 5));
    setY(*clickView_, statusView_->frame().maxY() + 10);
    // The content is at least as high as the visible area. The rating's place is counted even
    // while it is hidden, so showing it needs no new layout.
    scroll_->setContentSize(
        {scroll_->bounds().width(), std::max(clickView_->frame().maxY() + 10, scroll_->bounds().height())});
}

void TDItemDetailViewController::pushToTaskView() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<TDTaskListViewController>(context_, itemId_), true);
}

void TDItemDetailViewController::pushToFeedBackView() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<TDFeedbackListViewController>(context_, itemId_), true);
}

void TDItemDetailViewController::pushToPersonInfoView(int tag) {
    const int index = tag - kStaffTagOffset;
    // The sign is tested before the cast, since a negative index would become a huge unsigned one.
    // A tag beyond the current list or a missing card factory ends here too.
    if (index < 0 || static_cast<std::size_t>(index) >= memberAry_.size() || !context_.makePersonCard)
        return;
    auto* nav = navigationController();
    auto card = context_.makePersonCard(memberText(memberAry_[static_cast<std::size_t>(index)], "PHONE_NO"));
    if (nav && card)
        nav->pushViewController(card, true);
}

// Offers the titles in the order of statusAry, so a button's index is also the index of its title.
// The sheet is held in sheet_, where ratingSheet finds it.
void TDItemDetailViewController::commentItem() {
    auto sheet = std::make_shared<ui::ActionSheet>("");
    for (const std::string& title : statusAry())
        sheet->addButtonWithTitle(foundation::localizedString(title));
    sheet->setCancelButtonIndex(static_cast<int>(statusAry().size()) - 1);
    sheet_ = std::make_shared<KRAlbumActionSheet>();
    sheet_->setActionSheet(sheet);
    auto weak = ui::alive(this);
    sheet_->setHandleSelectEvent([weak](int index) {
        if (auto s = weak.lock())
            s->rateWithButton(index);
    });
    sheet_->showInView(view());
}

std::shared_ptr<ui::ActionSheet> TDItemDetailViewController::ratingSheet() const {
    // Null until the rating has been opened once.
    return sheet_ ? sheet_->actionSheet() : nullptr;
}

void TDItemDetailViewController::rateWithButton(int index) {
    // Lets through only the five ratings; the cancel button, index 5, and a negative index send
    // nothing.
    if (index < 0 || index > 4)
        return;
    // Index 0 gives level "5" and index 4 gives "1", sent as text.
    Json request = {{"oper_type", "4"}, {"com_level", std::to_string(5 - index)}};
    // The ids exist only after a detail has been filled in.
    if (dataDic_.is_object()) {
        request["business_id"] = memberText(dataDic_, "BUSINESS_ID");
        request["pro_circle_id"] = memberText(dataDic_, "CIRCLE_ID");
        request["question_id"] = memberText(dataDic_, "QUESTION_ID");
    }
    ProjectPrompts(*context_.app).waitingStart("加载中...");
    context_.server->endItem(request, [app = context_.app, screen = ui::alive(this)](const Json& reply,
                                                                                    const foundation::Status& error) {
        ProjectPrompts prompts(*app);
        // On a failure or refusal the entry stays visible, so the rating can be tried again.
        if (!prompts.replied(reply, error, "desc"))
            return;
        // Only the hiding needs the screen; the success message appears even if the user has left
        // it.
        if (auto self = screen.lock(); self && self->clickView_)
            self->clickView_->setHidden(true);
        prompts.toast("评价成功");
    });
}

// Takes a project step into account without a reload. Notices for other projects and subtypes
// other than "1" are ignored, as is one that comes before the views are built.
void TDItemDetailViewController::applyForToEndItem(const Json& info) {
    if (memberText(info, "circleId") != itemId_ || memberText(info, "sybtype") != "1" || !clickView_)
        return;
    // The live notice ("1" closed, "2" finished) and the stored one ("7",
    // "8") mean the same step.
    const auto state = projectroom::projectStateAfter(memberText(info, "sybtype"), memberText(info, "state"));
    // A state that maps to no step leaves the entry as it is.
    if (!state)
        return;
    const std::string me = context_.app->getUserMobile();
    // The same test of the user as in fill; the status is not read from dataDic_, because the
    // notice itself tells the new state.
    const bool rater = !me.empty() && memberText(dataDic_, "SJ_CREATEPHONE") == me;
    if (*state == projectroom::kProjectClosed)
        clickView_->setHidden(!rater);
    else if (*state == projectroom::kProjectFinished)
        clickView_->setHidden(true);
}

}  // namespace projects
