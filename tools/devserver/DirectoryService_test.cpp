#include "tools/devserver/DirectoryService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/TemporaryDirectory.h"
#include "tools/devserver/WireText.h"

namespace devserver {
namespace {

using foundation::Json;

constexpr std::int64_t kStart = 1767605400;  // 2026-01-05 17:30:00 China time

std::filesystem::path seedFolder() {
    return std::filesystem::path(APP_SOURCE_DIR) / "tools/devserver/seed/directory";
}

const Json& result(const Json& answer) {
    return answer.at("result");
}

std::string fileName(const std::string& url) {
    return url.substr(url.rfind('/') + 1);
}

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < list.size()) {
        auto end = list.find('|', start);
        if (end == std::string::npos)
            end = list.size();
        out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

class DirectoryServiceTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(service.load(seedFolder().string(), kStart).isOk()); }
    DirectoryService service;
    const std::string base = "http://127.0.0.1:1/";
};

TEST_F(DirectoryServiceTest, FullSyncListsTheSeedInPlainAndZippedFiles) {
    Json answer = service.query("0", "13800000001", true, base);
    ASSERT_EQ(result(answer)["status"], "0");
    EXPECT_EQ(result(answer)["nowtime"], chinaCompactTime(kStart));
    EXPECT_EQ(result(answer)["sendnum"], std::to_string(service.size()));
    auto plain = split(result(answer)["filedir"]);
    auto zipped = split(result(answer)["filezipdir"]);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(zipped.size(), 1u);
    auto text = service.file(fileName(plain[0]));
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"op\":\"a\""), std::string::npos);
    EXPECT_EQ(std::to_string(text->size()), result(answer)["filesize"]);
    auto zip = service.file(fileName(zipped[0]));
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->substr(0, 2), "PK");
}

TEST_F(DirectoryServiceTest, IncrementalSyncGetsOnlyTheChangeSetsAfterItsTime) {
    const std::string seeded = service.nowtime();
    auto first = service.addChanges(
        R"({"type":"2","op":"m","enter_code":"1000000000000001","empid":"E001","name":"张伟伟"})",
        kStart);
    ASSERT_TRUE(first.isOk());
    auto second = service.addChanges(
        R"({"type":"2","op":"d","enter_code":"1000000000000001","empid":"E005"})", kStart);
    ASSERT_TRUE(second.isOk());
    EXPECT_LT(*first, *second);  // each change set gets a later time

    Json fromSeed = service.query(seeded, "13800000001", true, base);
    EXPECT_EQ(result(fromSeed)["sendnum"], "2");
    EXPECT_EQ(split(result(fromSeed)["filedir"]).size(), 2u);
    EXPECT_EQ(result(fromSeed)["nowtime"], *second);

    Json fromFirst = service.query(*first, "13800000001", true, base);
    auto files = split(result(fromFirst)["filedir"]);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(service.file(fileName(files[0]))->find("E005"), std::string::npos);

    Json upToDate = service.query(*second, "13800000001", true, base);
    EXPECT_EQ(result(upToDate)["sendnum"], "0");
    EXPECT_EQ(result(upToDate)["filesize"], "0");
}

TEST_F(DirectoryServiceTest, ChangesShapeTheNextFullDirectory) {
    ASSERT_TRUE(
        service
            .addChanges(
                R"({"type":"0","op":"d","enter_code":"1000000000000001"})"
                "\n"
                R"({"type":"2","op":"a","enter_code":"KV002","empid":"X1","mobile":"13800000001","name":"x"})",
                kStart)
            .isOk());
    Json answer = service.query("0", "13800000001", true, base);
    auto text = service.file(fileName(split(result(answer)["filedir"])[0]));
    ASSERT_TRUE(text);
    // The enterprise took its departments and employees along; links stay.
    EXPECT_EQ(text->find("\"deptid\":\"D100\""), std::string::npos);
    EXPECT_EQ(text->find("\"empid\":\"E002\",\"enter_code\":\"1000000000000001\",\"mobile\""),
              std::string::npos);
    EXPECT_NE(text->find("\"vgrouid\""), std::string::npos);
    EXPECT_NE(text->find("KV002"), std::string::npos);
}

TEST_F(DirectoryServiceTest, StatusFollowsTheNumberAndTheDirectory) {
    struct Case {
        const char* phone;
        bool account;
        const char* status;
    } cases[] = {{"13800000001", true, "0"}, {"19900000000", false, "3"}, {"900", true, "5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phone);
        EXPECT_EQ(result(service.query("0", c.phone, c.account, base))["status"], c.status);
    }
    service.clear(kStart);
    EXPECT_EQ(result(service.query("0", "13800000001", true, base))["status"], "5");
}

TEST_F(DirectoryServiceTest, RefusesChangeSetsThatAreNotRecordLines) {
    EXPECT_FALSE(service.addChanges("", kStart).isOk());
    EXPECT_FALSE(service.addChanges("not json", kStart).isOk());
    EXPECT_FALSE(
        service.addChanges(std::string(DirectoryService::kMaxChangeBytes + 1, ' '), kStart).isOk());
}

TEST(DirectoryServiceSeed, AGenerateFileAddsTheBenchmarksDirectory) {
    foundation::testing::TemporaryDirectory seed;
    std::ofstream(seed / "generate.json")
        << R"({"employees": 300, "departments": 20, "subjectGroups": 2, "recordsPerFile": 9})";
    std::filesystem::copy(seedFolder() / "kovara_demo.txt", seed / "kovara_demo.txt");
    DirectoryService service;
    ASSERT_TRUE(service.load(seed.path().string(), kStart).isOk());
    DirectoryService demoOnly;
    ASSERT_TRUE(demoOnly.load(seedFolder().string(), kStart).isOk());
    EXPECT_GT(service.size(), demoOnly.size() + 300);
    // The seed's accounts stay employees of the demo enterprise.
    Json answer = service.query("0", "13800000001", true, "http://127.0.0.1:1/");
    EXPECT_EQ(answer["result"]["status"], "0");
}

TEST_F(DirectoryServiceTest, UnknownFilesAreNotServed) {
    EXPECT_FALSE(service.file("full_x.txt"));
    EXPECT_FALSE(service.file("../accounts.json"));
}

}  // namespace
}  // namespace devserver
