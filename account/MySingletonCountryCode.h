#pragma once
// MySingleton(CountryCode): the signed-in user's dialling code and the forms
// in which numbers are sent, stored and compared. Codes come in a display
// form, "+" and digits ("+86"), and a pure-number form, "00" and the digits
// ("0086"); the user's own is kept in the pure-number form, in memory and
// under the defaults key "User_CountryCode".
//
// Called from the screens and from the stores' and the engine's queues; the
// in-memory code is guarded.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MySingleton;

namespace account {

inline constexpr std::string_view kUserCountryCodeKey = "User_CountryCode";

class MySingletonCountryCode {
  public:
    explicit MySingletonCountryCode(MySingleton& app);

    // The in-memory code, else the stored one (then kept in memory); nothing
    // while none was ever stored.
    std::optional<std::string> getUserCountryCode();
    // Memory and defaults (synchronised).
    void setUserCountryCode(const std::string& code);

    // "+86" -> "0086": the first character replaced by "00". The empty text
    // stays empty.
    static std::string getPureNumberCountryCode(std::string_view displayCode);

    // The variants of a number under the user's code: the national number
    // (when it carries a code), the "+" form (when it is international) and
    // the "00" form, in that order.
    std::optional<std::vector<std::string>> dealWithCountryCodeForMobile(
        const std::optional<std::string>& number);
    // The variants of every present number, in order, in one list.
    std::vector<std::string> dealWithRegStatusCountryCodeForArray(
        const std::vector<std::string>& numbers);
    // The written forms of a number; nothing for nothing or without a code
    // of at least two characters.
    std::optional<std::vector<std::string>> countryCodeForMobile(
        const std::optional<std::string>& number);

    // A service account's id as it is; else the registered user the
    // contacts store knows for the number, or the number itself.
    std::string getJIDWithCountryCode(const std::string& number);
    // The id that addresses a conversation: "chat" the phone id's messaging
    // id, "room" the room id, "gs" the phone id; nothing for other modes.
    std::optional<std::string> countrycodeJIDByMode(const std::string& mode,
                                                    const std::string& roomJID,
                                                    const std::string& phoneJID);

    // The variant rules on an explicit code (empty: none).
    static std::vector<std::string> variantsForCode(const std::string& number,
                                                    const std::string& code);
    static std::optional<std::vector<std::string>> writtenFormsForCode(const std::string& number,
                                                                       const std::string& code);

  private:
    MySingleton& app_;
    std::mutex mutex_;
    std::optional<std::string> KRUserCountryCode_;  // guarded by mutex_
};

}  // namespace account
