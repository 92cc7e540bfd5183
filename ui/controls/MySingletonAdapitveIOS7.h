#pragma once
// The services singleton's layout hook for the phone system that moved the
// content under the bars. Screens call it from their load step with
// themselves; this app lays its screens out the same way on every system,
// so it changes nothing.

class MySingleton;

namespace ui {
class ViewController;
}

void adaptiveViewController(MySingleton& singleton, ui::ViewController* controller);
