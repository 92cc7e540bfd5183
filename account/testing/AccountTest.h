#pragma once
// What the account tests share: a private services object and notification
// centre, the toolkit's test environment on a virtual clock, a recording
// application delegate, a scripted server and the sign-in services over
// stores that only count, with helpers for the alerts on screen.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/AccountContext.h"
#include "account/AccountHost.h"
#include "account/AccountServer.h"
#include "account/AccountServices.h"
#include "app/GlobalCache.h"
#include "app/testing/AppTestEnvironment.h"
#include "app/testing/FakeContactsStore.h"
#include "app/testing/FakeMessagingEngine.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace account::testing {

inline constexpr const char* kMobile = "13800000001";

class RecordingHost : public AccountHost {
  public:
    int entries = 0;
    int timerStops = 0;
    int arrowRemovals = 0;
    std::vector<int> lockOperations;
    std::vector<std::string> waitingTexts;
    std::vector<bool> waitingFullScreen;
    bool waiting = false;
    std::shared_ptr<ui::Window> hostWindow;
    ui::ViewController* firstTabTop = nullptr;

    void firstEnterApp() override { ++entries; }
    void appWaitingStart(const std::string& text, bool fullScreen) override {
        waiting = true;
        waitingTexts.push_back(text);
        waitingFullScreen.push_back(fullScreen);
    }
    void appWaitingEnd() override { waiting = false; }
    ui::Window* window() override { return hostWindow.get(); }
    void stopAppTimer() override { ++timerStops; }
    void removeTabBarArrow() override { ++arrowRemovals; }
    void displayGestureLockWithOperationType(int type) override { lockOperations.push_back(type); }
    ui::ViewController* firstTabTopViewController() override { return firstTabTop; }
};

// Keeps every request; the test answers them.
class ScriptedServer : public AccountServer {
  public:
    explicit ScriptedServer(foundation::NotificationCenter& center) : center_(center) {}

    std::vector<foundation::Json> signIns;
    std::vector<std::string> passcodeMobiles;
    std::vector<std::string> tokenMobiles;
    Callback passcodeAnswer;
    TokenCallback tokenAnswer;

    void JsonSignInV2(const foundation::Json& input) override { signIns.push_back(input); }
    void TDGetActivePasscode(const std::string& mobile, Callback callback) override {
        passcodeMobiles.push_back(mobile);
        passcodeAnswer = std::move(callback);
    }
    void TDJsonGetTokenByUserId(const std::string& mobile, TokenCallback callback) override {
        tokenMobiles.push_back(mobile);
        tokenAnswer = std::move(callback);
    }

    std::vector<std::pair<std::string, foundation::Json>> registrationCalls;
    Callback nicknameAnswer;
    Callback passwordAnswer;
    std::vector<std::vector<std::string>> passwordChanges;

    void JsonSendVerifyCode(const foundation::Json& input) override {
        registrationCalls.emplace_back("JsonSendVerifyCode", input);
    }
    void JsonRegisterKerul(const foundation::Json& input) override {
        registrationCalls.emplace_back("JsonRegisterKerul", input);
    }
    void JsonForgotPassword(const foundation::Json& input) override {
        registrationCalls.emplace_back("JsonForgotPassword", input);
    }
    void JsonQueryBindingOtherAccount(const foundation::Json& input) override {
        registrationCalls.emplace_back("JsonQueryBindingOtherAccount", input);
    }
    void JsonBindingOtherAccount(const foundation::Json& input) override {
        registrationCalls.emplace_back("JsonBindingOtherAccount", input);
    }
    void JsonSetNickName(const foundation::Json& input, Callback callback) override {
        registrationCalls.emplace_back("JsonSetNickName", input);
        nicknameAnswer = std::move(callback);
    }
    void JsonUpdateUserPassword(const std::vector<std::string>& passwords,
                                Callback callback) override {
        passwordChanges.push_back(passwords);
        passwordAnswer = std::move(callback);
    }
    void JsonSetPersonalPicture(const foundation::Json& input) override {
        registrationCalls.emplace_back("JsonSetPersonalPicture", input);
    }
    std::vector<std::vector<std::string>> updatePwdCalls;
    std::vector<std::string> sessionRenewals;
    void JsonContactUpdatePwd(const std::vector<std::string>& passwords) override {
        updatePwdCalls.push_back(passwords);
    }
    void JsonGetNewSessionID(const std::string& notificationName) override {
        sessionRenewals.push_back(notificationName);
    }

    std::vector<std::pair<bool, bool>> directorySyncs;
    void JsonContactInfoIsAllUpdate(bool full, bool isAuto) override {
        directorySyncs.emplace_back(full, isAuto);
    }

    // Red packets: the requests kept, the test answers them.
    std::vector<std::string> packetPages;
    std::vector<Callback> packetAnswers;
    std::vector<std::pair<std::string, std::string>> claims;
    std::vector<Callback> claimAnswers;
    void TDHttpGetMyRedPacketsList(const std::string&, const std::string& pageNo,
                                   const std::string&, Callback callback) override {
        packetPages.push_back(pageNo);
        packetAnswers.push_back(std::move(callback));
    }
    void TDJsonOpenRedPackets(const std::string& questionId, const std::string& type,
                              Callback callback) override {
        claims.emplace_back(questionId, type);
        claimAnswers.push_back(std::move(callback));
    }

    // One-key registration: the requests counted, the test answers them.
    std::vector<Callback> oneKeyNumberAnswers;
    std::vector<Callback> oneKeyAccountAnswers;
    void JsonAKeyRegisterForGetMobileAndCallBack(Callback callback) override {
        oneKeyNumberAnswers.push_back(std::move(callback));
    }
    void JsonAKeyRegisterForGetInfoAndCallBack(Callback callback) override {
        oneKeyAccountAnswers.push_back(std::move(callback));
    }

    // Posts a notice as the client does.
    void answer(const char* name, foundation::Json notice) { center_.post(name, notice); }

    // What the sign-in call posts.
    void answerSignIn(const std::string& status, const std::string& fault = {}) {
        foundation::Json notice{{"json_notice_status", status}};
        if (!fault.empty())
            notice["json_notice_fault"] = fault;
        center_.post(kJsonSignInNotice, notice);
    }

  private:
    foundation::NotificationCenter& center_;
};

// Counts what the log-off does to the stores.
struct StoreCounts {
    int contactResets = 0;
    int contactRemovals = 0;
    int messageResets = 0;
    int sessionForgets = 0;
};

class AccountTest : public ::testing::Test {
  protected:
    AccountTest() {
        // The name and avatar caches live for the process: a name an earlier
        // test cached for the own number must not show in this one.
        clearNameCaches();
        auto& pictures = media::ImageResources::shared();
        previousPictures_ = pictures.folder();
        // Only this folder's pictures: the references do not change with the app's.
        pictures.reset(env.root().path() / "no-app-pictures", 2);
        env.app().setContactsStore(contacts);
        env.app().setMessagingEngine(engine);
        MySingletonReSignIn::Stores stores;
        stores.resetContacts = [this] { ++counts.contactResets; };
        stores.removeCurrentContacts = [this] { ++counts.contactRemovals; };
        stores.resetMessages = [this] { ++counts.messageResets; };
        stores.forgetServerSession = [this] { ++counts.sessionForgets; };
        services = AccountServices::install(env.app(), stores, &center);
        services->setHost(host);
        host->hostWindow = std::make_shared<ui::Window>();
    }

    ~AccountTest() override {
        ui::AlertWindow::shared().reset();
        ui::Application::shared().reset();
        ui::Animator::reset();
        media::ImageResources::shared().reset(previousPictures_, 2);
        clearNameCaches();
    }

    static void clearNameCaches() {
        for (const char* category : {GlobalCache::kUserName, GlobalCache::kVeskoUser,
                                     GlobalCache::kAvatar, GlobalCache::kUserInformation})
            GlobalCache::clearCachedObjects(category);
    }

    AccountContext context() {
        AccountContext c;
        c.app = &env.app();
        c.host = host;
        c.services = services;
        c.server = server;
        c.center = &center;
        return c;
    }

    // A signed-in user, as sign-in leaves one: the account, and the user's
    // record in the per-user list that the contacts store keeps.
    void signInUser(const std::string& mobile = kMobile) {
        const std::string userName = "0086" + mobile;
        env.defaults().set(kUserNameKey, userName);
        env.defaults().set(kUserDBArrayKey,
                           foundation::Json::array({{{kUserRecordNameField, userName}}}));
        env.app().setUserMobile(mobile);
        env.app().setUserSigninStatus(std::string(kSigninStatusSignedIn));
    }

    // The alerts showing now, oldest first.
    static std::vector<ui::AlertView*> alerts() {
        std::vector<ui::AlertView*> shown;
        for (const auto& overlay : ui::AlertWindow::shared().overlays()) {
            if (auto* alert = dynamic_cast<ui::AlertView*>(overlay.get()))
                shown.push_back(alert);
        }
        return shown;
    }
    static ui::AlertView* lastAlert() {
        auto shown = alerts();
        return shown.empty() ? nullptr : shown.back();
    }
    // Taps a button of the newest alert and lets it fade out.
    void tapAlert(int index) {
        if (auto* alert = lastAlert())
            alert->clickButton(index);
        ui.advance(1);
    }

    ui::testing::UiTestEnvironment ui;
    AppTestEnvironment env;
    foundation::NotificationCenter center;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<ScriptedServer> server = std::make_shared<ScriptedServer>(center);
    std::shared_ptr<FakeContactsStore> contacts = std::make_shared<FakeContactsStore>();
    std::shared_ptr<FakeMessagingEngine> engine = std::make_shared<FakeMessagingEngine>();
    StoreCounts counts;
    std::shared_ptr<AccountServices> services;

  private:
    std::filesystem::path previousPictures_;
};

}  // namespace account::testing

#include "account/GestureLockView.h"
#include "platform/ui/testing/TouchSynthesizer.h"

namespace account::testing {

// Draws a stroke through the centres of `nodes`, lifting at the last.
inline void drawPattern(const GestureLockView& view, const std::vector<int>& nodes) {
    if (nodes.empty())
        return;
    ui::testing::touchDown(view, view.nodeFrame(nodes.front()).center());
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        const ui::Point from = view.nodeFrame(nodes[i - 1]).center();
        const ui::Point to = view.nodeFrame(nodes[i]).center();
        ui::testing::touchMove(view, {(from.x + to.x) / 2, (from.y + to.y) / 2});
        ui::testing::touchMove(view, to);
    }
    ui::testing::touchUp(view, view.nodeFrame(nodes.back()).center());
}

}  // namespace account::testing
