#include "app/MySingletonAB.h"

#include <any>
#include <chrono>

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"

using foundation::Json;

namespace {

constexpr auto kImportDelay = std::chrono::milliseconds(100);
constexpr auto kMarkDelay = std::chrono::milliseconds(10);
constexpr auto kWaitingEndDelay = std::chrono::milliseconds(100);

std::string cleanedNumber(const std::string& value) {
    static constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '(' || c == ')' || c == '-' || c == ' ')
            continue;
        if (std::string_view(value).substr(i, kNoBreakSpace.size()) == kNoBreakSpace) {
            ++i;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

int MySingletonAB::accessAddressBookStatus() {
    const auto book = self().addressBook();
    return book && book->allEntries().isOk() ? 3 : 2;
}

std::string MySingletonAB::getContactNameFromPerson(const AddressBookEntry& person) {
    if (!person.familyName.empty() && !person.givenName.empty())
        return person.familyName + " " + person.givenName;
    if (!person.familyName.empty())
        return person.familyName;
    if (!person.givenName.empty())
        return person.givenName;
    if (!person.name.empty())
        return person.name;
    return foundation::localizedString("Unknown");
}

std::optional<std::vector<std::string>> MySingletonAB::getPhoneArrayFromPerson(
    const AddressBookEntry* person) {
    if (!person)
        return std::nullopt;
    std::vector<std::string> numbers;
    for (const std::string& phone : person->phones) {
        if (phone.empty())
            continue;
        numbers.push_back(cleanedNumber(phone));
    }
    return numbers;
}

std::optional<std::string> MySingletonAB::getEmailStringFromPerson(const AddressBookEntry& person) {
    std::string joined;
    for (const std::string& email : person.emails) {
        if (!email.empty())
            joined += email + "&&";
    }
    if (joined.empty())
        return std::nullopt;
    return joined;
}

std::vector<Json> MySingletonAB::getAllContactArray() {
    const auto book = self().addressBook();
    if (!book)
        return {};
    auto entries = book->allEntries();
    if (!entries.isOk())
        return {};
    std::vector<Json> records;
    records.reserve(entries->size());
    for (const AddressBookEntry& person : *entries) {
        const std::string name = getContactNameFromPerson(person);
        const auto email = getEmailStringFromPerson(person);
        for (const std::string& phone : getPhoneArrayFromPerson(&person).value_or(
                 std::vector<std::string>{})) {
            Json record = {{"phone", phone}, {"name", name}};
            if (email)
                record["email"] = *email;
            records.push_back(std::move(record));
        }
    }
    return records;
}

std::optional<std::vector<Json>> MySingletonAB::getAllHaveEmailContact() {
    const auto book = self().addressBook();
    if (!book)
        return std::nullopt;
    auto entries = book->allEntries();
    if (!entries.isOk())
        return std::nullopt;
    std::vector<Json> records;
    for (const AddressBookEntry& person : *entries) {
        const auto email = getEmailStringFromPerson(person);
        if (!email)
            continue;
        for (const std::string& phone :
             getPhoneArrayFromPerson(&person).value_or(std::vector<std::string>{}))
            records.push_back(Json{{"phone", phone}, {"email", *email}});
    }
    return records;
}

std::vector<Json> MySingletonAB::phoneBookRows() {
    std::vector<Json> rows;
    for (Json& record : getAllContactArray()) {
        Json row = Json::object();
        if (auto phone = record.find("phone"); phone != record.end())
            row["mobile"] = std::move(*phone);
        if (auto name = record.find("name"); name != record.end())
            row["local_name"] = std::move(*name);
        if (auto email = record.find("email"); email != record.end())
            row["email"] = std::move(*email);
        rows.push_back(std::move(row));
    }
    return rows;
}

void MySingletonAB::accessContact() {
    // The desktop book asks no permission: a book that cannot be read counts
    // as refused access, which ends the import without a word.
    if (accessAddressBookStatus() != 3)
        return;
    auto main = foundation::DispatchQueue::main();
    main->async([this, main] {
        foundation::NotificationCenter::defaultCenter().post(kAccessContactStartNotice);
        // A book of thousands of people is read and stored off the main
        // queue; the closing notice comes back to it.
        main->asyncAfter(kImportDelay, [this, main] {
            foundation::DispatchQueue::global()->async([this, main] {
                if (auto store = self().contactsStore())
                    store->insertVeskoUserManageForArray(phoneBookRows(), "0");
                main->async([] {
                    foundation::NotificationCenter::defaultCenter().post(kAccessContactEndNotice);
                });
            });
        });
    });
}

void MySingletonAB::cacheVeskoUserForArray(const std::vector<std::string>& numbers) {
    for (const std::string& number : numbers)
        GlobalCache::cacheObject(std::string("YES"), number, GlobalCache::kVeskoUser);
}

void MySingletonAB::updateRegistStatusForArray(const std::vector<std::string>& numbers,
                                               const std::optional<std::string>& flag) {
    if (!flag || numbers.empty())
        return;
    const bool showWaiting = numbers.size() > kRegistMarksWithoutWaiting;
    auto main = foundation::DispatchQueue::main();
    main->async([this, main, numbers, flag = *flag, showWaiting] {
        if (showWaiting) {
            if (auto prompts = self().userPrompts())
                prompts->appWaitingStart(foundation::localizedString("状态同步中..."));
        }
        main->asyncAfter(kMarkDelay, [this, main, numbers, flag, showWaiting] {
            // The marks are stored off the main queue; the waiting view ends
            // once they are.
            foundation::DispatchQueue::global()->async([this, main, numbers, flag, showWaiting] {
                if (auto store = self().contactsStore()) {
                    if (store->updateRegistSatusForArray(numbers, flag) != 0)
                        debugTrace("updateRegistStatusForArray: the store refused the marks");
                }
                cacheVeskoUserForArray(numbers);
                if (!showWaiting)
                    return;
                main->asyncAfter(kWaitingEndDelay, [this] {
                    if (auto prompts = self().userPrompts())
                        prompts->appWaitingEnd();
                });
            });
        });
    });
}
