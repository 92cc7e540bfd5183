#include "ui/controls/AppDelegateHooks.h"

namespace {
AppDelegateHooks* registered = nullptr;
}

AppDelegateHooks* getAppDelegate() {
    return registered;
}

void setAppDelegate(AppDelegateHooks* delegate) {
    registered = delegate;
}
