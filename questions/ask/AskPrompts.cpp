/*
 * Fills in an alert request and passes it to the app's prompts. Without prompts nothing is shown,
 * and `chosen` is then dropped uncalled.
 */
#include "questions/ask/AskPrompts.h"

#include "app/MySingleton.h"
#include "platform/foundation/LocalizedStrings.h"

namespace questions {

void showAskHint(MySingleton& app, const std::string& message) {
    AlertRequest alert;
    alert.message = message;
    alert.cancelButton = foundation::localizedString("确定");
    alert.tag = kHintAlertTag;
    if (auto prompts = app.userPrompts())
        prompts->showAlert(alert, nullptr);
}

void askToConfirm(MySingleton& app, const std::string& title, const std::string& message,
                  const std::string& cancel, const std::string& confirm,
                  std::function<void(int index)> chosen) {
    // `chosen` is moved into the prompts, which own it from then on; no tag is set, unlike the
    // hint.
    AlertRequest alert;
    alert.title = title;
    alert.message = message;
    alert.cancelButton = cancel;
    alert.otherButtons = {confirm};
    if (auto prompts = app.userPrompts())
        prompts->showAlert(alert, std::move(chosen));
}

}  // namespace questions
