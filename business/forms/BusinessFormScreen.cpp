/*
 * Runs the shared part of a business item's form: the table, the bar buttons that lead to the
 * item's two rooms, the rating button at the bottom and the requests behind them. businessState
 * steers what is shown; it is taken from the loaded detail or, while there is none, from the
 * service desk's stored notice. While the form is visible an observer watches new messages, and
 * with a detail loaded, a notice that differs from seenNotice_ loads it again. Server replies hold
 * the form weakly, so they may arrive after it has gone. isReload_ remembers a change to be
 * reported on leaving.
 */
#include "business/forms/BusinessFormScreen.h"

#include <algorithm>

#include "app/ListNewMessage.h"
#include "app/MySingleton.h"
#include "business/BusinessRooms.h"
#include "business/BusinessServer.h"
#include "business/TDBusiness.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "processes/status/TDShortProStatusViewController.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/KRAlbumActionSheet.h"
#include "ui/controls/NavigationBarStyle.h"
#include "ui/controls/ScreenWaitingView.h"

namespace business {

using foundation::Json;
using foundation::localizedString;

namespace {

constexpr double kBottomHeight = 60;

// A missing member reads as an empty text, so callers need no check of their own.
std::string text(const Json& record, const char* key) {
    return foundation::jsonMemberTextOr(record, key, "");
}

}  // namespace

// Runs in the constructor's initializer, so context_ already has its defaults when the
// constructor's body starts.
BusinessFormContext withDefaults(BusinessFormContext context) {
    fillDefaults(context.app, context.store, context.server, context.center);
    return context;
}

// Decides two things separately: which rooms the bar offers and which rating the bottom button
// asks for. State "17" gives the desk alone and the business rating, "3" gives the package and the
// item rating, and "2" gives the package with no rating.
FormButtons formButtonsOfState(const std::string& state) {
    FormButtons buttons;
    buttons.serviceDeskOnly =
        state == "0" || state == "1" || state == "15" || state == "16" || state == "17" || state == "18";
    if (state == "17")
        buttons.endTag = kEndBusinessTag;
    else if (state == "3")
        buttons.endTag = kEndItemTag;
    return buttons;
}

// Translates a notice's state into a form state, for use while no detail is loaded. "15" to "18"
// pass through, "7" becomes "3" and "8" becomes "4". Anything else counts as "2", and so does the
// empty text of a missing notice.
std::string stateOfNotice(const std::string& noticeState) {
    if (noticeState == "15" || noticeState == "16" || noticeState == "17" || noticeState == "18")
        return noticeState;
    if (noticeState == "7")
        return "3";
    if (noticeState == "8")
        return "4";
    return "2";
}

BusinessFormScreen::BusinessFormScreen(BusinessFormContext context)
    : context_(withDefaults(std::move(context))) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

BusinessFormScreen::~BusinessFormScreen() {
    context_.center->removeObserver(this);
    // The table is shared with the view hierarchy and may outlive the form, so its pointers back
    // to the form are cleared.
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
}

// Outside show mode only the table is built. bottomView_, endBtn_ and both bar buttons stay null
// then, which is why the methods that use them check for it first.
void BusinessFormScreen::buildShowScreen(std::shared_ptr<ui::View> root) {
    table_ = std::make_shared<ui::TableView>(root->bounds());
    table_->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    table_->setBackgroundColor(ui::Color::rgb255(242, 242, 242));
    table_->setDataSource(this);
    table_->setDelegate(this);
    root->addSubview(table_);
    if (!showMode_)
        return;
    bottomView_ = std::make_shared<ui::View>();
    bottomView_->setBackgroundColor(ui::Color::rgb255(242, 242, 242));
    // Stays hidden, and without a frame, until chooseIsShowBottomView knows the state.
    bottomView_->setHidden(true);
    endBtn_ = std::make_shared<ui::Button>();
    endBtn_->setTitle(localizedString("评价并结束"));
    endBtn_->setTitleColor(ui::Color::white());
    endBtn_->setBackgroundColor(ui::Color::rgb255(52, 200, 148));
    endBtn_->setCornerRadius(5);
    auto weak = ui::alive(this);
    endBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock())
            self->endBusiness();
    });
    bottomView_->addSubview(endBtn_);
    root->addSubview(bottomView_);
    auto button = [weak](const char* title, bool desk) {
        auto view = std::make_shared<processes::TDShortProDetailRightView>();
        // Three characters: a point smaller than the status screen's two.
        view->setTitle(localizedString(title), 14);
        // Both buttons share this handler; desk picks the room. The weak handle keeps the button,
        // which the form owns, from owning the form in turn.
        view->handleTapRightBtnEvent = [weak, desk] {
            auto self = weak.lock();
            if (!self)
                return;
            if (desk)
                self->pushToIMInfoVC();
            else
                self->pushToICTIMInfoVC();
        };
        return view;
    };
    queRight_ = button("服务台", true);
    itemRight_ = button("项目包", false);
}

void BusinessFormScreen::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (!showMode_)
        return;
    auto* nav = navigationController();
    setUpBackButton(*this, [this] { popToPushView(); });
    auto weak = ui::alive(this);
    setTitle(businessTitle);
    // The number is read whole (it is copied and quoted): beside two bar
    // buttons it takes a smaller font rather than an ellipsis.
    navigationItem().setTitleMinimumFontSize(12);
    // The strip lies in the navigation bar, which other screens share, so it is added at each
    // appearance and taken out again in viewWillDisappear.
    if (nav && !titleView_) {
        // Over the bar's title: a long press copies the number.
        const double W = nav->navigationBar()->bounds().width();
        // On a bar 375 points wide the strip covers 50 to 305, leaving 70 at the right for the
        // buttons. The max keeps the width from going negative on a narrow bar.
        titleView_ = std::make_shared<ui::View>(ui::Rect{50, 0, std::max(0.0, W - 120), 44});
        titleView_->setBackgroundColor(ui::Color::clear());
        auto press = std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& r) {
            auto self = weak.lock();
            // A long press reports further states as it goes on and ends; acting on Began alone
            // copies once per press.
            if (self && r.state() == ui::GestureState::Began)
                self->copyBusinessNum();
        });
        titleView_->addGestureRecognizer(press);
        nav->navigationBar()->addSubview(titleView_);
    }
    // Back from a screen that covered it (the service desk, the package):
    // what the server said meanwhile counts as if the form had been open.
    if (appeared_ && storedNotice() != seenNotice_) {
        // This path also updates seenNotice_. The first appearance takes the other branch and only
        // notes the notice it starts from.
        refreshWhenBusinessStatusChanged();
    } else {
        resetMessBtnAndBottomBtn();
        seenNotice_ = storedNotice();
    }
    appeared_ = true;
    // Removed before it is added, so two appearances without a disappearance between them still
    // leave one observer.
    context_.center->removeObserver(this);
    // The project package's messages renew the badges; the service desk's
    // business notices move the item on (to a circle, to its rating).
    context_.center->addObserver(this, "ListNewMessage", [weak](const foundation::Notification& n) {
        auto self = weak.lock();
        if (!self)
            return;
        bool ours = false;
        bool named = false;
        for (const auto& object : app::listNewMessageObjects(n)) {
            const std::string jid = foundation::jsonText(foundation::jsonElement(object, 1)).value_or("");
            // A post that names only other conversations is ignored, even if the stored notice has
            // changed; the notice is consulted only when no object carries a JID.
            named = named || !jid.empty();
            ours = ours || (!jid.empty() && (jid == self->itemGroupId || jid == self->queGroupId));
        }
        // A post that names no conversation (a room removed): the desk's
        // stored notice says whether the item moved.
        if (!named && self->storedNotice() != self->seenNotice_)
            ours = true;
        if (!ours)
            return;
        // Only the message that finds the counter at 0 schedules a refresh. With five messages in
        // a second, the first schedules it and the other four merely count; the block then resets
        // the counter for the next burst.
        if (self->refreshCount_++ > 0)
            return;
        // One refresh a second after the first message of a burst.
        foundation::DispatchQueue::main()->asyncAfter(std::chrono::seconds(1), [self] {
            if (self->refreshCount_ == 0)
                return;
            self->refreshCount_ = 0;
            self->refreshWhenBusinessStatusChanged();
        });
    });
}

void BusinessFormScreen::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // Nothing is heard while the form is covered. What arrives meanwhile is found by comparing
    // storedNotice() with seenNotice_ at the next appearance.
    context_.center->removeObserver(this);
    if (titleView_) {
        titleView_->removeFromSuperview();
        titleView_.reset();
    }
}

// The state follows the detail at once, but the buttons do not: resetMessBtnAndBottomBtn has to
// run afterwards to show it.
void BusinessFormScreen::setInfoDic(Json detail) {
    infoDic_ = std::move(detail);
    businessState = stateOfDetail(*infoDic_);
}

// The store is asked for at each call and may be absent, so roomUnread is handed a pointer that
// can be null.
std::int64_t BusinessFormScreen::unreadOf(const std::string& jid) const {
    auto store = context_.store ? context_.store() : nullptr;
    return roomUnread(store.get(), jid);
}

// Brings the bar buttons, their badges and the bottom button in line with the current state and
// unread counts. It can be called at any time, since it does nothing before the buttons exist.
void BusinessFormScreen::resetMessBtnAndBottomBtn() {
    if (!showMode_ || !queRight_)
        return;
    // A loaded detail outranks whatever state a notice has set.
    if (infoDic_)
        businessState = stateOfDetail(*infoDic_);
    const std::int64_t desk = unreadOf(queGroupId);
    const FormButtons buttons = formButtonsOfState(businessState);
    auto item = [](const std::shared_ptr<ui::View>& view) { return std::make_shared<ui::BarButtonItem>(view); };
    auto space = [] {
        auto fixed = std::make_shared<ui::BarButtonItem>();
        fixed->setWidth(10);
        return fixed;
    };
    queRight_->setBadegeNum(desk);
    // In a desk-only state the desk is always offered. Otherwise the package is, and the desk
    // joins it only while it has unread messages: with 0 unread there is one button, with 1 there
    // are two.
    if (buttons.serviceDeskOnly) {
        navigationItem().setRightBarButtonItems({space(), item(queRight_)});
    } else {
        itemRight_->setBadegeNum(unreadOf(itemGroupId));
        if (desk >= 1)
            navigationItem().setRightBarButtonItems({item(itemRight_), item(queRight_)});
        else
            navigationItem().setRightBarButtonItems({space(), item(itemRight_)});
    }
    chooseIsShowBottomView(businessState);
}

// Lays out the table and the bottom bar for the state. The button's tag records which rating a tap
// starts, and endBusiness reads it from there.
void BusinessFormScreen::chooseIsShowBottomView(const std::string& state) {
    const double W = view()->bounds().width();
    const double H = view()->bounds().height();
    int tag = formButtonsOfState(state).endTag;
    // The item's rating needs the loaded detail's ids: never sent without them.
    if (tag == kEndItemTag && !infoDic_)
        tag = 0;
    bottomView_->setHidden(tag == 0);
    endBtn_->setTag(tag);
    if (tag == 0) {
        table_->setFrame({0, 0, W, H});
        return;
    }
    bottomView_->setFrame({0, H - kBottomHeight, W, kBottomHeight});
    endBtn_->setFrame({20, 10, W - 40, kBottomHeight - 20});
    // The table gives up exactly the bar's height, so the bar covers no row. For a view of 375 by
    // 600 the table is 540 high, and the button is 335 by 40 inside the 60-point bar.
    table_->setFrame({0, 0, W, H - kBottomHeight});
}

// The state in the desk room's stored notice; empty when there is no store or the notice has no
// state. It is compared with seenNotice_ to tell whether the item has moved.
std::string BusinessFormScreen::storedNotice() const {
    auto store = context_.store ? context_.store() : nullptr;
    return store ? text(store->TDGetShortProDicInfoByJID(queGroupId, std::string("1006")), "state")
                 : std::string();
}

void BusinessFormScreen::refreshWhenBusinessStatusChanged() {
    const std::string notice = storedNotice();
    // Without a detail the notice alone gives the state. With one, the notice is only a signal to
    // load again, and businessState keeps following the old detail until the new one is set.
    if (!infoDic_) {
        businessState = stateOfNotice(notice);
    } else if (notice != seenNotice_) {
        // The item moved on while the form was open: the detail says where
        // it stands now (the project package once it is in a circle).
        getBusinessDetail();
    }
    // Noted even though the reply may still be on its way, so the same notice does not start a
    // second load.
    seenNotice_ = notice;
    resetMessBtnAndBottomBtn();
}

void BusinessFormScreen::resetSelfMsgUnLook(const std::string& jid) {
    auto store = context_.store ? context_.store() : nullptr;
    if (!store)
        return;
    // A business item's conversation is its room, whatever else shares the JID.
    const std::string mode = "room";
    // The count is taken before the store is updated, because the badge has to drop by the number
    // that was unread until now. With nothing unread, the badge, the server and the store are left
    // alone.
    const std::int64_t count = unreadOf(jid);
    if (count <= 0)
        return;
    if (context_.reduceBadge)
        context_.reduceBadge(count, jid);
    if (context_.reportRead)
        context_.reportRead(jid, mode);
    store->updateMEssageListForPhoneIdLook(mode, jid, std::string("0"));
}

void BusinessFormScreen::roomReported(bool changed) {
    isReload_ = changed;
    // Both rooms report here. A change is remembered for the screen below as well, which
    // popToPushView tells on leaving.
    if (changed)
        getBusinessDetail();
}

void BusinessFormScreen::pushToIMInfoVC() {
    // Without a business room id or a factory for the chat, the tap does nothing.
    if (!isBusinessItemRoomID(queGroupId) || !context_.makeChat)
        return;
    IMChatOpening opening;
    opening.imMode = "room";
    opening.imJID = queGroupId;
    opening.imComeFrom = "IM";
    opening.imViewType = IMChatOpening::kBusiness;
    opening.businessId = businessId;
    opening.isShowQuestionMsg = false;
    opening.queState = businessState;
    opening.otherName = title();
    opening.businessType = projectType;
    auto weak = ui::alive(this);
    // Called by the chat, possibly after this form has gone, hence the weak handle.
    opening.isReloadTableView = [weak](bool changed) {
        if (auto self = weak.lock())
            self->roomReported(changed);
    };
    auto chat = context_.makeChat(opening);
    if (!chat)
        return;
    // Marked as read only once the chat exists; if the factory returns null, the badge and the
    // unread count stay as they were.
    resetSelfMsgUnLook(queGroupId);
    if (auto* nav = navigationController())
        nav->pushViewController(std::move(chat), true);
}

// Like pushToIMInfoVC, but for the project package's room, with the item's ids passed along from
// the detail.
void BusinessFormScreen::pushToICTIMInfoVC() {
    if (!isICTRoomID(itemGroupId) || !context_.makeProjectRoom)
        return;
    ProjectRoomOpening room;
    room.imJID = itemGroupId;
    room.imBusinessId = businessId;
    room.businessType = projectType;
    room.imCProjectState = businessState;
    // The form's title is the number the user knows the item by.
    room.businessNumber = businessTitle;
    // Values of the detail stay unset while no detail is loaded.
    if (infoDic_) {
        room.imCircleId = text(*infoDic_, "PROJECT_ID");
        room.businessNo = text(*infoDic_, itemQuestionKey().c_str());
        room.imCreatPhone = text(*infoDic_, creatorPhoneKey().c_str());
        room.otherName = text(*infoDic_, "PROJECT_CIRCLE_NAME");
    }
    auto weak = ui::alive(this);
    room.isReloadTableView = [weak](bool changed) {
        if (auto self = weak.lock())
            self->roomReported(changed);
    };
    // Checked after the detail's values are in, and before a screen is built or anything is marked
    // as read.
    if (!room.opensRoom())
        return;
    auto screen = context_.makeProjectRoom(room);
    if (!screen)
        return;
    resetSelfMsgUnLook(itemGroupId);
    if (auto* nav = navigationController())
        nav->pushViewController(std::move(screen), true);
}

void BusinessFormScreen::endBusiness() {
    // The tag was set by chooseIsShowBottomView. Any other value, such as the 0 of a hidden
    // button, opens no sheet.
    const int tag = endBtn_ ? endBtn_->tag() : 0;
    if (tag != kEndBusinessTag && tag != kEndItemTag)
        return;
    auto sheet = std::make_shared<ui::ActionSheet>("");
    const ChoiceList titles = TDBusiness::instance().getStatusAry();
    // The last title is left out here and becomes the cancel button. Four titles, for example,
    // give choices 0 to 2 and cancel at index 3.
    for (std::size_t i = 0; i + 1 < titles.size(); ++i)
        sheet->addButtonWithTitle(localizedString(titles[i]));
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(localizedString(titles.back())));
    sheet->setTag(tag);
    sheet_ = std::make_shared<KRAlbumActionSheet>();
    sheet_->setActionSheet(sheet);
    auto weak = ui::alive(this);
    // The tag is captured when the sheet opens, so a refresh that changes the button meanwhile
    // does not change which request the choice sends.
    sheet_->setHandleSelectEvent([weak, tag](int index) {
        auto self = weak.lock();
        if (!self)
            return;
        auto keep = std::move(self->sheet_);  // this block belongs to it
        // A button that stands for no rating, such as cancel, gives no level, and nothing is sent.
        const auto level = ratingLevelOfButton(index);
        if (!level)
            return;
        if (tag == kEndBusinessTag)
            self->endBusinessAction(*level);
        else
            self->endItem(*level);
    });
    sheet_->showInView(view());
}

std::shared_ptr<ui::ActionSheet> BusinessFormScreen::currentSheet() const {
    return sheet_ ? sheet_->actionSheet() : nullptr;
}

void BusinessFormScreen::endBusinessAction(const std::string& level) {
    waiting("加载中...");
    auto weak = ui::alive(this);
    context_.server->call(BusinessServer::Call::kApplyFinishOrFinsh,
                          Json{{"oper_type", "18"},
                               {"com_level", level},
                               {"business_id", businessId},
                               {"sj_type", projectType}},
                          [weak, app = context_.app](const Json& reply, const foundation::Status& error) {
                              // The wait covers the whole app, so it has to end even when the form
                              // has gone; that is why the app is captured beside the weak handle.
                              if (auto self = weak.lock())
                                  self->ended(reply, error);
                              else if (auto prompts = app->userPrompts())
                                  prompts->appWaitingEnd();
                          });
}

void BusinessFormScreen::endItem(const std::string& level) {
    // Two of the request's ids come from the detail. The button stays hidden without one, and this
    // check keeps the rule for other callers.
    if (!infoDic_)
        return;
    waiting("加载中...");
    auto weak = ui::alive(this);
    context_.server->call(BusinessServer::Call::kApplyClosureAndClosure,
                          Json{{"oper_type", "4"},
                               {"com_level", level},
                               {"business_id", businessId},
                               {"pro_circle_id", text(*infoDic_, "PROJECT_ID")},
                               {"question_id", text(*infoDic_, itemQuestionKey().c_str())}},
                          [weak, app = context_.app](const Json& reply, const foundation::Status& error) {
                              if (auto self = weak.lock())
                                  self->ended(reply, error);
                              else if (auto prompts = app->userPrompts())
                                  prompts->appWaitingEnd();
                          });
}

// Both ratings finish here. The wait ends first, so it is gone whether an alert or the success
// hint follows.
void BusinessFormScreen::ended(const Json& reply, const foundation::Status& error) {
    waitingEnd();
    if (auto failure = businessFailure(reply, error, "desc")) {
        alert(*failure);
        return;
    }
    if (auto prompts = context_.app->userPrompts())
        prompts->showHint(localizedString("评价成功"));
    // Marks the change for the screen below and loads the item again, since a rating can move it
    // to a state with other buttons.
    isReload_ = true;
    getBusinessDetail();
}

void BusinessFormScreen::copyBusinessNum() {
    // The title is the number the user sees; the detail's own member stands in only when the title
    // is empty.
    std::string number = businessTitle;
    if (number.empty() && infoDic_)
        number = text(*infoDic_, "BUSINESS_TITILE");
    ui::Pasteboard::general().setString(number);
    if (auto prompts = context_.app->userPrompts())
        prompts->showHint(localizedString("商机单号已复制"));
}

void BusinessFormScreen::popToPushView() {
    // Reported before the pop, while this form is still in place, and only if a rating or a room
    // changed something.
    if (isReload_ && isReloadTableView)
        isReloadTableView(true);
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

// Sends one call and hands a good reply to loaded. The form is passed in as a reference, so
// callers need not capture it, and loaded runs only while the form is alive. A null waitingText
// means no wait is shown.
void BusinessFormScreen::request(BusinessServer::Call call, Json fields, const char* waitingText,
                                 std::function<void(BusinessFormScreen&, const Json&)> loaded) {
    // The detail's wait covers the form only: ‹ still leaves it, and a reply
    // that comes after the form went changes nothing and blames nothing.
    if (waitingText && isViewLoaded())
        controls::screenWaitingStart(*this, localizedString(waitingText));
    auto weak = ui::alive(this);
    context_.server->call(call, std::move(fields),
                          [weak, loaded = std::move(loaded)](const Json& reply,
                                                             const foundation::Status& error) {
                              auto self = weak.lock();
                              if (!self)
                                  return;
                              // Ended before the reply is judged, so a failure does not leave the
                              // wait standing behind its alert.
                              controls::screenWaitingEnd(*self);
                              if (auto failure = businessFailure(reply, error)) {
                                  self->alert(*failure);
                                  return;
                              }
                              loaded(*self, reply);
                          });
}

// The prompts may be absent; the message is then dropped without further effect.
void BusinessFormScreen::alert(const std::string& message) {
    if (auto prompts = context_.app->userPrompts())
        prompts->showAlert({localizedString("温馨提示"), message, localizedString("确定"), {}, 0}, nullptr);
}

// Shows the app-wide wait, unlike request(), which covers this form only. Each use needs a
// matching end, either through waitingEnd or, once the form has gone, through the captured app.
void BusinessFormScreen::waiting(const char* text) {
    if (auto prompts = context_.app->userPrompts())
        prompts->appWaitingStart(localizedString(text));
}

void BusinessFormScreen::waitingEnd() {
    if (auto prompts = context_.app->userPrompts())
        prompts->appWaitingEnd();
}

}  // namespace business
