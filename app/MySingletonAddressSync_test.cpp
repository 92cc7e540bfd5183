#include <gtest/gtest.h>

#include "app/testing/CoreServicesTest.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using foundation::Json;

class AlwaysWiFi : public ReachabilityProbe {
  public:
    NetworkStatus status(Target, const std::string&) override {
        return NetworkStatus::ReachableViaWiFi;
    }
};

class MarkingSignIn : public FakeSignIn {
  public:
    std::vector<std::vector<std::string>> marked;
    // Each number also goes out with the country prefix.
    std::vector<std::string> dealWithRegStatusCountryCodeForArray(
        const std::vector<std::string>& numbers) override {
        return {numbers.at(0), "0086" + numbers.at(0)};
    }
    void updateRegistStatusForArray(const std::vector<std::string>& numbers,
                                    const std::string& flag) override {
        EXPECT_EQ(flag, "0");
        marked.push_back(numbers);
    }
};

class AddressSyncTest : public CoreServicesTest {
  protected:
    AddressSyncTest() {
        app.setSignIn(marking);
        center.addObserver(this, kSynEnterAddressStartNotice,
                           [this](const auto&) { events.push_back("start"); });
        center.addObserver(this, kSynEnterAddressEndNotice,
                           [this](const auto&) { events.push_back("end"); });
    }
    ~AddressSyncTest() override { center.removeObserver(this); }

    void goOnline() {
        app.installNetworkMonitor(std::make_shared<AlwaysWiFi>(),
                                  std::make_shared<NoRadioTechnologySource>());
        app.nwStatusRefresher()->nwStatusRefresh();
    }
    static std::vector<std::string> numbers(int count) {
        std::vector<std::string> list;
        for (int i = 0; i < count; ++i)
            list.push_back(std::to_string(13800000000LL + i));
        return list;
    }
    std::vector<std::size_t> batchSizes() {
        std::vector<std::size_t> sizes;
        for (const Json& request : server->requestsOf("m1_contact_imregstatus")) {
            EXPECT_EQ(request["flag"], "0");
            sizes.push_back(request["OnlineArray"].size() / 2);
        }
        return sizes;
    }

    std::shared_ptr<MarkingSignIn> marking = std::make_shared<MarkingSignIn>();
    foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
    std::vector<std::string> events;
};

TEST_F(AddressSyncTest, NumbersGoOutFortyAtATime) {
    goOnline();
    server->replies["m1_contact_imregstatus"] = {{"userlist", Json::array()}};
    const std::pair<int, std::vector<std::size_t>> cases[] = {
        {85, {40, 40, 5}}, {80, {40, 40}}, {40, {40}}, {0, {}}};
    for (const auto& [count, sizes] : cases) {
        server->requests.clear();
        EXPECT_EQ(app.synEnterListDbLocal(numbers(count)), 0);
        EXPECT_EQ(batchSizes(), sizes) << count;
    }
    // Every run marks once, and its closing notice comes 3 s later.
    EXPECT_EQ(marking->marked.size(), 4u);
    EXPECT_EQ(events, (std::vector<std::string>{"start", "start", "start", "start"}));
    clock->advance(std::chrono::seconds(3));
    drainMain();
    EXPECT_EQ(std::count(events.begin(), events.end(), "end"), 4);
}

TEST_F(AddressSyncTest, AFailureHalfWayMarksWhatEarlierBatchesConfirmed) {
    goOnline();
    server->replyQueues["m1_contact_imregstatus"] = {
        Json{{"userlist", {"13800000001", "13800000007"}}}, nullptr,
        Json{{"userlist", {"13800000090"}}}};
    EXPECT_EQ(app.synEnterListDbLocal(numbers(100)), 1);
    EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{40, 40}));
    ASSERT_EQ(marking->marked.size(), 1u);
    EXPECT_EQ(marking->marked[0], (std::vector<std::string>{"13800000001", "13800000007"}));
    // The closing notice comes at once.
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
}

TEST_F(AddressSyncTest, AnAccountSwitchStopsTheSync) {
    goOnline();
    server->replies["m1_contact_imregstatus"] = {{"userlist", {"13800000001"}}};
    marking->switching = true;
    EXPECT_EQ(app.synEnterListDbLocal(numbers(50)), 1);
    EXPECT_EQ(batchSizes().size(), 1u);
    EXPECT_EQ(marking->marked, std::vector<std::vector<std::string>>{{}});
}

TEST_F(AddressSyncTest, WithoutNetworkNothingStarts) {
    EXPECT_EQ(app.synEnterListDbLocal(numbers(3)), 1);
    EXPECT_TRUE(server->calls.empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(AddressSyncTest, TheDirectoryIsDueOncePerDay) {
    EXPECT_TRUE(app.isSynEnter());
    app.setSysEnterDate();
    EXPECT_FALSE(app.isSynEnter());
    setNow("2016-05-04 00:00:01");
    EXPECT_TRUE(app.isSynEnter());
    // A day later than today (the clock was turned back) is due as well.
    env.defaults().set(kUserEnterSynTimeKey, "20160601");
    EXPECT_TRUE(app.isSynEnter());
}

}  // namespace
