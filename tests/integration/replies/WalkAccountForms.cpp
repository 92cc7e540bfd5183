// The sign-in ways of people without a password yet, bent: a microblog
// account bound to a number signs in as it; one bound to none binds a
// number by its code and signs in; a phone whose region gets no code texts
// the gateway (one-key registration) and signs in as the account the text
// made, and so does one whose code the user leaves untyped, from the code
// form's offer. Each run signs a new person up on the microblog platform (the
// stack's control route), so no run finds the binding of the last; the
// one-key number is the desktop phone's own, which the stack registers
// again with a new password each time. A bent run must end where the user
// can go on and keep nothing from a refused reply; a sound sign-in follows
// every bent run. The plain user's shards of their own, since they sign off.

#include <gtest/gtest.h>

#include <httplib.h>

#include <cstdio>
#include <typeinfo>
#include <nlohmann/json.hpp>

#include "account/AccountKeys.h"
#include "account/OneKeyRegistration.h"
#include "account/SetNicknameViewController.h"
#include "account/V334RegisterViewController.h"
#include "account/V334SignInViewController.h"
#include "account/VerifyCodeViewController.h"
#include "app/MySingleton.h"
#include "app/MySingletonSettings.h"
#include "app/services/GatewayMessageComposer.h"
#include "app/services/StandInSharePackage.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Animator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/ShownActionSheet.h"
#include "net/JsonRpcMethods.h"
#include "shell/AppDelegate.h"
#include "tests/integration/SignInFlow.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/replies/ReplyWalk.h"
#include "tests/integration/replies/SignInSteps.h"

namespace integration::walk {

namespace {

// The microblog ways, one-key registration, and one-key registration from
// the code form: a shard each, since every run signs in (some ten seconds,
// the code form's some fifteen).
constexpr int kMicroblogShard = 12;
constexpr int kOneKeyShard = 13;
constexpr int kCodeFormShard = 14;
constexpr const char* kPassword = "123456";
// The desktop phone's number (stack.env), whose region the stack's SMS
// centre cannot reach: its registration goes by text message.
constexpr const char* kPhoneNumber = "13955550100";

using signin::awaitRoot;
using signin::rootTop;

// What is on screen, for a failure's message.
std::string showing(Walk& walk) {
    ui::ViewController* top = topScreen(walk.delegate());
    std::string text = top ? typeid(*top).name() : "no screen";
    for (const auto& overlay : ui::AlertWindow::shared().overlays())
        if (auto* alert = dynamic_cast<ui::AlertView*>(overlay.get()))
            text += ", alert \"" + alert->message() + "\"";
    if (signin::waitingViewUp(walk))
        text += ", the waiting view up";
    return text;
}

// What these forms keep besides the sign-in's own record: the password the
// server issued and that it was the server's.
std::string formsRecord(Walk& walk) {
    return signin::record(walk) + " pwd=" + walk.app().getUserPassword().value_or("none") +
           " server_pwd=" +
           walk.app().userDefaults().string(account::kIsServerPasswordKey);
}

// Back to the sign-in form from wherever the last run ended: from a form
// further in (the binding or registration form, the code, the nickname), as
// the back button goes; from the app, signed off.
void backToSignInForm(Walk& walk) {
    ui::AlertWindow::shared().reset();
    walk.settle();
    auto* nav = dynamic_cast<ui::NavigationController*>(walk.delegate().window()->rootViewController());
    if (nav && nav->viewControllers().size() > 1 &&
        dynamic_cast<account::V334SignInViewController*>(nav->viewControllers().front().get()) &&
        (rootTop<account::V334RegisterViewController>(walk) ||
         rootTop<account::VerifyCodeViewController>(walk) ||
         rootTop<account::SetNicknameViewController>(walk))) {
        nav->popToRootViewController(false);
        walk.settle();
    }
    // A sign-in the last run left under way (the directory offer, the
    // pattern, a session still coming up on a busy machine) goes on into the
    // app first, so that it can be signed off.
    if (!rootTop<account::V334SignInViewController>(walk) &&
        walk.delegate().window()->rootViewController() != walk.delegate().MainTabBarController())
        signin::driveOn(walk, std::chrono::seconds(120));
    signin::signOff(walk);
}

struct MicroblogAccount {
    std::string name;
    std::string password;
};

// A new person on the microblog platform, bound to `bound` when given.
MicroblogAccount signUp(const char* platform, const std::string& bound = {}) {
    httplib::Client control = controlClient();
    nlohmann::json body = {{"platform", platform}};
    if (!bound.empty())
        body["bound"] = bound;
    auto res = control.Post("/_control/microblog/account", body.dump(), "application/json");
    auto reply = res ? nlohmann::json::parse(res->body, nullptr, false) : nlohmann::json();
    if (!res || res->status != 200 || !reply.is_object()) {
        ADD_FAILURE() << "no microblog account signed up";
        return {};
    }
    return {reply.value("name", ""), reply.value("password", "")};
}

// "其他方式登录", the platform's line of the sheet, the authorisation page
// filled; `beforeSubmit` runs just before the page is sent.
bool microblogSignIn(Walk& walk, const char* title, const MicroblogAccount& account,
                     const std::function<void()>& beforeSubmit) {
    auto* form = rootTop<account::V334SignInViewController>(walk);
    if (!form) {
        ADD_FAILURE() << "not on the sign-in form: " << showing(walk);
        return false;
    }
    ui::AlertWindow::shared().reset();
    form->otherBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    foundation::RunLoop::main().runUntilIdle();
    ui::ActionSheet* sheet = ui::testing::shownActionSheet();
    if (!sheet || !ui::testing::clickActionSheetButton(*sheet, title)) {
        ADD_FAILURE() << "no microblog sheet with " << title;
        return false;
    }
    foundation::RunLoop::main().runUntilIdle();
    auto share = std::dynamic_pointer_cast<StandInSharePackage>(walk.app().sharePackage());
    if (!share || !walk.expect([&] { return share->sheet() != nullptr; }, "the authorisation page"))
        return false;
    share->accountField()->setText(account.name);
    share->passwordField()->setText(account.password);
    if (beforeSubmit)
        beforeSubmit();
    share->submitAuthorisation();
    return true;
}

// The nickname step a new binding or registration ends on, filled, then on
// into the app as far as the replies let it.
void nicknameAndOn(Walk& walk) {
    auto* nickname = awaitRoot<account::SetNicknameViewController>(walk, "the nickname form");
    if (!nickname)
        return;
    // Nicknames are the server's to keep apart: a new one each time.
    static int people = 0;
    nickname->cellView1TF()->setText("新同事" + std::to_string(++people));
    nickname->cellView2TF()->setText(kPassword);
    nickname->cellView3TF()->setText(kPassword);
    nickname->navigationItem().rightBarButtonItem()->trigger();
    walk.settle();
    signin::driveOn(walk, std::chrono::seconds(120));
    if (walk.sound())
        EXPECT_TRUE(signin::driveOn(walk, std::chrono::seconds(120)))
            << "not in the app after the nickname: " << showing(walk);
}

// Where a binding or registration ended: refused with a word and nothing
// kept (`before`: formsRecord() before it), or on the nickname and on.
void accountMadeOrRefused(Walk& walk, const std::string& before) {
    walk.settle();
    if (walk.bend() && walk.bend()->refused) {
        EXPECT_EQ(formsRecord(walk), before) << "a refused reply was kept";
        EXPECT_TRUE(signin::alertUp()) << "a refused reply and nothing said";
    }
    if (rootTop<account::SetNicknameViewController>(walk) || walk.sound())
        nicknameAndOn(walk);
}

// A microblog account the operator's server binds to the shard's user
// signs in as that number: the sheet, the page, the binding query, the
// sign-in. The replies bend from the page's answer on.
void microblogBound(Walk& walk) {
    backToSignInForm(walk);
    const MicroblogAccount account = signUp("sina", kUser);
    const std::string before = formsRecord(walk);
    const std::string signInBefore = signin::record(walk);
    if (!microblogSignIn(walk, "新浪微博登录", account, [&] { walk.bendFromHere(); }))
        return;
    signin::judgeSignIn(walk, signInBefore);
    if (walk.bend() && walk.bend()->refused)
        EXPECT_EQ(formsRecord(walk), before) << "a refused microblog sign-in was kept";
}

// A microblog account bound to no number: the offer to bind answered, the
// shard user's number and its code on the registration form in binding
// mode, the binding, the sign-in and the nickname. The replies bend from the
// binding request on (the code typed, just before it goes).
void microblogBinding(Walk& walk) {
    backToSignInForm(walk);
    const MicroblogAccount account = signUp("tencent");
    const std::string before = formsRecord(walk);
    if (!microblogSignIn(walk, "腾讯微博登录", account, nullptr) ||
        !signin::answer(walk, account::kUnboundAccountAlertTag, 1, "the offer to bind a number"))
        return;
    auto* binding = awaitRoot<account::V334RegisterViewController>(walk, "the binding form");
    if (!binding)
        return;
    EXPECT_EQ(binding->ProcessType, account::kBindingSignInProcess);
    if (!signin::numberAndCode(walk, *binding->rvcNumTextField(), binding->navigationItem(),
                               account::kRegisterConfirmAlertTag, kUser,
                               [&] { walk.bendFromHere(); }))
        return;
    accountMadeOrRefused(walk, before);
}

// The phone's composer of the stack's SMS gateway.
std::shared_ptr<GatewayMessageComposer> composerOf(Walk& walk) {
    return std::dynamic_pointer_cast<GatewayMessageComposer>(walk.app().messageComposer());
}

// Time on a clock of the walk's own (the network on its own time): a second
// at a time while nothing is out, at most `bound` seconds, until `done`
// after the first `least` of them; then a few more for the animations and
// the last timers, and on until nothing is out and nothing moves. An
// animation still running when the real clock is back would wait for its
// start on this clock's time, far from the real one's, and never end.
void secondsPass(Walk& walk, foundation::VirtualClock& clock, int least, int bound,
                 const std::function<bool()>& done) {
    auto& client = JsonRpcMethods::instance();
    auto& queue = client.sharedQueue();
    // No reply out on the real clock and none being synced.
    const auto networkQuiet = [&] { return queue.transferCount() == 0 && !client.syncing(); };
    const auto networkRests = [&] {
        // Animations run on this clock too: only the network is waited for,
        // as long as a reply takes from the sanitizer build's devserver on a
        // machine five times as busy; the clock must not run past it.
        foundation::RunLoop::main().runUntil(networkQuiet, std::chrono::seconds(60));
        foundation::RunLoop::main().runUntilIdle();
    };
    // Past the step's own time, a second on this clock also lets a little
    // real time pass: what the app still waits for (a waiting view up, an
    // animation not ended) may come from another thread, which a busy
    // machine brings late, and this clock alone would run past it.
    const auto realTimeToo = [&](const std::function<bool()>& until) {
        foundation::RunLoop::main().runUntil(until, std::chrono::milliseconds(250));
    };
    for (int second = 0; second < bound; ++second) {
        networkRests();
        if (second >= least && done() && ui::Animator::runningCount() == 0)
            break;
        clock.advance(std::chrono::seconds(1));
    }
    for (int i = 0; i < 5; ++i) {
        clock.advance(std::chrono::seconds(1));
        foundation::RunLoop::main().runUntilIdle();
    }
    for (int second = 0; second < bound; ++second) {
        networkRests();
        if (networkQuiet() && ui::Animator::runningCount() == 0)
            return;
        realTimeToo([&] { return networkQuiet() && ui::Animator::runningCount() == 0; });
        clock.advance(std::chrono::seconds(1));
    }
    ADD_FAILURE() << "the walk's clock never came to rest: " << queue.transferCount()
                  << " transfers out, " << ui::Animator::runningCount()
                  << " animations running, showing " << showing(walk);
}

// The text sent, the delays of the registration run on the walk's clock,
// until the registration ends in a screen or an alert.
void pollsOnTheWalksClock(Walk& walk, GatewayMessageComposer& composer) {
    foundation::ScopedVirtualClock clock(foundation::Clock::current().wallNow());
    composer.send();
    walk.expect([&] { return composer.sheet() == nullptr; }, "the text through the gateway");
    // 30 s to the first query, six 5 s apart, and the sign-in's steps.
    secondsPass(walk, clock.clock(), 31, 120, [&] {
        return rootTop<account::SetNicknameViewController>(walk) || signin::alertUp() ||
               !signin::waitingViewUp(walk);
    });
}

// The number named by the server answered, the text sent from the phone's
// composer, the polls, and where it ended: the account made (the nickname
// and on) or refused. `fromPolls`: the replies bend from the polls on.
void oneKeyOn(Walk& walk, account::OneKeyRegistrationHost& host, GatewayMessageComposer& composer,
              const std::string& before, bool fromPolls) {
    if (!signin::answer(walk, account::kOneKeyNumberAlertTag, 0, "the gateway's number"))
        return;
    EXPECT_EQ(host.AKeyMobile().empty(), false);
    if (!walk.expect([&] { return composer.sheet() != nullptr; }, "the composer"))
        return;
    if (fromPolls)
        walk.bendFromHere();
    pollsOnTheWalksClock(walk, composer);
    accountMadeOrRefused(walk, before);
}

// Where a one-key registration starts: the registration form.
struct OneKeyStart {
    account::V334RegisterViewController* registering = nullptr;
    std::shared_ptr<GatewayMessageComposer> composer;
    // formsRecord() before it.
    std::string before;
};

// From the sign-in form, "注册", `number` typed and sent for its
// confirmation; nothing when the form or the phone's composer is missing.
OneKeyStart registrationOf(Walk& walk, const std::string& number) {
    backToSignInForm(walk);
    auto* form = rootTop<account::V334SignInViewController>(walk);
    OneKeyStart start{nullptr, composerOf(walk), formsRecord(walk)};
    if (!form || !start.composer) {
        ADD_FAILURE() << "no sign-in form or no gateway composer: " << showing(walk);
        return start;
    }
    form->showForm(1);
    form->onClickRegisterBtn();
    start.registering =
        awaitRoot<account::V334RegisterViewController>(walk, "the registration form");
    if (!start.registering)
        return start;
    start.registering->rvcNumTextField()->setText(number);
    start.registering->rvcNumTextField()->sendActions(ui::ControlEvent::EditingChanged);
    start.registering->navigationItem().rightBarButtonItem()->trigger();
    return start;
}

// One-key registration from the sign-in form: "注册", the desktop phone's
// number, the region's refusal answered "OK", the gateway's number, the
// text, the polls, the sign-in and the nickname. The replies bend from the
// request for the gateway's number on, or, `fromPolls`, from the polls on.
void oneKey(Walk& walk, bool fromPolls) {
    const OneKeyStart start = registrationOf(walk, kPhoneNumber);
    if (!start.registering)
        return;
    if (!signin::answer(walk, account::kRegisterConfirmAlertTag, 1, "the number's confirmation"))
        return;
    if (!fromPolls)
        walk.bendFromHere();
    if (!signin::answer(walk, account::kRegisterNoSmsRegionAlertTag, 1, "the offer to register by text"))
        return;
    oneKeyOn(walk, *start.registering, *start.composer, start.before, fromPolls);
}

// A number no run has registered, in a region the stack's SMS centre
// reaches.
std::string freshNumber() {
    static int next = 0;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", ++next % 10000);
    return std::string("1397209") + digits;
}

bool offeredOnCodeForm(account::VerifyCodeViewController& verify) {
    const ui::Button* button = verify.aKeyBtn();
    return button && !button->isHidden() && button->superview() && !button->superview()->isHidden();
}

// One-key registration from the code form: "注册", a number whose region
// gets codes, its confirmation; the user does not type the code, and when
// the code form's minute is up (on the walk's clock) takes its offer to
// register by text, "确定": the gateway's number, the text, the polls, the
// sign-in and the nickname. The replies bend from the request for the
// gateway's number on.
void oneKeyFromCodeForm(Walk& walk) {
    const OneKeyStart start = registrationOf(walk, freshNumber());
    if (!start.registering)
        return;
    account::VerifyCodeViewController* verify = nullptr;
    {
        // The code form's countdown starts on this clock.
        foundation::ScopedVirtualClock clock(foundation::Clock::current().wallNow());
        if (!signin::answer(walk, account::kRegisterConfirmAlertTag, 1, "the number's confirmation"))
            return;
        secondsPass(walk, clock.clock(), 0, 90, [&] {
            verify = rootTop<account::VerifyCodeViewController>(walk);
            return verify && offeredOnCodeForm(*verify);
        });
    }
    if (!walk.expect([&] { return verify && offeredOnCodeForm(*verify); },
                     "the code form's offer to register by text"))
        return;
    walk.bendFromHere();
    verify->aKeyBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    oneKeyOn(walk, *verify, *start.composer, start.before, false);
}

void oneKeyNumber(Walk& walk) {
    oneKey(walk, false);
}

void oneKeyPolls(Walk& walk) {
    oneKey(walk, true);
}

// Sound replies after a bent run: a sound sign-in from the form.
void signInAgain(Walk& walk) {
    backToSignInForm(walk);
    signin::signInAgain(walk);
}

Scene signInScene(const char* name, int shard, std::vector<std::string_view> operations,
                  std::function<void(Walk&)> run) {
    Scene scene{};
    scene.name = name;
    scene.shard = shard;
    scene.operations = std::move(operations);
    scene.run = std::move(run);
    scene.bendsLate = true;
    // Whatever the bend left, a sound sign-in must work after it.
    scene.recover = signInAgain;
    scene.seeds = kSignInSeeds;
    return scene;
}

}  // namespace

void addAccountFormScenes(std::vector<Scene>& scenes) {
    scenes.push_back(signInScene("signing in with a bound microblog account", kMicroblogShard,
                                 {"m1_auth_oaccount"}, microblogBound));
    scenes.push_back(signInScene("binding a microblog account to a number", kMicroblogShard,
                                 {"m1_auth_oaccount", "m1_banding_oaccount"}, microblogBinding));
    scenes.push_back(signInScene("one-key registration: the gateway's number", kOneKeyShard,
                                 {"get_a_key_1", "get_a_key_2"}, oneKeyNumber));
    scenes.push_back(signInScene("one-key registration: the polls for the account", kOneKeyShard,
                                 {"get_a_key_2"}, oneKeyPolls));
    // Its bent replies are the gateway's number scene's, which takes the
    // further seeds; this one walks the other caller.
    Scene fromCodeForm = signInScene("one-key registration from the code form", kCodeFormShard,
                                     {"get_a_key_1", "get_a_key_2"}, oneKeyFromCodeForm);
    fromCodeForm.seeds = 1;
    scenes.push_back(std::move(fromCodeForm));
}

}  // namespace integration::walk
