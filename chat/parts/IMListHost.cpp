#include "chat/parts/IMListHost.h"

namespace {
IMListHost* registered = nullptr;
}

IMListHost* imListHost() {
    return registered;
}

void setIMListHost(IMListHost* host) {
    registered = host;
}
