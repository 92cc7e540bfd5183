#include "app/GlobalCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <list>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "app/MySingleton.h"
#include "app/testing/TempDirectory.h"
#include "platform/foundation/PropertyList.h"

namespace {

using foundation::Json;

// The cache is process-wide: every test works in categories of its own.
std::string category(const char* suffix) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(test->name()) + "." + suffix;
}

std::size_t countOf(const std::string& cat) {
    auto data = GlobalCache::getCachedObjectInCategory(cat);
    return data ? data->size() : 0;
}

bool holds(const std::string& cat, const std::string& key) {
    auto data = GlobalCache::getCachedObjectInCategory(cat);
    return data && data->count(key) > 0;
}

void fill(const std::string& cat, int from, int to) {
    for (int i = from; i < to; ++i)
        GlobalCache::cacheObject(i, "k" + std::to_string(i), cat);
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void waitForFileWrites() {
    GlobalCache::syncQueue()->sync([] {});
}

TEST(GlobalCacheTest, WriteThenReadFromTheSameThread) {
    const std::string cat = category("c");
    GlobalCache::cacheObject(std::string("v"), "k", cat);
    EXPECT_EQ(GlobalCache::getCached<std::string>("k", cat), "v");
    EXPECT_EQ(GlobalCache::getCached<std::string>("other", cat), std::nullopt);
    EXPECT_FALSE(GlobalCache::getCachedObject("k", category("missing")).has_value());
    EXPECT_EQ(GlobalCache::getCachedObjectInCategory(category("missing")), std::nullopt);
}

TEST(GlobalCacheTest, FullCategoryDropsItsTenOldestKeysBeforeAWrite) {
    struct Case {
        const char* name;
        int capacity;
        int held;
        std::string writtenKey;
        std::size_t after;
    };
    const Case cases[] = {
        {"newKey", 100, 100, "new", 91},
        {"droppedKey", 100, 100, "k3", 91},  // among the 10 dropped: comes back as new
        {"keptKey", 100, 100, "k50", 90},    // among the 90 kept: replaced in place
        {"smallCategory", 10, 10, "new", 1},
        {"notFull", 100, 99, "new", 100},
    };
    for (const Case& c : cases) {
        const std::string cat = category(c.name);
        GlobalCache::setCacheCapacity(c.capacity, cat);
        fill(cat, 0, c.held);
        GlobalCache::cacheObject(-1, c.writtenKey, cat);
        EXPECT_EQ(countOf(cat), c.after) << c.name;
        EXPECT_EQ(GlobalCache::getCached<int>(c.writtenKey, cat), -1) << c.name;
    }
}

TEST(GlobalCacheTest, ReadsOfMissingKeysCountTowardTheCapacity) {
    const std::string cat = category("c");
    GlobalCache::setCacheCapacity(10, cat);
    fill(cat, 0, 5);
    for (int i = 0; i < 5; ++i)
        GlobalCache::getCachedObject("miss" + std::to_string(i), cat);
    GlobalCache::cacheObject(99, "new", cat);
    // Ten keys were in the order, so all of them went, real entries included.
    EXPECT_EQ(countOf(cat), 1u);
    EXPECT_TRUE(holds(cat, "new"));
}

TEST(GlobalCacheTest, OnlyReadsMoveAKeyToTheEnd) {
    const std::string cat = category("c");
    GlobalCache::setCacheCapacity(30, cat);
    fill(cat, 0, 20);
    GlobalCache::cacheObject(100, "k0", cat);  // rewrite: keeps the oldest place
    GlobalCache::getCachedObject("k1", cat);   // read: becomes the newest
    fill(cat, 20, 30);
    GlobalCache::cacheObject(0, "new", cat);  // full: drops k0, k2 ... k10
    EXPECT_FALSE(holds(cat, "k0"));
    EXPECT_TRUE(holds(cat, "k1"));
    EXPECT_FALSE(holds(cat, "k10"));
    EXPECT_TRUE(holds(cat, "k11"));
    EXPECT_EQ(countOf(cat), 21u);
}

// The order kept the plain way: a list of every key, oldest first.
class ReferenceCategory {
  public:
    explicit ReferenceCategory(std::size_t capacity) : capacity_(capacity) {}
    void write(const CacheKey& key, int value) {
        if (values_.size() >= capacity_) {
            for (std::size_t n = 0; n < GlobalCache::kEvictionBatch && !order_.empty(); ++n) {
                values_.erase(order_.front());
                order_.pop_front();
            }
        }
        if (values_.count(key) == 0)
            order_.push_back(key);
        values_[key] = value;
    }
    void read(const CacheKey& key) {
        order_.remove(key);
        order_.push_back(key);
        values_.try_emplace(key);
    }
    void remove(const CacheKey& key) {
        order_.remove(key);
        values_.erase(key);
    }
    void clear() {
        order_.clear();
        values_.clear();
    }
    // The keys holding a value, as the cache lists them.
    std::map<CacheKey, int> stored() const {
        std::map<CacheKey, int> out;
        for (const auto& [key, value] : values_) {
            if (value)
                out.emplace(key, *value);
        }
        return out;
    }

  private:
    std::size_t capacity_;
    std::list<CacheKey> order_;
    std::map<CacheKey, std::optional<int>> values_;
};

std::map<CacheKey, int> storedIn(const std::string& cat) {
    std::map<CacheKey, int> out;
    const auto data = GlobalCache::getCachedObjectInCategory(cat);
    if (!data)
        return out;
    for (const auto& [key, value] : *data)
        out.emplace(key, GlobalCache::objectAs<int>(value).value_or(-1));
    return out;
}

TEST(GlobalCacheTest, ManyMixedCallsKeepTheOrderOfAPlainKeyList) {
    const std::string cat = category("c");
    constexpr std::size_t kCapacity = 100;
    GlobalCache::setCacheCapacity(kCapacity, cat);
    ReferenceCategory reference(kCapacity);
    std::mt19937 random(20161);
    auto anyKey = [&]() -> CacheKey {
        const int n = static_cast<int>(random() % 300);
        if (n % 3 == 0)
            return std::int64_t{n};  // a number and its text are different keys
        return std::to_string(n);
    };
    for (int step = 0; step < 20000; ++step) {
        const CacheKey key = anyKey();
        const unsigned what = random() % 100;
        if (what < 45) {
            GlobalCache::cacheObjectForObject(step, key, cat);
            reference.write(key, step);
        } else if (what < 85) {
            GlobalCache::getCachedObjectForObject(key, cat);
            reference.read(key);
        } else if (what < 92) {
            GlobalCache::updateObject(key, cat, [&](std::any& value) { value = step; });
            reference.read(key);
            reference.write(key, step);
        } else if (what < 99) {
            GlobalCache::removeObjecByKey(key, cat);
            reference.remove(key);
        } else if (step % 7 == 0) {
            GlobalCache::clearCachedObjects(cat);
            reference.clear();
        }
        if (step % 500 == 0) {
            ASSERT_EQ(storedIn(cat), reference.stored()) << "after step " << step;
        }
    }
    EXPECT_EQ(storedIn(cat), reference.stored());
}

TEST(GlobalCacheTest, EmptyObjectsRemoveOnlyThroughStringKeys) {
    const std::string cat = category("c");
    GlobalCache::cacheObject(1, "a", cat);
    GlobalCache::cacheObjectForObject(2, std::int64_t{7}, cat);
    GlobalCache::cacheObject({}, "a", cat);
    GlobalCache::cacheObjectForObject({}, std::int64_t{7}, cat);
    EXPECT_FALSE(GlobalCache::getCachedObject("a", cat).has_value());
    EXPECT_EQ(
        GlobalCache::objectAs<int>(GlobalCache::getCachedObjectForObject(std::int64_t{7}, cat)), 2);
    // The text "7" and the number 7 are different keys.
    EXPECT_FALSE(GlobalCache::getCachedObject("7", cat).has_value());
}

TEST(GlobalCacheTest, CapacityIsFixedWhenTheCategoryIsMade) {
    const std::string made = category("madeByWrite");
    GlobalCache::cacheObject(1, "x", made);
    GlobalCache::setCacheCapacity(10, made);
    fill(made, 0, 30);
    EXPECT_EQ(countOf(made), 31u);  // no capacity: grows without bound

    const std::string capped = category("capped");
    GlobalCache::setCacheCapacity(10, capped);
    GlobalCache::setCacheCapacity(1000, capped);
    fill(capped, 0, 11);
    EXPECT_EQ(countOf(capped), 1u);

    GlobalCache::clearCachedObjects(capped);
    EXPECT_EQ(countOf(capped), 0u);
    fill(capped, 0, 11);
    EXPECT_EQ(countOf(capped), 1u);  // the capacity outlives the clearing
}

TEST(GlobalCacheTest, RemoveAndMissingNamesAreNoOps) {
    const std::string cat = category("c");
    GlobalCache::cacheObject(1, "a", cat);
    GlobalCache::cacheObject(1, "", cat);
    GlobalCache::cacheObject(1, "a", "");
    GlobalCache::removeObjecByKey(std::string("nothing"), cat);
    GlobalCache::removeObjecByKey(std::string("a"), cat);
    GlobalCache::clearCachedObjects(category("missing"));
    EXPECT_EQ(countOf(cat), 0u);
    EXPECT_EQ(GlobalCache::getCachedObjectInCategory(""), std::nullopt);
}

TEST(GlobalCacheTest, FileRoundTripMergesIntoTheCategory) {
    TempDirectory dir;
    const std::string cat = category("c.plist");
    GlobalCache::cacheObject(std::string("张三"), "13800000000", cat);
    GlobalCache::cacheObject(Json{{"synCount", 2}, {"lastSynTime", "2016"}}, "13900000000", cat);
    GlobalCache::writeToLocalForCategory(cat, dir.str());
    waitForFileWrites();
    ASSERT_TRUE(std::filesystem::exists(dir.path() / cat));

    GlobalCache::clearCachedObjects(cat);
    GlobalCache::cacheObject(std::string("kept"), "other", cat);
    GlobalCache::cacheObjectFromLocalToCategory(cat, dir.str());
    EXPECT_EQ(GlobalCache::getCached<std::string>("13800000000", cat), "张三");
    EXPECT_EQ(GlobalCache::getCached<Json>("13900000000", cat)->at("synCount"), 2);
    EXPECT_EQ(GlobalCache::getCached<std::string>("other", cat), "kept");  // merged, not replaced
}

TEST(GlobalCacheTest, LoadingAppliesTheCapacityInTheFilesKeyOrder) {
    TempDirectory dir;
    const std::string cat = category("c.plist");
    Json file = Json::object();
    for (int i = 0; i < 15; ++i)
        file["k" + std::to_string(10 + i)] = i;  // names sort in order
    ASSERT_TRUE(foundation::PropertyList::writeFile(dir.path() / cat, file).isOk());
    GlobalCache::setCacheCapacity(10, cat);
    GlobalCache::cacheObjectFromLocalToCategory(cat, dir.str());
    EXPECT_EQ(countOf(cat), 5u);
    for (int i = 20; i < 25; ++i)
        EXPECT_TRUE(holds(cat, "k" + std::to_string(i)));
}

TEST(GlobalCacheTest, UnwritableValuesLeaveTheEarlierFile) {
    TempDirectory dir;
    const std::string cat = category("c.plist");
    GlobalCache::cacheObject(std::string("v1"), "a", cat);
    GlobalCache::writeToLocalForCategory(cat, dir.str());
    waitForFileWrites();
    const std::string before = readAll(dir.path() / cat);

    struct Image {
        int width = 1;
    };
    GlobalCache::cacheObject(Image{}, "avatar", cat);
    GlobalCache::writeToLocalForCategory(cat, dir.str());
    waitForFileWrites();
    EXPECT_EQ(readAll(dir.path() / cat), before);

    // Number keys have no place in a property list either.
    const std::string numbered = category("numbered.plist");
    GlobalCache::cacheObjectForObject(1, std::int64_t{5}, numbered);
    GlobalCache::writeToLocalForCategory(numbered, dir.str());
    waitForFileWrites();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / numbered));
}

TEST(GlobalCacheTest, MissingBrokenOrHostileFilesLoadNothing) {
    TempDirectory dir;
    const std::string cat = category("c.plist");
    GlobalCache::cacheObjectFromLocalToCategory(cat, dir.str());
    EXPECT_EQ(GlobalCache::getCachedObjectInCategory(cat), std::nullopt);

    std::ofstream(dir.path() / cat) << "<plist><dict><key>a</key>";  // cut short
    GlobalCache::cacheObjectFromLocalToCategory(cat, dir.str());
    EXPECT_EQ(GlobalCache::getCachedObjectInCategory(cat), std::nullopt);

    GlobalCache::cacheObject(1, "a", "../escape.plist");
    GlobalCache::writeToLocalForCategory("../escape.plist", dir.str());
    GlobalCache::writeToLocalForCategory(cat, "");
    waitForFileWrites();
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.plist"));
}

TEST(GlobalCacheTest, CategoryFilesLieInTheirFolders) {
    MySingleton& app = MySingleton::instance();
    struct Case {
        const char* category;
        std::string folder;
    };
    const Case cases[] = {
        {GlobalCache::kPublicAccountInfo, app.getSynPubAccountInfoPath()},
        {GlobalCache::kModelPublicAccount, app.getSynPubAccountInfoPath()},
        {GlobalCache::kUserInformation, app.getUserInfoPath()},
        {GlobalCache::kRoomJidAttribute, app.getUserInfoPath()},
        {GlobalCache::kAttentionInfo, app.getAttentionInfoPath()},
        {GlobalCache::kVeskoSynEnterLog, app.getLogRootPath()},
        {GlobalCache::kAccountLastReadMsg, app.getSynInfoPath()},
        {GlobalCache::kAvatarSynInfo, app.getSynInfoPath()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GlobalCache::localPathForCategory(c.category),
                  (std::filesystem::path(c.folder) / c.category).string());
    }
}

TEST(GlobalCacheTest, UpdatesFromManyThreadsLoseNothing) {
    const std::string cat = category("c");
    constexpr int kThreads = 8;
    constexpr int kIncrements = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&cat, t] {
            for (int i = 0; i < kIncrements; ++i) {
                GlobalCache::updateObject(std::string("counter"), cat, [](std::any& value) {
                    value = GlobalCache::objectAs<int>(value).value_or(0) + 1;
                });
                GlobalCache::cacheObject(i, "t" + std::to_string(t) + "_" + std::to_string(i), cat);
                GlobalCache::getCachedObject("t" + std::to_string(t) + "_0", cat);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(GlobalCache::getCached<int>("counter", cat), kThreads * kIncrements);
    EXPECT_EQ(countOf(cat), 1u + kThreads * kIncrements);
}

}  // namespace
