#pragma once
// The phone's address book. This machine has none, so the app reads a vCard
// file from its own folder ("AddressBook.vcf" in the documents folder): the
// desktop run puts contacts there, tests write their own.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"

struct AddressBookEntry {
    std::string name;  // the formatted name, else "<given> <family>"
    // The pieces of the structured name, when the card has one.
    std::string familyName;
    std::string givenName;
    std::vector<std::string> phones;
    std::vector<std::string> emails;
};

class AddressBook {
  public:
    virtual ~AddressBook() = default;
    // Every entry, in the order of the book; an unreadable book is an error.
    virtual foundation::Result<std::vector<AddressBookEntry>> allEntries() = 0;
};

class VCardAddressBook : public AddressBook {
  public:
    // The file is read at every call, so edits show at the next read; an
    // empty path means defaultFile() as it is at that moment.
    explicit VCardAddressBook(std::filesystem::path file = {});

    foundation::Result<std::vector<AddressBookEntry>> allEntries() override;

    // The book's file in the documents folder.
    static std::filesystem::path defaultFile();

  private:
    std::filesystem::path file_;
};

struct VCardLimits {
    std::size_t maxBytes = 4 * 1024 * 1024;
    std::size_t maxEntries = 20000;
    std::size_t maxValuesPerEntry = 64;
};

// Cards between BEGIN:VCARD and END:VCARD; folded lines are joined. The name
// is FN, else N's given and family names; TEL and EMAIL values are kept with
// their parameters dropped. Text beyond the limits, or a card left open, is an
// error rather than a partial book.
foundation::Result<std::vector<AddressBookEntry>> parseVCards(std::string_view text,
                                                              const VCardLimits& limits = {});
