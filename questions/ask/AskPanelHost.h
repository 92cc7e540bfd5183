#pragma once
// What the ask screen's panels ask of the screen that hosts them: hiding
// and showing the status and navigation bars around a full-screen view
// ({actionType "HiddenStatusBar", value "YES" or "NO"}). A panel sends the
// request only to a host that answers it.

#include "platform/foundation/Json.h"

namespace ui {
class ViewController;
}

namespace questions {

class AskPanelHost {
  public:
    virtual ~AskPanelHost() = default;
    virtual void performSubViewsActionByInfo(const foundation::Json& info) = 0;
};

// Sends {HiddenStatusBar, YES/NO} to `host` when it is an AskPanelHost.
void requestHiddenStatusBar(ui::ViewController* host, bool hidden);

}  // namespace questions
