// Registration and recovery as a person does them, in the app wired as the
// process entry wires it, against the local stack: a new number registers
// with the code read back from the stack's SMS log, sets its nickname,
// password and avatar, enters the app and chats with a demo account; a demo
// account recovers its password by SMS and signs in with the new one.
//
// The app is wired once for the program, so the cases run in order.

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "account/AccountServices.h"
#include "account/DownloadContactsViewController.h"
#include "account/ForgotPasswordViewController.h"
#include "account/GestureLockSetViewController.h"
#include "account/MineViewController.h"
#include "account/ModifyPasswordController.h"
#include "account/SetNicknameViewController.h"
#include "account/V334RegisterViewController.h"
#include "account/V334SignInViewController.h"
#include "account/VerifyCodeViewController.h"
#include "account/WelcomeViewController.h"
#include "app/MySingletonSettings.h"
#include "app/MySingleton.h"
#include "experts/PersonalInfoViewController.h"
#include "messaging/session/XMPPDelegate.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/testing/ShownActionSheet.h"
#include "shell/AppDelegate.h"
#include "shell/AppWiring.h"
#include "shell/VeskoMain.h"
#include "store/contacts/DirectoryFirstImport.h"
#include "store/messages/IMDBAction.h"
#include "tests/integration/AppOnStack.h"
#include "tests/integration/SmsLog.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/XmppTestClient.h"

namespace integration {
namespace {

using foundation::Json;
using foundation::RunLoop;

// Walks the account screens through one shared app: each screen is found by its type at the top of
// the window, each dialog by its tag, and a wait stands between a tap and the result it needs from
// the server. The cases hand state on. The first leaves kNewNumber signed in with the tab bar as
// root, the next opens and closes its card, the third replaces the password the first one set, the
// fourth switches to the demo account, and the last quits the app. Run out of order, a case would
// miss the account, screen or password it starts from.
const std::string kNewNumber = "13971234567";
const std::string kDemo = "13800000001";
const std::string kDemoPassword = "123456";

// One app for the whole program, started past the guide pages (they are the
// welcome tests' business).
class App {
  public:
    // Built on the first call and kept until the process ends, so every case that asks gets the
    // same wired app in the state the case before left it.
    static App& shared() {
        static App app;
        return app;
    }
    AppDelegate& delegate() { return app_.delegate(); }
    MySingleton& services() { return app_.services(); }

  private:
    // The version stored under the scroll key is the running one, so the guide counts as seen and
    // the first screen to wait for is the sign-in form. The member is a reference: AppOnStack
    // keeps the ownership.
    AppOnStack& app_ = AppOnStack::shared([](MySingleton& services) {
        services.userDefaults().set(account::kHaveScrollKey, services.getCurrAppVersion());
    });
};

// Unwraps a single navigation controller and then casts. A missing root and a screen of another
// type both give null, so the call can be polled. A tab bar root is not unwrapped, which is why
// the cases that work inside a tab go through getTabbarViewControllers instead.
template <class Screen>
Screen* top(AppDelegate& delegate) {
    ui::ViewController* root = delegate.window()->rootViewController();
    if (auto* nav = dynamic_cast<ui::NavigationController*>(root))
        root = nav->topViewController();
    return dynamic_cast<Screen*>(root);
}

template <class Screen>
Screen* waitForScreen(AppDelegate& delegate) {
    Screen* screen = nullptr;
    // The wait's own result is dropped because the pointer carries it: each poll overwrites
    // screen, so after a timeout it is null and the caller's ASSERT_NE stops the case.
    waitUntil([&] { return (screen = top<Screen>(delegate)) != nullptr; });
    return screen;
}

// Searches from the back of the overlay list, so of several alerts the last one is taken, and
// overlays that are not alerts are passed over. Visibility is not looked at here; answerAlert
// tests it separately.
ui::AlertView* shownAlert() {
    const auto& overlays = ui::AlertWindow::shared().overlays();
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it)
        if (auto* alert = dynamic_cast<ui::AlertView*>(it->get()))
            return alert;
    return nullptr;
}

// Waits for an alert with `tag` (or any tag when negative) and taps `button`.
::testing::AssertionResult answerAlert(int tag, int button) {
    ui::AlertView* alert = nullptr;
    // The alert is looked up afresh on each poll, since another may come to lie on top while
    // waiting. After a timeout the variable still holds the last one seen, and the failure text
    // quotes its message.
    if (!waitUntil([&] {
            alert = shownAlert();
            return alert && (tag < 0 || alert->tag() == tag) && alert->isVisible();
        })) {
        return ::testing::AssertionFailure()
               << "no alert " << tag << "; showing: " << (alert ? alert->message() : "nothing");
    }
    alert->clickButton(button);
    // Lets the work queued by the tap run before returning, so the caller's next lookup sees its
    // effect.
    RunLoop::main().runUntilIdle();
    return ::testing::AssertionSuccess();
}

// Sends the editing event by hand after setting the text, so the handlers the screen has on the
// field run as they would for typing.
void fillNumber(ui::TextField& field, const std::string& number) {
    field.setText(number);
    field.sendActions(ui::ControlEvent::EditingChanged);
}

TEST(Registration, ANewNumberRegistersEntersAndChats) {
    // A photo library of one picture.
    static ::foundation::testing::TemporaryDirectory photos;
    // One plain 64 by 64 picture, encoded as a real PNG so that the picker and the avatar upload
    // have an image to work on. Its folder is static because the environment variable names it
    // beyond this case.
    auto png = media::pngRepresentation(ui::Image(media::Bitmap(64, 64, 0xFF2A9D8Fu)));
    ASSERT_TRUE(png.isOk());
    ASSERT_TRUE(foundation::files::writeAtomically(photos.path() / "avatar.png", *png).isOk());
    ::setenv("KOVARA_PHOTO_LIBRARY", photos.path().c_str(), 1);
    // With the cases in order this is the first call, so the app is wired here, after the photo
    // library variable has been set.
    App& app = App::shared();
    AppDelegate& delegate = app.delegate();
    auto* signIn = waitForScreen<account::V334SignInViewController>(delegate);
    ASSERT_NE(signIn, nullptr);
    signIn->showForm(1);
    // The handler is called directly below and would run even with the button hidden, so the check
    // that a user could tap it has to be made separately.
    ASSERT_FALSE(signIn->RegisterBtn()->isHidden());
    signIn->onClickRegisterBtn();

    auto* registration = waitForScreen<account::V334RegisterViewController>(delegate);
    ASSERT_NE(registration, nullptr);
    fillNumber(*registration->rvcNumTextField(), kNewNumber);
    registration->navigationItem().rightBarButtonItem()->trigger();
    ASSERT_TRUE(answerAlert(account::kRegisterConfirmAlertTag, 1));

    auto* verify = waitForScreen<account::VerifyCodeViewController>(delegate);
    ASSERT_NE(verify, nullptr);
    // The group in the pattern picks out the digits alone: a text containing 验证码是4821 gives 4821.
    // The size check then stops the case if anything but four characters came back.
    const std::string code = smsText(kNewNumber, "验证码是([0-9]{4})");
    ASSERT_EQ(code.size(), 4u);
    verify->vcvcCodeTextField()->setText(code);
    verify->codeTextFieldEditingChanged();
    verify->navigationItem().rightBarButtonItem()->trigger();
    ASSERT_TRUE(answerAlert(account::kVerifyCreatedAlertTag, 1));

    auto* nickname = waitForScreen<account::SetNicknameViewController>(delegate);
    ASSERT_NE(nickname, nullptr);
    EXPECT_FALSE(nickname->headerViewBtnMoreInfo()->isHidden()) << "完善资料 leads to the card";
    // The avatar as a person picks it: the sheet, the photo library's list
    // over the screen, a tap on a picture.
    nickname->headerViewBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    RunLoop::main().runUntilIdle();
    ui::ActionSheet* sheet = ui::testing::shownActionSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(ui::testing::clickActionSheetButton(*sheet, "从相册选取"));
    ui::NavigationController* library = nullptr;
    // Until the library is up, presentedViewController is null and the cast gives null, so the
    // wait goes on. The second condition holds back the tap until the presentation has ended.
    ASSERT_TRUE(waitUntil([&] {
        library = dynamic_cast<ui::NavigationController*>(
            delegate.window()->rootViewController()->presentedViewController());
        return library && !library->isBeingPresented();
    })) << "the photo library is shown";
    auto* pictures = dynamic_cast<ui::TableView*>(library->topViewController()->view());
    ASSERT_NE(pictures, nullptr);
    // Row 0 is tapped next, so the list must have found at least the avatar.png written above.
    ASSERT_GE(pictures->dataSource()->numberOfRows(*pictures, 0), 1);
    pictures->tableDelegate()->didSelectRow(*pictures, ui::IndexPath{0, 0});
    ASSERT_TRUE(answerAlert(-1, 0)) << "the avatar's answer";
    EXPECT_TRUE(waitUntil([&] {
        return delegate.window()->rootViewController()->presentedViewController() == nullptr;
    })) << "the library closed";
    EXPECT_FALSE(nickname->base64String().empty()) << "the avatar was accepted";
    nickname->cellView1TF()->setText("新同事");
    nickname->cellView2TF()->setText("my-own-pw");
    nickname->cellView3TF()->setText("my-own-pw");
    nickname->navigationItem().rightBarButtonItem()->trigger();

    auto* download = waitForScreen<account::DownloadContactsViewController>(delegate);
    ASSERT_NE(download, nullptr);
    // The password typed on the nickname screen is now the stored one; the password-change case
    // later enters it as the old password.
    EXPECT_EQ(app.services().getUserPassword(), "my-own-pw");
    download->onClickRightBar();
    ASSERT_TRUE(answerAlert(contacts::kAlertSkip, 1));
    auto* lock = waitForScreen<account::GestureLockSetViewController>(delegate);
    ASSERT_NE(lock, nullptr);
    // Setting the lock takes the same pattern twice, and the tab bar becomes the window's root
    // only afterwards.
    lock->gestureLockViewDidEndWithPasscode(*lock->lockView(), "0,1,2,5");
    lock->gestureLockViewDidEndWithPasscode(*lock->lockView(), "0,1,2,5");
    ASSERT_TRUE(waitUntil(
        [&] { return delegate.window()->rootViewController() == delegate.MainTabBarController(); }));
    auto engine = messaging::XMPPDelegate::instance();
    ASSERT_TRUE(waitUntil([&] { return engine->isXmppStatus() == kXmppStatusConnected; }))
        << "the new account's messaging user signs in";
    // The first screens load with the new account's token: no call of theirs
    // is refused for want of one (the server says "缺少令牌").
    ui::AlertView* refused = nullptr;
    // A wait that is meant to run out: a good run spends the full three seconds here, and a match
    // ends it early. All overlays are examined, not just the last, because a refusal may lie under
    // another alert. The failure text reads refused only when the expectation fails, and by then
    // the predicate has set it.
    EXPECT_FALSE(waitUntil(
        [&] {
            for (const auto& overlay : ui::AlertWindow::shared().overlays()) {
                auto* alert = dynamic_cast<ui::AlertView*>(overlay.get());
                // Title and message are joined so one search covers both: a title 提示 with a
                // message 会话已过期 matches on 会话.
                if (alert && alert->isVisible() &&
                    std::regex_search(alert->title() + " " + alert->message(),
                                      std::regex("token|Token|0013|会话"))) {
                    refused = alert;
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(3)))
        << "alert: " << refused->title() << " / " << refused->message();

    // The new account and a demo account write to each other.
    XmppTestClient demo(stack());
    // The demo account is online before the app writes, so the message can be awaited on its live
    // connection. The ids given to the two messages are what each side is checked by.
    ASSERT_TRUE(demo.connect(kDemo, kDemoPassword, "raw").isOk());
    engine->sendMessageTo(kDemo, "你好，我是新同事", "reg-hello", "chat");
    ASSERT_TRUE(demo.waitFor([&](const Element& e) {
        return e.name == "message" && e.attr("id") == "reg-hello";
    }));
    demo.send("<message type='chat' to='" + stack().jidOf(kNewNumber) +
              "' id='reg-reply'><body>欢迎</body>"
              "<x xmlns='jabber:x:vesko_devicetype' value='1'/></message>");
    // The store is fetched on each poll and may still be null. A missing mStyle is read as "0",
    // which counts as not stored yet, so only another value ends the wait.
    ASSERT_TRUE(waitUntil([&] {
        auto store = IMDBAction::instance();
        return store && store->GetOneMessageInfoByID("reg-reply").mStyle.value_or("0") != "0";
    })) << "the reply is stored for the new account";
    // The demo account signs off here; the recovery case later signs the app in under the same
    // number.
    demo.disconnect();
}

// The personal tab's header row opens the user's own card.
TEST(Registration, ThePersonalTabsHeaderOpensTheOwnCard) {
    App& app = App::shared();
    AppDelegate& delegate = app.delegate();
    delegate.setSelectedBar(4);
    auto* tab = dynamic_cast<ui::NavigationController*>(
        delegate.getTabbarViewControllers().at(4).get());
    ASSERT_NE(tab, nullptr);
    auto* mine = dynamic_cast<account::MineViewController*>(tab->topViewController());
    ASSERT_NE(mine, nullptr);
    // Calls the table's selection method for section 0, row 0 as a tap would. The card is looked
    // up straight after, without a wait, so the push has to happen within this call.
    mine->didSelectRow(*mine->mineTableView(), ui::IndexPath{0, 0});
    auto* card = dynamic_cast<experts::PersonalInfoViewController*>(tab->topViewController());
    ASSERT_NE(card, nullptr) << "the own card";
    EXPECT_TRUE(card->isOwnCard());
    // Puts the tab back on the personal page, where the next case pushes its own screen.
    tab->popViewController(false);
    RunLoop::main().runUntilIdle();
}

// The new account changes its password from the personal page's screen: the
// messaging connection drops and comes back, and a later session renewal
// (which sends the stored password) is accepted.
TEST(Registration, APasswordChangeKeepsTheAccountUsable) {
    App& app = App::shared();
    AppDelegate& delegate = app.delegate();
    auto engine = messaging::XMPPDelegate::instance();
    // The drop is awaited further down, and that wait would pass at once if the engine were not
    // connected to begin with.
    ASSERT_EQ(engine->isXmppStatus(), kXmppStatusConnected);
    delegate.setSelectedBar(4);
    auto* tab = dynamic_cast<ui::NavigationController*>(
        delegate.getTabbarViewControllers().at(4).get());
    ASSERT_NE(tab, nullptr);
    account::AccountContext context;
    context.app = &app.services();
    // The context gets a weak reference, so the password screen does not keep the delegate alive.
    context.host = delegate.weak_from_this();
    auto screen = std::make_shared<account::ModifyPasswordController>(context);
    tab->pushViewController(screen, false);
    RunLoop::main().runUntilIdle();
    screen->field(account::kOldPasswordFieldTag)->setText("my-own-pw");
    screen->field(account::kNewPasswordFieldTag)->setText("changed_pw9");
    screen->field(account::kConfirmPasswordFieldTag)->setText("changed_pw9");
    // The return key in the last field submits the form, so all three fields are filled before it.
    screen->shouldReturn(*screen->field(account::kConfirmPasswordFieldTag));
    ASSERT_TRUE(answerAlert(account::kPasswordChangedAlertTag, 0));
    EXPECT_EQ(app.services().getUserPassword(), "changed_pw9");
    // The drop must be seen before the return is awaited; otherwise the second wait could pass on
    // the old connection and prove nothing about the new password.
    ASSERT_TRUE(waitUntil([&] { return engine->isXmppStatus() != kXmppStatusConnected; }))
        << "the change drops the messaging connection";
    ASSERT_TRUE(waitUntil([&] { return engine->isXmppStatus() == kXmppStatusConnected; },
                          std::chrono::seconds(40)))
        << "the engine signs in again after the change";

    std::optional<std::string> renewed;
    foundation::NotificationCenter::defaultCenter().addObserver(
        &renewed, "AccountTestRenewal", [&](const foundation::Notification& n) {
            renewed = n.object.is_array() && !n.object.empty() && n.object[0].is_string()
                          ? n.object[0].get<std::string>()
                          : std::string("<none>");
        });
    JsonRpcMethods::instance().JsonGetNewSessionID("AccountTestRenewal");
    ASSERT_TRUE(waitUntil([&] { return renewed.has_value(); }));
    EXPECT_EQ(*renewed, "1") << "the renewal with the new password is accepted";
    foundation::NotificationCenter::defaultCenter().removeObserver(&renewed);
}

TEST(Registration, ADemoAccountRecoversItsPasswordBySms) {
    App& app = App::shared();
    AppDelegate& delegate = app.delegate();
    // Leaves the account of the earlier cases and brings the sign-in screen back, which the
    // recovery starts from.
    account::AccountServices::of(app.services())->reSignIn().reSignInForSwitchAccount();
    // What the first run left on screen (the app's own notices) goes first.
    for (int i = 0; i < 10 && shownAlert(); ++i) {
        auto* alert = shownAlert();
        alert->clickButton(alert->cancelButtonIndex() >= 0 ? alert->cancelButtonIndex() : 0);
        waitUntil([&] { return shownAlert() != alert; });
    }
    auto* signIn = waitForScreen<account::V334SignInViewController>(delegate);
    ASSERT_NE(signIn, nullptr);
    signIn->showForm(1);
    signIn->onClickPwdBtn();

    auto* forgot = waitForScreen<account::ForgotPasswordViewController>(delegate);
    ASSERT_NE(forgot, nullptr);
    fillNumber(*forgot->fpvcPhoneNumTextField(), kDemo);
    forgot->navigationItem().rightBarButtonItem()->trigger();
    ASSERT_TRUE(answerAlert(account::kForgotConfirmAlertTag, 1));

    auto* verify = waitForScreen<account::VerifyCodeViewController>(delegate);
    ASSERT_NE(verify, nullptr);
    const std::string code = smsText(kDemo, "验证码是([0-9]{4})");
    ASSERT_EQ(code.size(), 4u);
    verify->vcvcCodeTextField()->setText(code);
    verify->codeTextFieldEditingChanged();
    verify->navigationItem().rightBarButtonItem()->trigger();
    ASSERT_TRUE(answerAlert(account::kVerifyPasswordSentAlertTag, 0));
    // Looked up again instead of reusing the earlier pointer, since the sign-in screen shown now
    // need not be the same object.
    signIn = waitForScreen<account::V334SignInViewController>(delegate);
    ASSERT_NE(signIn, nullptr) << "back on the sign-in screen";

    // The server chooses the new password, so it is known only from the text: 新密码是604913 would
    // give 604913. The old one is tried first, because its refusal shows that the recovery
    // replaced it.
    const std::string password = smsText(kDemo, "新密码是([0-9]+)");
    ASSERT_FALSE(password.empty());
    signIn->showForm(1);
    signIn->sivcNumTextField()->setText(kDemo);
    signIn->sivcPwdTextField()->setText(kDemoPassword);
    signIn->onClickSignInBtn();
    ui::AlertView* refusal = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The refusal is recognised by its wording, so another alert on top does not count and the
        // wait goes on.
        refusal = shownAlert();
        return refusal && refusal->message() == "您输入的密码不正确，请重新输入。";
    })) << "the old password is refused";
    refusal->clickButton(0);
    signIn->sivcPwdTextField()->setText(password);
    signIn->onClickSignInBtn();
    // The gesture lock's setup screen is the sign of success here; the account was not given a
    // lock in this app before.
    ASSERT_TRUE(waitUntil([&] {
        return top<account::GestureLockSetViewController>(delegate) != nullptr;
    })) << "signed in with the texted password " << password << "; showing: "
        << (shownAlert() ? shownAlert()->message() : "no alert");
    EXPECT_EQ(app.services().getUserMobile(), kDemo);
}

// Stays last, because it ends the app the other cases share. The engine's disconnect is waited
// for, as it may finish after quitApp returns.
TEST(Registration, QuittingStopsTheEngine) {
    App& app = App::shared();
    shell::quitApp(app.delegate(), app.services());
    EXPECT_TRUE(waitUntil([&] { return messaging::XMPPDelegate::instance()->isXmppDisconnect(); }));
}

}  // namespace
}  // namespace integration
