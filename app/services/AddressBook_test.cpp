#include "app/services/AddressBook.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/testing/TempDirectory.h"

namespace {

TEST(VCards, CardsWithNamesNumbersAndMail) {
    auto book = parseVCards(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zhang San\r\nTEL;TYPE=CELL:138 0000 0000\r\n"
        "TEL:010-1234\r\nEMAIL;TYPE=work:z@example.com\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\nN:Li;Si;;;\nTEL:139\nEND:VCARD\n"
        "BEGIN:VCARD\nFN:Wang\n  Wu\nNOTE:a\\, b\nEND:VCARD\n");
    ASSERT_TRUE(book.isOk());
    ASSERT_EQ(book->size(), 3u);
    EXPECT_EQ((*book)[0].name, "Zhang San");
    EXPECT_EQ((*book)[0].phones, (std::vector<std::string>{"138 0000 0000", "010-1234"}));
    EXPECT_EQ((*book)[0].emails, std::vector<std::string>{"z@example.com"});
    EXPECT_EQ((*book)[1].name, "Si Li");
    EXPECT_EQ((*book)[2].name, "Wang Wu");  // a folded line continues
}

TEST(VCards, BrokenOrOversizedBooksAreRefusedWhole) {
    EXPECT_FALSE(parseVCards("BEGIN:VCARD\nFN:open\n").isOk());
    EXPECT_FALSE(parseVCards("BEGIN:VCARD\nBEGIN:VCARD\nEND:VCARD\n").isOk());
    VCardLimits limits;
    limits.maxEntries = 1;
    EXPECT_FALSE(parseVCards("BEGIN:VCARD\nEND:VCARD\nBEGIN:VCARD\nEND:VCARD\n", limits).isOk());
    limits = {};
    limits.maxValuesPerEntry = 2;
    EXPECT_FALSE(parseVCards("BEGIN:VCARD\nTEL:1\nTEL:2\nTEL:3\nEND:VCARD\n", limits).isOk());
    limits = {};
    limits.maxBytes = 8;
    EXPECT_FALSE(parseVCards("BEGIN:VCARD\nEND:VCARD\n", limits).isOk());
    EXPECT_TRUE(parseVCards("").isOk());
}

TEST(VCards, TheBookIsReadFromItsFileEachTime) {
    TempDirectory dir;
    VCardAddressBook book(dir.path() / "AddressBook.vcf");
    EXPECT_TRUE(book.allEntries()->empty());
    std::ofstream(dir.path() / "AddressBook.vcf") << "BEGIN:VCARD\nFN:A\nTEL:1\nEND:VCARD\n";
    EXPECT_EQ(book.allEntries()->size(), 1u);
}

}  // namespace
