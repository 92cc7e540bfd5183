#pragma once
// The server calls of the sign-in screens: the sign-in itself (reported by
// the notification "JsonSignInNotice"), the one-time password by SMS and the
// REST access token. The app's own goes through the shared JsonRpcMethods;
// tests hand the screens a fake or a client of an in-process devserver.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    // --- Registration and recovery; each reports by its notification ---
    // {"142_mobile"} -> "JsonSendVerifyCodeNotice".
    virtual void JsonSendVerifyCode(const foundation::Json& input) = 0;
    // {"143_mobile", "143_verify_code"} -> "JsonRegisterKerulNotice" (with
    // "json_notice_password" when the server issued one).
    virtual void JsonRegisterKerul(const foundation::Json& input) = 0;
    // {"145_account", "145_opt"} -> "JsonRequestOtherAccountNotice" (with
    // "json_notice_pwd" and "json_notice_list" when the reply has them).
    virtual void JsonQueryBindingOtherAccount(const foundation::Json& input) = 0;
    // {"146_account", "146_opt", "146_mobile", "146_ver_code"} ->
    // "JsonBindingOtherAccountNotice" (with "json_notice_pwd" on "0").
    virtual void JsonBindingOtherAccount(const foundation::Json& input) = 0;
    // {"148_username", "148_verifyCode"} -> "JsonForgotPasswordNotice".
    virtual void JsonForgotPassword(const foundation::Json& input) = 0;
    // {"144_username", "144_nickname"}; exactly one answer.
    virtual void JsonSetNickName(const foundation::Json& input, Callback callback) = 0;
    // {old password, new password}; exactly one answer.
    virtual void JsonUpdateUserPassword(const std::vector<std::string>& passwords,
                                        Callback callback) = 0;
    // {"147_photo_type", "147_photo_content"} -> "JsonSetPersonalPictureNotice".
    virtual void JsonSetPersonalPicture(const foundation::Json& input) = 0;

    // --- Password change of a signed-in user ---
    // {old, new} -> "JsonContactUpdatePwdNotice" with [status, new password].
    virtual void JsonContactUpdatePwd(const std::vector<std::string>& passwords) = 0;
    // Renews the session with the stored password -> `notificationName`.
    virtual void JsonGetNewSessionID(const std::string& notificationName) = 0;
    // Starts the enterprise-directory sync (full: the whole directory).
    virtual void JsonContactInfoIsAllUpdate(bool full, bool isAuto) = 0;

    // --- Red packets of the signed-in user ---
    // One page (from 1) of `pageSize` packets with the totals; exactly one answer.
    virtual void TDHttpGetMyRedPacketsList(const std::string& mobile, const std::string& pageNo,
                                           const std::string& pageSize, Callback callback) = 0;
    // Claims the packet (its QUESTION_ID and TYPE); exactly one answer.
    virtual void TDJsonOpenRedPackets(const std::string& questionId, const std::string& type,
                                      Callback callback) = 0;

    // --- One-key registration; exactly one answer each ---
    // Step 1: the number the device identifier is to be texted to.
    virtual void JsonAKeyRegisterForGetMobileAndCallBack(Callback callback) = 0;
    // Step 2: the account the text made, once the server has it.
    virtual void JsonAKeyRegisterForGetInfoAndCallBack(Callback callback) = 0;

    // The calls of `client`; null: the shared client of the moment.
    static std::shared_ptr<AccountServer> jsonRpc(std::shared_ptr<JsonRpcMethods> client = nullptr);
};

}  // namespace account
