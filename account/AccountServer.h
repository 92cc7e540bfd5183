#pragma once
// The server calls of the sign-in screens: the sign-in itself (reported by
// the notification "JsonSignInNotice"), the one-time password by SMS and the
// REST access token. The app's own goes through the shared JsonRpcMethods;
// tests hand the screens a fake or a client of an in-process devserver.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

class JsonRpcMethods;

namespace account {

class AccountServer {
  public:
    // (reply or null, error or ok)
    using Callback =
        std::function<void(const foundation::Json& reply, const foundation::Status& error)>;
    using TokenCallback = std::function<void(const std::optional<std::string>& token,
                                             const foundation::Status& error)>;

    virtual ~AccountServer() = default;

    // {"141_username", "141_password"}; stores the account on success and
    // posts "JsonSignInNotice" in every case.
    virtual void JsonSignInV2(const foundation::Json& input) = 0;
    // Has the server send a one-time password to `mobile`; exactly one answer.
    virtual void TDGetActivePasscode(const std::string& mobile, Callback callback) = 0;
    // Asks for the REST access token of `mobile` and keeps it as the shared one.
    virtual void TDJsonGetTokenByUserId(const std::string& mobile, TokenCallback callback) = 0;

    // The calls of `client`; null: the shared client of the moment.
    static std::shared_ptr<AccountServer> jsonRpc(std::shared_ptr<JsonRpcMethods> client = nullptr);
};

}  // namespace account
