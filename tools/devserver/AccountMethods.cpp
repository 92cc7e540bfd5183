// Sign-in, the session call and the server list. Failure codes are those the
// sign-in screen tells apart: "2" an unknown number, "3" a wrong password.

#include "platform/foundation/Codecs.h"
#include "tools/devserver/Crypto.h"
#include "tools/devserver/Methods.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;

namespace {

constexpr std::string_view kUnknownUser = "2";
constexpr std::string_view kWrongPassword = "3";

// The messaging passwords travel encrypted: Base64 of AES under the key the
// app shares with the server.
std::string sealedPassword(std::string_view plain, std::string_view key) {
    auto cipher = aes128EcbEncrypt(plain, key);
    return cipher ? foundation::base64Encode(*cipher) : std::string();
}

// Checks the name and password of a sign-in style call; on success fills the
// account members of the reply.
Json signIn(const RpcCall& call, ServerContext& context) {
    auto accounts = context.accounts.snapshot();
    const Account* account = accounts->findByLoginName(textField(call.params, "username"));
    if (!account)
        return rpcReply(kUnknownUser, "该手机号码尚未注册");
    if (textField(call.params, "password") != account->password) {
        return rpcReply(kWrongPassword, "密码错误");
    }
    return signInReply(*account, context, call);
}

}  // namespace

Json signInReply(const Account& account, ServerContext& context, const RpcCall& call) {
    context.users.noteSignIn(account.mobile);
    // The calls that act for someone act for this account on the caller's
    // connection from now on.
    call.signedIn = account.mobile;
    Json reply = rpcReply("0", "成功");
    reply["username"] = account.username;
    reply["im_username"] = account.username;
    reply["im_pwd"] = sealedPassword(account.xmppPassword, context.config.imPasswordKey);
    reply["sip_username"] = account.sipUsername;
    reply["sip_pwd"] = sealedPassword(account.sipPassword, context.config.imPasswordKey);
    reply["nickname"] = account.nickname;
    reply["isBinding"] = account.isBinding;
    reply["mobile"] = account.mobile;
    reply["labels"] = account.labels;
    return reply;
}

void addAccountMethods(RpcTable& table, ServerContext& context) {
    table.add("m1_contact_voktlogin", {Endpoint::kAuth},
              [&context](const RpcCall& call) { return signIn(call, context); });

    // The sign-in callback form and the session refresh share the method: the
    // one reads the account, the other the session id.
    table.add("m1_contact_login", {Endpoint::kAuth, Endpoint::kContactsPlugin},
              [&context](const RpcCall& call) {
                  Json reply = signIn(call, context);
                  if (reply["status"] == "0")
                      reply["sessionId"] = "S" + randomHex(16);
                  return reply;
              });

    table.add("m1_contact_server_query", {Endpoint::kContactsPlugin},
              [&context](const RpcCall& call) {
                  if (textField(call.params, "username").empty()) {
                      return rpcReply("1", "缺少用户名");
                  }
                  Json reply = rpcReply("0", "成功");
                  reply["serverlist"] = Json::array({{
                      {"contact_server", context.baseUrl},
                      {"im_server", context.config.xmppDomain},
                      {"sip_server", context.config.xmppDomain},
                  }});
                  return reply;
              });
}

}  // namespace devserver
