#pragma once
// The phone's address book and the contacts store: reading the book (on this
// machine the vCard file of app/services/AddressBook.h), importing its numbers
// into the store's known-number table and recording which of them belong to
// registered users.

#include <optional>
#include <string>
#include <vector>

#include "app/MySingletonCategory.h"
#include "app/services/AddressBook.h"
#include "platform/foundation/Json.h"

inline constexpr const char* kAccessContactStartNotice = "accessContactStart";
inline constexpr const char* kAccessContactEndNotice = "accessContactEnd";
// More registration marks than this show the waiting view while they are stored.
inline constexpr std::size_t kRegistMarksWithoutWaiting = 100;

class MySingletonAB : public MySingletonCategory<MySingletonAB> {
  public:
    // 3 when the book can be read (the desktop book asks no permission), 2
    // when it cannot (treated as access refused).
    int accessAddressBookStatus();

    // Imports the book's numbers into the known-number table (flag "0"; the
    // store skips numbers it holds already). Posts "accessContactStart" on the
    // main queue, reads and stores on a worker, then posts "accessContactEnd"
    // on the main queue. An unreadable book posts nothing.
    void accessContact();

    // One record per number of every person: "phone", "name" and, when the
    // person has any, "email" (each address followed by "&&"). Empty when the
    // book cannot be read.
    std::vector<foundation::Json> getAllContactArray();
    // Records of persons with an e-mail address: "phone" and "email" only;
    // nothing when the book cannot be read.
    std::optional<std::vector<foundation::Json>> getAllHaveEmailContact();

    // "<family> <given>", the one of them there is, the card's formatted
    // name, else the localized "Unknown".
    std::string getContactNameFromPerson(const AddressBookEntry& person);
    // The numbers without brackets, hyphens, blanks and no-break spaces;
    // empty values are skipped.
    std::optional<std::vector<std::string>> getPhoneArrayFromPerson(
        const AddressBookEntry* person);
    std::optional<std::string> getEmailStringFromPerson(const AddressBookEntry& person);

    // Records `numbers` (as the server confirmed them) as registered users in
    // the store and the "VeskoUser" cache. More than 100 show the waiting view
    // "状态同步中..." while they are stored. Nothing without a flag or numbers.
    void updateRegistStatusForArray(const std::vector<std::string>& numbers,
                                    const std::optional<std::string>& flag);
    void cacheVeskoUserForArray(const std::vector<std::string>& numbers);

    // The phone-book rows of the book's records ("mobile", "local_name",
    // "email"), as accessContact() hands them to the store.
    std::vector<foundation::Json> phoneBookRows();
};
