/*
 * Declares the store's side of the app as an IMDBServices that holds nothing but a reference to
 * the app singleton. Instances carry no state of their own, so a neighbour installed after
 * construction is picked up by the next call. The two messageStore calls run the other way,
 * carrying news from the store to the user.
 */
#pragma once
// The message store's services taken from the services singleton and the
// neighbours installed on it (sign-in, contacts store, server client,
// messaging engine). A neighbour not installed yet answers the neutral value:
// the number unchanged, not registered, no query.

#include "store/messages/IMDBServices.h"

// A forward declaration is enough because only a reference is held; the methods that use the class
// are defined in the .cpp.
class MySingleton;

class AppIMDBServices : public IMDBServices {
  public:
    // The singleton is not owned and must outlive this object.
    explicit AppIMDBServices(MySingleton& app) : app_(app) {}

    std::string userName() override;
    std::string documentsFolder() override;
    std::string userMobile() override;
    std::string userRoleType() override;
    // The app's own defaults rather than a copy, so what the store writes there is what the app
    // reads.
    foundation::UserDefaults& userDefaults() override;
    // Returns before the user sees anything, as the alert is only queued; the same holds for
    // messageStoreCheckFailing.
    void messageStoreSetAside(const std::filesystem::path& damaged,
                              const std::filesystem::path& aside) override;
    void messageStoreCheckFailing(const std::filesystem::path& file,
                                  const std::string& error) override;

    std::string getJIDWithCountryCode(const std::string& number) override;
    bool isVeskoUserForMobile(const std::string& number) override;
    void JsonContactIsOnlineASynArray(const std::vector<std::string>& numbers) override;
    std::string nameFromDBMobile(const std::string& mobile) override;
    std::string getNameByMobile(const std::string& mobile) override;

    // Unset when there is no sign-in, which is distinct from an empty code.
    std::optional<std::string> getUserCountryCode() override;
    void setUserCountryCode(const std::string& code) override;
    void downLoadExprfileFrist() override;
    void deleteMessageFiles(const MessageInfo& message) override;
    std::string getDescStringByIMStatus(const std::string& status, const std::string& mode,
                                        const std::string& from) override;
    double getAndCacheIMCellHeightForMessage(const std::string& message,
                                             const std::string& messageId, const std::string& style,
                                             const std::string& desc) override;
    std::string getStringFromBody(const std::string& body, const std::string& key) override;
    std::map<std::string, std::string> parseExtenedMessage(const std::string& body) override;
    std::string getStringWithBase64Decoded(const std::string& base64,
                                           const std::string& fallback) override;

  private:
    MySingleton& app_;
};
