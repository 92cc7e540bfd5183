// The address book on the stack: a signed-in demo account's phone book (the
// vCard file standing in for the phone's) is imported into its contacts
// store, and the registration check asks the contact server 40 numbers at a
// time which of them belong to registered users. A check that fails half-way
// leaves the store and the registered-user cache agreeing on exactly the
// numbers the server confirmed; a later check marks the rest.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <fstream>
#include <future>
#include <set>

#include "account/WelcomeViewController.h"
#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "app/MySingletonAddressSync.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "store/contacts/DBAction.h"
#include "tests/integration/AppOnStack.h"
#include "tests/integration/SignInFlow.h"
#include "tests/integration/StackControl.h"

namespace integration {
namespace {

using foundation::Json;

// Seed accounts, in the first, second and third batch of the check.
const std::vector<std::pair<std::size_t, std::string>> kRegistered = {
    {0, "13800000001"}, {41, "13800000002"}, {81, "13800000003"}};

std::vector<std::string> bookNumbers() {
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < 85; ++i)
        numbers.push_back(std::to_string(13977000000LL + i));
    for (const auto& [index, number] : kRegistered)
        numbers[index] = number;
    return numbers;
}

void writeBook(const std::vector<std::string>& numbers) {
    std::ofstream book(VCardAddressBook::defaultFile());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::string& n = numbers[i];
        book << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" << "联系人" << i << ";;;;\r\nTEL;TYPE=CELL:"
             << n.substr(0, 3) << "-" << n.substr(3, 4) << "-" << n.substr(7) << "\r\nEND:VCARD\r\n";
    }
}

std::set<std::string> markedInStore() {
    auto numbers = DBAction::instance()->searchVeskoUserManageFlag("0", "1");
    return numbers ? std::set<std::string>(numbers->begin(), numbers->end())
                   : std::set<std::string>{};
}

bool markedInCache(const std::string& number) {
    return GlobalCache::getCached<std::string>(number, GlobalCache::kVeskoUser) ==
           std::optional<std::string>("YES");
}

httplib::Client control() {
    return controlClient();
}

TEST(AddressBook, ImportedAndMarkedConsistentlyAfterAFailureHalfWay) {
    AppOnStack& app = AppOnStack::shared([](MySingleton& services) {
        services.userDefaults().set(account::kHaveScrollKey, services.getCurrAppVersion());
        // As the process entry does: the check asks whether there is a network.
        services.installNetworkMonitor();
        services.nwStatusRefresher()->nwStatusRefresh();
    });
    MySingleton& services = app.services();
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The app's own check first. The home tab syncs the directory as it
    // appears, and two seconds after the import the app checks the book's
    // numbers with the contact server. On a loaded machine the directory
    // comes late; a check of the book written below would then mark the
    // numbers this test's check must leave alone, or meet the failure set
    // for it. It ends with the same notice as any check.
    std::atomic<bool> ownCheckEnded{false};
    center.addObserver(&ownCheckEnded, kSynEnterAddressEndNotice,
                       [&ownCheckEnded](const auto&) { ownCheckEnded = true; });
    signInThroughScreens(app.delegate(), "13800000004", "123456");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return ownCheckEnded.load(); }))
        << "the app did not check the book after its directory sync";
    center.removeObserver(&ownCheckEnded);

    // The person adds the book now; the import runs as at the first sign-in.
    const std::vector<std::string> numbers = bookNumbers();
    writeBook(numbers);
    bool ended = false;
    center.addObserver(&ended, kAccessContactEndNotice, [&ended](const auto&) { ended = true; });
    services.accessContact();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    center.removeObserver(&ended);
    auto unmarked = DBAction::instance()->searchVeskoUserManageFlag("0", "0");
    ASSERT_TRUE(unmarked);
    EXPECT_EQ(unmarked->size(), numbers.size());

    // The contact server fails the second batch.
    auto hook = control().Post("/_control/fail?path=/plugins/contacts/apis&skip=1", "",
                               "application/json");
    ASSERT_TRUE(hook && hook->status == 200);
    auto check = [&] {
        auto run = std::async(std::launch::async, [&] { return services.synEnterListDbLocal(numbers); });
        EXPECT_TRUE(waitUntil([&] {
            return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        return run.get();
    };
    ASSERT_TRUE(services.isHaveNetwork());
    EXPECT_EQ(check(), 1);
    // The marks are stored off the main queue, the cache right after the store.
    ASSERT_TRUE(waitUntil([&] {
        return markedInStore().count("13800000001") == 1 && markedInCache("13800000001");
    })) << control().Get("/_control/requests?path=/plugins/contacts")->body;
    // Only for checking that nothing more is marked.
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(markedInStore(), std::set<std::string>{"13800000001"})
        << control().Get("/_control/requests?path=/plugins/contacts")->body;
    EXPECT_TRUE(markedInCache("13800000001"));
    EXPECT_FALSE(markedInCache("13800000002"));
    EXPECT_FALSE(markedInCache("13800000003"));

    // The next check marks the rest, and only the registered numbers.
    EXPECT_EQ(check(), 0);
    ASSERT_TRUE(waitUntil([&] { return markedInStore().size() == kRegistered.size(); }));
    // The cache follows the store a moment later.
    waitUntil([&] {
        for (const auto& [index, number] : kRegistered)
            if (!markedInCache(number))
                return false;
        return true;
    });
    for (const auto& [index, number] : kRegistered)
        EXPECT_TRUE(markedInCache(number)) << number;
    EXPECT_FALSE(markedInCache(numbers[1]));

    shell::quitApp(app.delegate(), services);
}

}  // namespace
}  // namespace integration
