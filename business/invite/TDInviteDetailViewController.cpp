/*
 * Shows one invitation on a scrolling page, with the actions in a bar fixed below it. loadView
 * builds the page for one-line texts; each appearance then fetches the details, and showDetail
 * fills the labels, moves the blocks down where a text is taller and rebuilds the member grid.
 * createrPhone_, taken from the reply, serves both the call button and the mark on the manager's
 * item in the grid. Accept and refuse go through sendInviteDecision. The free functions keep the
 * layout arithmetic apart from the views.
 */
#include "business/invite/TDInviteDetailViewController.h"

#include <algorithm>
#include <cmath>

#include "app/MySingleton.h"
#include "app/avatar/AvatarLoader.h"
#include "business/BusinessRooms.h"
#include "business/BusinessServer.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "processes/found/TDFoundViewController.h"

namespace business {

using foundation::Json;
using foundation::localizedString;

namespace {

constexpr double kItemWidth = 70;
constexpr double kItemHeight = 80;
constexpr double kMarkWidth = 15;
// The item block with a one-line description; a longer one adds its height
// to the rows around it.
constexpr double kItemBlockHeight = 200;
// What the block needs besides the description: 200 less the 20 of its single line, so 180.
// showDetail adds the measured description height to it.
constexpr double kItemRows = kItemBlockHeight - 20;
constexpr double kMemberCaption = 40;
constexpr double kBarHeight = 50;
constexpr double kButtonWidth = 80;
const ui::Color kGreen = ui::Color::rgb255(52, 200, 148);
const ui::Color kDark = ui::Color::rgb255(52, 52, 52);
const ui::Color kGrey = ui::Color::rgb255(120, 120, 120);

std::string text(const Json& record, const char* key) {
    return foundation::jsonMemberTextOr(record, key, "");
}

std::shared_ptr<ui::Label> makeLabel(double size, const ui::Color& color, ui::Rect frame) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::system(size));
    label->setTextColor(color);
    label->setFrame(frame);
    return label;
}

// A white block with a caption at its left.
std::shared_ptr<ui::View> captioned(const char* caption, ui::Rect frame) {
    // The caption is 70 wide from x = 10, which is why the values that callers put beside it start
    // at 80.
    auto block = std::make_shared<ui::View>(frame);
    block->setBackgroundColor(ui::Color::white());
    block->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    block->addSubview(makeLabel(15, kGrey, {10, 10, 70, 20}));
    // back() is the label added on the line above, so the cast to Label holds; no other subview
    // may be added in between.
    static_cast<ui::Label&>(*block->subviews().back()).setText(localizedString(caption));
    return block;
}

// Wraps the text at `width` and rounds up, so that a fractional height does not cut the last line.
double measuredHeight(const std::string& value, double size, double width) {
    return std::ceil(ui::TextMeasurer::current().size(value, ui::Font::system(size), width).height);
}

}  // namespace

// The column is index % 4 and the row index / 4, with a gap on both outer sides too, hence five
// gaps. For a width of 320 the gap is 8, and index 5 lands at x = 86, y = 80. Below 280 the gap
// turns negative and the items overlap.
ui::Rect inviteMemberFrame(std::size_t index, double blockWidth) {
    const double gap = (blockWidth - 4 * kItemWidth) / 5;
    return {gap + (gap + kItemWidth) * static_cast<double>(index % 4),
            kItemHeight * static_cast<double>(index / 4), kItemWidth, kItemHeight};
}

// Adding 3 before the division rounds up to whole rows: 5 members take 2 rows, which gives 2 * 80
// + 40 = 200.
double inviteMemberBlockHeight(std::size_t count, double current) {
    if (count == 0)
        return current;
    return static_cast<double>((count + 3) / 4) * kItemHeight + kMemberCaption;
}

// The mark (15), a space of 4 and the name are centred together; the 2 taken off is half that
// space. A name 40 wide gives markX 5.5 and nameX 24.5 and ends at 64.5. Above 51 the three no
// longer fit into 70, so the mark goes to 0 and the name is held to the remaining 51.
CreaterMarkLayout createrMarkLayout(double nameWidth) {
    CreaterMarkLayout layout;
    if (nameWidth + 19 > kItemWidth) {
        layout.markX = 0;
        layout.nameWidth = 51;
    } else {
        layout.markX = (kItemWidth - nameWidth - kMarkWidth) / 2 - 2;
        layout.nameWidth = nameWidth;
    }
    layout.nameX = layout.markX + kMarkWidth + 4;
    return layout;
}

// Pending means three buttons and four equal gaps: a bar of 320 with buttons of 80 has gaps of 20
// and puts them at 20, 120 and 220. Otherwise the phone button spans the bar less 30 a side, and
// acceptX and refuseX stay 0 and are not to be used.
InviteButtonsLayout inviteButtonsLayout(bool pending, double barWidth, double buttonWidth) {
    InviteButtonsLayout layout;
    layout.pending = pending;
    layout.buttonWidth = buttonWidth;
    if (!pending) {
        layout.phoneX = 30;
        layout.phoneWidth = barWidth - 60;
        return layout;
    }
    const double gap = (barWidth - 3 * buttonWidth) / 4;
    layout.phoneX = gap;
    layout.phoneWidth = buttonWidth;
    layout.acceptX = buttonWidth + 2 * gap;
    layout.refuseX = 2 * buttonWidth + 3 * gap;
    return layout;
}

TDInviteDetailViewController::TDInviteDetailViewController(InviteContext context)
    : context_(withInviteDefaults(std::move(context))) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

void TDInviteDetailViewController::loadView() {
    auto root = makeRootView();
    setView(root);
    setTitle(localizedString("邀请详情"));
    const double W = root->bounds().width();
    const double H = root->bounds().height();
    scroll_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, W, H - kBarHeight});
    scroll_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    root->addSubview(scroll_);

    descLabel_ = makeLabel(17, kDark, {10, 10, W - 20, 20});
    descLabel_->setNumberOfLines(0);
    scroll_->addSubview(descLabel_);

    itemView_ = captioned("项目名称", {0, 40, W, kItemBlockHeight});
    itemLabel_ = makeLabel(15, kDark, {80, 10, W - 90, 20});
    itemView_->addSubview(itemLabel_);
    auto descCaption = makeLabel(15, kGrey, {10, 40, 70, 20});
    descCaption->setText(localizedString("项目描述"));
    itemView_->addSubview(descCaption);
    itemDescLabel_ = makeLabel(16, kDark, {10, 70, W - 20, 20});
    itemDescLabel_->setNumberOfLines(0);
    itemView_->addSubview(itemDescLabel_);
    // This row and the phone row below hang from the block's bottom edge through the flexible top
    // margin, so when showDetail makes the block taller they move down and leave room for the
    // description.
    leaderView_ = captioned("项目经理", {0, kItemBlockHeight - 100, W, 50});
    leaderView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    personLabel_ = makeLabel(15, kDark, {80, 10, W - 90, 20});
    leaderView_->addSubview(personLabel_);
    itemView_->addSubview(leaderView_);
    phoneView_ = captioned("联系电话", {0, kItemBlockHeight - 50, W, 50});
    phoneView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    phoneLabel_ = makeLabel(15, kDark, {80, 10, W - 90, 20});
    phoneView_->addSubview(phoneLabel_);
    itemView_->addSubview(phoneView_);
    scroll_->addSubview(itemView_);

    personBackView_ = captioned("项目成员", {0, itemView_->frame().maxY() + 10, W, 120});
    personListView_ = std::make_shared<ui::View>(ui::Rect{0, kMemberCaption, W, 80});
    personListView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    personBackView_->addSubview(personListView_);
    scroll_->addSubview(personBackView_);
    scroll_->setContentSize({W, personBackView_->frame().maxY()});

    bottomView_ = std::make_shared<ui::View>(ui::Rect{0, H - kBarHeight, W, kBarHeight});
    bottomView_->setBackgroundColor(ui::Color::white());
    bottomView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    root->addSubview(bottomView_);
    auto button = [this](const char* title, const ui::Color& color, void (TDInviteDetailViewController::*action)()) {
        auto b = std::make_shared<ui::Button>(ui::Rect{0, 8, kButtonWidth, 34});
        b->setTitle(localizedString(title));
        b->setTitleColor(ui::Color::white());
        b->setBackgroundColor(color);
        b->setCornerRadius(5);
        auto weak = ui::alive(this);
        b->addAction(ui::ControlEvent::TouchUpInside, [weak, action](ui::Control&) {
            if (auto self = weak.lock())
                ((*self).*action)();
        });
        bottomView_->addSubview(b);
        return b;
    };
    phoneBtn_ = button("联系经理", ui::Color::rgb255(80, 150, 230), &TDInviteDetailViewController::callLeader);
    sureBtn_ = button("同意", kGreen, &TDInviteDetailViewController::sureInvite);
    refuseBtn_ = button("拒绝", ui::Color::rgb255(230, 80, 80), &TDInviteDetailViewController::refuseInvite);
    // Comes after the three buttons are made, because it reads their frames. Until a reply says
    // the invitation is pending, only the call button shows.
    layoutButtons(false);
}

// Fetching here and not in loadView also brings the page up to date on the way back from a person
// card.
void TDInviteDetailViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    setUpBackButton(*this, [this] { popToPushView(); });
    getDetail();
}

void TDInviteDetailViewController::popToPushView() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

void TDInviteDetailViewController::getDetail() {
    MySingleton* app = context_.app;
    if (auto prompts = app->userPrompts())
        prompts->appWaitingStart(localizedString("加载中..."));
    context_.server->call(BusinessServer::Call::kLeadershipAuditDetails, Json{{"audit_id", inviteId_}},
                          [screen = ui::alive(this), app](const Json& reply, const foundation::Status& error) {
                              // Comes before the check on the screen: the waiting view belongs to
                              // the app and has to go even when this screen has closed.
                              if (auto prompts = app->userPrompts())
                                  prompts->appWaitingEnd();
                              auto self = screen.lock();
                              if (!self)
                                  return;
                              if (auto failure = businessFailure(reply, error)) {
                                  self->alert(*failure);
                                  return;
                              }
                              self->showDetail(reply);
                          });
}

void TDInviteDetailViewController::showDetail(const Json& reply) {
    if (!isViewLoaded())
        return;
    const double W = view()->bounds().width();
    descLabel_->setText(foundation::jsonMemberStringOr(reply, "BUSINESS_DETAILS"));
    itemLabel_->setText(foundation::jsonMemberStringOr(reply, "PRO_NAME"));
    itemDescLabel_->setText(foundation::jsonMemberStringOr(reply, "PRO_DESC"));
    personLabel_->setText(foundation::jsonMemberStringOr(reply, "PRO_MANAGER_NAME"));
    phoneLabel_->setText(text(reply, "MANAGER_PHONE"));
    // Has to be set before buildMembers, which looks for this number among the members. A reply
    // without one leaves the earlier number in place.
    if (auto phone = foundation::jsonMemberText(reply, "MANAGER_PHONE"))
        createrPhone_ = *phone;

    // The texts grow their blocks; a one-line text keeps the layout.
    ui::Rect desc = descLabel_->frame();
    ui::Rect item = itemView_->frame();
    const double descHeight = measuredHeight(descLabel_->text(), 17, desc.width());
    // A height of 61 puts the label's bottom at 71 and the item block at 81, instead of the 40
    // that loadView gave it.
    if (descHeight > 20) {
        desc.size.height = descHeight;
        descLabel_->setFrame(desc);
        item.origin.y = desc.maxY() + 10;
    }
    const double itemDescHeight = measuredHeight(itemDescLabel_->text(), 16, itemDescLabel_->frame().width());
    if (itemDescHeight > 20) {
        // A description 40 high makes the block 220: the label ends at 110, and the manager's row,
        // carried down with the bottom edge, starts at 120.
        item.size.height = itemDescHeight + kItemRows;
        ui::Rect label = itemDescLabel_->frame();
        label.size.height = itemDescHeight;
        itemDescLabel_->setFrame(label);
    }
    itemView_->setFrame(item);
    ui::Rect members = personBackView_->frame();
    members.origin.y = item.maxY() + 10;
    personBackView_->setFrame(members);

    layoutButtons(text(reply, "AUDIT_STATUS") == "0");
    memberAry_.clear();
    for (const Json& member : foundation::jsonMemberArray(reply, "PRO_MEMBERS")) {
        // Entries that are not objects are left out here, so that an item's index in the grid is
        // also its index in memberAry_.
        if (member.is_object())
            memberAry_.push_back(member);
    }
    buildMembers();
    // Comes last, because buildMembers may change the height of the member block.
    scroll_->setContentSize({W, personBackView_->frame().maxY()});
}

// The size is read back from the accept button's own frame, which keeps its width and height while
// hidden, so this can run repeatedly and in either state.
void TDInviteDetailViewController::layoutButtons(bool pending) {
    const InviteButtonsLayout layout =
        inviteButtonsLayout(pending, bottomView_->bounds().width(), sureBtn_->frame().width());
    const ui::Rect accept = sureBtn_->frame();
    phoneBtn_->setFrame({layout.phoneX, accept.origin.y, layout.phoneWidth, accept.height()});
    sureBtn_->setHidden(!pending);
    refuseBtn_->setHidden(!pending);
    if (pending) {
        sureBtn_->setFrame({layout.acceptX, accept.origin.y, layout.buttonWidth, accept.height()});
        refuseBtn_->setFrame({layout.refuseX, accept.origin.y, layout.buttonWidth, accept.height()});
    }
}

// Throws away the old items and builds one for each entry of memberAry_. With no members it stops
// before resizing, so the block keeps its height.
void TDInviteDetailViewController::buildMembers() {
    for (auto& item : items_)
        item->removeFromSuperview();
    items_.clear();
    if (memberAry_.empty())
        return;
    ui::Rect block = personBackView_->frame();
    block.size.height = inviteMemberBlockHeight(memberAry_.size(), block.height());
    personBackView_->setFrame(block);
    auto weak = ui::alive(this);
    for (std::size_t i = 0; i < memberAry_.size(); ++i) {
        const Json& member = memberAry_[i];
        auto item = std::make_shared<processes::TDItemListView>(inviteMemberFrame(i, block.width()));
        item->rightLineView()->setHidden(true);
        item->iconView()->setFrame({15, 8, 40, 40});
        const std::string phone = text(member, "PHONE_NO");
        // The loader is given a shared pointer while iconView() returns a plain one;
        // shared_from_this joins the ownership the view already has and does not start a second
        // count.
        auto icon = std::static_pointer_cast<ui::ImageView>(item->iconView()->shared_from_this());
        context_.app->avatarLoader().setImageWithID(icon, phone);
        ui::Label* name = item->nameLabel();
        name->setText(foundation::jsonMemberStringOr(member, "MEMBER_NAME"));
        name->setFont(ui::Font::system(12));
        name->setTextAlignment(ui::TextAlignment::Center);
        const double nameY = name->frame().origin.y;
        // The manager is recognised by phone number alone. Without a known number no item is
        // marked, and two members with the same number would both be.
        const bool creater = createrPhone_ && phone == *createrPhone_;
        item->createrView()->setHidden(!creater);
        if (creater) {
            const double w = ui::TextMeasurer::current()
                                 .size(name->text(), ui::Font::system(12), ui::kUnboundedWidth, 1)
                                 .width;
            const CreaterMarkLayout mark = createrMarkLayout(w);
            item->createrView()->setFrame({mark.markX, nameY + 1, kMarkWidth, 15});
            item->createrView()->setCornerRadius(3);
            name->setFrame({mark.nameX, nameY, mark.nameWidth, 20});
        } else {
            name->setFrame({0, nameY, kItemWidth, 20});
        }
        // The third member gets 3402. The tag is captured by value, and memberTapped turns it back
        // into an index.
        const int tag = kMemberTag + static_cast<int>(i);
        item->clickBtn()->setTag(tag);
        item->clickBtn()->addAction(ui::ControlEvent::TouchUpInside, [weak, tag](ui::Control&) {
            if (auto self = weak.lock())
                self->memberTapped(tag);
        });
        personListView_->addSubview(item);
        items_.push_back(item);
    }
}

// Subtracts kMemberTag and checks the result against the present list, so 3399 or a tag past the
// end is ignored. Nothing opens either when makePersonCard is unset or returns no card.
void TDInviteDetailViewController::memberTapped(int tag) {
    const int index = tag - kMemberTag;
    if (index < 0 || index >= static_cast<int>(memberAry_.size()) || !context_.makePersonCard)
        return;
    auto card = context_.makePersonCard(text(memberAry_[static_cast<std::size_t>(index)], "PHONE_NO"));
    if (!card)
        return;
    card->setHidesBottomBarWhenPushed(true);
    if (auto* nav = navigationController())
        nav->pushViewController(card, true);
}

// Does nothing until a reply has brought the manager's number.
void TDInviteDetailViewController::callLeader() {
    if (createrPhone_)
        context_.app->SwitchToGSM(*createrPhone_);
}

void TDInviteDetailViewController::sureInvite() {
    decide(kInviteAccept);
}

void TDInviteDetailViewController::refuseInvite() {
    decide(kInviteRefuse);
}

// The callback can use `this` directly because sendInviteDecision runs it only while the screen
// lives. After a failure the buttons stay for another try; after a success the bar goes back to
// the call button alone, without a new fetch.
void TDInviteDetailViewController::decide(const char* auditType) {
    sendInviteDecision(context_, ui::Alive<ui::ViewController>(this), inviteId_, itemId_, auditType,
                       [this](const std::optional<std::string>& failure) {
                           if (failure)
                               alert(*failure);
                           else if (isViewLoaded())
                               layoutButtons(false);
                       });
}

void TDInviteDetailViewController::alert(const std::string& message) {
    showBusinessAlert(*context_.app, message);
}

}  // namespace business
