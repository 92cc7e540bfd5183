/*
 * Builds the find-expert screen and the person card, and answers what they ask through one host
 * object. The host mostly passes requests on: to the app object, the directory and message stores,
 * the JSON-RPC client, the messaging engine or the delegate. Both builders fetch the two stores
 * first and give up with null when one is missing, so a host always has them. The screens own the
 * host, the host owns the caller's routes, and through these it puts further screens on top, which
 * then share the same host.
 */
#include "shell/AppExpertScreens.h"

#include "account/AvatarPicker.h"
#include "app/MySingleton.h"
#include "experts/DescriptionViewControllers.h"
#include "experts/ExpertViewController.h"
#include "experts/PersonalInfoViewController.h"
#include "messaging/rooms/RoomOperations.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/session/XMPPDelegate.h"
#include "net/JsonRpcMethods.h"
#include "net/JsonRpcMethodsTDJsonRPC.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Pasteboard.h"
#include "shell/AppDelegate.h"
#include "shell/EngineRooms.h"
#include "shell/HintViews.h"
#include "store/contacts/DBAction.h"
#include "store/messages/IMDBAction.h"

namespace shell {
namespace {

using foundation::Json;

// Serves all three host interfaces, so one override can answer for several of them. It must be
// owned by a shared_ptr, as the builders do with make_shared, because showPersonCard and
// showDescription hand shared_from_this() to new screens.
class AppExpertHost : public experts::ExpertScreenHost,
                      public experts::PersonCardHost,
                      public experts::DeptDescHost,
                      public std::enable_shared_from_this<AppExpertHost> {
  public:
    AppExpertHost(MySingleton& app, std::shared_ptr<DBAction> contacts,
                  std::shared_ptr<IMDBAction> messages, ExpertScreenRoutes routes)
        : app_(app),
          contacts_(std::move(contacts)),
          messages_(std::move(messages)),
          routes_(std::move(routes)) {}

    // --- The find-expert screen ---
    DBAction& contacts() override { return *contacts_; }
    std::string enterCode() override { return app_.getTDDefaultEnterCode(); }
    std::string userCityId() override { return app_.userCityId(); }
    // The answers live in the files the start-up prefetch writes, so the
    // screen opens on the user's city at once.
    Json cachedAnswer(const std::string& group) override {
        // A group with nothing cached reads as an empty object, so the caller has no missing case
        // to handle.
        return app_.getFindExpertABCacheInfo(group).value_or(Json::object());
    }
    void queryOnlineExperts(std::function<void(const Json&, const foundation::Status&)> reply) override {
        JsonRpcMethods::instance().TDJsonQueryOnlineExpertListAndCallBack(std::move(reply));
    }
    void showPersonCard(const std::string& mobile, const std::optional<std::string>&) override;
    void showDescription(const std::string& id, const std::string& title) override;
    void showAvatar(const std::shared_ptr<ui::ImageView>& view, const std::string& mobile) override {
        app_.setImage(view, mobile);
    }
    // The answer goes to the caller's reply and is not cached here; writeCache with the same group
    // is a separate step.
    void fetchAnswer(const std::string& group,
                     std::function<void(const Json&, const foundation::Status&)> reply) override {
        JsonRpcMethods::instance().TDJsonGetABIDsInfoByUserId(userMobile(), group, std::move(reply));
    }
    void writeCache(const std::string& group, const Json& answer) override {
        app_.cacheFindExpertABInfo(group, answer);
    }
    void writeUserGroup(const std::string& group) override { app_.cacheFindExpertUserDeptInfo(group); }
    // Without prompts set on the app the text is dropped; showWaiting, endWaiting and alert do the
    // same.
    void toast(const std::string& text) override {
        if (auto prompts = app_.userPrompts())
            prompts->showHint(text);
    }
    foundation::NotificationCenter& center() override {
        return foundation::NotificationCenter::defaultCenter();
    }
    foundation::QueuePtr searchQueue() override { return searchQueue_; }
    // Without a delegate nothing counts as loading, and the progress below is 0.
    bool isContactLoading() override {
        AppDelegate* delegate = AppDelegate::getAppDelegate();
        return delegate && delegate->isContactLoading();
    }
    double currentProgressPercent() override {
        AppDelegate* delegate = AppDelegate::getAppDelegate();
        return delegate ? delegate->currentProgressPercent() : 0;
    }
    // Two lookups: the default group, then that group's cached projects. No default group gives
    // nullopt at once, without asking the cache.
    std::optional<Json> cachedProjects() override {
        auto group = app_.getFindExpertProjectsDefaultGroup();
        return group ? app_.getFindExpertProjectsCacheInfo(*group) : std::nullopt;
    }
    void fetchProjects(std::function<void(bool)> done) override {
        app_.loadTDProjectsListData(std::move(done));
    }

    // --- The room the screen creates ---
    std::string userMobile() override { return app_.getUserMobile(); }
    std::string nameOf(const std::string& mobile) override { return app_.getNameByMobile(mobile); }
    std::string imServer() override { return app_.getIMServer(); }
    std::string conferenceHost() override {
        return JsonRpcMethods::instance().addresses().conferenceHost;
    }
    // Joined from mobile, "_C_", time and version: for mobile 13800000002, time T and version 11
    // it reads 13800000002_C_T_11.
    std::string creationRecord() override {
        return userMobile() + "_C_" + app_.getCurrentTime() + "_" + app_.getCurrAppVersion();
    }
    std::string nowText() override { return app_.xmppCurrentTime(foundation::Date::now()); }
    IMDBAction& store() override { return *messages_; }
    void createGroup(const Json& input) override { JsonRpcMethods::instance().JsonCreateGroup(input); }
    void addMembers(const Json& input, const std::vector<std::string>& members) override {
        JsonRpcMethods::instance().JsonChatRoomMemberAdd(input, members);
    }
    void saveExpertGroup(const std::string& groupId, const std::string& user, const Json& dic,
                         SaveReply reply) override {
        JsonRpcMethods::instance().TDJsonSaveExpertRoomId(groupId, user, dic, std::move(reply));
    }
    void leaveRoom(const std::string& room) override { leaveEngineRoom(room); }
    void joinRoom(const std::string& room) override { joinEngineRoom(room); }
    void showWaiting(const std::string& text) override {
        if (auto prompts = app_.userPrompts())
            prompts->appWaitingStart(text);
    }
    void endWaiting() override {
        if (auto prompts = app_.userPrompts())
            prompts->appWaitingEnd();
    }
    void alert(const std::string& title, const std::string& message,
               const std::string& button) override {
        if (auto prompts = app_.userPrompts())
            prompts->showAlert({title, message, button, {}, 0}, {});
    }
    // The route is empty on a host made by makePersonCard; the call then does nothing.
    void openRoom(const std::string& room) override {
        if (routes_.openRoom)
            routes_.openRoom(room);
    }

    // --- The person card ---
    void personDetail(const std::string& mobile, experts::PersonCardHost::Reply reply) override {
        JsonRpcMethods::instance().TDJsonPersonDetailByPhoneNo(mobile, std::move(reply));
    }
    void medals(const std::string& mobile, experts::PersonCardHost::Reply reply) override {
        JsonRpcMethods::instance().TDHttpGetExpertOtherInfo(mobile, std::move(reply));
    }
    void addTopContact(const std::string& mobile, experts::PersonCardHost::Reply reply) override {
        JsonRpcMethods::instance().TDJsonAddTopContact(mobile, std::move(reply));
    }
    void delTopContact(const std::string& mobile, experts::PersonCardHost::Reply reply) override {
        JsonRpcMethods::instance().TDJsonDelTopContact(mobile, std::move(reply));
    }
    void hint(const std::string& message) override { hintviews::showAlertViewByMsg(app_, message); }
    void copyToPasteboard(const std::string& text) override {
        ui::Pasteboard::general().setString(text);
    }
    MySingleton& app() override { return app_; }
    account::AvatarPicker& avatarPicker() override { return *avatarPicker_; }
    void sendPersonalPicture(const Json& input) override {
        JsonRpcMethods::instance().JsonSetPersonalPicture(input);
    }

    // --- The department description ---
    std::string departmentName(const std::string& id) override {
        // An id without a name gives an empty string, so the caller needs no optional.
        return contacts_->deptNameFromOrganizationStructureTableId(id).value_or("");
    }
    void fetchDescription(const std::string& id, experts::DeptDescHost::Reply reply) override {
        JsonRpcMethods::instance().TDJsonGetDeptDecById(id, std::move(reply));
    }

  private:
    // Not owned: the app object must outlive every host, and so every screen that holds one.
    MySingleton& app_;
    // The host keeps the stores it was made with. A later instance() that returns other ones does
    // not reach a screen already open.
    std::shared_ptr<DBAction> contacts_;
    std::shared_ptr<IMDBAction> messages_;
    // Lives as long as the host. A route that held its navigation strongly would close a ring,
    // from navigation to screen to host to route, and none of them would be freed, so callers
    // should capture it weakly.
    ExpertScreenRoutes routes_;
    // Serial, so searches put on it run one at a time and in order; each host has its own.
    foundation::QueuePtr searchQueue_ = foundation::DispatchQueue::serial("app.expert-search");
    std::shared_ptr<account::AvatarPicker> avatarPicker_ =
        account::AvatarPicker::photoLibraryFolder(account::AvatarPicker::defaultPhotoLibraryFolder());
};

// The screen keeps its host: the host is made first (a base), the screen
// refers to it.
struct HostHolder {
    std::shared_ptr<AppExpertHost> host;
};

// Bases are built in the order listed and destroyed in reverse, so HostHolder must stay first: the
// host already exists when the screen's base takes its reference, and is still there while that
// base is torn down.
class AppExpertViewController : private HostHolder, public experts::ExpertViewController {
  public:
    // HostHolder::host is spelled out because plain host is the parameter, already moved from and
    // null by then.
    explicit AppExpertViewController(std::shared_ptr<AppExpertHost> host)
        : HostHolder{std::move(host)}, experts::ExpertViewController(*HostHolder::host) {}
};

// The pushed screens keep the host too: the navigation that closes with them
// may let go of the find-expert screen first.
void AppExpertHost::showPersonCard(const std::string& mobile, const std::optional<std::string>&) {
    // Without a push route, as on a card from makePersonCard, no screen opens. The optional second
    // argument is ignored.
    if (routes_.push)
        routes_.push(std::make_shared<experts::PersonalInfoViewController>(shared_from_this(), mobile));
}

void AppExpertHost::showDescription(const std::string& id, const std::string& title) {
    if (routes_.push)
        routes_.push(std::make_shared<experts::TDDeptDescViewController>(shared_from_this(), id, title));
}

}  // namespace

// Returns null without telling the user, unlike makeFindExpertScreen, so the caller has to check.
// The routes are empty: the host behind this card pushes no screens and opens no room.
std::shared_ptr<ui::ViewController> makePersonCard(MySingleton& app, const std::string& mobile) {
    auto contacts = DBAction::instance();
    auto messages = IMDBAction::instance();
    // Both are checked here because contacts() and store() dereference the pointers without a test
    // of their own.
    if (!contacts || !messages)
        return nullptr;
    return std::make_shared<experts::PersonalInfoViewController>(
        std::make_shared<AppExpertHost>(app, std::move(contacts), std::move(messages),
                                        ExpertScreenRoutes{}),
        mobile);
}

std::shared_ptr<ui::ViewController> makeFindExpertScreen(MySingleton& app,
                                                         ExpertScreenRoutes routes) {
    auto contacts = DBAction::instance();
    auto messages = IMDBAction::instance();
    // The directory is looked at first: with both stores missing the alert names the directory,
    // and the message store is named only when it alone is missing.
    if (!contacts || !messages) {
        hintviews::showAlertViewByMsg(
            app, foundation::localizedString(!contacts ? "企业通讯录未能打开，暂时无法找专家，请重新登录后再试。"
                                                       : "消息记录未能打开，暂时无法找专家，请重新登录后再试。"));
        return nullptr;
    }
    return std::make_shared<AppExpertViewController>(std::make_shared<AppExpertHost>(
        app, std::move(contacts), std::move(messages), std::move(routes)));
}

}  // namespace shell
