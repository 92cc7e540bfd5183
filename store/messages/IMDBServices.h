#pragma once
// Everything the message store asks of the rest of the app: the signed-in
// account and its folder, number forms (sign-in subsystem), registered users
// (contacts store), the registration query (server client), display names,
// and the helpers the upgrade chain converts old messages with.
//
// AppIMDBServices answers these from the services singleton and the
// neighbours installed on it; tests hand the store their own.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace foundation {
class UserDefaults;
}
class MessageInfo;

class IMDBServices {
  public:
    virtual ~IMDBServices() = default;

    // --- Account and folders ---
    // The "User_Name" the store's file is named after.
    virtual std::string userName() = 0;
    virtual std::string documentsFolder() = 0;
    // The signed-in user's mobile number: the id in room member rows.
    virtual std::string userMobile() = 0;
    // The user's role type; "0" for every user of this app.
    virtual std::string userRoleType() = 0;
    // Where the upgrade chain keeps its installation mark and account defaults.
    virtual foundation::UserDefaults& userDefaults() = 0;
    // The store's file was found damaged and moved, untouched, to `aside`; a
    // new, empty store takes its place. The user is told once, where it is.
    virtual void messageStoreSetAside(const std::filesystem::path& damaged,
                                      const std::filesystem::path& aside) = 0;
    // The store's file could not be checked time after time (an I/O error,
    // no memory): not damage, so nothing is set aside, and the check goes
    // on being retried, but new messages wait until it passes. The user is
    // told once. Any thread.
    virtual void messageStoreCheckFailing(const std::filesystem::path& file,
                                          const std::string& error) = 0;

    // --- Numbers and people ---
    // The form under which the contacts store knows a number.
    virtual std::string getJIDWithCountryCode(const std::string& number) = 0;
    virtual bool isVeskoUserForMobile(const std::string& number) = 0;
    // Asks the server about numbers not known as registered; returns at once.
    virtual void JsonContactIsOnlineASynArray(const std::vector<std::string>& numbers) = 0;
    // The display name shown for a number; the number itself when none is known.
    virtual std::string nameFromDBMobile(const std::string& mobile) = 0;
    virtual std::string getNameByMobile(const std::string& mobile) = 0;

    // --- Upgrade chain ---
    virtual std::optional<std::string> getUserCountryCode() = 0;
    virtual void setUserCountryCode(const std::string& code) = 0;
    // Asks the server for the expression package.
    virtual void downLoadExprfileFrist() = 0;
    // Deletes the local files of a message ("Delete_Message_File").
    virtual void deleteMessageFiles(const MessageInfo& message) = 0;
    // The status line under a message bubble.
    virtual std::string getDescStringByIMStatus(const std::string& status, const std::string& mode,
                                                const std::string& from) = 0;
    // The row height of a chat message, cached by id.
    virtual double getAndCacheIMCellHeightForMessage(const std::string& message,
                                                     const std::string& messageId,
                                                     const std::string& style,
                                                     const std::string& desc) = 0;
    // Message-body fields (see MySingletonString).
    virtual std::string getStringFromBody(const std::string& body, const std::string& key) = 0;
    virtual std::map<std::string, std::string> parseExtenedMessage(const std::string& body) = 0;
    virtual std::string getStringWithBase64Decoded(const std::string& base64,
                                                   const std::string& fallback) = 0;
};
