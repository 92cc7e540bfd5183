#pragma once
// The alerts of the ask screen and its panels, through the services
// singleton's prompts: the one hint alert (no title, "确定") and the
// question with its two buttons.

#include <functional>
#include <string>

class MySingleton;

namespace questions {

inline constexpr int kHintAlertTag = 112233;

void showAskHint(MySingleton& app, const std::string& message);
// Buttons `cancel` (index 0) and `confirm` (index 1); `chosen` gets the index.
void askToConfirm(MySingleton& app, const std::string& title, const std::string& message,
                  const std::string& cancel, const std::string& confirm,
                  std::function<void(int index)> chosen);

}  // namespace questions
