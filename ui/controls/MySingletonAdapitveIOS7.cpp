#include "ui/controls/MySingletonAdapitveIOS7.h"

void adaptiveViewController(MySingleton& /*singleton*/, ui::ViewController* /*controller*/) {}
