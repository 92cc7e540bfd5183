#pragma once
// The notice screens as the running app opens them: the notice list (with
// the bulletin list behind its "公告" button) and the notice detail, from
// the home tab and from the new-notice notification.

#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/ViewController.h"

class MySingleton;

namespace shell {

std::shared_ptr<ui::ViewController> makeNoticeList(MySingleton& app);
// `notice`: {ID, readStatus}; entered from the home tab or a notification,
// so it is presented.
std::shared_ptr<ui::ViewController> makeNoticeDetailScreen(MySingleton& app,
                                                           const foundation::Json& notice);

}  // namespace shell
