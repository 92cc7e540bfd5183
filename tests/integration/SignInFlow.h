#pragma once
// Signing in through the screens as a person does: the sign-in form, the
// directory download skipped when it is offered, a gesture pattern set twice,
// until the tab bar is the window's root.

#include <gtest/gtest.h>

#include <string>

#include "account/DownloadContactsViewController.h"
#include "account/GestureLockSetViewController.h"
#include "account/V334SignInViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/NavigationController.h"
#include "shell/AppDelegate.h"
#include "store/contacts/DirectoryFirstImport.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/DirectoryOffer.h"

namespace integration {

inline ui::ViewController* topScreen(AppDelegate& delegate) {
    ui::ViewController* screen = delegate.window()->rootViewController();
    if (auto* nav = dynamic_cast<ui::NavigationController*>(screen))
        screen = nav->topViewController();
    return screen;
}

// Fails the calling test when a step does not come. `syncDirectory`: the
// enterprise directory is downloaded when it is offered, else skipped.
inline void signInThroughScreens(AppDelegate& delegate, const std::string& number,
                                 const std::string& password, bool syncDirectory = false) {
    account::V334SignInViewController* signIn = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (signIn = dynamic_cast<account::V334SignInViewController*>(topScreen(delegate))) !=
               nullptr;
    }));
    signIn->showForm(1);
    signIn->sivcNumTextField()->setText(number);
    signIn->sivcPwdTextField()->setText(password);
    signIn->onClickSignInBtn();
    // A first sign-in may offer the directory download, then the pattern.
    bool downloading = false;
    ASSERT_TRUE(waitUntil([&] {
        if (auto* download =
                dynamic_cast<account::DownloadContactsViewController*>(topScreen(delegate))) {
            if (syncDirectory) {
                // Agreed to; once imported, the confirmation enters the app.
                if (!downloading) {
                    download->onClickDownloadContacts();
                    downloading = true;
                }
                foundation::RunLoop::main().runUntilIdle();
                for (const auto& overlay : ui::AlertWindow::shared().overlays())
                    if (auto* alert = dynamic_cast<ui::AlertView*>(overlay.get());
                        alert && alert->isVisible() &&
                        (alert->tag() == contacts::kAlertDownload || alert->tag() == contacts::kAlertImported))
                        alert->clickButton(alert->tag() == contacts::kAlertDownload ? 1 : 0);
            } else {
                integration::skipDirectoryOffer(*download);
            }
        }
        return dynamic_cast<account::GestureLockSetViewController*>(topScreen(delegate)) !=
               nullptr;
    }));
    auto* lock = dynamic_cast<account::GestureLockSetViewController*>(topScreen(delegate));
    lock->gestureLockViewDidEndWithPasscode(*lock->lockView(), "0,1,2,5");
    lock->gestureLockViewDidEndWithPasscode(*lock->lockView(), "0,1,2,5");
    ASSERT_TRUE(waitUntil([&] {
        return delegate.window()->rootViewController() == delegate.MainTabBarController();
    }));
}

}  // namespace integration
