#pragma once
// The directory download that a first sign-in offers, declined as a person
// does: the bar's skip button, then yes to the alert that asks again.

#include "account/DownloadContactsViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "store/contacts/DirectoryFirstImport.h"

namespace integration {

inline void skipDirectoryOffer(account::DownloadContactsViewController& download) {
    download.onClickRightBar();
    foundation::RunLoop::main().runUntilIdle();
    for (const auto& overlay : ui::AlertWindow::shared().overlays())
        if (auto* alert = dynamic_cast<ui::AlertView*>(overlay.get());
            alert && alert->tag() == contacts::kAlertSkip && alert->isVisible())
            alert->clickButton(1);
}

}  // namespace integration
