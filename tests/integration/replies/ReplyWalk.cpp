/*
 * Steers the app through its tab bar, presented screens and alerts, and tells the devserver when
 * to bend replies and when to stop. A run begins with setBend() and stays sound until
 * bendFromHere() has let earlier requests finish and turned the bending on; from then on a step
 * that never comes ends a wait quietly instead of failing the test. What the screens say is
 * gathered from labels and alerts, and faultOfShownText() judges each text. The lists of bends,
 * shards and scenes fix what is run and in which order.
 */
#include "tests/integration/StackControl.h"
#include "tests/integration/replies/ReplyWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "net/JsonRpcMethods.h"
#include "net/ReplyCheck.h"
#include "net/RpcOperations.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "processes/found/TDFoundViewController.h"
#include "shell/AppDelegate.h"
#include "tests/integration/BusinessToken.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration::walk {

// seedNumber() counts by this order, so a seed put before others of its kind changes which seeds a
// limited scene takes. The list is static because a walk keeps a pointer to its current entry.
const std::vector<Bend>& bends() {
    static const std::vector<Bend> list = {
        {"drop", 1, false},  {"drop", 2, false}, {"swap", 1, false},
        {"arrays", 1, true}, {"huge", 1, false}, {"deep", 1, true},
        {"mixed", 1, false}, {"mixed", 7, false}, {"mixed", 42, false},
    };
    return list;
}

// Counts the entries of the same kind down to this one: mixed 42 comes after mixed 1 and mixed 7,
// so it is 3. A seed that is not listed gets the count of its whole kind, an unknown kind 0.
int seedNumber(const Bend& bend) {
    int number = 0;
    for (const Bend& each : bends()) {
        if (std::string_view(each.how) == bend.how)
            ++number;
        if (std::string_view(each.how) == bend.how && each.seed == bend.seed)
            return number;
    }
    return number;
}

// With a limit of 2, mixed 1 and 7 run and mixed 42, the third, does not. Kinds with a single
// entry pass every positive limit.
bool runsUnder(const Scene& scene, const Bend& bend) {
    return scene.seeds <= 0 || seedNumber(bend) <= scene.seeds;
}

const std::vector<Shard>& shards() {
    // The administrator sees the statistics and the expert screens and
    // raises business; the plain user asks, runs processes and reads the
    // community.
    static const std::vector<Shard> list = {
        {1, kAdmin}, {2, kUser}, {3, kUser}, {4, kAdmin}, {5, kUser}, {6, kAdmin},
        // The expert groups, the project screens and a red packet.
        {7, kAdmin},
        // Sign off and in again: shards of their own.
        {8, kUser}, {9, kUser},
        // A stranger writing, the update check, the session renewed; the
        // app started again.
        {10, kUser}, {11, kUser},
        // The microblog and the one-key sign-in ways: they sign off too.
        {12, kUser}, {13, kUser}, {14, kUser},
        // The password change, apart from the sign-in shard.
        {15, kUser},
    };
    return list;
}

// Built anew at each call. The order here is the order a shard's scenes run in, and so decides
// which bent run falls to which part of a shard.
std::vector<Scene> scenes() {
    std::vector<Scene> all;
    addHomeScenes(all);
    addQuestionScenes(all);
    addProcessScenes(all);
    addBusinessScenes(all);
    addCommunityScenes(all);
    addNoticeScenes(all);
    addAccountScenes(all);
    addSignInScenes(all);
    addRoomScenes(all);
    addExpertScenes(all);
    addProjectScenes(all);
    addLaunchScenes(all);
    addAccountFormScenes(all);
    return all;
}

processes::TDFoundViewController* foundPage(Walk& walk) {
    constexpr int kFoundTab = 3;
    auto* nav = walk.tab(kFoundTab);
    return nav && !nav->viewControllers().empty()
               ? dynamic_cast<processes::TDFoundViewController*>(nav->viewControllers().front().get())
               : nullptr;
}

int sentCount(const std::string& label) {
    const auto sent = net::OperationLog::sent();
    const auto it = sent.find(label);
    return it == sent.end() ? 0 : it->second;
}

void waitForTheNextSecond() {
    const auto now = std::chrono::system_clock::now();
    // From 3.4 s the ceiling is 4 s and the thread wakes at 4.05 s, past the boundary and not on
    // it.
    std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(now) +
                                  std::chrono::milliseconds(50));
}

foundation::Json administratorCall(const std::string& serviceAndMethod, foundation::Json fields) {
    return businessCall(serviceAndMethod, std::move(fields), kAdmin);
}

namespace {

void collectLabels(const ui::View& view, std::vector<std::string>& out) {
    // A hidden view hides everything under it, so its whole branch is left out.
    if (view.isHidden())
        return;
    if (auto* label = dynamic_cast<const ui::Label*>(&view); label && !label->text().empty())
        out.push_back(label->text());
    for (const auto& child : view.subviews())
        if (child)
            collectLabels(*child, out);
}

}  // namespace

Control::Control() : client_(controlClient()) {}

void Control::mangle(const Bend& bend, const std::string& path, int skip) {
    auto done = client_.Post("/_control/mangle?how=" + std::string(bend.how) +
                                 "&seed=" + std::to_string(bend.seed) + "&path=" + path +
                                 "&skip=" + std::to_string(skip),
                             "", "text/plain");
    ASSERT_TRUE(done && done->status == 200) << bend.how;
}

void Control::stopMangling() {
    auto done = client_.Post("/_control/mangle", "", "text/plain");
    ASSERT_TRUE(done && done->status == 200);
}

bool Walk::atRest() {
    auto& client = JsonRpcMethods::instance();
    // The main queue is looked at last: a transfer stays counted until its completion is queued
    // there, so one that ends between the two looks still shows up.
    return client.sharedQueue().transferCount() == 0 && !client.syncing() &&
           ui::Animator::runningCount() == 0 && foundation::RunLoop::main().pendingCount() == 0;
}

bool Walk::expect(const std::function<bool()>& done, const char* what,
                  std::chrono::milliseconds timeout) {
    if (sound()) {
        const bool came = waitUntil(done, timeout);
        if (!came)
            ADD_FAILURE() << "on sound replies: " << what;
        return came;
    }
    // Under a bend a step may never come; the walk goes on without it once
    // nothing the app started can bring it any more: every reply asked for
    // has come and been handled (a transfer counts until its completion is
    // on the main queue), the main queue has run empty, no animation runs.
    // Seen on three looks in a row, with the main queue run between them.
    int restful = 0;
    // The wait ends either at the step or after three restful looks, so its own result cannot tell
    // them apart; only the step sets `came`.
    bool came = false;
    waitUntil(
        [&] {
            if (done())
                return came = true;
            // A single busy look starts the count over: rest, rest, busy, rest, rest, rest gives
            // up at the sixth look.
            restful = atRest() ? restful + 1 : 0;
            return restful >= 3;
        },
        timeout);
    return came;
}

bool Walk::expectFromServer(const std::function<bool()>& done, const char* what,
                            std::chrono::milliseconds timeout) {
    // atRest() does not look at messages still on their way from the messaging server, so rest
    // must not end this wait. Under a bend a miss returns false without a test failure.
    const bool came = waitUntil(done, timeout);
    if (!came && sound())
        ADD_FAILURE() << "on sound replies: " << what;
    return came;
}

void Walk::relaunched(std::shared_ptr<AppDelegate> delegate) {
    // The raw pointer is taken before the move empties `delegate`. The walk owns a relaunched
    // delegate only; the one given to the constructor must be kept alive by the caller.
    delegate_ = delegate.get();
    relaunched_ = std::move(delegate);
}

void Walk::bendFromHere(const std::string& path, int skip) {
    // Without effect on a sound run, where no bend is set, and on a second call, so a scene may
    // call it in either kind of run.
    if (bend_ && control_ && !bent_) {
        // Requests already out must get their sound replies first, or the bend could hit what the
        // scene did on its way here.
        settle();
        control_->mangle(*bend_, path, skip);
        bent_ = true;
    }
}

void Walk::endBend() {
    if (bent_ && control_)
        control_->stopMangling();
    bent_ = false;
    bend_ = nullptr;
}

void Walk::settle() {
    auto& queue = JsonRpcMethods::instance().sharedQueue();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // Quiet must last more than 120 ms without a break, since a handled reply may start the next
    // request or animation: if the last one ends at 300 ms, the return comes after 420 ms.
    auto quietSince = Clock::now();
    while (Clock::now() < deadline) {
        foundation::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(20));
        // At rest: no transfer out and no animation running (a screen's
        // animated dismissal runs what follows it when it ends).
        if (queue.transferCount() != 0 || ui::Animator::runningCount() != 0)
            quietSince = Clock::now();
        else if (Clock::now() - quietSince > std::chrono::milliseconds(120))
            return;
    }
    ADD_FAILURE() << "the server client never came to rest: " << queue.transferCount()
                  << " transfers out, " << ui::Animator::runningCount() << " animations running";
}

ui::NavigationController* Walk::tab(int index) {
    // `index` counts from 0 and must not be negative, as only the upper bound is tested below.
    delegate_->setSelectedBar(index);
    foundation::RunLoop::main().runUntilIdle();
    const auto tabs = delegate_->getTabbarViewControllers();
    return index < static_cast<int>(tabs.size())
               ? dynamic_cast<ui::NavigationController*>(tabs[static_cast<std::size_t>(index)].get())
               : nullptr;
}

namespace {

// Follows the chain of presented screens to its end. With nothing presented it gives `from` back,
// which top() and reset() compare with the tab bar controller to learn that.
ui::ViewController* newestPresented(ui::ViewController* from) {
    ui::ViewController* top = from;
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return top;
}

}  // namespace

ui::ViewController* Walk::top() {
    ui::ViewController* root = delegate_->MainTabBarController();
    ui::ViewController* newest = newestPresented(root);
    if (newest == root) {
        const auto tabs = delegate_->getTabbarViewControllers();
        const int selected = delegate_->MainTabBarController()->selectedIndex();
        if (selected < 0 || selected >= static_cast<int>(tabs.size()))
            return nullptr;
        newest = tabs[static_cast<std::size_t>(selected)].get();
    }
    if (auto* nav = dynamic_cast<ui::NavigationController*>(newest))
        return nav->topViewController();
    return newest;
}

void Walk::present(std::shared_ptr<ui::ViewController> screen) {
    if (!screen)
        return;
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(screen);
    if (!nav)
        nav = std::make_shared<ui::NavigationController>(std::move(screen));
    newestPresented(delegate_->MainTabBarController())->presentViewController(nav, false);
    foundation::RunLoop::main().runUntilIdle();
}

void Walk::push(std::shared_ptr<ui::ViewController> screen) {
    if (!screen)
        return;
    ui::ViewController* shown = top();
    // The screen goes on the navigation that holds the top screen; when there is none, nothing is
    // pushed.
    if (auto* nav = shown ? shown->navigationController() : nullptr)
        nav->pushViewController(std::move(screen), false);
    foundation::RunLoop::main().runUntilIdle();
}

void Walk::takeAlerts() {
    // Messages are read before reset() takes the overlays down. An overlay that is no AlertView
    // adds nothing to `alerts_`, so its labels must be read with shownTexts() beforehand.
    for (const auto& overlay : ui::AlertWindow::shared().overlays()) {
        if (auto* alert = dynamic_cast<ui::AlertView*>(overlay.get()))
            alerts_.push_back(alert->message());
    }
    ui::AlertWindow::shared().reset();
}

std::vector<std::string> Walk::shownTexts() {
    std::vector<std::string> texts;
    if (auto* window = delegate_->window())
        collectLabels(*window, texts);
    for (const auto& overlay : ui::AlertWindow::shared().overlays())
        if (overlay)
            collectLabels(*overlay, texts);
    return texts;
}

void Walk::reset() {
    // One screen goes per turn, newest first, dismissed by its presenter: three presented screens
    // take three turns and the fourth breaks off. The bound ends the loop should a screen stay.
    for (int i = 0; i < 8; ++i) {
        ui::ViewController* root = delegate_->MainTabBarController();
        ui::ViewController* newest = newestPresented(root);
        if (newest == root)
            break;
        if (auto* presenter = newest->presentingViewController())
            presenter->dismissViewController(false);
        else
            break;
        foundation::RunLoop::main().runUntilIdle();
    }
    for (const auto& tab : delegate_->getTabbarViewControllers())
        if (auto* nav = dynamic_cast<ui::NavigationController*>(tab.get()))
            nav->popToRootViewController(false);
    foundation::RunLoop::main().runUntilIdle();
    // Adds to `alerts_`, so a caller that does not want these alerts in the next run must clear
    // it.
    takeAlerts();
    delegate_->setSelectedBar(0);
}

std::string faultOfShownText(const std::string& text, bool refused) {
    // The client's own words for what went wrong: logs, never screens.
    static const char* const kClientWords[] = {
        "JSON",      "HTTP ",      "no reply", "reply is not", "unacceptable content type",
        "malformed", "server list", "not Base64",
    };
    // A case-sensitive search that reports the first hit: "HTTP 500" is at fault for "HTTP ",
    // while "HTTPS" lacks the space and passes.
    for (const char* words : kClientWords)
        if (text.find(words) != std::string::npos)
            return std::string("the client's own words \"") + words + "\"";
    // Compared as a whole text, so a longer message containing these words passes.
    if (refused && (text == net::kNetworkFailureText || text == "网络错误，请检查网络设置！"))
        return "a reply no one can read called a network failure";
    return {};
}

}  // namespace integration::walk
