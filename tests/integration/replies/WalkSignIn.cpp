// Signing in and starting the session while the replies are bent: the user
// signs off from the personal tab, then signs in through the password form
// (the directory offer skipped, a pattern set) until the session is up. A
// bent sign-in may fail, but it must end on a screen the user can go on
// from, keep nothing from a refused reply, and a sound sign-in must work
// after it. The plain user's shard of its own, since it signs off.

#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <regex>

#include "account/DownloadContactsViewController.h"
#include "account/ForgotPasswordViewController.h"
#include "account/GestureLockSetViewController.h"
#include "account/GestureLockViewController.h"
#include "account/MineViewController.h"
#include "account/ModifyPasswordController.h"
#include "account/SetNicknameViewController.h"
#include "account/V334RegisterViewController.h"
#include "account/V334SignInViewController.h"
#include "account/VerifyCodeViewController.h"
#include "app/MySingleton.h"
#include "messaging/session/XMPPDelegate.h"
#include "net/JsonRpcMethods.h"
#include "store/contacts/DBAction.h"
#include "platform/foundation/RunLoop.h"
#include "platform/http/HttpClient.h"
#include "platform/media/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Animator.h"
#include "platform/ui/testing/ShownActionSheet.h"
#include "shell/AppDelegate.h"
#include "ui/controls/ScreenWaitingView.h"
#include "store/contacts/DirectoryFirstImport.h"
#include "tests/integration/SignInFlow.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/replies/ReplyWalk.h"
#include "tests/integration/replies/SignInSteps.h"
#include "tests/integration/DirectoryOffer.h"

namespace integration::walk {

namespace {

// Signing in, the one-time password, the rooms and the personal tab's
// directory; the registration and recovery forms; the password change, in
// a shard of its own (each of its runs waits for the session to come back).
constexpr int kSignInShard = 8;
constexpr int kFormsShard = 9;
constexpr int kPasswordShard = 15;
constexpr const char* kPassword = "123456";
// How long a sign-in may take to come into the app or back to the form. A
// drive ends as soon as either happens, so the bound only matters for one
// that is stuck, and a loaded sanitizer build can take a minute for a sound one.
constexpr std::chrono::seconds kSignInBound{120};

bool onTabBar(Walk& walk) {
    return walk.delegate().window()->rootViewController() == walk.delegate().MainTabBarController();
}

bool sessionUp() {
    auto engine = messaging::XMPPDelegate::instance();
    return engine && engine->isXmppStatus() == kXmppStatusConnected;
}

using signin::awaitRoot;
using signin::rootTop;

// The window's waiting view, or the sign-in form's own (which leaves the
// bar and its "取消" free).
bool waitingViewUp(Walk& walk) {
    auto* window = walk.delegate().window();
    if (!window)
        return false;
    for (const auto& view : window->subviews())
        if (view && view->tag() == AppDelegate::kWaitingViewTag && !view->isHidden())
            return true;
    auto* form = rootTop<account::V334SignInViewController>(walk);
    return form && controls::screenWaiting(*form);
}

bool alertUp() {
    for (const auto& overlay : ui::AlertWindow::shared().overlays())
        if (dynamic_cast<ui::AlertView*>(overlay.get()))
            return true;
    return false;
}

// What a sign-in keeps for the user.
std::string signInRecord(Walk& walk) {
    auto& app = walk.app();
    return "mobile=" + app.getUserMobile() + " im=" + app.getIMAccount() +
           " impwd=" + (app.getIMPassword() ? "set" : "none") + " sip=" + app.getSipAccount() +
           " session=" + app.getUserSessionId() +
           " status=" + app.getUserSigninStatus().value_or("none");
}

// "退出登录" on the personal tab, answered "Yes", until the sign-in form is up.
void signOff(Walk& walk) {
    if (!onTabBar(walk))
        return;
    auto* nav = walk.tab(4);
    auto* mine = nav && !nav->viewControllers().empty()
                     ? dynamic_cast<account::MineViewController*>(nav->viewControllers().front().get())
                     : nullptr;
    if (!mine) {
        ADD_FAILURE() << "no personal tab to sign off from";
        return;
    }
    mine->confirmLogOff();
    foundation::RunLoop::main().runUntilIdle();
    if (auto* sheet = ui::testing::shownActionSheet())
        sheet->clickButton(sheet->destructiveButtonIndex());
    // Signing off is the app's own; it must come whatever replies were bent.
    EXPECT_TRUE(waitUntil([&] { return rootTop<account::V334SignInViewController>(walk) != nullptr; }))
        << "signing off did not reach the sign-in form";
    walk.settle();
}

enum class Outcome { kSignedIn, kInAppOffline, kRefused, kStuck };

// A screen of a sign-in under way that the drive goes on from, or the form.
bool drivable(Walk& walk) {
    return rootTop<account::V334SignInViewController>(walk) ||
           rootTop<account::DownloadContactsViewController>(walk) ||
           rootTop<account::GestureLockSetViewController>(walk) ||
           rootTop<account::GestureLockViewController>(walk);
}

// The password form filled and sent; the directory offer skipped and the
// pattern set as they come. Ends signed in with the session up, or back on
// the form with the server's word shown, or stuck past `bound`.
// From wherever a sign-in has come (the directory offer, the pattern): on
// into the app, or back to the form.
Outcome drive(Walk& walk, std::chrono::seconds bound) {
    auto& queue = JsonRpcMethods::instance().sharedQueue();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + bound;
    auto quietSince = Clock::now();
    int patterns = 0;
    while (Clock::now() < deadline) {
        foundation::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(30));
        if (auto* download = rootTop<account::DownloadContactsViewController>(walk)) {
            integration::skipDirectoryOffer(*download);
        }
        if (auto* lock = rootTop<account::GestureLockSetViewController>(walk); lock && patterns < 4) {
            lock->gestureLockViewDidEndWithPasscode(*lock->lockView(), "0,1,2,5");
            lock->gestureLockViewDidEndWithPasscode(*lock->lockView(), "0,1,2,5");
            patterns += 2;
        }
        // A user who signs in again draws the pattern they set before.
        if (auto* lock = rootTop<account::GestureLockViewController>(walk); lock && patterns < 4) {
            lock->gestureLockViewDidEndWithPasscode(*lock->lockView(), "0,1,2,5");
            ++patterns;
        }
        if (onTabBar(walk) && sessionUp())
            return Outcome::kSignedIn;
        const bool busy = queue.transferCount() != 0 || ui::Animator::runningCount() != 0;
        if (busy)
            quietSince = Clock::now();
        // In the app, nothing out, and the session not coming: the app
        // said why (its messaging service failed) and the user goes on.
        if (!busy && Clock::now() - quietSince > std::chrono::seconds(3) && onTabBar(walk) &&
            !walk.sound())
            return Outcome::kInAppOffline;
        // Back on the form with nothing out and nothing waited for: refused.
        if (!busy && Clock::now() - quietSince > std::chrono::milliseconds(1500) &&
            rootTop<account::V334SignInViewController>(walk) && !waitingViewUp(walk))
            return Outcome::kRefused;
        // On a form the drive does not go on from (a code, the nickname),
        // nothing out and nothing waited for: it stays there.
        if (!busy && Clock::now() - quietSince > std::chrono::milliseconds(1500) &&
            !onTabBar(walk) && !waitingViewUp(walk) && !drivable(walk))
            return Outcome::kStuck;
    }
    return Outcome::kStuck;
}

Outcome signIn(Walk& walk, std::chrono::seconds bound) {
    auto* form = rootTop<account::V334SignInViewController>(walk);
    if (!form)
        return Outcome::kStuck;
    ui::AlertWindow::shared().reset();
    form->showForm(1);
    form->sivcNumTextField()->setText(kUser);
    form->sivcPwdTextField()->setText(kPassword);
    form->onClickSignInBtn();
    return drive(walk, bound);
}

const char* nameOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::kSignedIn:
            return "signed in";
        case Outcome::kInAppOffline:
            return "in the app without its session";
        case Outcome::kRefused:
            return "refused";
        case Outcome::kStuck:
            return "stuck";
    }
    return "?";
}

// What a bent sign-in must leave: a screen the user can go on from, the
// server's word when refused, nothing kept from replies no one can read.
void judge(Walk& walk, Outcome outcome, const std::string& before) {
    walk.settle();
    if (walk.sound()) {
        EXPECT_EQ(outcome, Outcome::kSignedIn) << "on sound replies: " << nameOf(outcome);
        return;
    }
    const Bend& bend = *walk.bend();
    SCOPED_TRACE(std::string("ended ") + nameOf(outcome) + ", " +
                 (alertUp() ? "an alert up" : "no alert") + ", " +
                 (waitingViewUp(walk) ? "the waiting view up" : "no waiting view"));
    // Whatever came, the user can go on: signed in, or on the form with
    // nothing in the way but an alert to answer.
    EXPECT_NE(outcome, Outcome::kStuck) << "a bent sign-in left the app where no one can go on";
    if (outcome == Outcome::kRefused)
        EXPECT_TRUE(alertUp()) << "a refused sign-in said nothing";
    if (outcome == Outcome::kInAppOffline)
        EXPECT_TRUE(alertUp()) << "in the app without its session, and nothing said";
    if (bend.refused) {
        EXPECT_TRUE(outcome == Outcome::kRefused || outcome == Outcome::kStuck)
            << "signed in on replies no one can read: " << nameOf(outcome);
        EXPECT_EQ(signInRecord(walk), before) << "a refused sign-in was kept";
    }
}

// Signs off on sound replies, then signs in with the replies bent.
void signInBent(Walk& walk) {
    signOff(walk);
    const std::string before = signInRecord(walk);
    walk.bendFromHere();
    judge(walk, signIn(walk, kSignInBound), before);
}

// Sound replies again: from wherever the bent sign-in ended, the user signs
// off if need be and signs in.
void signInAgain(Walk& walk) {
    ui::AlertWindow::shared().reset();
    walk.settle();
    if (!rootTop<account::V334SignInViewController>(walk) && !onTabBar(walk)) {
        // A pattern or the directory offer half done: the drive goes on from it.
        drive(walk, kSignInBound);
    }
    // A form further in (the registration, a code) left by the bend: back
    // to the sign-in form, as the back button goes.
    if (!onTabBar(walk))
        if (auto* nav = dynamic_cast<ui::NavigationController*>(walk.delegate().window()->rootViewController());
            nav && !nav->viewControllers().empty() &&
            dynamic_cast<account::V334SignInViewController*>(nav->viewControllers().front().get())) {
            nav->popToRootViewController(false);
            walk.settle();
        }
    if (onTabBar(walk))
        signOff(walk);
    const Outcome outcome = signIn(walk, kSignInBound);
    EXPECT_EQ(outcome, Outcome::kSignedIn) << "no sound sign-in after a bent one: " << nameOf(outcome);
    walk.settle();
}

// After a bent form: on into the app if a sign-in was under way, else back
// to the sign-in form, as the back button goes. The next run starts there.
void backToForm(Walk& walk) {
    ui::AlertWindow::shared().reset();
    walk.settle();
    if (!rootTop<account::V334SignInViewController>(walk) && !onTabBar(walk))
        drive(walk, kSignInBound);
    if (!onTabBar(walk))
        if (auto* nav = dynamic_cast<ui::NavigationController*>(walk.delegate().window()->rootViewController());
            nav && !nav->viewControllers().empty() &&
            dynamic_cast<account::V334SignInViewController*>(nav->viewControllers().front().get())) {
            nav->popToRootViewController(false);
            walk.settle();
        }
    EXPECT_TRUE(onTabBar(walk) || rootTop<account::V334SignInViewController>(walk))
        << "the user cannot get back to the sign-in form";
}

// The sign-in form, from wherever the last run ended, on sound replies: a
// sign-in still under way (a late reply may have taken it on past the form
// after the last run went back to it) driven into the app and signed off,
// a form further in left as the back button goes. A run that starts
// anywhere else would never reach its bent part.
account::V334SignInViewController* toSignInForm(Walk& walk) {
    walk.settle();
    if (!rootTop<account::V334SignInViewController>(walk) && !onTabBar(walk)) {
        std::fprintf(stderr, "walk: the last run left a sign-in under way; driven on\n");
        drive(walk, kSignInBound);
    }
    if (!onTabBar(walk))
        if (auto* nav = dynamic_cast<ui::NavigationController*>(walk.delegate().window()->rootViewController());
            nav && nav->viewControllers().size() > 1 &&
            dynamic_cast<account::V334SignInViewController*>(nav->viewControllers().front().get())) {
            nav->popToRootViewController(false);
            walk.settle();
        }
    signOff(walk);
    auto* form = rootTop<account::V334SignInViewController>(walk);
    EXPECT_NE(form, nullptr) << "the sign-in form is out of reach";
    return form;
}

// Signed in, for the scenes of the personal tab after the forms.
void signedIn(Walk& walk) {
    if (!onTabBar(walk) || !sessionUp())
        signInAgain(walk);
}

// --- The account forms ---

ui::AlertView* alertTagged(int tag) {
    const auto& overlays = ui::AlertWindow::shared().overlays();
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it)
        if (auto* alert = dynamic_cast<ui::AlertView*>(it->get()); alert && alert->tag() == tag)
            return alert;
    return nullptr;
}

// Answers the alert `tag` with `button` once it is up.
bool answer(Walk& walk, int tag, int button, const char* what) {
    walk.settle();
    ui::AlertView* alert = nullptr;
    if (!walk.expect([&] { return (alert = alertTagged(tag)) != nullptr; }, what))
        return false;
    alert->clickButton(button);
    foundation::RunLoop::main().runUntilIdle();
    return true;
}

// The texts the stack's SMS gateway has sent to `number`.
std::vector<std::string> textsTo(const std::string& number) {
    httplib::Client client = controlClient();
    std::vector<std::string> texts;
    auto res = client.Get("/_control/sms?mobile=" + number);
    if (!res || res->status != 200)
        return texts;
    auto log = nlohmann::json::parse(res->body, nullptr, false);
    if (!log.is_object() || !log.contains("messages") || !log["messages"].is_array())
        return texts;
    for (const auto& message : log["messages"])
        texts.push_back(message.value("text", ""));
    return texts;
}

// The code of a text to `number` newer than the `seen` first ones.
std::string newCode(Walk& walk, const std::string& number, std::size_t seen,
                    const char* pattern = "验证码是([0-9]{4})") {
    std::string code;
    walk.expect(
        [&] {
            const auto texts = textsTo(number);
            std::smatch match;
            if (texts.size() > seen && std::regex_search(texts.back(), match, std::regex(pattern)))
                code = match[1];
            return !code.empty();
        },
        "the verification code");
    return code;
}

// The number typed and the code from the text typed back: what the
// registration and the password recovery share.
bool numberAndCode(Walk& walk, ui::TextField& field, ui::NavigationItem& item, int confirmTag,
                   const std::string& number, const std::function<void()>& beforeSubmit = {}) {
    const std::size_t seen = textsTo(number).size();
    field.setText(number);
    field.sendActions(ui::ControlEvent::EditingChanged);
    item.rightBarButtonItem()->trigger();
    if (!answer(walk, confirmTag, 1, "the number's confirmation"))
        return false;
    auto* verify = awaitRoot<account::VerifyCodeViewController>(walk, "the code form");
    if (!verify)
        return false;
    const std::string code = newCode(walk, number, seen);
    if (code.empty())
        return false;
    verify->vcvcCodeTextField()->setText(code);
    verify->codeTextFieldEditingChanged();
    if (beforeSubmit)
        beforeSubmit();
    verify->navigationItem().rightBarButtonItem()->trigger();
    return true;
}

// A number no run has registered yet.
std::string freshNumber() {
    static int next = 0;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", ++next % 10000);
    return std::string("1397208") + digits;
}

// "注册" from the sign-in form: the number, its code, then the nickname,
// the avatar and the password, into the app.
void registration(Walk& walk) {
    auto* form = toSignInForm(walk);
    if (!form)
        return;
    const std::string before = signInRecord(walk);
    form->showForm(1);
    form->onClickRegisterBtn();
    auto* registering = awaitRoot<account::V334RegisterViewController>(walk, "the registration form");
    if (!registering)
        return;
    walk.bendFromHere();
    const std::string number = freshNumber();
    if (!numberAndCode(walk, *registering->rvcNumTextField(), registering->navigationItem(),
                       account::kRegisterConfirmAlertTag, number) ||
        !answer(walk, account::kVerifyCreatedAlertTag, 1, "the account made"))
        return;
    auto* nickname = awaitRoot<account::SetNicknameViewController>(walk, "the nickname form");
    if (!nickname) {
        if (walk.bend() && walk.bend()->refused)
            EXPECT_EQ(signInRecord(walk), before) << "a refused registration was kept";
        return;
    }
    nickname->didPickAvatar(ui::Image(media::Bitmap(64, 64, 0xFF2A9D8Fu)));
    walk.settle();
    // The avatar's answer, kept for the checks.
    walk.takeAlerts();
    nickname->cellView1TF()->setText("新同事");
    nickname->cellView2TF()->setText(kPassword);
    nickname->cellView3TF()->setText(kPassword);
    nickname->navigationItem().rightBarButtonItem()->trigger();
    walk.settle();
    if (rootTop<account::DownloadContactsViewController>(walk))
        drive(walk, kSignInBound);
    else
        walk.expect([] { return false; }, "the directory offer after the nickname");
}

// "忘记密码" from the sign-in form: another user's number, its code, the
// new password texted; back on the form.
void passwordRecovery(Walk& walk) {
    auto* form = toSignInForm(walk);
    if (!form)
        return;
    form->showForm(1);
    form->onClickPwdBtn();
    auto* forgot = awaitRoot<account::ForgotPasswordViewController>(walk, "the recovery form");
    if (!forgot)
        return;
    walk.bendFromHere();
    if (!numberAndCode(walk, *forgot->fpvcPhoneNumTextField(), forgot->navigationItem(),
                       account::kForgotConfirmAlertTag, kExpert) ||
        !answer(walk, account::kVerifyPasswordSentAlertTag, 0, "the password sent"))
        return;
    awaitRoot<account::V334SignInViewController>(walk, "back on the sign-in form");
}

// The one-time-password form: the number, "获取动态密码", the password
// texted typed back, into the app.
void signInByPasscode(Walk& walk) {
    signOff(walk);
    auto* form = rootTop<account::V334SignInViewController>(walk);
    if (!form)
        return;
    const std::string before = signInRecord(walk);
    form->showForm(0);
    form->TDMobileText()->setText(kUser);
    const std::size_t seen = textsTo(kUser).size();
    walk.bendFromHere();
    form->TDGetPasscodeAction();
    const std::string passcode = newCode(walk, kUser, seen, "动态密码是([0-9]+)");
    walk.settle();
    // The answer to the request is the walk's to read; the sign-in's comes next.
    walk.takeAlerts();
    if (passcode.empty()) {
        if (walk.bend() && walk.bend()->refused)
            EXPECT_EQ(signInRecord(walk), before) << "a refused request was kept";
        return;
    }
    form->TDPasscodeText()->setText(passcode);
    form->TDLogin();
    judge(walk, drive(walk, kSignInBound), before);
}

// The personal tab's password change, to the same password (the stack's
// account keeps its password whatever the reply said).
void passwordChange(Walk& walk) {
    auto* nav = walk.tab(4);
    auto* mine = nav && !nav->viewControllers().empty()
                     ? dynamic_cast<account::MineViewController*>(nav->viewControllers().front().get())
                     : nullptr;
    if (!mine)
        return;
    mine->openPasswordChange();
    auto* screen = walk.awaitTop<account::ModifyPasswordController>("the password form");
    if (!screen)
        return;
    screen->field(account::kOldPasswordFieldTag)->setText(kPassword);
    screen->field(account::kNewPasswordFieldTag)->setText(kPassword);
    screen->field(account::kConfirmPasswordFieldTag)->setText(kPassword);
    screen->shouldReturn(*screen->field(account::kConfirmPasswordFieldTag));
    walk.settle();
    if (walk.sound())
        answer(walk, account::kPasswordChangedAlertTag, 0, "the password changed");
}

// The personal tab's "同步通讯录", confirmed: the whole directory asked for.
void directorySync(Walk& walk) {
    auto* nav = walk.tab(4);
    auto* mine = nav && !nav->viewControllers().empty()
                     ? dynamic_cast<account::MineViewController*>(nav->viewControllers().front().get())
                     : nullptr;
    if (!mine)
        return;
    mine->confirmContactSync();
    foundation::RunLoop::main().runUntilIdle();
    if (auto* alert = alertTagged(account::kSyncContactsAlertTag))
        alert->clickButton(1);
    walk.settle();
    // The directory's file comes after the answer, on a worker.
    walk.expect([] { return !JsonRpcMethods::instance().syncing(); }, "the directory stored",
                std::chrono::seconds(30));
    walk.settle();
}

// The directory kept: its entries and the time of the last download.
std::string directoryKept(Walk& walk) {
    auto contacts = DBAction::instance();
    return "entries=" + std::to_string(contacts ? contacts->countAllEnterNum() : -1) +
           " last=" + walk.app().getLastTime();
}

// After a password change the session comes back on its own, within
// seconds where it does; under some bent replies the app is left with a
// session the server ended and never brings it back. The wait only decides
// whether the walk signs in again (which must then work): no verdict rests
// on it, so it is short rather than waited out at every such run.
void sessionBack(Walk& walk) {
    ui::AlertWindow::shared().reset();
    if (!waitUntil([] { return sessionUp(); }, std::chrono::seconds(30)))
        signInAgain(walk);
    walk.settle();
}

}  // namespace

// The steps the account-form scenes share (SignInSteps.h).
namespace signin {

std::string record(Walk& walk) {
    return signInRecord(walk);
}
void signOff(Walk& walk) {
    walk::signOff(walk);
}
bool driveOn(Walk& walk, std::chrono::seconds bound) {
    return drive(walk, bound) == Outcome::kSignedIn;
}
void judgeSignIn(Walk& walk, const std::string& before) {
    judge(walk, drive(walk, kSignInBound), before);
}
void signInAgain(Walk& walk) {
    walk::signInAgain(walk);
}
bool answer(Walk& walk, int tag, int button, const char* what) {
    return walk::answer(walk, tag, button, what);
}
bool numberAndCode(Walk& walk, ui::TextField& field, ui::NavigationItem& item, int confirmTag,
                   const std::string& number, const std::function<void()>& beforeSubmit) {
    return walk::numberAndCode(walk, field, item, confirmTag, number, beforeSubmit);
}
bool waitingViewUp(Walk& walk) {
    return walk::waitingViewUp(walk);
}
bool alertUp() {
    return walk::alertUp();
}

}  // namespace signin

void addSignInScenes(std::vector<Scene>& scenes) {
    Scene signingIn{"signing in and starting the session", kSignInShard,
                    {"m1_contact_voktlogin", "TDJsonGetTokenByUserId", "TDJsonSignInandCallBack",
                     "getCanChooseQuestionType", "m1_contact_photo_isUpload", "get_msg_status"},
                    signInBent,
                 nullptr};
    signingIn.bendsLate = true;
    signingIn.recover = signInAgain;
    signingIn.seeds = kSignInSeeds;
    scenes.push_back(std::move(signingIn));

    Scene byPasscode{"signing in with a one-time password", kSignInShard,
                     {"m1_send_dynamic_pwd"},
                     signInByPasscode,
                     nullptr};
    byPasscode.bendsLate = true;
    byPasscode.recover = signInAgain;
    byPasscode.seeds = kSignInSeeds;
    scenes.push_back(std::move(byPasscode));

    Scene registering{"registering a number", kFormsShard,
                      {"m1_send_verify_code", "m1_register_via_mobile", "m1_contact_photo_upload",
                       "m1_contact_nickname_upd", "m1_contact_updatePwd"},
                      registration,
                      nullptr};
    registering.bendsLate = true;
    registering.recover = backToForm;
    registering.seeds = kSignInSeeds;
    scenes.push_back(std::move(registering));

    Scene recovering{"recovering a password by text", kFormsShard,
                     {"m1_send_verify_code", "m1_contact_findPwd"},
                     passwordRecovery,
                     nullptr};
    recovering.bendsLate = true;
    recovering.recover = backToForm;
    recovering.seeds = kSignInSeeds;
    scenes.push_back(std::move(recovering));

    scenes.push_back({"the directory synchronised from the personal tab", kSignInShard,
                      {"通讯录同步接口"}, directorySync, directoryKept, signedIn});

    Scene changing{"changing the password", kPasswordShard, {"m1_contact_updatePwd"}, passwordChange,
                   signInRecord};
    changing.recover = sessionBack;
    changing.prepare = signedIn;
    scenes.push_back(std::move(changing));
}

}  // namespace integration::walk
