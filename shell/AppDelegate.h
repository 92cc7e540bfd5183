#pragma once
// AppDelegate: the spine of the app. At launch it prepares the process-wide
// services and shows the welcome screen; when that is done it decides between
// sign-in and the signed-in path (gesture lock, then the main tab bar). It
// owns the window, the five-tab controller and its badge counters, the two
// repeating timers that keep the messaging side healthy, the reactions to
// background, foreground and network changes, local notifications and launch
// URLs, and the waiting views, toasts and banners laid over the window.
// Every screen reaches it through AppDelegate::getAppDelegate().
//
// The work is split by theme: AppDelegate.cpp (launch, first entry, main tab
// bar, start-up reports), AppDelegateTabBar.cpp, AppDelegateBadges.cpp,
// AppDelegateTimers.cpp (timers, network, background, gesture lock),
// AppDelegateNotifications.cpp (local notifications, URL scheme),
// AppDelegatePush.cpp (push, its alerts, the map and share packages, the
// address book's changes) and AppDelegateWaiting.cpp (waiting views,
// toasts, the banner).
//
// Threads: everything runs on the main thread except changeBadgeMode, which
// any thread may call (the messaging engine calls it from its queue); it
// reads the store there and touches the tab bar on the main queue.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/AccountHost.h"
#include "account/GestureLockSetViewController.h"
#include "account/GestureLockViewController.h"
#include "app/services/PushService.h"
#include "chat/parts/IMListHost.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/location/MapManager.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "shell/AppScreens.h"
#include "ui/controls/AppDelegateHooks.h"

class IMDBAction;
class MessagingEngine;
class KRAlbumActionSheet;
class MySingleton;
class Reachability;

namespace foundation {
class FileWatcher;
}

class AppDelegate : public std::enable_shared_from_this<AppDelegate>,
                    public AppDelegateHooks,
                    public IMListHost,
                    public account::AccountHost,
                    public account::GestureLockDelegate,
                    public account::GestureLockSetDelegate,
                    public ui::TabBarControllerDelegate,
                    public PushDelegate,
                    public location::MapGeneralDelegate,
                    public ui::AlertViewDelegate,
                    public ui::ActionSheetDelegate {
  public:
    // Gesture-lock operation types.
    enum LockOperation : int {
        kLockReset = 0,
        kLockAtStart = 1,
        kLockOnForeground = 2,
        kLockSetFromSettings = 3,
        kLockIdle = 4,
    };
    // Tags of the views laid over the window.
    static constexpr int kWaitingViewTag = 4321;
    static constexpr int kToastTag = 4322;
    static constexpr int kDownloadPanelTag = 4323;
    static constexpr int kBannerTag = 4356;
    static constexpr double kToastSeconds = 1.2;
    static constexpr double kBannerSeconds = 2.0;
    static constexpr double kUnsentCheckSeconds = 30;
    static constexpr double kReconnectCheckSeconds = 15;
    static constexpr double kDirectoryResyncDelaySeconds = 60;
    // The launch URL scheme of the portal application.
    static constexpr const char* kURLScheme = "voktAppAsker";
    // The alert that says the app's notifications are off.
    static constexpr int kNotificationSetAlertTag = 201;
    // The sheet that asks before a video conference on a data network.
    static constexpr int kVideoConfSheetTag = 3020;
    static constexpr const char* kReloadContactPicker = "reloadContactPicker";

    struct Dependencies {
        // Default MySingleton::instance().
        MySingleton* app = nullptr;
        // The signed-in user's message store; default IMDBAction::instance.
        std::function<std::shared_ptr<IMDBAction>()> store;
        // Default: the app's screens (AppScreens.h).
        std::shared_ptr<AppScreens> screens;
        // Default: the shared reachability object.
        std::shared_ptr<Reachability> reachability;
        // Default: the default center.
        foundation::NotificationCenter* center = nullptr;
        // The map operator's access key for each app of the family, by
        // bundle identifier; default mapAccessKeys().
        std::optional<std::map<std::string, std::string>> mapAccessKeys;
    };

    // What the launch was given.
    struct LaunchOptions {
        std::optional<std::string> url;
        // The push payload the app was started for.
        std::optional<foundation::Json> remoteNotification;
    };

    static std::shared_ptr<AppDelegate> create();
    static std::shared_ptr<AppDelegate> create(Dependencies dependencies);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The delegate of the running application; null before launch.
    static AppDelegate* getAppDelegate();

    // ===== Launch and first entry =====
    bool didFinishLaunchingWithOptions();
    bool didFinishLaunchingWithOptions(const LaunchOptions& options);
    void firstEnterApp() override;
    void loadMainTabbarView();
    void initXMPPAndSip();
    void startCleanPrompts();
    void showCleanMsgSetting();
    // The sheet showCleanMsgSetting shows, until it is answered.
    ui::ActionSheet* cleanMsgSettingSheet() const;
    void sendSignInMessage();
    void loginCheckisAllowUpdate();
    void submitEnterAppLog();
    // Start and end of the reveal that shows the gesture lock at start.
    void animationDidStart();
    void animationDidStop();
    void applicationWillResignActive();
    void applicationDidReceiveMemoryWarning();
    void applicationWillTerminate();
    void applicationDidBecomeActive();

    // ===== Main tab bar =====
    void initTabbar();
    void initForUI();
    void setSelectedBar(int index) override;
    int getSelectedIndex() const;
    std::vector<std::shared_ptr<ui::ViewController>> getTabbarViewControllers() const;
    int getMsgListInTabbarIndex() override;
    int getTDQueInTabbarIndex() override;
    // The window root followed through what each controller presents.
    ui::ViewController* topViewController() const;
    void setBadgeValue(const std::string& value, int index) override;
    void removeTabBarArrow() override;
    ui::ViewController* firstTabTopViewController() override;
    double horizontalLocationFor(int index, double arrowWidth) const;
    void didSelectViewController(ui::TabBarController& tabs,
                                 ui::ViewController& controller) override;

    // ===== Badges =====
    void changeBadgeMode(const std::string& mode, std::int64_t num,
                         const std::optional<std::string>& fromJID) override;
    static std::string getBadgeNumStr(std::int64_t count);
    void setIconBadgeNumber(std::int64_t number) override;

    // ===== Timers, network, background, gesture lock =====
    void startAppTimer();
    void stopAppTimer() override;
    void handleMessageStatusIs0();
    void handleXMPPIsConnect();
    // Starts the engine; the connecting notice follows only when it started.
    void connectEngine(MessagingEngine& engine);
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void reachabilityChanged();
    void displayGestureLockWithOperationType(int type) override;
    void GestureLockComplete() override;
    void GestureLockCancel() override;
    void GestureLockSetComplete() override;
    void GestureLockSetCancel() override;
    void JsonContactInfoBackSynStart();
    void JsonContactInfoBackSynSuccess();
    void JsonContactInfoBackSynReadFileError();
    void JsonContactInfoBackSynError();
    void addTimer();
    void timeGoing();
    // True while the lock stands between the user and the app's content.
    bool isGestureLockPending() const;

    // ===== Notifications and the URL scheme =====
    void didReceiveLocalNotification(const foundation::Json& userInfo);
    void pushToSlectViewController();
    void pushToIctView(const foundation::Json& info);
    void showActionSheet(const std::shared_ptr<ui::ActionSheet>& sheet);
    bool handleOpenURL(const std::string& url);
    static std::string getStringFromStr(const std::string& text);

    // ===== Push, the map and share packages, the address book =====
    static const std::map<std::string, std::string>& mapAccessKeys();
    void registerForPush();
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) override;
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error) override;
    void didReceiveRemoteNotification(const foundation::Json& userInfo) override;
    // The app takes no action on a payload; it is traced and counted.
    void handleRemoteNotification(const foundation::Json& userInfo, bool isOnline);
    void checkNotificationSet();
    void showAlertViewByMsg(const std::string& message, std::int64_t tag,
                            const std::string& otherMessage);
    using ui::ActionSheetDelegate::clickedButtonAtIndex;
    using ui::ActionSheetDelegate::didDismissWithButtonIndex;
    using ui::AlertViewDelegate::clickedButtonAtIndex;
    using ui::AlertViewDelegate::didDismissWithButtonIndex;
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;
    void didDismissWithButtonIndex(ui::ActionSheet& sheet, int index) override;
    void onGetNetworkState(int state) override;
    void onGetPermissionState(int state) override;
    void refreshContactor();
    const location::MapManager& bmpManager() const { return bmpManager_; }
    // The payloads handed to handleRemoteNotification, newest last (the
    // last kKeptRemoteNotifications), with whether the app was running.
    static constexpr std::size_t kKeptRemoteNotifications = 20;
    struct RemoteNotification {
        foundation::Json userInfo;
        bool isOnline = false;
    };
    const std::vector<RemoteNotification>& remoteNotifications() const {
        return remoteNotifications_;
    }
    // The alert showAlertViewByMsg showed last, while it shows.
    ui::AlertView* notificationAlert() const;

    // ===== Waiting views =====
    void appWaitingStart(const std::string& text, bool fullScreen = false) override;
    void appWaitingEnd() override;
    void TDAppWaitingStart(const std::string& text);
    void TDAppWaiting(const std::string& text, bool isClick = true);
    void loadGuideImageWithKey(const std::string& key) override;

    // ===== AppDelegateHooks, AccountHost, IMListHost =====
    ui::Window* window() override { return window_.get(); }
    void popTabToRoot(int index) override;
    std::shared_ptr<ui::ViewController> makeChatScreen(const IMChatOpening& opening) override;
    // The running engine's group send; "" before it runs.
    std::string startGS(const std::vector<std::string>& numbers) override;

    // ===== State =====
    std::shared_ptr<ui::Window> windowShared() const { return window_; }
    ui::TabBarController* MainTabBarController() const { return mainTabBar_.get(); }
    ui::NavigationController* AppNavigationController() const { return signInNavigation_.get(); }
    ui::ViewController* WelcomeViewController() const { return welcome_.get(); }
    AppScreens& screens() const { return *deps_.screens; }
    MySingleton& app() const { return *deps_.app; }

    int gestureLockOperationType() const { return gestureLockOperationType_; }
    bool isLocked() const { return isLocked_; }
    bool isCheckUpdate() const { return isCheckUpdate_; }
    bool isContactLoading() const { return isContactLoading_; }
    double currentProgressPercent() const { return currentProgressPercent_; }
    bool areAppTimersRunning() const;
    std::int64_t allBadgeNum() const { return allBadgeNum_.load(); }
    std::int64_t expertBadgeNum() const { return expertBadgeNum_.load(); }
    std::int64_t questionBadgeNum() const { return questionBadgeNum_.load(); }
    std::int64_t shortProcessBadgeNum() const { return shortProcessBadgeNum_.load(); }
    std::int64_t tdNoticeNum() const { return tdNoticeNum_.load(); }
    std::int64_t redPacketsNum() const { return redPacketsNum_.load(); }
    std::int64_t selectTag() const { return selectTag_; }
    const std::string& questionId() const { return questionId_; }
    const std::string& noticeId() const { return noticeId_; }
    const std::string& themeid() const { return themeid_; }
    const foundation::Json& infoDic() const { return infoDic_; }
    foundation::Json& structTreeArray() { return structTreeArray_; }

  private:
    explicit AppDelegate(Dependencies dependencies);

    enum class PatternState { None, Stored, Unreadable };
    PatternState storedPatternState();

    std::shared_ptr<IMDBAction> store() const { return deps_.store(); }
    // Where sheets shown from the tab bar rise; null before it is loaded.
    ui::View* tabBarHost() const;
    foundation::NotificationCenter& center() const { return *deps_.center; }
    void addNotification();
    void startMapManager();
    void observeAddressBook();
    bool isSignedIn();
    // Runs `block` on the main queue later, unless the delegate is gone by then.
    void onMainAfter(double seconds, std::function<void(AppDelegate&)> block);
    void onMain(std::function<void(AppDelegate&)> block);
    void refreshBadges(int tab);
    void showTabBadge(int index, std::int64_t count);
    // The counters follow the posts that rows of conversations changed.
    void observeUnreadCounts();
    void recountBadgesSoon();
    void presentOverTop(std::shared_ptr<ui::ViewController> screen);
    void openTarget(std::int64_t tag, const foundation::Json& target);
    void openPendingTarget();
    void markInvitationsLookedAt();
    void showHintAlert(const std::string& title, const std::string& message);
    void runDirectoryResync();

    Dependencies deps_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::TabBarController> mainTabBar_;
    std::shared_ptr<ui::NavigationController> signInNavigation_;
    std::shared_ptr<ui::ViewController> welcome_;
    std::shared_ptr<ui::ImageView> tabBarArrow_;
    std::shared_ptr<Reachability> hostReach_;

    std::shared_ptr<foundation::Timer> CMSTimer_;
    std::shared_ptr<foundation::Timer> CXCTimer_;
    std::shared_ptr<foundation::Timer> progressTimer_;

    int gestureLockOperationType_ = kLockReset;
    bool isLocked_ = false;
    bool isCheckUpdate_ = false;
    bool isContactLoading_ = false;
    double currentProgressPercent_ = 0;

    std::atomic<std::int64_t> allBadgeNum_{0};
    std::atomic<std::int64_t> expertBadgeNum_{0};
    std::atomic<std::int64_t> questionBadgeNum_{0};
    std::atomic<std::int64_t> shortProcessBadgeNum_{0};
    std::atomic<std::int64_t> tdNoticeNum_{0};
    std::atomic<std::int64_t> redPacketsNum_{0};
    // The notice room's unread, which the icon counts beside the tab counters;
    // read at every recount (each post that changes rows brings one).
    std::atomic<std::int64_t> noticeUnreadNum_{0};
    std::atomic<bool> badgeRecountPending_{false};

    std::int64_t selectTag_ = 0;
    std::string questionId_;
    std::string noticeId_;
    std::string themeid_;
    foundation::Json infoDic_ = foundation::Json::object();
    foundation::Json structTreeArray_ = foundation::Json::array();
    // A notification target that arrived while the lock was up: opened once
    // the lock is passed.
    std::optional<std::int64_t> pendingTargetTag_;
    foundation::Json pendingTarget_;
    int lastSelectedTab_ = 0;
    bool addressBookObserved_ = false;
    location::MapManager bmpManager_;
    std::shared_ptr<KRAlbumActionSheet> cleanMsgSheet_;
    std::unique_ptr<foundation::FileWatcher> addressBookWatcher_;
    std::weak_ptr<ui::AlertView> notificationAlert_;
    std::vector<RemoteNotification> remoteNotifications_;
    bool cleanPromptsStarted_ = false;
};
