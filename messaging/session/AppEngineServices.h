#pragma once
// The engine's services taken from the services singleton and the
// neighbours installed on it (server client, sign-in). What the app core
// does not offer yet answers its neutral value, as noted per operation.

#include "messaging/session/EngineServices.h"

class MySingleton;

namespace messaging {

class AppEngineServices : public EngineServices {
  public:
    // The deployment's values the services singleton does not keep.
    struct Settings {
        ConnectionSettings connection;
        // The application's state comes from the window system's run.
        std::function<bool()> isApplicationActive = [] { return true; };
        // The badges of the application delegate.
        std::function<void(const std::string&, int, const std::string&)> changeBadgeMode;
        std::function<void(const std::string&, const std::string&, const std::string&)> showAlert;
        std::function<void(const std::string&, const std::string&)> dismissAlert;
        // The session's alerts carry kXmppSessionAlertTag, by which they are
        // taken down again.
        std::function<void(const std::string&, const std::string&, const std::string&)>
            showSessionAlert;
        std::function<void()> dismissSessionAlerts;
        // Tells the user and leads to the sign-in.
        std::function<void()> messagingCredentialRefused;
    };

    explicit AppEngineServices(MySingleton& app);
    AppEngineServices(MySingleton& app, Settings settings);

    std::string getUserMobile() override;
    std::string getIMAccount() override;
    std::optional<std::string> getIMPassword() override;
    std::string getIMServer() override;
    std::string getIMResourceName() override;
    ConnectionSettings connectionSettings() override;
    std::string userDataFolder() override;

    bool isApplicationActive() override;
    bool isVeskoHD() override;
    std::string deviceModel() override;
    std::string getUserRoleType() override;

    std::vector<std::string> dealWithCountryCodeForMobile(const std::string& mobile) override;
    std::string getNameByMobile(const std::string& mobile) override;
    void optVeskoUserForMobile(const std::string& mobile) override;

    std::optional<std::string> getLastReadMsgDateByAccount(const std::string& key) override;
    void setLastReadMsgDate(const std::string& date, const std::string& key) override;
    std::string getMessageStatusTime() override;
    void setMessageStatusTime(const std::string& time) override;
    void queryMessageStatus(const std::string& lastQueryTime, Completion completion) override;

    void changeBadgeMode(const std::string& mode, int num, const std::string& fromJID) override;

    std::string localizedString(const std::string& key) override;
    std::string decodingUtfCharOf4Bytes(const std::string& text) override;
    double getAndCacheIMCellHeightForMessage(const std::string& message,
                                             const std::string& messageId, const std::string& style,
                                             const std::string& desc) override;
    void showAlert(const std::string& title, const std::string& message,
                   const std::string& buttonTitle) override;
    void dismissAlert(const std::string& title, const std::string& message) override;
    void showSessionAlert(const std::string& title, const std::string& message,
                          const std::string& buttonTitle) override;
    void dismissSessionAlerts() override;
    void messagingCredentialRefused() override;

    std::string getImageInfoPath() override;
    std::string getAvInfoPath() override;
    std::string getFileInfoPath() override;
    void download(const std::string& url, const std::string& folder, const std::string& fileName,
                  std::function<void()> success,
                  std::function<void(const foundation::Status&)> failure) override;
    bool isHasInResourceOrSandbox(const std::string& expressionName) override;
    void updateExprfilePassive(const std::string& messageId,
                               const std::string& expressionName) override;

    // Variants of a number for matching: as given, without "+" or "00", and
    // without the country code that follows.
    static std::vector<std::string> numberVariants(const std::string& mobile,
                                                   const std::string& countryCode);

  private:
    MySingleton& app_;
    Settings settings_;
};

}  // namespace messaging
