#pragma once
// What the contacts store asks of the services around it: the signed-in
// account and its folders in the user defaults, a few operations of the
// services singleton and of the sign-in subsystem, and the phone's address
// book. AppContactsServices answers them from MySingleton; tests derive
// from it to change single answers.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"

class MySingleton;
namespace foundation {
class UserDefaults;
}

namespace contacts {


// User-defaults keys read by the store.
inline constexpr std::string_view kExpertUserProvinceKey = "Expert_User_Province";
inline constexpr std::string_view kUserCountryCodeKey = "User_CountryCode";

// One phone number and e-mail address of the phone's address book.
struct AddressBookEmail {
    std::string phone;
    std::string email;
};

class ContactsServices {
  public:
    virtual ~ContactsServices() = default;

    virtual foundation::UserDefaults& userDefaults() = 0;
    // "User_Name": the signed-in user's name, which names the database file.
    virtual std::optional<std::string> userName() = 0;
    virtual std::string userMobile() = 0;
    // The target schema version, "DBCurrentAppVersion".
    virtual std::optional<std::string> targetDbVersion() = 0;

    virtual std::string documentsPath() = 0;
    virtual std::string enterSynInfoPath() = 0;
    virtual std::string imageInfoPath() = 0;
    virtual std::string avInfoPath() = 0;
    virtual std::string userAvatarImagePath() = 0;
    virtual std::string specialImagePath() = 0;

    virtual void setLastTime(const std::string& time) = 0;
    virtual void setVeskoUserArrayForArray(const std::vector<std::string>& numbers) = 0;
    virtual std::string getUserDBIsInit() = 0;
    virtual void setUserDBIsInit() = 0;
    virtual void setUserSigninStatus(const std::string& status) = 0;
    // Encrypts a plain database file of the documents folder in place; 0 done.
    virtual int dbFileEncrypName(const std::string& name) = 0;
    // Stores the login password found under "User_Password" again through the
    // encrypting setter (files before version 5 kept it plain).
    virtual void reStoreUserPassword() = 0;
    // The signed-in user's avatar file name for the extension.
    virtual std::string userAvatarImageName(const std::string& extension) = 0;
    // Rewrites the picture at `path` clipped to a rounded rectangle; false
    // when it could not (no picture there, or no picture support).
    virtual bool roundImageFile(const std::string& path) = 0;

    virtual std::string defaultEnterCode() = 0;
    virtual std::string userProvince() = 0;
    virtual std::optional<std::string> userCountryCode() = 0;
    // The forms under which a number may be stored: national, "+" and "00"
    // international; never empty for a given number.
    virtual std::vector<std::string> dealWithRegStatusCountryCodeForArray(
        const std::vector<std::string>& numbers) = 0;
    virtual std::string getJIDWithCountryCode(const std::string& number) = 0;
    // A display name known without the contacts database, if any.
    virtual std::optional<std::string> getCacheNameByMobile(const std::string& number) = 0;

    // 0 not determined, 1 restricted, 2 denied, 3 authorised.
    virtual int accessAddressBookStatus() = 0;
    // Nothing when the address book cannot be read.
    virtual std::optional<std::vector<AddressBookEmail>> getAllHaveEmailContact() = 0;
    virtual void showAlert(const std::string& title, const std::string& message,
                           const std::string& button) = 0;
};

// The services of a running app: MySingleton and its neighbours.
class AppContactsServices : public ContactsServices {
  public:
    explicit AppContactsServices(MySingleton& app) : app_(app) {}

    foundation::UserDefaults& userDefaults() override;
    std::optional<std::string> userName() override;
    std::string userMobile() override;
    std::optional<std::string> targetDbVersion() override;

    std::string documentsPath() override;
    std::string enterSynInfoPath() override;
    std::string imageInfoPath() override;
    std::string avInfoPath() override;
    std::string userAvatarImagePath() override;
    std::string specialImagePath() override;

    void setLastTime(const std::string& time) override;
    void setVeskoUserArrayForArray(const std::vector<std::string>& numbers) override;
    std::string getUserDBIsInit() override;
    void setUserDBIsInit() override;
    void setUserSigninStatus(const std::string& status) override;
    int dbFileEncrypName(const std::string& name) override;
    void reStoreUserPassword() override;
    std::string userAvatarImageName(const std::string& extension) override;
    bool roundImageFile(const std::string& path) override;

    std::string defaultEnterCode() override;
    std::string userProvince() override;
    std::optional<std::string> userCountryCode() override;
    std::vector<std::string> dealWithRegStatusCountryCodeForArray(
        const std::vector<std::string>& numbers) override;
    std::string getJIDWithCountryCode(const std::string& number) override;
    std::optional<std::string> getCacheNameByMobile(const std::string& number) override;

    int accessAddressBookStatus() override;
    std::optional<std::vector<AddressBookEmail>> getAllHaveEmailContact() override;
    void showAlert(const std::string& title, const std::string& message,
                   const std::string& button) override;

    MySingleton& app() { return app_; }

  private:
    std::optional<std::string> storedText(std::string_view key);

    MySingleton& app_;
};

// The forms of one number as the sign-in subsystem describes them, for a
// user whose country code is `countryCode` ("0086" style).
std::vector<std::string> numberFormsWithCountryCode(const std::string& number,
                                                    const std::string& countryCode);

}  // namespace contacts
