// `vesko` as it runs for a user who is signed in and online: the same
// program (vesko's arguments, its main loop, its signals and its exit), with
// the screens driven once it has launched: the guide passed, the demo
// account in $KOVARA_TEST_USER signed in with $KOVARA_TEST_PASSWORD, the
// gesture lock set; or, started again on the folder of such a run, that
// gesture drawn. It writes "online" to standard output once the tab bar
// is up and the messaging engine connected, for the test that then ends it;
// a step that does not come ends it with status 4.

#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <cstdlib>
#include <functional>
#include <string>

#include "account/DownloadContactsViewController.h"
#include "account/GestureLockSetViewController.h"
#include "account/GestureLockViewController.h"
#include "account/V334SignInViewController.h"
#include "account/WelcomeViewController.h"
#include "app/MySingleton.h"
#include "app/neighbours/MessagingEngine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/NavigationController.h"
#include "shell/AppDelegate.h"
#include "shell/VeskoMain.h"
#include "store/contacts/DirectoryFirstImport.h"
#include "tests/integration/DirectoryOffer.h"

namespace {

constexpr int kStepMissing = 4;

template <class Screen>
Screen* topOf(ui::ViewController* root) {
    if (auto* nav = dynamic_cast<ui::NavigationController*>(root))
        root = nav->topViewController();
    return dynamic_cast<Screen*>(root);
}

bool waitUntil(const std::function<bool()>& done) {
    return foundation::RunLoop::main().runUntil(done, std::chrono::seconds(60));
}

[[noreturn]] void missing(const char* step) {
    std::fprintf(stderr, "signed_in_vesko: %s did not come\n", step);
    std::fflush(nullptr);
    std::_Exit(kStepMissing);
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The account an earlier run signed in is remembered: its launch asks for
// the gesture pattern that run set, instead of the guide and the sign-in.
void unlock(AppDelegate& delegate, account::GestureLockViewController& lock) {
    lock.gestureLockViewDidEndWithPasscode(*lock.lockView(), "0,1,2,5");
    if (!waitUntil([&] {
            return delegate.window()->rootViewController() == delegate.MainTabBarController();
        }))
        missing("the tab bar after the gesture");
}

void waitForTheConnection(MySingleton& app) {
    if (!waitUntil([&] {
            auto engine = app.messagingEngine();
            return engine && engine->isXmppStatus() == kXmppStatusConnected;
        }))
        missing("the connection");
    std::printf("online\n");
    std::fflush(stdout);
}

void signIn(AppDelegate& delegate, MySingleton& app) {
    auto* welcome = topOf<account::WelcomeViewController>(delegate.WelcomeViewController());
    account::GestureLockViewController* locked = nullptr;
    if (!waitUntil([&] {
            locked =
                topOf<account::GestureLockViewController>(delegate.window()->rootViewController());
            return locked || (welcome && welcome->isShowingGuide());
        }))
        missing("the guide or the gesture lock");
    if (locked) {
        unlock(delegate, *locked);
        waitForTheConnection(app);
        return;
    }
    auto* guide = welcome->welcomeScrollView();
    guide->setContentOffset({2 * guide->bounds().width(), 0});
    welcome->onClickEnterAPP();
    account::V334SignInViewController* form = nullptr;
    if (!waitUntil([&] {
            return (form = topOf<account::V334SignInViewController>(
                        delegate.window()->rootViewController())) != nullptr;
        }))
        missing("the sign-in form");
    form->sivcNumTextField()->setText(environment("KOVARA_TEST_USER"));
    form->sivcPwdTextField()->setText(environment("KOVARA_TEST_PASSWORD"));
    form->onClickSignInBtn();

    // A first sign-in may offer the directory download: skipped.
    if (!waitUntil([&] {
            auto* root = delegate.window()->rootViewController();
            if (auto* download = topOf<account::DownloadContactsViewController>(root)) {
                integration::skipDirectoryOffer(*download);
            }
            return topOf<account::GestureLockSetViewController>(root) != nullptr;
        }))
        missing("the gesture lock set-up");
    auto* lock =
        topOf<account::GestureLockSetViewController>(delegate.window()->rootViewController());
    lock->gestureLockViewDidEndWithPasscode(*lock->lockView(), "0,1,2,5");
    lock->gestureLockViewDidEndWithPasscode(*lock->lockView(), "0,1,2,5");
    if (!waitUntil([&] {
            return delegate.window()->rootViewController() == delegate.MainTabBarController();
        }))
        missing("the tab bar");
    waitForTheConnection(app);
}

// The app's own handler describes an uncaught end only to its trace; the
// test reads standard error, so the stack goes there (the app's handler
// calls this one after its own).
[[noreturn]] void terminateWithStack() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    static const char kHeading[] = "signed_in_vesko: terminate, stack:\n";
    (void)!::write(STDERR_FILENO, kHeading, sizeof kHeading - 1);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    std::set_terminate(&terminateWithStack);
    return shell::veskoMain(argc, argv, &signIn);
}
