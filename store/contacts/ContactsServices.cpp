/*
 * Answers the contacts store's questions from the running app's singleton, mostly by passing the
 * call on. Account texts are read from the user defaults on each call, so a change of account
 * shows at once. Questions about number forms, JIDs and the country code go to the sign-in
 * subsystem when one is set and fall back to a simple local answer otherwise. The rest does work
 * of its own: rounding a picture file, flattening the address book and deriving the forms of a
 * number.
 */
#include "store/contacts/ContactsServices.h"

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageResources.h"

namespace contacts {

// Nothing comes back for a missing key and also for a value that jsonText finds no text for;
// callers cannot tell the two apart.
std::optional<std::string> AppContactsServices::storedText(std::string_view key) {
    auto value = app_.userDefaults().object(key);
    return value ? foundation::jsonText(*value) : std::nullopt;
}

foundation::UserDefaults& AppContactsServices::userDefaults() {
    return app_.userDefaults();
}

std::optional<std::string> AppContactsServices::userName() {
    return storedText(kUserNameKey);
}

std::string AppContactsServices::userMobile() {
    return app_.getUserMobile();
}

std::optional<std::string> AppContactsServices::targetDbVersion() {
    return storedText(kDBCurrentAppVersionKey);
}

std::string AppContactsServices::documentsPath() {
    return app_.getIphoneLocationDocumentPath();
}
std::string AppContactsServices::enterSynInfoPath() {
    return app_.getEnterSynInfoPath();
}
std::string AppContactsServices::imageInfoPath() {
    return app_.getImageInfoPath();
}
std::string AppContactsServices::avInfoPath() {
    return app_.getAvInfoPath();
}
std::string AppContactsServices::userAvatarImagePath() {
    return app_.getUserAvatarImagePath();
}
std::string AppContactsServices::specialImagePath() {
    return app_.getSpecialImagePath();
}

void AppContactsServices::setLastTime(const std::string& time) {
    app_.setLastTime(time);
}

void AppContactsServices::setVeskoUserArrayForArray(const std::vector<std::string>& numbers) {
    app_.setVeskoUserArrayForArray(numbers);
}

std::string AppContactsServices::getUserDBIsInit() {
    return app_.getUserDBIsInit();
}

void AppContactsServices::setUserDBIsInit() {
    app_.setUserDBIsInit();
}

void AppContactsServices::setUserSigninStatus(const std::string& status) {
    app_.setUserSigninStatus(status);
}

int AppContactsServices::dbFileEncrypName(const std::string& name) {
    return app_.dbFileEncrypName(name);
}

void AppContactsServices::reStoreUserPassword() {
    // With no stored password the setter is not called, so nothing is written over the account's
    // state.
    if (auto stored = storedText(kUserPasswordKey))
        app_.setUserPassword(*stored);
}

std::string AppContactsServices::userAvatarImageName(const std::string& extension) {
    // User "tester" and extension "png" give "tester_Avatar.png"; with no user name the result is
    // "_Avatar.png".
    return storedText(kUserNameKey).value_or("") + "_Avatar." + extension;
}

bool AppContactsServices::roundImageFile(const std::string& path) {
    auto picture = media::imageWithContentsOfFile(path);
    if (!picture.isOk() || picture->isNull())
        return false;
    const ui::Image rounded =
        app_.createRoundedRectImage(*picture, picture->width(), picture->height());
    // PNG comes first because it keeps the cut corners transparent, which JPEG cannot. The file
    // name stays as it was, so image_1.jpg holds PNG data afterwards.
    auto data = media::pngRepresentation(rounded);
    if (!data.isOk() || data->empty())
        data = media::jpegRepresentation(rounded, 1.0);
    if (!data.isOk() || data->empty())
        return false;
    // The atomic write means that a failure leaves the old picture whole instead of half a new
    // one.
    return foundation::files::writeAtomically(path, *data).isOk();
}

std::string AppContactsServices::defaultEnterCode() {
    return app_.getTDDefaultEnterCode();
}

std::string AppContactsServices::userProvince() {
    return storedText(kExpertUserProvinceKey).value_or("");
}

std::optional<std::string> AppContactsServices::userCountryCode() {
    // A sign-in subsystem's answer is final: the stored code is not consulted after it, even if
    // that answer is empty.
    if (auto signIn = app_.signIn())
        return signIn->getUserCountryCode();
    return storedText(kUserCountryCodeKey);
}

std::vector<std::string> AppContactsServices::dealWithRegStatusCountryCodeForArray(
    const std::vector<std::string>& numbers) {
    if (auto signIn = app_.signIn())
        return signIn->dealWithRegStatusCountryCodeForArray(numbers);
    // "0086" stands in only when no code is stored. The forms of all the numbers follow one
    // another in input order, and repeated numbers give repeated forms.
    const std::string countryCode = userCountryCode().value_or("0086");
    std::vector<std::string> forms;
    for (const auto& number : numbers) {
        auto more = numberFormsWithCountryCode(number, countryCode);
        forms.insert(forms.end(), more.begin(), more.end());
    }
    return forms;
}

std::string AppContactsServices::getJIDWithCountryCode(const std::string& number) {
    if (auto signIn = app_.signIn())
        return signIn->getJIDWithCountryCode(number);
    return number;
}

std::optional<std::string> AppContactsServices::getCacheNameByMobile(const std::string& number) {
    return GlobalCache::getCached<std::string>(number, GlobalCache::kUserName);
}

// The app's address book is its own file: readable means authorised, a book
// that cannot be read is treated as access denied.
int AppContactsServices::accessAddressBookStatus() {
    return app_.accessAddressBookStatus();
}

// Nothing means no book or an unreadable one, while an empty list means a readable book without a
// usable entry. Each phone of an entry gets a row with the entry's first e-mail: two phones and
// two addresses make two rows, both with the first address. An entry without a phone adds none.
std::optional<std::vector<AddressBookEmail>> AppContactsServices::getAllHaveEmailContact() {
    const auto book = app_.addressBook();
    if (!book)
        return std::nullopt;
    auto entries = book->allEntries();
    if (!entries.isOk())
        return std::nullopt;
    std::vector<AddressBookEmail> rows;
    for (const AddressBookEntry& entry : *entries) {
        if (entry.emails.empty())
            continue;
        for (const std::string& phone : entry.phones)
            rows.push_back({phone, entry.emails.front()});
    }
    return rows;
}

void AppContactsServices::showAlert(const std::string& title, const std::string& message,
                                    const std::string& button) {
    // Without a prompts object the alert is dropped silently. The handler is empty, so no answer
    // comes back to the store.
    if (const auto prompts = app_.userPrompts())
        prompts->showAlert({title, message, button, {}, 0}, {});
}

std::vector<std::string> numberFormsWithCountryCode(const std::string& number,
                                                    const std::string& countryCode) {
    // Everything is first brought to the "00" form. With country code "0086", "13800000001"
    // becomes "008613800000001" and yields "13800000001", "+8613800000001" and "008613800000001".
    std::string normalised = number;
    if (normalised.starts_with("+"))
        normalised = "00" + normalised.substr(1);
    else if (!normalised.starts_with("00"))
        normalised = countryCode + normalised;
    std::vector<std::string> forms;
    // The national form exists only for the user's own country: "+49123" becomes "0049123" and
    // yields just "+49123" and "0049123". An empty code is excluded because every text starts with
    // it, which would list the whole number twice.
    if (!countryCode.empty() && normalised.starts_with(countryCode))
        forms.push_back(normalised.substr(countryCode.size()));
    if (normalised.starts_with("00"))
        forms.push_back("+" + normalised.substr(2));
    // Added without a condition, so the result is never empty.
    forms.push_back(normalised);
    return forms;
}

}  // namespace contacts
