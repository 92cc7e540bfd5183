#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TemporaryDirectory.h"

namespace foundation {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Stored {
    const char* key;
    Json value;
};

TEST(UserDefaults, EveryKindOfValueSurvivesSynchronizeAndReload) {
    TemporaryDirectory temp;
    const std::vector<Stored> values = {
        {"User_Mobile", "13800000000"},
        {"User_Name", "张三"},
        {"Empty", ""},
        {"Count", 42},
        {"Negative", -7},
        {"Ratio", 0.75},
        {"On", true},
        {"Off", false},
        {"VeskoUserArray", Json::array({"13800000000", "13900000000"})},
        {"IM_Chat_News_Name", Json{{"news@im", "新闻"}, {"other@im", "Other"}}},
        {"User_DB_Array",
         Json::array({Json{{"name", "u1"}, {"User_Signin_Status", "Quit_Signin"}}})},
    };
    {
        UserDefaults defaults(temp / "prefs.plist");
        for (const auto& [key, value] : values) {
            ASSERT_TRUE(defaults.set(key, value).isOk()) << key;
        }
        ASSERT_TRUE(defaults.synchronize().isOk());
    }
    UserDefaults reloaded(temp / "prefs.plist");
    for (const auto& [key, value] : values) {
        EXPECT_EQ(reloaded.object(key), std::optional<Json>(value)) << key;
    }
    EXPECT_EQ(reloaded.string("User_Name"), "张三");
    EXPECT_EQ(reloaded.integer("Count"), 42);
    EXPECT_DOUBLE_EQ(reloaded.doubleValue("Ratio"), 0.75);
    EXPECT_TRUE(reloaded.boolean("On"));
    EXPECT_EQ(reloaded.array("VeskoUserArray").size(), 2u);
    EXPECT_EQ(reloaded.dictionary("IM_Chat_News_Name")["news@im"], "新闻");
    EXPECT_EQ(reloaded.dictionaryRepresentation().size(), values.size());
}

TEST(UserDefaults, MissingKeysAndOtherKindsGiveNeutralValues) {
    TemporaryDirectory temp;
    UserDefaults defaults(temp / "prefs.plist");
    ASSERT_TRUE(defaults.set("number", 5).isOk());
    ASSERT_TRUE(defaults.set("text", "abc").isOk());
    EXPECT_FALSE(defaults.contains("missing"));
    EXPECT_EQ(defaults.object("missing"), std::nullopt);
    EXPECT_EQ(defaults.string("missing"), "");
    EXPECT_EQ(defaults.string("number"), "");
    EXPECT_EQ(defaults.integer("missing"), 0);
    EXPECT_EQ(defaults.integer("text"), 0);
    EXPECT_FALSE(defaults.boolean("missing"));
    EXPECT_EQ(defaults.array("text"), Json::array());
    EXPECT_EQ(defaults.dictionary("number"), Json::object());
}

struct Conversion {
    Json stored;
    std::int64_t integer;
    double real;
    bool boolean;
};

void PrintTo(const Conversion& value, std::ostream* out) {
    *out << value.stored.dump();
}

class Conversions : public ::testing::TestWithParam<Conversion> {};

TEST_P(Conversions, NumbersAndTextsConvertLikeThePhone) {
    TemporaryDirectory temp;
    UserDefaults defaults(temp / "prefs.plist");
    ASSERT_TRUE(defaults.set("k", GetParam().stored).isOk());
    EXPECT_EQ(defaults.integer("k"), GetParam().integer);
    EXPECT_DOUBLE_EQ(defaults.doubleValue("k"), GetParam().real);
    EXPECT_EQ(defaults.boolean("k"), GetParam().boolean);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Conversions,
    ::testing::Values(Conversion{true, 1, 1.0, true}, Conversion{false, 0, 0.0, false},
                      Conversion{2.9, 2, 2.9, true}, Conversion{-3, -3, -3.0, true},
                      Conversion{0, 0, 0.0, false}, Conversion{"12", 12, 12.0, true},
                      Conversion{" 7.5kg", 7, 7.5, true}, Conversion{"YES", 0, 0.0, true},
                      Conversion{"true", 0, 0.0, true}, Conversion{"NO", 0, 0.0, false},
                      Conversion{"0", 0, 0.0, false}, Conversion{"abc", 0, 0.0, false},
                      Conversion{1e300, std::numeric_limits<std::int64_t>::max(), 1e300, true},
                      Conversion{"99999999999999999999", std::numeric_limits<std::int64_t>::max(),
                                 1e20, true}));

TEST(UserDefaults, RemoveAndNullDeleteKeys) {
    TemporaryDirectory temp;
    {
        UserDefaults defaults(temp / "prefs.plist");
        ASSERT_TRUE(defaults.set("a", "1").isOk());
        ASSERT_TRUE(defaults.set("b", "2").isOk());
        ASSERT_TRUE(defaults.synchronize().isOk());
        defaults.remove("a");
        ASSERT_TRUE(defaults.set("b", nullptr).isOk());
        defaults.remove("never-there");
        EXPECT_FALSE(defaults.contains("a"));
        EXPECT_FALSE(defaults.contains("b"));
        ASSERT_TRUE(defaults.synchronize().isOk());
    }
    EXPECT_EQ(UserDefaults(temp / "prefs.plist").dictionaryRepresentation(), Json::object());
}

TEST(UserDefaults, UnstorableValueIsRefusedAndChangesNothing) {
    TemporaryDirectory temp;
    UserDefaults defaults(temp / "prefs.plist");
    ASSERT_TRUE(defaults.set("list", Json::array({"kept"})).isOk());
    const Status refused = defaults.set("list", Json::array({"a", nullptr}));
    EXPECT_FALSE(refused.isOk());
    EXPECT_NE(refused.message().find("key 'list'"), std::string::npos) << refused.message();
    EXPECT_FALSE(defaults.set("text", "bad \xff").isOk());
    EXPECT_EQ(defaults.array("list"), Json::array({"kept"}));
    EXPECT_FALSE(defaults.contains("text"));
    EXPECT_TRUE(defaults.synchronize().isOk());
}

TEST(UserDefaults, PendingChangesAreWrittenWhenTheStoreCloses) {
    TemporaryDirectory temp;
    {
        UserDefaults defaults(temp / "prefs.plist");
        ASSERT_TRUE(defaults.set("User_TimeStamp", "").isOk());
        ASSERT_TRUE(defaults.set("Device_Token", "abcd").isOk());
    }
    UserDefaults reloaded(temp / "prefs.plist");
    EXPECT_EQ(reloaded.string("Device_Token"), "abcd");
    EXPECT_TRUE(reloaded.contains("User_TimeStamp"));
}

TEST(UserDefaults, SynchronizeWithoutChangesDoesNotWrite) {
    TemporaryDirectory temp;
    UserDefaults defaults(temp / "prefs.plist");
    EXPECT_TRUE(defaults.synchronize().isOk());
    EXPECT_FALSE(files::exists(temp / "prefs.plist"));
}

// A value set again as it stands is no change to write; a number of another
// kind (1.0 for 1) or a changed member is.
TEST(UserDefaults, SettingTheSameValueAgainLeavesNothingToWrite) {
    TemporaryDirectory temp;
    const fs::path file = temp / "prefs.plist";
    UserDefaults defaults(file);
    struct Step {
        Json value;
        bool written;
    };
    const Step steps[] = {
        {Json{{"version", "3.3.4"}, {"count", 1}}, true},
        {Json{{"version", "3.3.4"}, {"count", 1}}, false},
        {Json{{"version", "3.3.4"}, {"count", 1.0}}, true},
        {Json{{"version", "3.3.5"}, {"count", 1.0}}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value.dump());
        ASSERT_TRUE(defaults.set("App", step.value).isOk());
        if (files::exists(file))
            ASSERT_TRUE(files::remove(file).isOk());
        ASSERT_TRUE(defaults.synchronize().isOk());
        EXPECT_EQ(files::exists(file), step.written);
    }
    UserDefaults reloaded(file);
    EXPECT_EQ(reloaded.dictionary("App").dump(),
              (Json{{"version", "3.3.5"}, {"count", 1.0}}).dump());
}

TEST(UserDefaults, FailedSynchronizeKeepsTheOldFileAndRetriesLater) {
    TemporaryDirectory temp;
    UserDefaults defaults(temp / "prefs.plist");
    ASSERT_TRUE(defaults.set("small", "1").isOk());
    ASSERT_TRUE(defaults.synchronize().isOk());
    const std::string before = files::readFile(temp / "prefs.plist").valueOr("");

    ASSERT_TRUE(defaults.set("large", std::string(100000, 'x')).isOk());
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = 4096;
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    const Status failed = defaults.synchronize();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(failed.isOk());
    EXPECT_EQ(files::readFile(temp / "prefs.plist").valueOr(""), before);
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"prefs.plist"});
    ASSERT_TRUE(defaults.synchronize().isOk());
    EXPECT_EQ(UserDefaults(temp / "prefs.plist").string("large").size(), 100000u);
}

struct CorruptFile {
    const char* label;
    std::string bytes;
};

void PrintTo(const CorruptFile& value, std::ostream* out) {
    *out << value.label;
}

class CorruptDefaults : public ::testing::TestWithParam<CorruptFile> {};

TEST_P(CorruptDefaults, AreSetAsideAndTheStoreStartsEmpty) {
    ScopedVirtualClock clock;  // 2026-01-05 09:30:00 UTC
    TemporaryDirectory temp;
    const fs::path file = temp / "prefs.plist";
    std::ofstream(file, std::ios::binary) << GetParam().bytes;

    UserDefaults defaults(file);
    EXPECT_EQ(defaults.dictionaryRepresentation(), Json::object());
    const fs::path aside = temp / "prefs.plist.corrupt-20260105T093000Z";
    EXPECT_EQ(defaults.setAsideFile(), std::optional<fs::path>(aside));
    EXPECT_EQ(files::readFile(aside).valueOr("<missing>"), GetParam().bytes);
    EXPECT_FALSE(files::exists(file));

    ASSERT_TRUE(defaults.set("User_Name", "fresh").isOk());
    ASSERT_TRUE(defaults.synchronize().isOk());
    EXPECT_EQ(UserDefaults(file).string("User_Name"), "fresh");
    EXPECT_EQ(files::readFile(aside).valueOr("<missing>"), GetParam().bytes);
}

const std::string kGoodXml = [] {
    return PropertyList::toXml(Json{{"User_Name", "someone"}, {"User_Mobile", "13800000000"}})
        .valueOr("");
}();

// Binary lists may hold strings that XML, and so this store, cannot write back.
std::string binaryWithControlCharacter() {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "User_Name", plist_new_string("a\x01z"));
    char* raw = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &raw, &length);
    std::string bytes(raw, length);
    plist_to_bin_free(raw);
    plist_free(dict);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, CorruptDefaults,
    ::testing::Values(CorruptFile{"garbage", "\x13\x37 not a plist \xff\xfe"},
                      CorruptFile{"empty", ""},
                      CorruptFile{"truncatedXml", kGoodXml.substr(0, kGoodXml.size() - 30)},
                      CorruptFile{"rootIsArray", PropertyList::toXml(Json::array({1})).valueOr("")},
                      CorruptFile{"truncatedBinary", "bplist00\xd1\x01\x02"},
                      CorruptFile{"unwritableValue", binaryWithControlCharacter()}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(UserDefaults, ReadsABinaryFileAndWritesItBackAsXml) {
    TemporaryDirectory temp;
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "User_Mobile", plist_new_string("13800000000"));
    plist_dict_set_item(dict, "Count", plist_new_uint(3));
    char* raw = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &raw, &length);
    ASSERT_TRUE(files::writeAtomically(temp / "prefs.plist", std::string(raw, length)).isOk());
    plist_to_bin_free(raw);
    plist_free(dict);

    UserDefaults defaults(temp / "prefs.plist");
    EXPECT_EQ(defaults.setAsideFile(), std::nullopt);
    EXPECT_EQ(defaults.string("User_Mobile"), "13800000000");
    EXPECT_EQ(defaults.integer("Count"), 3);
    ASSERT_TRUE(defaults.set("Count", 4).isOk());
    ASSERT_TRUE(defaults.synchronize().isOk());
    EXPECT_TRUE(files::readFile(temp / "prefs.plist").valueOr("").starts_with("<?xml"));
    EXPECT_EQ(UserDefaults(temp / "prefs.plist").integer("Count"), 4);
}

TEST(UserDefaults, SecondCorruptFileAtTheSameSecondGetsItsOwnName) {
    ScopedVirtualClock clock;
    TemporaryDirectory temp;
    const fs::path file = temp / "prefs.plist";
    std::ofstream(file) << "first";
    { UserDefaults first(file); }
    std::ofstream(file) << "second";
    UserDefaults second(file);
    ASSERT_TRUE(second.setAsideFile().has_value());
    EXPECT_EQ(second.setAsideFile()->filename(), "prefs.plist.corrupt-20260105T093000Z-2");
    EXPECT_EQ(files::readFile(temp / "prefs.plist.corrupt-20260105T093000Z").valueOr(""), "first");
    EXPECT_EQ(files::readFile(*second.setAsideFile()).valueOr(""), "second");
}

TEST(UserDefaults, ConcurrentWritersAndSynchronizeLoseNothing) {
    TemporaryDirectory temp;
    constexpr int kThreads = 4;
    constexpr int kKeys = 50;
    {
        UserDefaults defaults(temp / "prefs.plist");
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&defaults, t] {
                for (int k = 0; k < kKeys; ++k) {
                    const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
                    EXPECT_TRUE(defaults.set(key, k).isOk());
                    if (k % 10 == 0) {
                        EXPECT_TRUE(defaults.synchronize().isOk());
                    }
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        ASSERT_TRUE(defaults.synchronize().isOk());
    }
    EXPECT_EQ(UserDefaults(temp / "prefs.plist").dictionaryRepresentation().size(),
              static_cast<std::size_t>(kThreads * kKeys));
}

TEST(UserDefaults, StandardStoreLivesInThePreferencesFolder) {
    TemporaryDirectory temp;
    files::setRootDirectory(temp.path());
    DeviceInfo info;
    info.deviceId = "TEST-DEVICE-000001";
    info.bundleIdentifier = "com.kovara.test";
    DeviceInfo::setCurrent(info);
    UserDefaults::resetStandard();

    EXPECT_EQ(UserDefaults::standard().file(), temp / "Preferences/com.kovara.test.plist");
    ASSERT_TRUE(UserDefaults::standard().set("User_Mobile", "13800000000").isOk());
    UserDefaults::resetStandard();  // closes, writing what is pending
    EXPECT_EQ(UserDefaults::standard().string("User_Mobile"), "13800000000");

    UserDefaults::resetStandard();
    DeviceInfo::resetCurrent();
    files::setRootDirectory({});
}

}  // namespace
}  // namespace foundation
