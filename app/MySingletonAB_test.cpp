#include <gtest/gtest.h>

#include "app/testing/CoreServicesTest.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

using foundation::Json;

class ListedBook : public AddressBook {
  public:
    std::optional<std::vector<AddressBookEntry>> entries;  // nothing: unreadable
    foundation::Result<std::vector<AddressBookEntry>> allEntries() override {
        if (!entries)
            return foundation::Status::error("unreadable");
        return *entries;
    }
};

class AddressBookImportTest : public CoreServicesTest {
  protected:
    AddressBookImportTest() {
        app.setAddressBook(book);
        center.addObserver(this, kAccessContactStartNotice,
                           [this](const auto&) { events.push_back("start"); });
        center.addObserver(this, kAccessContactEndNotice,
                           [this](const auto&) { events.push_back("end"); });
    }
    ~AddressBookImportTest() override { center.removeObserver(this); }

    // Lets the delayed steps and the worker run, and their answers reach the
    // main queue.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            drainMain();
            clock->advance(std::chrono::milliseconds(200));
        }
        drainMain();
    }

    std::shared_ptr<ListedBook> book = std::make_shared<ListedBook>();
    foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
    std::vector<std::string> events;
};

TEST_F(AddressBookImportTest, NumbersLoseTheirPunctuationOnly) {
    AddressBookEntry person;
    person.phones = {"(010) 8888-1234", "", "+86 138\xC2\xA0" "0000 0001", "--", "#31*"};
    EXPECT_EQ(app.getPhoneArrayFromPerson(&person),
              (std::vector<std::string>{"01088881234", "+8613800000001", "", "#31*"}));
    EXPECT_EQ(app.getPhoneArrayFromPerson(nullptr), std::nullopt);
}

TEST_F(AddressBookImportTest, DisplayNamesAndEmailTexts) {
    struct Case {
        std::string formatted, family, given, expected;
    };
    const Case cases[] = {{"三 张", "张", "三", "张 三"},
                          {"", "张", "", "张"},
                          {"", "", "三", "三"},
                          {"Acme 前台", "", "", "Acme 前台"},
                          {"", "", "", foundation::localizedString("Unknown")}};
    for (const Case& c : cases) {
        AddressBookEntry person;
        person.name = c.formatted;
        person.familyName = c.family;
        person.givenName = c.given;
        EXPECT_EQ(app.getContactNameFromPerson(person), c.expected) << c.expected;
    }
    AddressBookEntry person;
    EXPECT_EQ(app.getEmailStringFromPerson(person), std::nullopt);
    person.emails = {"a@x.cn", "", "b@x.cn"};
    EXPECT_EQ(app.getEmailStringFromPerson(person), "a@x.cn&&b@x.cn&&");
}

TEST_F(AddressBookImportTest, OneRecordPerNumber) {
    AddressBookEntry wang;
    wang.familyName = "王";
    wang.givenName = "五";
    wang.phones = {"138-0000-0001", "010 6666 0000"};
    wang.emails = {"w@x.cn"};
    AddressBookEntry li;
    li.name = "李四";
    li.phones = {"13900000002"};
    book->entries = {wang, li};
    EXPECT_EQ(app.getAllContactArray(),
              (std::vector<Json>{
                  {{"phone", "13800000001"}, {"name", "王 五"}, {"email", "w@x.cn&&"}},
                  {{"phone", "01066660000"}, {"name", "王 五"}, {"email", "w@x.cn&&"}},
                  {{"phone", "13900000002"}, {"name", "李四"}}}));
    EXPECT_EQ(app.getAllHaveEmailContact(),
              (std::vector<Json>{{{"phone", "13800000001"}, {"email", "w@x.cn&&"}},
                                 {{"phone", "01066660000"}, {"email", "w@x.cn&&"}}}));

    book->entries.reset();
    EXPECT_TRUE(app.getAllContactArray().empty());
    EXPECT_EQ(app.getAllHaveEmailContact(), std::nullopt);
    EXPECT_EQ(app.accessAddressBookStatus(), 2);
}

TEST_F(AddressBookImportTest, ImportStoresPhoneBookRowsBetweenItsNotices) {
    AddressBookEntry li;
    li.name = "李四";
    li.phones = {"139 0000 0002"};
    li.emails = {"l@x.cn"};
    book->entries = {li};
    EXPECT_EQ(app.accessAddressBookStatus(), 3);
    app.accessContact();
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
    EXPECT_EQ(contacts->phoneBookFlag, "0");
    EXPECT_EQ(contacts->phoneBook,
              (std::vector<Json>{
                  {{"mobile", "13900000002"}, {"local_name", "李四"}, {"email", "l@x.cn&&"}}}));

    // A book that cannot be read ends the import without a word.
    events.clear();
    book->entries.reset();
    app.accessContact();
    settle();
    EXPECT_TRUE(events.empty());
}

TEST_F(AddressBookImportTest, RegistrationMarksReachStoreAndCache) {
    std::vector<std::string> numbers;
    for (int i = 0; i < 101; ++i)
        numbers.push_back(std::to_string(13700000000LL + i));
    for (const std::size_t count : {std::size_t{100}, std::size_t{101}}) {
        prompts = std::make_shared<RecordingUserPrompts>();
        app.setUserPrompts(prompts);
        const std::vector<std::string> batch(numbers.begin(), numbers.begin() + count);
        app.updateRegistStatusForArray(batch, "0");
        settle();
        EXPECT_EQ(prompts->waitingTexts().size(), count > 100 ? 1u : 0u) << count;
        EXPECT_EQ(prompts->waiting(), std::nullopt) << count;
    }
    EXPECT_EQ(contacts->registered.size(), 101u);
    EXPECT_EQ(GlobalCache::getCached<std::string>("13700000100", GlobalCache::kVeskoUser), "YES");

    // Without a flag or numbers nothing happens.
    contacts->registered.clear();
    app.updateRegistStatusForArray(numbers, std::nullopt);
    app.updateRegistStatusForArray({}, "0");
    settle();
    EXPECT_TRUE(contacts->registered.empty());
}

}  // namespace
