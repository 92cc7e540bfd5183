#pragma once
// The short-process screens and the found tab as the running app opens
// them: the found page with its routes, the catalogue with its description page
// and the ask screen in short-process mode, the process status screen with
// the process room's chat.

#include <functional>
#include <memory>
#include <string>

#include "chat/parts/IMListViewController.h"
#include "platform/foundation/Json.h"
#include "platform/ui/ViewController.h"

class MySingleton;

namespace shell {

using ScreenMaker = std::function<std::shared_ptr<ui::ViewController>()>;

// The catalogue ("短流程"), the root of a presented navigation.
std::shared_ptr<ui::ViewController> makeShortProCatalogue(MySingleton& app);

// The found tab's root; `makeAsk` and `makeExpert` present the home tab's
// screens of the same entries.
std::shared_ptr<ui::ViewController> makeFoundPage(MySingleton& app,
                                                  IMListViewController::Dependencies lists,
                                                  ScreenMaker makeAsk, ScreenMaker makeExpert);

// The status screen of a process record (a list row).
std::shared_ptr<ui::ViewController> makeShortProStatus(MySingleton& app, const foundation::Json& record);

// After a submission: the found tab; a process list on top of it goes back
// to its open page.
void showShortProcesses();

}  // namespace shell
