#include "platform/foundation/AlbumCGDObj.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace foundation {
namespace {

using namespace std::chrono_literals;

TEST(AlbumDictionaryTest, StoresReadsReplacesAndRemoves) {
    AlbumDictionary<std::string> d;
    EXPECT_EQ(d.valueAlbumForKey("absent"), std::nullopt);
    d.setAlbumValue("first", "k");
    d.setAlbumValue("second", "k");
    EXPECT_EQ(d.valueAlbumForKey("k"), "second");
    d.setAlbumValue("v", "other");

    d.removeAlbumObjectForKey("absent");
    d.removeAlbumObjectsForKeys({"absent", "other"});
    EXPECT_EQ(d.allAlbumKeys(), std::vector<std::string>{"k"});
    d.removeAlbumObjectsForKeys({});
    d.removeAlbumObjectForKey("k");
    EXPECT_TRUE(d.isEmpty());
    EXPECT_TRUE(d.allAlbumKeys().empty());
}

TEST(AlbumDictionaryTest, KeyListIsASnapshot) {
    AlbumDictionary<int> d;
    d.setAlbumValue(1, "a");
    d.setAlbumValue(2, "b");
    const auto keys = d.allAlbumKeys();
    d.removeAlbumAllObjects();
    d.setAlbumValue(3, "c");
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d.allAlbumKeys(), std::vector<std::string>{"c"});
}

TEST(AlbumDictionaryTest, OperationFromItsOwnQueueRunsAtOnce) {
    AlbumDictionary<std::string> d;
    std::promise<std::optional<std::string>> seen;
    d.gcdObj().AFGCDQueue()->async([&] {
        d.setAlbumValue("inside", "k");
        seen.set_value(d.valueAlbumForKey("k"));
    });
    auto result = seen.get_future();
    ASSERT_EQ(result.wait_for(30s), std::future_status::ready) << "the nested operation waited";
    EXPECT_EQ(result.get(), "inside");
}

TEST(AlbumDictionaryTest, EachDictionaryHasItsOwnQueue) {
    AlbumDictionary<int> busy;
    AlbumDictionary<int> free;
    EXPECT_NE(busy.gcdObj().AFGCDQueue(), free.gcdObj().AFGCDQueue());
    EXPECT_EQ(busy.gcdObj().AFGCDQueue()->label(), AlbumCGDObj::kQueueLabel);

    std::promise<void> release;
    std::promise<void> holding;
    busy.gcdObj().AFGCDQueue()->async([&] {
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    // The other dictionary answers while the first one's queue is held.
    auto other = std::async(std::launch::async, [&] {
        free.setAlbumValue(7, "x");
        return free.valueAlbumForKey("x");
    });
    ASSERT_EQ(other.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(other.get(), 7);
    release.set_value();
    busy.setAlbumValue(1, "y");
    EXPECT_EQ(busy.valueAlbumForKey("y"), 1);
}

TEST(AlbumDictionaryTest, ConcurrentWritersLoseNothing) {
    AlbumDictionary<int> d;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&d, t] {
            for (int i = 0; i < 250; ++i) {
                const std::string key = std::to_string(t) + "-" + std::to_string(i);
                d.setAlbumValue(i, key);
                if (i % 2 == 1)
                    d.removeAlbumObjectForKey(key);
            }
        });
    }
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(d.allAlbumKeys().size(), 4u * 125u);
}

}  // namespace
}  // namespace foundation
