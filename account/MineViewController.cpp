/*
 * Runs the personal page: a grouped table whose rows each carry the member function a tap calls.
 * Every appearance rebuilds the rows from the user's entitlement and from the routes supplied,
 * then reloads the table, so drawing and taps must index the same sections_. The unread red-packet
 * count is read through a route and redrawn on its own when a notice arrives. Alerts and action
 * sheets report back through shared delegate methods that tell them apart by tag. Inviting
 * colleagues runs from a sheet to a picker, whose ticks fill selectUserInfo_, and from there to a
 * mail or text composer.
 */
#include "account/MineViewController.h"

#include <algorithm>

#include "account/AccountResources.h"
#include "account/MinePersonCell.h"
#include "account/MineRedPacketsViewController.h"
#include "account/ModifyPasswordController.h"
#include "account/TDAboutViewController.h"
#include "account/V334RegisterViewController.h"
#include "app/MySingleton.h"
#include "app/services/UserPrompts.h"
#include "app/neighbours/ServerClient.h"
#include "net/ReplyCheck.h"
#include "app/services/MessageComposer.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "app/MySingletonCustomInfo.h"
#include "app/services/MailComposer.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "store/messages/IMDBAction.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"

namespace account {

using foundation::Json;
using foundation::localizedString;

namespace {

// For the person row at the top; the other rows take kRowHeight.
constexpr double kHeaderRowHeight = 95;
constexpr double kRowHeight = 45;
constexpr double kGapHeight = 15;

// A member that is absent or cannot be read as text comes back as "", so callers can compare
// without checking first.
std::string textMember(const Json& reply, const char* member) {
    return foundation::jsonMemberString(reply, member).value_or("");
}

// Why a text message cannot be written here: 1, the device sends none; 2,
// its system is too old for the in-app composer.
void sayWhyNoTextMessage(int ability) {
    // Any other code passes without an alert.
    if (ability == 1)
        showPlainAccountAlert(localizedString("该设备没有短信功能"), localizedString("确定"));
    else if (ability == 2)
        showPlainAccountAlert(localizedString("该设备iOS版本过低,iOS4.0以上才支持程序内发送短信"),
                              localizedString("确定"));
}

}  // namespace

MineViewController::MineViewController(AccountContext context, Routes routes)
    : context_(context.resolved()), routes_(std::move(routes)) {}

// The observer is registered under this pointer, so it has to be withdrawn before the address can
// be reused. A pending tab switch is cancelled with it.
MineViewController::~MineViewController() {
    context_.center->removeObserver(this);
    if (homeTabTimer_)
        homeTabTimer_->invalidate();
}

// Works only while a shared_ptr owns the screen; shared_from_this throws in the constructor, and
// in the destructor too. Callbacks take a weak pointer made from this one, so they do not keep the
// screen alive.
std::shared_ptr<MineViewController> MineViewController::self() {
    return std::static_pointer_cast<MineViewController>(shared_from_this());
}

// Turns the international prefix "00" into "+": "0044123" becomes "+44123". A number starting with
// a single zero is left as it is.
std::string MineViewController::shownMobile(const std::string& mobile) {
    return mobile.starts_with("00") ? "+" + mobile.substr(2) : mobile;
}

// Any value but "1" counts as no entitlement, the empty one included. The answer is as old as the
// last viewWillAppear, which copies the value from the app.
bool MineViewController::isHasRedPackets() const {
    return userWelfareId_ == "1";
}

// The table itself is the page's view, with no container around it, so insets and offsets set on
// it apply to the whole page.
void MineViewController::loadView() {
    mineTableView_ =
        std::make_shared<ui::TableView>(ui::Screen::main().bounds(), ui::TableView::Style::Grouped);
    mineTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                        ui::Autoresizing::FlexibleHeight);
    setView(mineTableView_);
}

// Nothing here fills sections_; the rows first appear when viewWillAppear builds them.
void MineViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    setTitle(localizedString("Tabbar_3_title"));
    mineTableView_->setDataSource(this);
    mineTableView_->setDelegate(this);
    // The support chat and the invitations have no row: the bar carries them.
    std::weak_ptr<MineViewController> weak = self();
    // The button belongs to the navigation item, which belongs to the screen. A strong capture in
    // its handler would close that circle and keep the page from ever being freed.
    if (routes_.makeChat)
        navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
            localizedString("客服"), ui::BarButtonItem::Style::Plain, [weak](ui::BarButtonItem&) {
                if (auto screen = weak.lock())
                    screen->chatVeskoGroup();
            }));
    if (routes_.searchColleagues)
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
            localizedString("邀请"), ui::BarButtonItem::Style::Plain, [weak](ui::BarButtonItem&) {
                if (auto screen = weak.lock())
                    screen->offerInvitation();
            }));
}

void MineViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The details request stores a changed entitlement for the next appearance.
    context_.app->TDJsonPersonDetailInfo();
    // Must be read before rebuildSections, which asks isHasRedPackets whether the red-packet row
    // stays.
    userWelfareId_ = context_.app->userWelfareId();
    rebuildSections();
    // A red-packet notice arriving while the page shows redraws its row.
    std::weak_ptr<MineViewController> weak = self();
    // Withdrawing first keeps one observer per screen, even if the page appears twice without
    // having disappeared between. Two would redraw the row twice for each notice.
    context_.center->removeObserver(this, "ListNewMessage");
    context_.center->addObserver(this, "ListNewMessage",
                                 [weak](const foundation::Notification& note) {
                                     // The notice carries an array whose third element is compared
                                     // with the red-packet room id. The size is tested before the
                                     // index, so shorter arrays and other kinds of object are
                                     // ignored.
                                     auto screen = weak.lock();
                                     const Json& object = note.object;
                                     if (screen && object.is_array() && object.size() > 2 &&
                                         object[2] == screen->context_.app->getRedPacketsRoomIDPreStr())
                                         screen->reloadViewUnLook();
                                 });
    // The row reload is only queued here, while reloadData follows at once. The table therefore
    // knows the rebuilt sections by the time the queued block names one of them by index.
    reloadViewUnLook();
    mineTableView_->reloadData();
    // The page lives as long as the tab bar; the next account's page starts
    // at its top, not where the previous account left it.
    const std::string mobile = context_.app->getUserMobile();
    // Differs on the first appearance for an account and after a switch, but not when the same
    // user returns, whose scroll position is kept. With a top inset of 64 the top lies at offset
    // -64, not 0.
    if (mobile != shownMobile_) {
        shownMobile_ = mobile;
        mineTableView_->setContentOffset({0, -mineTableView_->contentInset().top});
    }
    // Under a see-through tab bar the last row (signing out) must scroll clear of it.
    ui::EdgeInsets inset = mineTableView_->contentInset();
    // The inset is worked out at each appearance because the bar may have changed. No tab bar, or
    // an opaque one, sets the bottom back to 0; the other three sides are kept.
    ui::TabBarController* tabs = tabBarController();
    const bool underBar = tabs && tabs->tabBar() && tabs->tabBar()->isTranslucent();
    inset.bottom = underBar ? ui::TabBar::kHeight : 0;
    mineTableView_->setContentInset(inset);
}

// Notices are not followed while the page is hidden. The next appearance reads the count afresh,
// so nothing is lost by that.
void MineViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    context_.center->removeObserver(this, "ListNewMessage");
}

// Reads the unread count at once but redraws later, on the main queue. Without an unread route the
// count is 0.
void MineViewController::reloadViewUnLook() {
    redPacketsCount_ = routes_.unreadRedPackets ? routes_.unreadRedPackets() : 0;
    std::weak_ptr<MineViewController> weak = self();
    // By the time the block runs the screen may be gone or its sections rebuilt, so it checks both
    // then and relies on no index found earlier.
    foundation::DispatchQueue::main()->async([weak] {
        auto screen = weak.lock();
        if (!screen)
            return;
        for (std::size_t s = 0; s < screen->sections_.size(); ++s) {
            // Looked up by sectionId because the position depends on what was filtered out. If the
            // red-packet row is absent, no section matches and nothing is reloaded.
            if (!screen->sections_[s].empty() && screen->sections_[s][0].sectionId == 1)
                screen->mineTableView_->reloadRows({ui::IndexPath{static_cast<int>(s), 0}},
                                                   ui::RowAnimation::None);
        }
    });
}

// Lists every possible row and then drops those the user or the app cannot use. The table must be
// reloaded after this, since its paths index sections_ directly.
void MineViewController::rebuildSections() {
    using M = MineViewController;
    // Each row holds its group number, icon, text and action. The group number survives filtering
    // where the position does not: without red packets the groups 0, 2, 3, 4 sit at sections 0 to
    // 3, and signing out is still recognised by its 4. The first two rows have no icon or text
    // because cells of their own draw them.
    std::vector<std::vector<Row>> all = {
        {{0, "", "", &M::openPersonCard}},
        {{1, "", "", &M::openRedPackets}},
        {{2, "mine_mycollect.png", "修改登录密码", &M::openPasswordChange},
         {2, "mine_friend.png", "修改手势密码", &M::changeGesturePattern},
         {2, "ic_myself_persent.png", "通讯录一键同步", &M::confirmContactSync},
         {2, "infoForMine.png", "应知应会", &M::openKnowledge}},
        {{3, "mine_setup.png", "短信分享", &M::showSMSPicker},
         {3, "td_2d_share.png", "二维码分享", &M::openQRShare},
         {3, "td_update.png", "版本检测", &M::checkUpdate},
         {3, "td_about.png", "关于", &M::openAbout}},
        {{4, "td_exite", "退出登录", &M::confirmLogOff}},
    };
    sections_.clear();
    for (auto& section : all) {
        // Rows are recognised by their action, so they can be reordered or renamed without
        // touching these conditions. The red-packet row needs both the entitlement and a route to
        // its screen.
        std::erase_if(section, [this](const Row& row) {
            return (row.action == &M::openRedPackets && (!isHasRedPackets() || !routes_.makeRedPackets)) ||
                   (row.action == &M::openKnowledge && !routes_.makeKnowledge) ||
                   (row.action == &M::openQRShare && !routes_.makeQRShare);
        });
        // An emptied group is left out altogether, or its header and footer gaps would remain.
        // Only the red-packet group can empty; the groups that lose other rows have some that
        // always stay.
        if (!section.empty())
            sections_.push_back(std::move(section));
    }
}

int MineViewController::numberOfSections(ui::TableView&) {
    return static_cast<int>(sections_.size());
}

// A section past the end answers 0 instead of reading outside sections_.
int MineViewController::numberOfRows(ui::TableView&, int section) {
    return section < static_cast<int>(sections_.size())
               ? static_cast<int>(sections_[static_cast<std::size_t>(section)].size())
               : 0;
}

// The person row is never filtered out, so position 0, 0 is always it and the group number need
// not be consulted.
double MineViewController::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    return path.section == 0 && path.row == 0 ? kHeaderRowHeight : kRowHeight;
}

double MineViewController::heightForHeader(ui::TableView&, int) {
    return kGapHeight;
}

double MineViewController::heightForFooter(ui::TableView&, int) {
    return kGapHeight;
}

// Builds a new cell on each call, choosing its kind by group number: the person, the red packets,
// or a plain icon and caption. The path is not checked, so it must come from a table loaded since
// the last rebuildSections.
std::shared_ptr<ui::TableViewCell> MineViewController::cellForRow(ui::TableView& table,
                                                                  const ui::IndexPath& path) {
    const Row& row = sections_[static_cast<std::size_t>(path.section)]
                              [static_cast<std::size_t>(path.row)];
    if (row.sectionId == 0) {
        auto cell = std::make_shared<MinePersonCell>();
        const std::string mobile = context_.app->getUserMobile();
        cell->mineNameLabel()->setText(context_.app->ownDisplayName());
        cell->mineMobileNumLabel()->setText(shownMobile(mobile));
        cell->minePicImage()->setImage(context_.app->getYouAvatar());
        // The avatar answers a tap of its own: the person card.
        if (cell->minePicImage()->gestureRecognizers().empty()) {
            // The picture takes its own touches, so a tap on it reaches this handler and not the
            // row's selection. Both lead to the person card.
            std::weak_ptr<MineViewController> weak = self();
            cell->minePicImage()->setUserInteractionEnabled(true);
            cell->minePicImage()->addGestureRecognizer(
                std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
                    if (auto screen = weak.lock())
                        screen->onClickBaseInfo();
                }));
        }
        cell->refreshExpertStarLevel(-1);
        return cell;
    }
    if (row.sectionId == 1) {
        auto cell = std::make_shared<MineRedPacketsTableViewCell>();
        // The count travels as text, the form the cell expects under "num". It is the value last
        // read by reloadViewUnLook.
        cell->setRedPacketsCellInfo(Json{{"num", std::to_string(redPacketsCount_)}});
        return cell;
    }
    (void)table;
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Subtitle,
                                                    "CellIdentifier");
    cell->setAccessoryType(ui::TableViewCell::AccessoryType::DisclosureIndicator);
    auto icon = std::make_shared<ui::ImageView>(ui::Rect{13, 12, 20, path.row == 0 ? 20.0 : 22.0});
    icon->setImage(accountImage(row.icon));
    auto label = std::make_shared<ui::Label>(ui::Rect{45, 6, 250, 30});
    label->setText(row.text);
    label->setFont(ui::Font::boldSystem(17));
    label->setTextColor(row.sectionId == 4 ? ui::Color::rgb255(255, 0, 0) : ui::Color::black());
    cell->contentView()->addSubview(icon);
    cell->contentView()->addSubview(label);
    return cell;
}

// Deselects first, so the highlight is already fading when the action pushes another screen. The
// action is a member function pointer called on this page, and a row without one would do nothing.
void MineViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    const Row& row = sections_[static_cast<std::size_t>(path.section)]
                              [static_cast<std::size_t>(path.row)];
    if (row.action)
        (this->*row.action)();
}

// A null screen is ignored, so a route may decline by returning none. Nothing is shown either when
// the page is not inside a navigation controller.
void MineViewController::push(std::shared_ptr<ui::ViewController> screen) {
    if (screen && navigationController())
        navigationController()->pushViewController(std::move(screen), true);
}

// Has no delegate, so closing it triggers nothing in this page.
void MineViewController::showNotice(const std::string& message) {
    std::make_shared<ui::AlertView>("温馨提示", message, std::weak_ptr<ui::AlertViewDelegate>{},
                                    "确定")
        ->show();
}

// ===== Row actions =====

void MineViewController::openPersonCard() {
    if (routes_.makePersonCard)
        push(routes_.makePersonCard(context_.app->getUserMobile()));
}

void MineViewController::openRedPackets() {
    // The unread count is marked read before reloadViewUnLook, which asks the route for the count
    // again. In the other order it would fetch the old number and the badge would come back.
    if (redPacketsCount_ > 0) {
        if (routes_.markRedPacketsRead)
            routes_.markRedPacketsRead(redPacketsCount_);
        redPacketsCount_ = 0;
        reloadViewUnLook();
    }
    if (routes_.makeRedPackets)
        push(routes_.makeRedPackets());
}

void MineViewController::openPasswordChange() {
    push(std::make_shared<ModifyPasswordController>(context_));
}

// Changing the pattern is left to the host, which is held weakly; once it is gone the tap does
// nothing.
void MineViewController::changeGesturePattern() {
    if (auto host = context_.lockHost())
        host->displayGestureLockWithOperationType(kGestureLockChangePattern);
}

// Just asks. The sync starts in didDismissWithButtonIndex, which recognises this alert by its tag
// and "确定" by index 1, the cancel button being 0.
void MineViewController::confirmContactSync() {
    auto alert = std::make_shared<ui::AlertView>("", "确认同步通讯录吗？",
                                                 std::weak_ptr<ui::AlertViewDelegate>(self()),
                                                 "取消", std::vector<std::string>{"确定"});
    alert->setTag(kSyncContactsAlertTag);
    alert->show();
}

void MineViewController::openKnowledge() {
    if (routes_.makeKnowledge)
        push(routes_.makeKnowledge());
}

void MineViewController::showSMSPicker() {
    // The device's ability is settled before a composer is asked for, so a user who cannot send
    // texts gets the reason and not an empty screen.
    const int ability = context_.app->canSendMessage();
    if (ability == kMessageComposerCanSend) {
        // No recipients: the user picks them in the composer. Its outcome
        // shows nothing here.
        MessageComposition composition;
        composition.body =
            "下载地址：" +
            net::ServiceAddresses::current(context_.app->configuration().imServerHost)
                .downloadPage() +
            " 我正在用KerulAPP，你也下一个试试吧！有Kerul，No疑问！";
        if (auto composer = context_.app->messageComposer())
            composer->present(std::move(composition), [](MessageComposeResult, const MessageComposition&) {});
        return;
    }
    sayWhyNoTextMessage(ability);
}

void MineViewController::openQRShare() {
    if (routes_.makeQRShare)
        push(routes_.makeQRShare());
}

// Asks the server whether this number may update and shows one of three outcomes: a failure
// notice, the update itself, or word that the version is current.
void MineViewController::checkUpdate() {
    auto host = context_.lockHost();
    auto server = context_.app->serverClient();
    // Leaves before the waiting sign goes up; without a server no answer would come to take it
    // down.
    if (!server)
        return;
    if (host)
        host->appWaitingStart(localizedString("版本检测中..."));
    std::weak_ptr<MineViewController> weak = self();
    server->TDJsonCheckUserisAllowUpdateByMobile(
        context_.app->getUserMobile(), [weak](const Json& reply, const foundation::Status& error) {
            auto screen = weak.lock();
            if (!screen)
                return;
            if (auto h = screen->context_.lockHost())
                h->appWaitingEnd();
            // Transport errors and refusals by the server are both settled here, so the branches
            // after the first can rely on a good reply. The three texts let the notice fit the
            // kind of failure.
            const net::ReplyVerdict verdict = net::checkReply(reply, error);
            if (!verdict.ok()) {
                showNotice(verdict.message(
                    "检测更新失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。",
                    "检测更新失败，服务器异常。请稍后再试，或联系系统管理人员。",
                    "检测更新失败，服务器或网络异常。请稍后再试，或联系系统管理人员。"));
            } else if (textMember(reply, "isupdate") == "1") {
                screen->context_.app->checkOutUpdate();
            } else {
                showPlainAccountAlert("您目前已是最新版本.", localizedString("确定"));
            }
        });
}

void MineViewController::openAbout() {
    push(std::make_shared<TDAboutViewController>(context_.app));
}

// "Yes" is the sheet's destructive button, and clickedButtonAtIndex signs out for that index
// alone. Dismissing the sheet changes nothing.
void MineViewController::confirmLogOff() {
    auto sheet = std::make_shared<ui::ActionSheet>(
        localizedString("Log in with another account?"),
        std::weak_ptr<ui::ActionSheetDelegate>(self()), localizedString("No"),
        localizedString("Yes"));
    sheet->setTag(kLogOffSheetTag);
    sheet->showInView(view());
}

// Acts on one alert and one button: the contact-sync question answered with index 1. Cancelling,
// or any other alert, returns before the sync is started.
void MineViewController::didDismissWithButtonIndex(ui::AlertView& alert, int index) {
    if (alert.tag() != kSyncContactsAlertTag || index != 1)
        return;
    context_.server->JsonContactInfoIsAllUpdate(true, true);
    // The page then gives way to the home tab: say why, and that the sync
    // goes on there.
    if (auto prompts = context_.app->userPrompts())
        prompts->showHint(localizedString("通讯录同步中，完成后自动更新"));
    // The switch to the first tab waits 200 ms and happens once. The timer is kept in a member so
    // that the destructor can cancel it, and the tab bar is looked up when it fires, as the page
    // may have left it by then.
    std::weak_ptr<MineViewController> weak = self();
    homeTabTimer_ = foundation::Timer::scheduled(std::chrono::milliseconds(200), false,
                                                 [weak](foundation::Timer&) {
                                                     auto screen = weak.lock();
                                                     if (screen && screen->tabBarController())
                                                         screen->tabBarController()->setSelectedIndex(0);
                                                 });
}

// Serves both the sign-out sheet and the invitation sheet. Their button indexes overlap, so the
// tag is tested before the index is given a meaning.
void MineViewController::clickedButtonAtIndex(ui::ActionSheet& sheet, int index) {
    if (sheet.tag() == kLogOffSheetTag && index == sheet.destructiveButtonIndex())
        context_.services->reSignIn().reSignInForSwitchAccount();
    if (sheet.tag() == kInviteSheetTag && index != sheet.cancelButtonIndex()) {
        // The choice is recognised by its title, not its position, so the buttons can change
        // places. The titles must go through localizedString with the same keys as in
        // offerInvitation, or no branch matches in a translated app.
        const std::string title = sheet.buttonTitleAtIndex(index);
        if (title == localizedString("短信邀请"))
            pickInvitees(kInviteFriendByMsg);
        else if (title == localizedString("邮件邀请"))
            pickInvitees(kInviteFriendByEmail);
    }
}

// ===== The support chat and invitations =====

void MineViewController::chatVeskoGroup() {
    if (!routes_.makeChat)
        return;
    // With no support account configured there is no one to chat with, and the tap ends here.
    const std::string support = context_.app->getCustomInfoValueForKey(kCustomInfoSupportUserNameKey).value_or("");
    if (support.empty())
        return;
    auto store = routes_.store ? routes_.store() : nullptr;
    // Without a row the store answers an empty one-to-one row of the account.
    MessageInfo row =
        store ? store->GetOneListInfoByModeAndJID(std::string("chat"), support) : MessageInfo();
    if (!store)
        row.dataBase1Mode("chat", support, "", "", "", "0", "0", "0");
    // A row without a mode counts as one-to-one. The mode also decides which id names the
    // conversation: the room's for "room", the person's otherwise. Without that id no chat can be
    // opened.
    const std::string mode = row.mMode.value_or("chat");
    const std::string jid = mode == "room" ? row.mRoomJID.value_or("") : row.mPhoneJID.value_or("");
    if (jid.empty())
        return;
    // The configured nickname belongs to a single person, so a room is passed on with an empty
    // name.
    std::string otherName;
    if (mode == "chat")
        otherName = context_.app->getCustomInfoValueForKey(kCustomInfoSupportNickNameKey).value_or("");
    // The store keeps the count as text; a missing or unreadable one counts as 0 and skips the
    // steps below.
    const std::int64_t unread = foundation::jsonInteger(Json(row.mLook.value_or("0"))).value_or(0);
    // Everything that shows the conversation as unread is brought into line before the chat opens:
    // the app's badge drops by this conversation's count, the read action is reported, and the
    // stored row is set to "0". The badge goes down by the old count, which is why it was read
    // beforehand.
    if (unread > 0) {
        if (routes_.reduceBadge)
            routes_.reduceBadge(unread, jid);
        context_.app->reportingOperationActionWithUnreadJid(jid, mode);
        if (store)
            store->updateMEssageListForPhoneIdLook(mode, jid, std::string("0"));
    }
    push(routes_.makeChat(mode, jid, otherName));
}

void MineViewController::onClickBaseInfo() {
    // A card shows a person: the one signed in.
    openPersonCard();
}

void MineViewController::offerInvitation() {
    invitationSheet_ = std::make_shared<ui::ActionSheet>(
        localizedString("邀请同事使用"), std::weak_ptr<ui::ActionSheetDelegate>(self()), localizedString("取消"),
        std::string(), std::vector<std::string>{localizedString("短信邀请"), localizedString("邮件邀请")});
    invitationSheet_->setTag(kInviteSheetTag);
    invitationSheet_->showInView(view());
}

// Opens the colleague picker for one channel, kInviteFriendByMsg or kInviteFriendByEmail. The
// channel is remembered because gotoSendVesko needs it once the user has finished.
void MineViewController::pickInvitees(const std::string& channel) {
    if (!routes_.searchColleagues)
        return;
    selectType_ = channel;
    // Drops ticks left from a picker that was abandoned, so they cannot slip into this invitation.
    selectUserInfo_.clear();
    const bool byMail = channel == kInviteFriendByEmail;
    // A copy, because the mail case wraps it. The wrapper captures the original search by value;
    // by reference it would end up calling itself. The address book is likewise read once, when
    // the picker opens, and not for each text typed.
    controls::ColleaguePickerViewController::Search search = routes_.searchColleagues;
    if (byMail) {
        // A mail needs an address: the directory's, else the one the phone's
        // address book keeps for the colleague's number. Whoever has neither
        // is not offered, so a tick always addresses the mail to someone.
        search = [search, book = mailAddressesOfBook()](const std::string& text) {
            std::vector<controls::Colleague> people = search(text);
            for (auto& person : people) {
                if (person.email.empty())
                    person.email = addressFor(book, person.mobile);
            }
            // Must follow the loop above, or colleagues whose address stands only in the phone's
            // book would be dropped before it was looked up.
            std::erase_if(people, [](const controls::Colleague& c) { return c.email.empty(); });
            return people;
        };
    }
    auto picker = std::make_shared<controls::ColleaguePickerViewController>(
        localizedString(byMail ? "邮件邀请" : "短信邀请"), search);
    if (byMail)
        picker->emptyText = localizedString("没有可以邮件邀请的同事：通讯录中没有他们的邮件地址");
    std::weak_ptr<MineViewController> weak = self();
    // Keeps selectUserInfo_ in step with the ticks. Ticking stores number and address together, so
    // the same entry serves either channel; unticking needs the number alone.
    picker->handleToggle = [weak](const controls::Colleague& person, bool ticked) {
        auto screen = weak.lock();
        if (!screen)
            return;
        if (ticked)
            screen->contactsSelectingDic(Json{{"mobile", person.mobile}, {"email", person.email}});
        else
            screen->contactsSelecting(person.mobile);
    };
    // The list handed over is ignored, since the toggles have already collected the chosen people
    // in the order they were ticked.
    picker->handleDone = [weak](const std::vector<controls::Colleague>&) {
        if (auto screen = weak.lock())
            screen->gotoSendVesko();
    };
    push(picker);
}

// Yields pairs of phone and first mail address, in the book's order and with the phone as written.
// Records lacking either are left out, and an unavailable book gives an empty result.
std::vector<std::pair<std::string, std::string>> MineViewController::mailAddressesOfBook() const {
    std::vector<std::pair<std::string, std::string>> book;
    for (const Json& record : context_.app->getAllHaveEmailContact().value_or(std::vector<Json>{})) {
        const std::string phone = foundation::jsonMemberStringOr(record, "phone");
        std::string email = foundation::jsonMemberStringOr(record, "email");
        // The book joins a person's addresses with "&&"; the first one is
        // theirs to write to.
        if (const auto more = email.find("&&"); more != std::string::npos)
            email.erase(more);
        if (!phone.empty() && !email.empty())
            book.emplace_back(phone, email);
    }
    return book;
}

// Finds the first entry whose phone is the colleague's number, ignoring punctuation and the
// country code 86. "+86 138" and "0086-138" both reduce to "86138" and match "138". The
// colleague's number is compared as it stands, so it should come as plain digits.
std::string MineViewController::addressFor(const std::vector<std::pair<std::string, std::string>>& book,
                                           const std::string& mobile) {
    // Without this an entry whose phone holds no digits at all would equal the empty number and
    // lend its address to a stranger.
    if (mobile.empty())
        return {};
    for (const auto& [phone, email] : book) {
        // The book writes numbers as people type them: with "+86", "0086"
        // or "86" in front, or none.
        std::string digits;
        for (char c : phone) {
            if (c >= '0' && c <= '9')
                digits += c;
        }
        // Taken off before the test for "86", which would otherwise not find the country code in
        // "0086138".
        if (digits.starts_with("00"))
            digits.erase(0, 2);
        if (digits == mobile || (digits.starts_with("86") && digits.substr(2) == mobile))
            return email;
    }
    return {};
}

// Adds a ticked colleague, first removing an entry with the same number, so a repeated tick leaves
// one entry with the latest data. It then stands last, and the order counts: the first entry
// becomes a mail's visible addressee.
void MineViewController::contactsSelectingDic(const Json& contact) {
    const std::string mobile = foundation::jsonMemberTextOr(contact, "mobile");
    auto same = std::find_if(selectUserInfo_.begin(), selectUserInfo_.end(), [&](const Json& entry) {
        return foundation::jsonMemberTextOr(entry, "mobile") == mobile;
    });
    if (same != selectUserInfo_.end())
        selectUserInfo_.erase(same);
    selectUserInfo_.push_back(contact);
}

// Takes an unticked colleague out again, found by number; a number that was not selected changes
// nothing.
void MineViewController::contactsSelecting(const std::string& mobile) {
    if (mobile.empty())
        return;
    auto same = std::find_if(selectUserInfo_.begin(), selectUserInfo_.end(), [&](const Json& entry) {
        return foundation::jsonMemberTextOr(entry, "mobile") == mobile;
    });
    if (same != selectUserInfo_.end())
        selectUserInfo_.erase(same);
}

// Ends the picking: takes from each entry the member the channel needs, "email" or "mobile", and
// hands the list to the matching composer. An unknown channel sends nothing and keeps the
// selection.
void MineViewController::gotoSendVesko() {
    const char* key = selectType_ == kInviteFriendByEmail ? "email"
                      : selectType_ == kInviteFriendByMsg ? "mobile"
                                                          : nullptr;
    if (!key)
        return;
    std::vector<std::string> collected;
    for (const Json& entry : selectUserInfo_)
        if (const std::string value = foundation::jsonMemberStringOr(entry, key); !value.empty())
            collected.push_back(value);
    // The values are already copied into collected, so the selection can be emptied before a
    // composer opens. An empty list still opens one, without recipients.
    selectUserInfo_.clear();
    if (selectType_ == kInviteFriendByEmail)
        sendEmailByArray(std::move(collected));
    else
        sendSystemMessageForMobileArray(collected);
}

// Worked out on each call from the server host configured at that moment, so invitations follow a
// changed configuration.
std::string MineViewController::downloadSite() const {
    return net::ServiceAddresses::current(context_.app->configuration().imServerHost).downloadPage();
}

void MineViewController::sendEmailByArray(std::vector<std::string> addresses) {
    // Both a missing composer and one that cannot send lead to the same advice to set up a mail
    // account, before any text is put together.
    auto composer = context_.app->mailComposer();
    if (!composer || !composer->canSendMail()) {
        showPlainAccountAlert(
            localizedString("您还没有设置您的‘邮件’,为了能更好的使用该功能,请在‘设置-邮件、通讯录、日历’中添加您的账户!"),
            localizedString("确定"));
        return;
    }
    MailComposition mail;
    mail.title = "New Message";
    mail.subject = localizedString("这个不错，一起来用一下。");
    mail.body = localizedString("我刚下载了Kerul。") + "\n\n" +
                "Kerul可以快速的找到同事和客户的联系资料，并和他们免费聊天、发图片/文件、打电话。在智能手机、pad、"
                "电脑上都可以使用，只需要手机快速注册就可以使用。让我的工作更轻松了！" +
                "\n\n" + "下载地址是：" + downloadSite();
    // The first is the addressee; the others get blind copies.
    if (!addresses.empty()) {
        // From a, b, c the mail goes to a, with b and c as blind copies, so the invited do not see
        // one another's addresses. The check for an empty list also protects front() and begin() +
        // 1, which need at least one element.
        mail.recipients = {addresses.front()};
        mail.bccRecipients.assign(addresses.begin() + 1, addresses.end());
    }
    // Just a failure is reported; a mail sent, saved or cancelled is the user's own doing and
    // closes quietly.
    composer->present(std::move(mail), [](MailComposeResult result, const MailComposition&) {
        if (result == MailComposeResult::Failed)
            showPlainAccountAlert(localizedString("Mail sending failed"), localizedString("确定"));
    });
}

// Puts all the chosen numbers on one message, which the user still sees and sends from the
// composer. When texts cannot be sent, the reason is shown as in showSMSPicker.
void MineViewController::sendSystemMessageForMobileArray(const std::vector<std::string>& mobiles) {
    const int ability = context_.app->canSendMessage();
    if (ability == kMessageComposerCanSend) {
        MessageComposition composition;
        composition.recipients = mobiles;
        composition.body =
            localizedString("这个用起来很不错，让工作轻松了，一起来用一下。客户端下载地址：") + downloadSite();
        if (auto composer = context_.app->messageComposer())
            composer->present(std::move(composition), [](MessageComposeResult, const MessageComposition&) {});
        return;
    }
    sayWhyNoTextMessage(ability);
}

}  // namespace account
