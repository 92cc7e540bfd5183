#pragma once
// The registration methods and the control route that reads back the texts
// the servers sent to phones.

#include "tools/devserver/Rpc.h"
#include "tools/devserver/ServerContext.h"

namespace httplib {
class Server;
}

namespace devserver {

// Verification codes, registration, recovery, the password-checking
// session sign-in and nicknames. Replaces the profile methods of the same
// names, so it is added after them.
void addRegistrationMethods(RpcTable& table, ServerContext& context);

// GET /_control/sms[?mobile=<number's tail>]: {"status":"0","messages":[{to,text,time}]}.
void addAccountControlRoutes(httplib::Server& http, ServerContext& context);

}  // namespace devserver
