// Local notifications (the messaging engine presents them when system
// messages arrive) turned into screens or an in-app banner, the project room
// a notification opens, action sheets shown from the tab bar, and the launch
// URL of a portal application.

#include "app/MySingleton.h"
#include "home/TDSearchViewController.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "shell/AppDelegate.h"
#include "shell/HintViews.h"
#include "store/messages/IMDBAction.h"

using foundation::Json;

namespace {

// The tag arrives as decimal text under alertViewTag and is kept in selectTag_. The first two tags
// choose a tab; the others name a screen that openTarget builds. A new tag needs its case in
// didReceiveLocalNotification, pushToSlectViewController and openTarget, since each has its own
// switch.
enum NotificationTag : std::int64_t {
    kTagPersonal = 110021,
    kTagQuestions = 110022,
    kTagBusinessSearch = 110023,
    kTagNotice = 110024,
    kTagTalkComment = 110027,
    kTagTalkReply = 110028,
    kTagProjectMessage = 110029,
    kTagInvitation = 110030,
};

// A launch URL is typed by another application: anything longer is refused.
constexpr std::size_t kMaxURLLength = 2048;

// A missing key, a null or a payload that is no object all read as empty text. A value that is not
// a string is dumped, so the number 900 and the string "900" compare alike.
std::string text(const Json& object, const char* key) {
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// Reads an optional sign and the leading digits and stops at the first other character: "12a"
// gives 12, "-3" gives -3, "" and "abc" give 0. The bound is tested before each digit is added, so
// the result stays below about 1.1e13 and cannot overflow.
std::int64_t integerOf(const std::string& value) {
    std::int64_t result = 0;
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9' && result < (1LL << 40); ++i)
        result = result * 10 + (value[i] - '0');
    return negative ? -result : result;
}

}  // namespace

// Stores the tag and its target in members before it chooses between banner and screen, because a
// tap on the banner comes back later through pushToSlectViewController, which has only those
// members to go by.
void AppDelegate::didReceiveLocalNotification(const Json& userInfo) {
    if (text(userInfo, "name") != "900")
        return;
    const std::string banner = text(userInfo, "text");
    selectTag_ = integerOf(text(userInfo, "alertViewTag"));
    const std::string otherMessage = text(userInfo, "otherMessage");

    // Fresh: presented within the last two seconds, on the clock's whole seconds.
    bool fresh = false;
    // The present time is written and parsed with the notification's own pattern to drop its
    // fraction. Stamped 10:00:05 and read at 10:00:06.9, the age is 1 and counts as fresh; at
    // 10:00:07.0 it is 2 and does not.
    const std::string pattern = "yyyy-MM-dd HH:mm:ss";
    const std::string date = text(userInfo, "date");
    // A missing or unreadable date leaves the notification stale, and so does one in the future,
    // whose age is negative. Stale ones open their target without a banner.
    if (!date.empty()) {
        const auto now = foundation::parseDate(
            foundation::formatDate(foundation::Date::now(), pattern), pattern);
        const auto then = foundation::parseDate(date, pattern);
        if (now.isOk() && then.isOk()) {
            const double age = now->secondsSince(*then);
            fresh = age >= 0 && age < 2;
        }
    }

    switch (selectTag_) {
        // These two show the banner whatever their age; the tab changes only through
        // pushToSlectViewController.
        case kTagPersonal:
        case kTagQuestions:
            TDAppWaiting(banner, true);
            return;
        case kTagBusinessSearch:
        case kTagNotice:
        case kTagTalkComment:
        case kTagTalkReply:
            // The id is kept even when the target opens at once. Both talk tags share themeid_, so
            // the later of the two replaces the earlier.
            if (selectTag_ == kTagBusinessSearch)
                questionId_ = otherMessage;
            else if (selectTag_ == kTagNotice)
                noticeId_ = otherMessage;
            else
                themeid_ = otherMessage;
            if (fresh)
                TDAppWaiting(banner, true);
            else
                openTarget(selectTag_, otherMessage);
            return;
        case kTagProjectMessage:
            // The whole payload is kept here, not one id, because the room's opening is read from
            // it in pushToIctView.
            infoDic_ = userInfo;
            if (fresh)
                TDAppWaiting(banner, true);
            else
                openTarget(selectTag_, infoDic_);
            return;
        case kTagInvitation:
            if (fresh)
                TDAppWaiting(banner, true);
            else
                openTarget(selectTag_, nullptr);
            return;
        // An unknown tag, or 0 from unreadable text, still shows its text, but a tap then ends in
        // the default case of pushToSlectViewController.
        default:
            TDAppWaiting(banner, true);
            return;
    }
}

// Opens what the latest notification named: a newer one has already overwritten selectTag_, so
// there is one current target, not one for each banner. The alert's button handler also comes
// through here after setting the same members.
void AppDelegate::pushToSlectViewController() {
    if (window_)
        window_->endEditing(true);
    switch (selectTag_) {
        case kTagPersonal:
            setSelectedBar(4);
            return;
        case kTagQuestions:
            setSelectedBar(2);
            return;
        case kTagBusinessSearch:
            openTarget(selectTag_, questionId_);
            return;
        case kTagNotice:
            openTarget(selectTag_, noticeId_);
            return;
        case kTagTalkComment:
        case kTagTalkReply:
            openTarget(selectTag_, themeid_);
            return;
        case kTagProjectMessage:
            openTarget(selectTag_, infoDic_);
            return;
        case kTagInvitation:
            openTarget(selectTag_, nullptr);
            return;
        default:
            return;
    }
}

void AppDelegate::openTarget(std::int64_t tag, const Json& target) {
    // The lock always comes first: a target that arrives while it is up
    // opens once the right pattern has been drawn.
    if (isGestureLockPending()) {
        // Tag and target are written together, and there is room for one pair: a second target
        // arriving under the lock replaces the first.
        pendingTargetTag_ = tag;
        pendingTarget_ = target;
        return;
    }
    // Invitations pass null and project messages an object; both give an empty id, which their
    // cases do not use.
    const std::string id = target.is_string() ? target.get<std::string>() : std::string();
    std::shared_ptr<ui::ViewController> screen;
    switch (tag) {
        case kTagBusinessSearch: {
            AppScreens::BusinessLogin login;
            // The password travels in the page's sign-in form, never in its address.
            login.url = home::businessSignInAddress(app().businessServerBase());
            login.form = Json{{"phone", app().getUserMobile()},
                              {"password", app().getUserPassword().value_or("")}};
            screen = screens().makeBusinessSearchPage(login, id);
            break;
        }
        case kTagNotice:
            screen = screens().makeNoticeDetail(id);
            break;
        case kTagTalkComment:
            // The two talk tags open the same kind of screen and differ only in these three
            // arguments.
            screen = screens().makeTalkDetail(id, "5", "13", "3");
            break;
        case kTagTalkReply:
            screen = screens().makeTalkDetail(id, "9", "11", "6");
            break;
        case kTagProjectMessage:
            // pushToIctView presents its own screen, so this case returns instead of reaching
            // presentOverTop.
            pushToIctView(target);
            return;
        case kTagInvitation:
            screen = screens().makeInviteList();
            markInvitationsLookedAt();
            break;
        default:
            return;
    }
    presentOverTop(std::move(screen));
}

// The invitations shown are looked at, wherever the list was opened from:
// the found page's entry and the tab stop counting them.
void AppDelegate::markInvitationsLookedAt() {
    auto db = store();
    if (!db)
        return;
    const std::string prefix(kInviteMessagePreStr);
    // The count is read before the rows are updated, since afterwards they no longer count and the
    // amount to take off the badge would be lost.
    const int unread = db->get900ChatTotalLookValues(prefix, std::string("3"));
    // Opening the list again finds nothing unread and leaves the badge alone, so the same
    // invitations are not subtracted twice.
    if (unread <= 0)
        return;
    db->updateRedPacketsInfo(std::string("3"), std::string("1"));
    changeBadgeMode("reduce", unread, prefix);
}

void AppDelegate::openPendingTarget() {
    if (!pendingTargetTag_)
        return;
    const std::int64_t tag = *pendingTargetTag_;
    // The pair is moved out and cleared before openTarget runs. Should the lock be pending again,
    // openTarget stores the target anew, and clearing afterwards would throw it away.
    const Json target = std::move(pendingTarget_);
    pendingTargetTag_.reset();
    pendingTarget_ = nullptr;
    openTarget(tag, target);
}

void AppDelegate::presentOverTop(std::shared_ptr<ui::ViewController> screen) {
    // Nothing is presented when the factory gave no screen or there is no controller to present
    // from.
    auto* top = topViewController();
    if (!screen || !top)
        return;
    // The app's bar style holds for every navigation bar, this one too.
    auto nav = std::make_shared<ui::NavigationController>(std::move(screen));
    hintviews::setNavigationBGImage(*nav->navigationBar());
    top->presentViewController(std::move(nav), true);
}

void AppDelegate::pushToIctView(const Json& info) {
    // The lock is checked here too, so the rule holds for a call that does not come through
    // openTarget. The stored tag leads openPendingTarget back to this method.
    if (isGestureLockPending()) {
        pendingTargetTag_ = kTagProjectMessage;
        pendingTarget_ = info;
        return;
    }
    const auto opening = ProjectRoomOpening::fromCircleNotice(info);
    auto screen = screens().makeProjectRoom(opening);
    if (!screen)
        return;  // a notice without its room opens nothing
    const std::string& jid = opening.imJID;
    if (auto db = store()) {
        const MessageInfo row = db->GetOneQueListInfoByModeAndJID(std::string("room"), jid);
        // A missing or non-numeric count reads as 0 and changes nothing. With "3" the badge drops
        // by 3 before the row is set to "0", so opening the room again subtracts nothing more.
        const std::int64_t unread = integerOf(row.mLook.value_or(""));
        if (unread > 0) {
            changeBadgeMode("reduce", unread, jid);
            app().reportingOperationActionWithUnreadJid(jid, "room");
            db->updateMEssageListForPhoneIdLook(std::string("room"), jid, std::string("0"));
        }
    }
    presentOverTop(std::move(screen));
}

void AppDelegate::showActionSheet(const std::shared_ptr<ui::ActionSheet>& sheet) {
    if (!sheet)
        return;
    sheet->showInView(tabBarHost());
}

ui::View* AppDelegate::tabBarHost() const {
    // The view is asked for only once it is loaded, so looking for a host does not itself bring
    // the tab bar's view into being.
    return mainTabBar_ && mainTabBar_->isViewLoaded() ? mainTabBar_->view() : nullptr;
}

std::string AppDelegate::getStringFromStr(const std::string& value) {
    // Takes what follows the last equals sign: "sys=12" gives "12", a bare "12" stays as it is,
    // and "sys=" gives an empty text.
    const auto eq = value.rfind('=');
    return eq == std::string::npos ? value : value.substr(eq + 1);
}

// True means the URL belongs to this app's scheme, even if its contents are malformed and nothing
// is stored. False is for another scheme or too long a URL.
bool AppDelegate::handleOpenURL(const std::string& url) {
    const std::string prefix = std::string(kURLScheme) + ":";
    if (url.size() > kMaxURLLength || !url.starts_with(prefix))
        return false;
    std::string_view rest = std::string_view(url).substr(prefix.size());
    if (rest.starts_with("//"))
        rest.remove_prefix(2);
    // The host is cut out before decoding, so an encoded slash stays part of a value. An encoded
    // ampersand does become a separator: "sys%3D12%26tel%3D139" decodes to "sys=12&tel=139".
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    auto decoded = foundation::percentDecode(host);
    if (!decoded.isOk())
        return true;
    const std::string& hostText = *decoded;
    const auto amp = hostText.find('&');
    // Exactly one ampersand is required; with none or two, the values stored earlier stay
    // untouched.
    if (amp == std::string::npos || hostText.find('&', amp + 1) != std::string::npos)
        return true;
    auto& defaults = app().userDefaults();
    // Position decides, not the names: the part before the ampersand is the system id, the part
    // after it the phone number.
    defaults.set("can_open_systemid", getStringFromStr(hostText.substr(0, amp)));
    defaults.set("can_open_phoneno", getStringFromStr(hostText.substr(amp + 1)));
    // Past the lock only: the hand-over never opens the app's content itself.
    if (app().getUserMobile().size() == 11 && !isGestureLockPending())
        loadMainTabbarView();
    // Posted after both values are stored, so an observer can read them, and posted whether or not
    // the tab bar was loaded.
    center().post("can_open_askpage");
    return true;
}
