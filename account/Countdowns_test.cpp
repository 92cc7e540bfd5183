// The two countdowns of the account screens over one table: the one-time
// password's on the sign-in screen and the verification code's. Each counts
// once a second and ends by offering the next request. In the background
// neither wakes the app; back on the screen the sign-in's shows what is left
// of its sixty seconds (it counts from the request's time), while the
// verification code's counts on from where it stood (it counts its ticks),
// as each does on the phone.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "account/V334SignInViewController.h"
#include "account/VerifyCodeViewController.h"
#include "account/testing/AccountTest.h"
#include "platform/foundation/AppState.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace account {
namespace {

using foundation::Json;

// What a countdown shows: its text while it is up ("" once it is put away),
// and whether the screen offers the next request.
struct Shown {
    std::function<std::string()> text;
    std::function<bool()> ended;
};

// After `seconds` more, with the app in the background or not.
struct Step {
    bool background;
    double seconds;
    std::string text;
    bool ended;
};

class CountdownsTest;

struct CountdownCase {
    const char* name;
    Shown (*start)(CountdownsTest&);
    std::vector<Step> steps;
};

void PrintTo(const CountdownCase& c, std::ostream* os) { *os << c.name; }

class CountdownsTest : public testing::AccountTest,
                       public ::testing::WithParamInterface<CountdownCase> {
  protected:
    ~CountdownsTest() override { foundation::AppState::setInBackground(false); }

  public:
    // The sign-in screen, once the server sent the one-time password.
    Shown startSignIn() {
        nav = V334SignInViewController::makeSignInNavigation(context());
        auto screen = std::static_pointer_cast<V334SignInViewController>(nav->viewControllers().front());
        window = ui.showWindow(nav);
        ui.advance(0);
        screen->TDMobileText()->setText(testing::kMobile);
        ui::testing::tap(*screen->getPwdBtn());
        server->passcodeAnswer(Json{{"status", "0"}, {"desc", "ok"}}, foundation::Status::ok());
        ui::View* time = screen->timeView();
        ui::Label* label = screen->timeLabel();
        ui::Button* request = screen->getPwdBtn();
        return {[time, label] { return time->isHidden() ? std::string() : label->text(); },
                [time, request] { return time->isHidden() && !request->isHidden(); }};
    }

    // The verification-code step of a registration, just opened.
    Shown startVerify() {
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window = ui.showWindow(nav);
        auto screen = std::make_shared<VerifyCodeViewController>(context());
        screen->vcvcCountryCodeString = "+86";
        screen->vcvcPhoneNmuString = screen->vcvcPhoneNmuChecked = "13912345678";
        screen->ProcessType = "Register_SignIn";
        nav->pushViewController(screen, false);
        ui.advance(0);
        ui::Label* label = screen->vcvcTimerLabel();
        ui::View* footer = screen->MyfooterView();
        return {[label] { return label->isHidden() ? std::string() : label->text(); },
                [label, footer] { return label->isHidden() && !footer->isHidden(); }};
    }

    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

std::string wait(int seconds) { return "接收短信大约需要" + std::to_string(seconds) + "秒钟"; }

TEST_P(CountdownsTest, CountsOnceASecondAndRestsInTheBackground) {
    const CountdownCase& c = GetParam();
    const Shown shown = c.start(*this);
    double at = 0;
    for (const Step& step : c.steps) {
        foundation::AppState::setInBackground(step.background);
        ui.advance(step.seconds);
        at += step.seconds;
        SCOPED_TRACE(std::string(step.background ? "background" : "foreground") + " at " +
                     std::to_string(at) + " s");
        EXPECT_EQ(shown.text(), step.text);
        EXPECT_EQ(shown.ended(), step.ended);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, CountdownsTest,
    ::testing::Values(
        CountdownCase{"SignInInTheForeground",
                      [](CountdownsTest& t) { return t.startSignIn(); },
                      {{false, 0, "60", false},
                       {false, 1, "59", false},
                       {false, 59, "00", false},
                       {false, 1, "", true},
                       {false, 10, "", true}}},
        CountdownCase{"SignInShowsWhatIsLeftOnReturn",
                      [](CountdownsTest& t) { return t.startSignIn(); },
                      {{false, 1, "59", false},
                       {true, 20, "59", false},
                       {false, 0, "39", false},
                       {false, 39, "00", false},
                       {false, 1, "", true}}},
        // It never shows 0: the tick that would ends it.
        CountdownCase{"VerifyCodeInTheForeground",
                      [](CountdownsTest& t) { return t.startVerify(); },
                      {{false, 1, wait(60), false},
                       {false, 59, wait(1), false},
                       {false, 1, "", true},
                       {false, 10, "", true}}},
        CountdownCase{"VerifyCodeStandsStillInTheBackground",
                      [](CountdownsTest& t) { return t.startVerify(); },
                      {{false, 1, wait(60), false},
                       {true, 30, wait(60), false},
                       {false, 0, wait(59), false},
                       {false, 1, wait(58), false},
                       {false, 57, wait(1), false},
                       {false, 1, "", true}}}),
    [](const ::testing::TestParamInfo<CountdownCase>& info) { return info.param.name; });

}  // namespace
}  // namespace account
