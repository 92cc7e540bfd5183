#pragma once
// The registration methods and the control route that reads back the texts
// the servers sent to phones, and the SMS gateway phones text to.

#include <string_view>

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

// seed/sms.json {"unreachable": [numbers]}: the numbers whose region gets no
// verification SMS (national form for China, else dialling code and
// number). A missing file means none.
foundation::Status loadSmsRegions(ServerContext& context);

// A text a phone sent, as the operator's SMS gateway hands it on.
struct GatewayReply {
    int httpStatus = 200;
    foundation::Json body;
};
// {"from", "to", "body"}: a text to the one-key number registers the sender
// for the device identifier in its body (get_a_key_2 then answers "0");
// any other is kept in the SMS log as delivered.
GatewayReply receiveGatewaySms(ServerContext& context, std::string_view text);

// Also POST /sms/gateway (receiveGatewaySms).
// GET /_control/sms[?mobile=<number's tail>]: {"status":"0","messages":[{to,text,time}]}.
void addAccountControlRoutes(httplib::Server& http, ServerContext& context);

// GET /downloadapp/AppStoreFrontier/tips.html: the knowledge page, and the
// page it links to.
void addWebPageRoutes(httplib::Server& http);

}  // namespace devserver
