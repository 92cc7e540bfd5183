/*
 * Drives the app's life cycle: it fills in its dependencies, builds the window and its root
 * screens at launch, and chooses between the sign-in screens and the signed-in start. The welcome
 * screen is shown first; firstEnterApp then either starts the reports, checks and contact loading
 * for a signed-in user or shows sign-in, and loadMainTabbarView later swaps in the tab bar and
 * starts messaging. Server replies and delayed blocks hold only a weak handle to the delegate, so
 * one that arrives after its end does nothing. Shared services are reached through app(), which
 * lets a caller of create replace them through Dependencies. Launch has to come before the entry
 * methods, since they use the window and controllers it makes.
 */
#include "shell/AppDelegate.h"

#include "messaging/groupsend/GroupSend.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/session/XMPPDelegate.h"

#include <sys/utsname.h>

#include "account/AccountServices.h"
#include "app/DebugTrace.h"
#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "app/MySingletonCleanPrompts.h"
#include "app/Reachability.h"
#include "app/UncaughtExceptionHandler.h"
#include "app/services/AddressBookChanges.h"
#include "app/services/SharePackageSetup.h"
#include "platform/foundation/FileWatcher.h"
#include "net/DirectorySync.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/MappedBlockPool.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "shell/HintViews.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/KRAlbumActionSheet.h"
#include "ui/controls/AppDelegateHooks.h"

using foundation::Json;

namespace {

// The delegate created last, not owned here. The constructor sets it and the destructor clears it,
// so it is null before the first delegate and after the current one is gone.
std::atomic<AppDelegate*> current{nullptr};

constexpr const char* kTitleHint = "温馨提示";

// Servers may send the status as text or as a number: "0" is returned as it is and 0 is dumped to
// "0", so callers compare with one string. A reply that is no object, or has no status, gives an
// empty string.
std::string replyStatus(const Json& reply) {
    if (!reply.is_object())
        return {};
    const auto it = reply.find("status");
    if (it == reply.end())
        return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// Tells "no status at all" from "a status other than 0", which lead to different messages. A null
// status counts as absent, since replyStatus would turn it into the text "null". contains is asked
// first so that the index operator only sees a key that is there.
bool hasStatus(const Json& reply) {
    return reply.is_object() && reply.contains("status") && !reply["status"].is_null();
}

std::string replyText(const Json& reply, const char* key) {
    return foundation::jsonMemberString(reply, key).value_or("");
}

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::create() {
    return create(Dependencies{});
}

// The delegate has to be owned by a shared_ptr: launch calls weak_from_this for the account
// services and shared_from_this for the map manager.
std::shared_ptr<AppDelegate> AppDelegate::create(Dependencies dependencies) {
    std::shared_ptr<AppDelegate> delegate(new AppDelegate(std::move(dependencies)));
    return delegate;
}

// Only dependencies left empty get the standard ones, so a test can replace one and keep the rest.
// No shared_ptr owns the object yet at this point, so anything needing shared_from_this has to
// wait for launch.
AppDelegate::AppDelegate(Dependencies dependencies) : deps_(std::move(dependencies)) {
    if (!deps_.app)
        deps_.app = &MySingleton::instance();
    if (!deps_.store)
        deps_.store = [] { return IMDBAction::instance(); };
    if (!deps_.screens)
        deps_.screens = AppScreens::standard();
    if (!deps_.center)
        deps_.center = &foundation::NotificationCenter::defaultCenter();
    current = this;
    setAppDelegate(this);
    setIMListHost(this);
}

// Observers are removed from both centers because addNotification registers on both, and center()
// may be an injected one.
AppDelegate::~AppDelegate() {
    center().removeObserver(this);
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    stopAppTimer();
    if (progressTimer_)
        progressTimer_->invalidate();
    // The tab bar is shared and may outlive this object, so its pointer back is cleared.
    if (mainTabBar_)
        mainTabBar_->setDelegate(nullptr);
    // A delegate created later has already put itself in these places. If A is made, then B, and A
    // is destroyed, B must stay registered, so only the current one clears them.
    if (current == this) {
        current = nullptr;
        setAppDelegate(nullptr);
        setIMListHost(nullptr);
    }
}

AppDelegate* AppDelegate::getAppDelegate() {
    return current;
}

// Queues the block even when called on the main thread, so it runs after the caller has returned.
// The weak handle is locked only when the block's turn comes; if the delegate is gone by then, the
// block is dropped.
void AppDelegate::onMain(std::function<void(AppDelegate&)> block) {
    auto weak = ui::alive(this);
    foundation::DispatchQueue::main()->async([weak, block = std::move(block)] {
        if (auto self = weak.lock())
            block(*self);
    });
}

// Like onMain but after a delay. The cast converts fractional seconds to the clock's own ticks, so
// 0.5 is not rounded down to zero seconds.
void AppDelegate::onMainAfter(double seconds, std::function<void(AppDelegate&)> block) {
    auto weak = ui::alive(this);
    const auto delay = std::chrono::duration_cast<foundation::Clock::Duration>(
        std::chrono::duration<double>(seconds));
    foundation::DispatchQueue::main()->asyncAfter(delay, [weak, block = std::move(block)] {
        if (auto self = weak.lock())
            block(*self);
    });
}

// A status that was never stored counts as signed out.
bool AppDelegate::isSignedIn() {
    return app().getUserSigninStatus().value_or("") == kSigninStatusSignedIn;
}

void AppDelegate::showHintAlert(const std::string& title, const std::string& message) {
    AlertRequest alert;
    alert.title = title;
    alert.message = message;
    alert.cancelButton = foundation::localizedString("确定");
    app().userPrompts()->showAlert(alert, {});
}

// ===== Launch =====

bool AppDelegate::didFinishLaunchingWithOptions() {
    return didFinishLaunchingWithOptions(LaunchOptions{});
}

// The order matters: services and caches are set up first, then the window and its controllers,
// and a launch URL is handled last, when there is a window to show its result in.
bool AppDelegate::didFinishLaunchingWithOptions(const LaunchOptions& options) {
    if (auto services = account::AccountServices::of(app()))
        services->setHost(weak_from_this());
    auto& defaults = app().userDefaults();
    defaults.set("can_open_systemid", "");
    defaults.set("can_open_phoneno", "");
    if (auto engine = app().messagingEngine())
        engine->setIsXmppStatus(kXmppStatusLaunching);
    addNotification();
    app().setCurrentDbVersion("11");
    GlobalCache::setCacheCapacity(100, GlobalCache::kAvatar);
    GlobalCache::setCacheCapacity(1000, GlobalCache::kCellHeight);
    GlobalCache::setCacheCapacity(1000, GlobalCache::kCellLabelHeight);
    GlobalCache::setCacheCapacity(1000, GlobalCache::kCellLabelWidth);
    GlobalCache::setCacheCapacity(5000, GlobalCache::kVeskoUser);
    GlobalCache::setCacheCapacity(50, GlobalCache::kCustomInfo);
    GlobalCache::setCacheCapacity(10, GlobalCache::kTimesForImageSyn);
    GlobalCache::setCacheCapacity(10, GlobalCache::kListCellDate);
    startMapManager();
    // The injected reachability object is preferred; the shared one is the fallback. The member
    // keeps it for the life of the delegate.
    hostReach_ = deps_.reachability ? deps_.reachability : Reachability::sharedInstance();
    if (auto server = app().serverClient())
        server->JsonContactServerQueryCallBack(nullptr);
    if (options.remoteNotification)
        handleRemoteNotification(*options.remoteNotification, false);
    registerForPush();
    // The app key and logging are passed on only if the share package also implements
    // SharePackageSetup; otherwise the cast gives null and the step is skipped.
    if (auto share = std::dynamic_pointer_cast<SharePackageSetup>(app().sharePackage())) {
        share->setAppKey(app().getCustomInfoValueForKey(kCustomInfoSocialAppKey).value_or(""));
        share->setLogEnabled(true);
    }
    defaults.remove("Controll_Binding_ID");

    // The welcome, sign-in and tab bar controllers are all built now, though only the welcome
    // screen is shown. Later steps just exchange the window's root, so these members have to exist
    // before firstEnterApp or loadMainTabbarView runs.
    window_ = std::make_shared<ui::Window>();
    welcome_ = screens().makeWelcome(*this);
    signInNavigation_ = screens().makeSignInNavigation(*this);
    mainTabBar_ = std::make_shared<ui::TabBarController>();
    std::vector<std::shared_ptr<ui::ViewController>> tabs;
    // Each tab root is moved into a navigation controller of its own, so every tab keeps its own
    // stack. popTabToRoot relies on this.
    for (auto& root : screens().makeTabRoots()) {
        auto nav = std::make_shared<ui::NavigationController>(std::move(root));
        hintviews::setNavigationBGImage(*nav->navigationBar());
        tabs.push_back(std::move(nav));
    }
    mainTabBar_->setViewControllers(std::move(tabs));

    window_->setRootViewController(welcome_);
    window_->setWindowLevel(ui::WindowLevel::Normal);
    window_->makeKeyAndVisible();
    installUncaughtExceptionHandler();
    if (options.url)
        handleOpenURL(*options.url);
    return true;
}

// The key is looked up by the current app ID, in the injected table if there is one, else in the
// built-in one. An ID that is not listed falls back to the custom-information value, and to an
// empty key if that is missing too. A failed start is only traced, and launch goes on.
void AppDelegate::startMapManager() {
    const auto& keys = deps_.mapAccessKeys ? *deps_.mapAccessKeys : mapAccessKeys();
    const auto known = keys.find(app().getCurrentAppID());
    const std::string key = known != keys.end()
                                ? known->second
                                : app().getCustomInfoValueForKey(kCustomInfoMapAppKey).value_or("");
    if (!bmpManager_.start(key, std::static_pointer_cast<location::MapGeneralDelegate>(
                                    shared_from_this())))
        debugTrace("manager start failed!");
}

void AppDelegate::addNotification() {
    center().removeObserver(this);
    // Binds a notification name to a member function. The handler goes through onMain, so it runs
    // on the main queue whatever thread posted the notification, and the delegate's existence is
    // checked twice: on delivery and again when the queued block runs.
    auto on = [this](const char* name, void (AppDelegate::*handler)()) {
        auto weak = ui::alive(this);
        center().addObserver(this, name, [weak, handler](const foundation::Notification&) {
            if (auto self = weak.lock())
                self->onMain([handler](AppDelegate& app) { (app.*handler)(); });
        });
    };
    on(net::kJsonContactInfoBackSynStart, &AppDelegate::JsonContactInfoBackSynStart);
    on(net::kJsonContactInfoBackSynSuccess, &AppDelegate::JsonContactInfoBackSynSuccess);
    on(net::kJsonContactInfoBackSynReadFileError,
       &AppDelegate::JsonContactInfoBackSynReadFileError);
    on(net::kJsonContactInfoBackSynError, &AppDelegate::JsonContactInfoBackSynError);
    auto weak = ui::alive(this);
    // The cleaning prompts speak on the default center.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kShowCleanMsgVCNotice, [weak](const foundation::Notification&) {
            if (auto self = weak.lock())
                self->onMain([](AppDelegate& app) { app.showCleanMsgSetting(); });
        });
    observeUnreadCounts();
    center().addObserver(this, kReachabilityChangedNotification,
                         [weak](const foundation::Notification&) {
                             if (auto self = weak.lock())
                                 self->reachabilityChanged();
                         });
}

// ===== First entry =====

void AppDelegate::firstEnterApp() {
    ui::Screen::main().setStatusBarHidden(false);
    // The signed-in branch returns early and does not set a root controller itself; it ends by
    // asking for the gesture lock. Everything after it is for a user who still has to sign in.
    if (isSignedIn()) {
        submitEnterAppLog();
        loginCheckisAllowUpdate();
        sendSignInMessage();
        app().TDJsonPersonDetailInfo();
        if (auto contacts = app().contactsStore()) {
            // The store is reset before the tree is loaded; the other way round, the reset would
            // come after the load it is meant to prepare.
            contacts->resetDb();
            contacts->loadOrgTree();
        }
        observeAddressBook();
        displayGestureLockWithOperationType(kLockAtStart);
        return;
    }
    // Popped without animation, so a sign-in left halfway starts again at its first screen. The
    // view is made transparent before the animation, so it fades in from 0 to 1 over half a second
    // instead of flashing up first.
    signInNavigation_->popToRootViewController(false);
    window_->setRootViewController(signInNavigation_);
    if (auto* view = signInNavigation_->view()) {
        view->setAlpha(0);
        ui::Animator::animate(0.5, [view] { view->setAlpha(1); });
    }
    setIconBadgeNumber(0);
}

// Once per delegate (one per process): the contact picker hears of every
// change of the address book.
void AppDelegate::observeAddressBook() {
    if (addressBookObserved_)
        return;
    addressBookObserved_ = true;
    auto weak = ui::alive(this);
    // A change travels in two steps: the address book watcher posts kReloadContactPicker, and this
    // observer refreshes the picker. Other code that posts the same name therefore gets the same
    // refresh.
    center().addObserver(this, kReloadContactPicker, [weak](const foundation::Notification&) {
        if (auto self = weak.lock())
            self->refreshContactor();
    });
    // The member holds on to what the registration returned, and the callback itself keeps only a
    // weak handle, so the two do not keep each other alive.
    addressBookWatcher_ = registerAddressBookExternalChangeCallback([weak] {
        if (auto self = weak.lock())
            self->center().post(kReloadContactPicker);
    });
}

// The tab bar becomes the root before its badges, selection and contents are set. Messaging starts
// after the interface is initialised, so the first things it reports find the tabs in place.
void AppDelegate::loadMainTabbarView() {
    window_->setRootViewController(mainTabBar_);
    changeBadgeMode("initial", 0, std::nullopt);
    mainTabBar_->setSelectedIndex(0);
    // Kept in step by hand with the index selected just above; change both together.
    lastSelectedTab_ = 0;
    initForUI();
    initTabbar();
    initXMPPAndSip();
    startCleanPrompts();
}

// The cache and history prompts look once, a minute after the first main
// tab bar of the process (a user is signed in by then).
void AppDelegate::startCleanPrompts() {
    // The flag makes this a one-time step per delegate, however often the main tab bar is loaded,
    // for example after signing out and in again.
    if (cleanPromptsStarted_)
        return;
    cleanPromptsStarted_ = true;
    app().autoAlertCleanCache();
    app().autoShowCleanMsgAlert();
}

// The history prompt's "设置": where the user chooses how long chat history
// is kept; the daily cleaning reads the choice.
void AppDelegate::showCleanMsgSetting() {
    // Inside this method the name means the stored choice and hides the file-level pointer to the
    // current delegate.
    const std::string current = app().getCleanMsgActionType();
    // Puts a tick before the active choice. An empty setting means none was made yet and ticks the
    // three-month entry, the default; with the seven-day type stored, only the second entry is
    // ticked.
    auto mark = [&current](const char* type, const char* text) {
        return (current == type || (current.empty() && std::string(type) == kCleanMsgActionThreeMonth)
                    ? "✓ "
                    : "") +
               foundation::localizedString(text);
    };
    // The order of the two entries is fixed by the handler below, which maps the first other
    // button to three months and the next to seven days. Swapping them here alone would store the
    // wrong period.
    auto sheet = std::make_shared<ui::ActionSheet>(
        foundation::localizedString("选择信息存储方式"), std::weak_ptr<ui::ActionSheetDelegate>{},
        foundation::localizedString("取消"), "",
        std::vector<std::string>{mark(kCleanMsgActionThreeMonth, "保存三个月内的聊天记录"),
                                 mark(kCleanMsgActionSevenDay, "保存七天内的聊天记录")});
    cleanMsgSheet_ = std::make_shared<KRAlbumActionSheet>();
    cleanMsgSheet_->setActionSheet(sheet);
    cleanMsgSheet_->setHandleSelectEvent(ui::whileAlive(this, [](AppDelegate& self, int index) {
        // Moving the member into a local empties it, so cleanMsgSettingSheet returns null from now
        // on, while the wrapper and this running block live until the block ends.
        auto keep = std::move(self.cleanMsgSheet_);  // this block belongs to it
        // Positions are counted from the first other button: if that is 1, index 1 stores three
        // months and index 2 seven days. Any other index, such as cancel, leaves the setting as it
        // was.
        const int first = keep->actionSheet()->firstOtherButtonIndex();
        if (index == first)
            self.app().setCleanMsgActionType(std::string(kCleanMsgActionThreeMonth));
        else if (index == first + 1)
            self.app().setCleanMsgActionType(std::string(kCleanMsgActionSevenDay));
    }));
    // The wrapper is the sheet's delegate: it hands the answer to the block.
    // (The sheet made above has none; shown bare, its answer went nowhere.)
    cleanMsgSheet_->showInView(tabBarHost());
}

// The pointer is borrowed: it is null before the sheet is made and after it has been answered, so
// callers should not keep it.
ui::ActionSheet* AppDelegate::cleanMsgSettingSheet() const {
    return cleanMsgSheet_ ? cleanMsgSheet_->actionSheet().get() : nullptr;
}

// The app timer starts even when there is no messaging engine.
void AppDelegate::initXMPPAndSip() {
    if (auto engine = app().messagingEngine())
        engine->xmppInit();
    startAppTimer();
}

// ===== Start-up reports =====

void AppDelegate::sendSignInMessage() {
    auto server = app().serverClient();
    if (!server)
        return;
    auto weak = ui::alive(this);
    // Success is silent. A failed call, a reply without a status and a status other than "0" each
    // get their own message, and they are tested in that order because the reply means nothing if
    // the call failed.
    server->TDJsonSignInandCallBack([weak](const Json& reply, const foundation::Status& error) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!error.isOk()) {
            // Nothing went to a server the app cannot trust: say so, not
            // that the network failed.
            if (auto refused = securityRefusalOf(error))
                self->showHintAlert(kTitleHint, *refused);
            else
                self->showHintAlert(
                    kTitleHint, "登录服务失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。");
        } else if (!hasStatus(reply)) {
            self->showHintAlert(kTitleHint,
                                "登录服务失败，服务器异常。请稍后再试，或联系系统管理人员。");
        } else if (replyStatus(reply) != "0") {
            // The server's own description is preferred; the built-in text stands in when it is
            // missing or empty.
            std::string desc = replyText(reply, "desc");
            if (desc.empty())
                desc = "登录服务失败，服务器或网络异常。请稍后再试，或联系系统管理人员。";
            self->showHintAlert(kTitleHint, desc);
        }
    });
}

// One check at a time: a second call returns while the first is unanswered. The flag is set only
// once a server client is found, so a call without one does not block later checks.
void AppDelegate::loginCheckisAllowUpdate() {
    if (isCheckUpdate_)
        return;
    auto server = app().serverClient();
    if (!server)
        return;
    isCheckUpdate_ = true;
    appWaitingStart(foundation::localizedString("版本检测中..."));
    auto weak = ui::alive(this);
    server->TDJsonCheckUserisAllowUpdateByMobile(
        app().getUserMobile(), [weak](const Json& reply, const foundation::Status& error) {
            auto self = weak.lock();
            if (!self)
                return;
            // The waiting display and the flag are cleared before the outcome is looked at, so
            // each branch below leaves the app usable and lets a later entry check again.
            self->appWaitingEnd();
            self->isCheckUpdate_ = false;
            const std::string failure =
                "检测更新失败，服务器或网络异常。请勿继续使用本系统，以免造成数据错误。";
            if (auto refused = securityRefusalOf(error)) {
                self->showHintAlert(kTitleHint, *refused);
            } else if (!error.isOk() || !hasStatus(reply)) {
                self->showHintAlert(kTitleHint, failure);
            } else if (replyStatus(reply) != "0") {
                const std::string desc = replyText(reply, "desc");
                // A refused check shows the server's description if there is one. With status "0"
                // the update starts only if "isupdate" is "1"; any other value means nothing to do
                // and shows nothing.
                self->showHintAlert(kTitleHint, desc.empty() ? failure : desc);
            } else if (replyText(reply, "isupdate") == "1") {
                self->app().checkOutUpdate();
            }
        });
}

void AppDelegate::submitEnterAppLog() {
    auto server = app().serverClient();
    if (!server)
        return;
    const std::string today = foundation::formatDate(foundation::Date::now(), "YYYYMMdd");
    // The key carries the phone number, so two users of one device are each reported: 13900000000
    // is remembered under "13900000000_submitEnterAppLogDate".
    const std::string key = app().getUserMobile() + "_submitEnterAppLogDate";
    auto& defaults = app().userDefaults();
    if (defaults.contains(key) && defaults.string(key) == today)
        return;
    utsname machine{};
    // uname returns 0 on success; if it fails, the report goes out with an empty model rather than
    // not at all.
    std::string model = uname(&machine) == 0 ? machine.machine : "";
    auto weak = ui::alive(this);
    server->TDSaveLoginIofo(app().getCurrAppVersion(), std::nullopt, std::nullopt, "3", model,
                            "ios" + app().getCurrentDeviceSystemVersion(),
                            [weak, key, today](const Json& reply, const foundation::Status& error) {
                                auto self = weak.lock();
                                // The day is remembered only after the server confirms with status
                                // "0". A lost or refused report is therefore sent again on the
                                // next entry that same day.
                                if (self && error.isOk() && replyStatus(reply) == "0") {
                                    self->app().userDefaults().set(key, today);
                                    self->app().userDefaults().synchronize();
                                }
                            });
}

void AppDelegate::animationDidStart() {
    GlobalCache::cacheObjectFromLocalToCategory(GlobalCache::kRoomJidAttribute);
}

// Each entry of a signed-in user (a start, a sign-in) asks once for what may
// have changed on the server meanwhile: the own photo, the deployment's
// custom-information package, the welcome picture and the labels of the
// phone book's users.
void AppDelegate::animationDidStop() {
    app().startOperationReportAPPInfo();
    app().startOperationReportAPNSToken();
    app().yourAvatariIsUpload();
    app().gotoQueryCustomInfo();
    app().welcomeBGIsUpload();
    app().updateAllUserLabel();
    app().loadInitTDData();
}

// ===== Application state =====

void AppDelegate::applicationWillResignActive() {
    app().setApplicationActive(false);
    // The daily history cleaning: three months unless the user chose otherwise.
    if (isSignedIn())
        app().appWillResignActive();
    // Avatar pictures are dropped from the cache when the app leaves the foreground, while the
    // avatar sync records are written to disk so that they outlast the process.
    GlobalCache::clearCachedObjects(GlobalCache::kAvatar);
    GlobalCache::writeToLocalForCategory(GlobalCache::kAvatarSynInfo);
}

void AppDelegate::applicationDidReceiveMemoryWarning() {
    for (const char* category :
         {GlobalCache::kAvatar, GlobalCache::kCellHeight, GlobalCache::kCellLabelHeight,
          GlobalCache::kCellLabelWidth, GlobalCache::kAvatarSynInfo, GlobalCache::kCustomInfo})
        GlobalCache::clearCachedObjects(category);
    // The pixels of dropped pictures kept for the next frame's.
    foundation::picturePool().releaseAll();
}

void AppDelegate::applicationWillTerminate() {
    GlobalCache::writeToLocalForCategory(GlobalCache::kAvatarSynInfo);
    GlobalCache::writeToLocalForCategory(GlobalCache::kEnterAddressSynInfo);
}

void AppDelegate::applicationDidBecomeActive() {
    app().setApplicationActive(true);
    if (auto share = std::dynamic_pointer_cast<SharePackageSetup>(app().sharePackage()))
        share->applicationDidBecomeActive();
    // Posted last, so observers that ask already find the app marked active and the share package
    // informed.
    center().post(ui::kApplicationDidBecomeActiveNotification);
}

// ===== IMListHost =====

void AppDelegate::popTabToRoot(int index) {
    const auto tabs = getTabbarViewControllers();
    // An index outside the tabs is ignored rather than an error: with four tabs, 3 is accepted
    // while -1 and 4 do nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= tabs.size())
        return;
    // A tab that is not a navigation controller has no stack to pop and is left alone.
    if (auto* nav = dynamic_cast<ui::NavigationController*>(tabs[index].get()))
        nav->popToRootViewController(false);
}

std::shared_ptr<ui::ViewController> AppDelegate::makeChatScreen(const IMChatOpening& opening) {
    return screens().makeChatScreen(opening);
}

std::string AppDelegate::startGS(const std::vector<std::string>& numbers) {
    auto engine = messaging::XMPPDelegate::instance();
    // Despite its name, the variable holds the app's engine extensions. The cast gives null if the
    // engine carries a different extensions object.
    auto* themes = engine ? dynamic_cast<messaging::AppEngineExtensions*>(&engine->extensions()) : nullptr;
    auto groupSend = themes ? themes->groupSend() : nullptr;
    // An empty string tells the caller that nothing was started because the engine, its extensions
    // or the group-send object is absent.
    return groupSend ? groupSend->startGS(numbers) : std::string();
}
