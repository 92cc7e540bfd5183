#include "account/AccountServer.h"

#include "net/JsonRpcMethods.h"

namespace account {

namespace {

class JsonRpcAccountServer final : public AccountServer {
  public:
    explicit JsonRpcAccountServer(std::shared_ptr<JsonRpcMethods> client)
        : client_(std::move(client)) {}

    void JsonSignInV2(const foundation::Json& input) override { client().JsonSignInV2(input); }

    void TDGetActivePasscode(const std::string& mobile, Callback callback) override {
        client().TDGetActivePasscode(mobile, std::move(callback));
    }

    void TDJsonGetTokenByUserId(const std::string& mobile, TokenCallback callback) override {
        client().TDJsonGetTokenByUserId(mobile, std::move(callback));
    }

    void JsonSendVerifyCode(const foundation::Json& input) override {
        client().JsonSendVerifyCode(input);
    }
    void JsonQueryBindingOtherAccount(const foundation::Json& input) override {
        client().JsonQueryBindingOtherAccount(input);
    }
    void JsonBindingOtherAccount(const foundation::Json& input) override {
        client().JsonBindingOtherAccount(input);
    }
    void JsonRegisterKerul(const foundation::Json& input) override {
        client().JsonRegisterKerul(input);
    }
    void JsonForgotPassword(const foundation::Json& input) override {
        client().JsonForgotPassword(input);
    }
    void JsonSetNickName(const foundation::Json& input, Callback callback) override {
        client().JsonSetNickName(input, std::move(callback));
    }
    void JsonUpdateUserPassword(const std::vector<std::string>& passwords,
                                Callback callback) override {
        client().JsonUpdateUserPassword(passwords, std::move(callback));
    }
    void JsonSetPersonalPicture(const foundation::Json& input) override {
        client().JsonSetPersonalPicture(input);
    }

    void JsonContactUpdatePwd(const std::vector<std::string>& passwords) override {
        client().JsonContactUpdatePwd(passwords);
    }
    void JsonGetNewSessionID(const std::string& notificationName) override {
        client().JsonGetNewSessionID(notificationName);
    }

    void JsonContactInfoIsAllUpdate(bool full, bool isAuto) override {
        client().JsonContactInfoIsAllUpdate(full, isAuto);
    }

    void TDHttpGetMyRedPacketsList(const std::string& mobile, const std::string& pageNo,
                                   const std::string& pageSize, Callback callback) override {
        client().TDHttpGetMyRedPacketsList(mobile, pageNo, pageSize, std::move(callback));
    }
    void TDJsonOpenRedPackets(const std::string& questionId, const std::string& type,
                              Callback callback) override {
        client().TDJsonOpenRedPackets(questionId, type, std::move(callback));
    }

    void JsonAKeyRegisterForGetMobileAndCallBack(Callback callback) override {
        client().JsonAKeyRegisterForGetMobileAndCallBack(std::move(callback));
    }
    void JsonAKeyRegisterForGetInfoAndCallBack(Callback callback) override {
        client().JsonAKeyRegisterForGetInfoAndCallBack(std::move(callback));
    }

  private:
    // The shared client may be replaced at start-up after a screen was made.
    JsonRpcMethods& client() const { return client_ ? *client_ : JsonRpcMethods::instance(); }

    std::shared_ptr<JsonRpcMethods> client_;
};

}  // namespace

std::shared_ptr<AccountServer> AccountServer::jsonRpc(std::shared_ptr<JsonRpcMethods> client) {
    return std::make_shared<JsonRpcAccountServer>(std::move(client));
}

}  // namespace account
