#include "tools/dirgen/DirectoryGenerator.h"

#include <gtest/gtest.h>

#include "app/MySingleton.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "store/contacts/ContactsServices.h"
#include "store/contacts/DirectoryFiles.h"
#include "store/contacts/DirectoryImport.h"

namespace dirgen {
namespace {

namespace fs = std::filesystem;

// The generated directory must be the one the app indexes by default.
TEST(DirectoryGeneratorTest, TheDefaultEnterpriseIsTheAppsDefault) {
    EXPECT_EQ(std::string(kDefaultEnterCode), MySingleton::Configuration{}.tdDefaultEnterCode);
}

Options small() {
    Options options;
    options.enterprises = 2;
    options.departments = 25;
    options.employees = 40;
    options.subjectGroups = 3;
    options.recordsPerFile = 30;
    options.baseUrl = "http://127.0.0.1:9/dir";
    return options;
}

TEST(DirectoryGeneratorTest, TheSameOptionsGiveTheSameDirectory) {
    EXPECT_EQ(directoryLines(small()), directoryLines(small()));
    Options other = small();
    other.seed = 2;
    EXPECT_NE(directoryLines(small()), directoryLines(other));
    EXPECT_EQ(mobileOfEmployee(42), "13900000042");
}

TEST(DirectoryGeneratorTest, WritesTheDownloadFormatTheStoreReads) {
    foundation::testing::TemporaryDirectory dir;
    auto written = writeDirectory(small(), dir.path());
    ASSERT_TRUE(written.isOk()) << written.status().message();
    const auto answer = contacts::DirectoryAnswer::read(written->answer);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.sendnum, std::to_string(written->records));
    EXPECT_EQ(answer.nowtime, "20260105093000");
    const auto urls = answer.fileUrls();
    ASSERT_EQ(urls.size(), written->textFiles.size());
    EXPECT_EQ(urls[0], "http://127.0.0.1:9/dir/c_1.txt");
    EXPECT_EQ(answer.zipUrls().size(), urls.size());
    EXPECT_TRUE(fs::exists(dir / "answer.json"));

    // Every line is a record of a known type, added; parents come first.
    std::size_t records = 0;
    std::array<std::size_t, 6> byType{};
    for (const auto& name : written->textFiles) {
        const auto file = contacts::readRecordFile(dir / name);
        ASSERT_EQ(file.status, contacts::RecordFileStatus::kOk);
        records += file.records.size();
        const auto selection = contacts::selectForFullImport(file.records);
        for (std::size_t t = 0; t < byType.size(); ++t)
            byType[t] += selection.byType[t].size();
    }
    EXPECT_EQ(records, written->records);
    EXPECT_EQ(byType, (std::array<std::size_t, 6>{2, 25, 40, 3, 40, 2}));

    // Each zip holds its own text file, as the importer expects.
    fs::copy_file(dir / "c_1.zip", dir / "userc_1.zip");
    auto unpacked = contacts::prepareDirectoryFile(dir.path(), "user",
                                                   urls[0].substr(0, urls[0].size() - 4) + ".zip");
    ASSERT_TRUE(unpacked.isOk()) << unpacked.status().message();
    EXPECT_EQ(contacts::readRecordFile(*unpacked).records.size(), 30u);
}

}  // namespace
}  // namespace dirgen
