#pragma once
// Everything the messaging engine asks of the rest of the app: the account
// and the servers, the application's state, number forms, last-read dates,
// the badges of the application delegate, texts and folders, and the server
// client's calls (file downloads, the read-state query).
//
// AppEngineServices answers these from the services singleton and the
// neighbours installed on it; tests hand the engine their own.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace messaging {

// The tag of the alerts shown through showSessionAlert.
inline constexpr int kXmppSessionAlertTag = 7010;

// Values of the deployment rather than of the code.
struct ConnectionSettings {
    // Where the stream connects; the IM server host when empty (the
    // deployment's rule: one host is JID domain and connection host).
    std::string host;
    std::uint16_t port = 4222;
    // The rooms' host; "conference." and the IM server host when empty.
    std::string conferenceHost;
    // The CA (PEM) the server's certificate must chain to, for the JID
    // domain; the system's trust store when empty. Nothing trusts any
    // certificate.
    std::string caFile;
    // The credentials go only over TLS; off only for a test's own plain
    // server on loopback, never from the app's configuration.
    bool requireTls = true;
    // The file server's base address, ending in "/".
    std::string fileServerBase;
    // XEP-0198 acknowledgements when the server offers them (off only to
    // measure what they cost).
    bool streamManagement = true;
};

class EngineServices {
  public:
    using Completion =
        std::function<void(const foundation::Json& reply, const foundation::Status& error)>;

    virtual ~EngineServices() = default;

    // --- Account and servers ---
    virtual std::string getUserMobile() = 0;
    virtual std::string getIMAccount() = 0;
    virtual std::optional<std::string> getIMPassword() = 0;
    // The JID domain and the connection host alike.
    virtual std::string getIMServer() = 0;
    virtual std::string getIMResourceName() = 0;
    virtual ConnectionSettings connectionSettings() = 0;
    // Where the engine keeps the signed-in user's roster file.
    virtual std::string userDataFolder() = 0;

    // --- Application and device ---
    // False while the application is in the background or inactive.
    virtual bool isApplicationActive() = 0;
    virtual bool isVeskoHD() = 0;
    // "iPhone", "iPod touch", "iPad", ...
    virtual std::string deviceModel() = 0;
    // "0" for every user of this app.
    virtual std::string getUserRoleType() = 0;

    // --- Numbers ---
    // The number without its country-code forms, for matching.
    virtual std::vector<std::string> dealWithCountryCodeForMobile(const std::string& mobile) = 0;
    // Re-reads whether the number belongs to a registered user (main queue).
    virtual void optVeskoUserForMobile(const std::string& mobile) = 0;
    // The directory's name for a number; the number itself when it has none.
    virtual std::string getNameByMobile(const std::string& mobile) = 0;

    // --- Read state ---
    virtual std::optional<std::string> getLastReadMsgDateByAccount(const std::string& key) = 0;
    virtual void setLastReadMsgDate(const std::string& date, const std::string& key) = 0;
    virtual std::string getMessageStatusTime() = 0;
    virtual void setMessageStatusTime(const std::string& time) = 0;
    // "get_msg_status": the states changed on the user's other terminals.
    virtual void queryMessageStatus(const std::string& lastQueryTime, Completion completion) = 0;

    // --- Badges (the application delegate) ---
    // "initial" (0, no key), "add" or "reduce" by `num` for the key's counter.
    virtual void changeBadgeMode(const std::string& mode, int num, const std::string& fromJID) = 0;

    // --- Texts ---
    virtual std::string localizedString(const std::string& key) = 0;
    // The escapes of characters beyond 16 bits turned back into characters.
    virtual std::string decodingUtfCharOf4Bytes(const std::string& text) = 0;
    // The row height of a chat text, cached per message id.
    virtual double getAndCacheIMCellHeightForMessage(const std::string& message,
                                                     const std::string& messageId,
                                                     const std::string& style,
                                                     const std::string& desc) = 0;
    // Shown on the main thread while the application is active.
    virtual void showAlert(const std::string& title, const std::string& message,
                           const std::string& buttonTitle) = 0;
    // Takes away the alert showAlert showed with this title and message
    // once its cause has ended; nothing when none shows any more.
    virtual void dismissAlert(const std::string& title, const std::string& message) = 0;
    // Why the session cannot sign in (the server offers no encryption, its
    // certificate does not verify): shown as showAlert shows, and taken down
    // by dismissSessionAlerts once a session has signed in.
    virtual void showSessionAlert(const std::string& title, const std::string& message,
                                  const std::string& buttonTitle) = 0;
    virtual void dismissSessionAlerts() = 0;
    // The messaging server refused the stored credential: the user is told
    // and led to the sign-in, which stores fresh credentials.
    virtual void messagingCredentialRefused() = 0;

    // --- Files ---
    virtual std::string getImageInfoPath() = 0;
    virtual std::string getAvInfoPath() = 0;
    virtual std::string getFileInfoPath() = 0;
    // Downloads `url` into folder/fileName; one of the blocks runs afterwards.
    virtual void download(const std::string& url, const std::string& folder,
                          const std::string& fileName, std::function<void()> success,
                          std::function<void(const foundation::Status&)> failure) = 0;
    // Whether the expression file is in the app's resources or its folder.
    virtual bool isHasInResourceOrSandbox(const std::string& expressionName) = 0;
    // Asks the server to deliver a missing expression file.
    virtual void updateExprfilePassive(const std::string& messageId,
                                       const std::string& expressionName) = 0;
};

}  // namespace messaging
