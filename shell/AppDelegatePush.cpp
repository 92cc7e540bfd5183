// Push: registration by system version, the device token kept for the
// push-token report, payloads (which the app only traces), the alert that
// says notifications are off and the alert form of a notification target.
// Also the launch's outside packages (the map manager, the share package)
// and the address book's change callback.

#include "app/DebugTrace.h"
#include "app/MySingleton.h"
#include "app/MySingletonUpdate.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileWatcher.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alive.h"
#include "platform/ui/LayerValues.h"
#include "shell/AppDelegate.h"

using foundation::Json;

namespace {

enum NotificationTag : std::int64_t {
    kTagPersonal = 110021,
    kTagQuestions = 110022,
    kTagBusinessSearch = 110023,
    kTagNotice = 110024,
};

// Registration changed with system 8.0.
bool isSystemFrom8(const std::string& version) {
    return compareVersions(version, "8.0") >= 0;
}

}  // namespace

// The family's apps and the access keys the map operator issued for them.
const std::map<std::string, std::string>& AppDelegate::mapAccessKeys() {
    static const std::map<std::string, std::string> keys = {
        {"com.kovara.app", "CCs76qEQfyVfeQmse0Ot1VNd"},
        {"com.kovara.app.enterprise", "oQ283ivprMRbc654MTkoWNJB"},
        {"com.kovara.expert", "BOxFSng5ccvNvW97hbK68kNa"},
        {"com.kovara.process", "73z2CdxdxdwBeq8UIR6IemGo"},
        {"com.kovara.business", "K9A0QDkV192cZxnzWvRIjsEh"},
        {"com.kovara.community", "73BiZxiitdFpcgAOlZz5sZXG"},
        {"com.kovara.statistics", "GIqgLZEcowXLTaWIOzEfeSNN"},
        {"com.kovara.portal", "5ExBkoQ6Eqlw1xLIf6PAt7lA"},
    };
    return keys;
}

// ===== Push registration and payloads =====

void AppDelegate::registerForPush() {
    auto push = PushService::shared();
    if (!push)
        return;
    push->setDelegate(std::static_pointer_cast<PushDelegate>(shared_from_this()));
    const int types = kPushTypeBadge | kPushTypeSound | kPushTypeAlert;
    if (isSystemFrom8(app().getCurrentDeviceSystemVersion())) {
        push->registerUserNotificationSettings(types);
        push->registerForRemoteNotifications();
    } else {
        push->registerForRemoteNotificationTypes(types);
    }
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) {
    checkNotificationSet();
    // The text the phone's token describes itself with, without its
    // brackets and blanks: plain hexadecimal.
    const std::string text = foundation::hexEncode(token);
    auto& defaults = app().userDefaults();
    defaults.set(std::string(kDeviceTokenKey), text);
    defaults.synchronize();
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(const std::string& error) {
    debugTrace("push registration failed: %s", error.c_str());
}

void AppDelegate::didReceiveRemoteNotification(const Json& userInfo) {
    handleRemoteNotification(userInfo, true);
}

void AppDelegate::handleRemoteNotification(const Json& userInfo, bool isOnline) {
    debugTrace("remote notification (%s)", isOnline ? "online" : "at launch");
    remoteNotifications_.push_back({userInfo, isOnline});
    if (remoteNotifications_.size() > kKeptRemoteNotifications)
        remoteNotifications_.erase(remoteNotifications_.begin());
}

void AppDelegate::checkNotificationSet() {
    auto push = PushService::shared();
    if (!push)
        return;
    if (isSystemFrom8(app().getCurrentDeviceSystemVersion())) {
        if (push->isRegisteredForRemoteNotifications())
            return;
    } else if (push->enabledRemoteNotificationTypes() != 0) {
        return;
    }
    const std::string name = foundation::DeviceInfo::current().appName;
    std::string message = foundation::localizedString(
        "为了更好地使用 '%@'，您需要打开通知功能来接收通知消息，请在设置中打开通知并返回 '%@'");
    for (int i = 0; i < 2; ++i) {
        const auto at = message.find("%@");
        if (at == std::string::npos)
            break;
        message.replace(at, 2, name);
    }
    auto alert = std::make_shared<ui::AlertView>(
        foundation::localizedString("通知功能未打开"), message,
        std::static_pointer_cast<ui::AlertViewDelegate>(shared_from_this()),
        foundation::localizedString("取消"),
        std::vector<std::string>{foundation::localizedString("确定")});
    alert->setTag(kNotificationSetAlertTag);
    alert->show();
}

// ===== The alert form of a notification target =====

void AppDelegate::showAlertViewByMsg(const std::string& message, std::int64_t tag,
                                     const std::string& otherMessage) {
    if (auto previous = notificationAlert_.lock(); previous && previous->isVisible())
        previous->dismissWithClickedButtonIndex(0, false);
    auto alert = std::make_shared<ui::AlertView>(
        otherMessage, message, std::static_pointer_cast<ui::AlertViewDelegate>(shared_from_this()),
        "好的", std::vector<std::string>{"去看看"});
    alert->setTag(static_cast<int>(tag));
    notificationAlert_ = alert;
    alert->show();
}

ui::AlertView* AppDelegate::notificationAlert() const {
    auto alert = notificationAlert_.lock();
    return alert && alert->isVisible() ? alert.get() : nullptr;
}

void AppDelegate::clickedButtonAtIndex(ui::AlertView& alert, int index) {
    if (index != 1)
        return;
    // The alert's title is the notification's otherMessage: the id of the
    // question or notice it names.
    switch (alert.tag()) {
        case kTagPersonal:
            setSelectedBar(4);
            break;
        case kTagQuestions:
            setSelectedBar(2);
            break;
        case kTagBusinessSearch:
            questionId_ = alert.title();
            selectTag_ = kTagBusinessSearch;
            pushToSlectViewController();
            break;
        case kTagNotice:
            noticeId_ = alert.title();
            selectTag_ = kTagNotice;
            pushToSlectViewController();
            break;
        default:
            break;
    }
}

// ===== Sheets shown from the tab bar =====

void AppDelegate::didDismissWithButtonIndex(ui::ActionSheet& sheet, int index) {
    if (sheet.tag() == kVideoConfSheetTag && index != sheet.cancelButtonIndex() &&
        index == sheet.firstOtherButtonIndex())
        ui::removeLayerValue(sheet, "confNo");
}

// ===== Outside packages =====

// The map package's states need nothing from the app.
void AppDelegate::onGetNetworkState(int state) {
    (void)state;
}

void AppDelegate::onGetPermissionState(int state) {
    (void)state;
}

// The contact picker reloads itself; the delegate has nothing to add.
void AppDelegate::refreshContactor() {}
