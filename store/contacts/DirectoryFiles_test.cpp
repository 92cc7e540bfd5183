/*
 * Tests the way from a directory answer to records: reading its members, naming the local file,
 * unpacking an archive and parsing the lines. The file tests work in a temporary directory of
 * their own, with small archives and texts written on the spot. Besides the returned status, the
 * archive tests check what is left on disk, because a refused archive must leave no extracted file
 * behind.
 */
#include "store/contacts/DirectoryFiles.h"

#include <gtest/gtest.h>

#include "platform/foundation/TemporaryDirectory.h"
#include "platform/foundation/TestZip.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"

namespace contacts {
namespace {

namespace fs = std::filesystem;
using foundation::Json;
using testing::readText;
using testing::writeText;

// A zip with the given entries (name, content), as a server might send it.
void writeZip(const fs::path& file,
              const std::vector<std::pair<std::string, std::string>>& entries) {
    // ASSERT_TRUE needs a function returning void, and a failure ends this helper, not the test
    // that called it.
    ASSERT_TRUE(foundation::testing::writeZip(file, entries).isOk());
}

TEST(DirectoryAnswerTest, OneReaderForTheAnswerInsideResultOrAtTheTop) {
    const Json nested = Json::parse(R"({"result":{"status":"0","sendnum":"25","filesize":"9",
        "filedir":"http://h/d/c_1.txt|http://h/d/c_2.txt|","filezipdir":"http://h/z/c_1.zip",
        "nowtime":"20260105093000"}})");
    const auto inside = DirectoryAnswer::read(nested);
    // The status arrives as the text "0" and is compared as a number. An absent status would fail
    // here, because an empty optional does not equal 0.
    EXPECT_EQ(inside.status, 0);
    EXPECT_EQ(inside.sendnum, "25");
    EXPECT_EQ(inside.nowtime, "20260105093000");
    // The list ends in a bar, which must not produce a third, empty URL.
    EXPECT_EQ(inside.fileUrls(),
              (std::vector<std::string>{"http://h/d/c_1.txt", "http://h/d/c_2.txt"}));
    EXPECT_EQ(inside.zipUrls(), std::vector<std::string>{"http://h/z/c_1.zip"});

    const auto top = DirectoryAnswer::read(Json::parse(R"({"status":5,"filesize":"0"})"));
    EXPECT_EQ(top.status, 5);
    EXPECT_EQ(top.filesize, "0");
    EXPECT_TRUE(top.fileUrls().empty());
    EXPECT_FALSE(DirectoryAnswer::read(Json::array()).status);
    // A status beyond any integer is no status (its conversion is undefined).
    EXPECT_FALSE(DirectoryAnswer::read(Json::parse(R"({"status":1e300})")).status);
    // A JSON 5.0 is a floating-point number, so it takes the range-checked conversion and not the
    // integer branch.
    EXPECT_EQ(DirectoryAnswer::read(Json::parse(R"({"status":5.0})")).status, 5);
}

TEST(DirectoryFilesTest, LocalNamesAreTheUserNameAndTheLastPieceAndMustBePlain) {
    const fs::path folder = "/sync";
    EXPECT_EQ(localFileForUrl(folder, "138", "http://h/dir/c_1.txt").value(), "/sync/138c_1.txt");
    // The query stays part of the local name, so URLs that differ only there get different files.
    EXPECT_EQ(localFileForUrl(folder, "138", "http://h/f?name=a.txt").value(),
              "/sync/138f?name=a.txt");
    EXPECT_FALSE(localFileForUrl(folder, "../x", "http://h/c.txt").isOk());
    // The empty user name leaves exactly ".." as the joined name. In the next case the backslash
    // counts as a folder separator.
    EXPECT_FALSE(localFileForUrl(folder, "", "http://h/..").isOk());
    EXPECT_FALSE(localFileForUrl(folder, "a\\", "b").isOk());
}

TEST(DirectoryFilesTest, RecordFilesKeepObjectLinesWithOrWithoutAFinalNewline) {
    // Three of the six lines are objects. The broken line, the empty one and the array are
    // dropped, while the object followed by a space and a carriage return is kept.
    const std::string lines =
        "{\"type\":\"0\",\"op\":\"a\"}\n"
        "not json\n"
        "\n"
        "[1,2]\n"
        "{\"type\":\"1\",\"op\":\"a\"} \r\n"
        "{\"type\":\"2\",\"op\":\"d\"}";
    // With the final newline or without it, the last record must count exactly once.
    for (const std::string& text : {lines, lines + "\n"}) {
        const auto file = readRecordText(text);
        ASSERT_EQ(file.status, RecordFileStatus::kOk);
        ASSERT_EQ(file.records.size(), 3u);
        EXPECT_EQ(file.records[2].valueOr("op"), "d");
    }
    EXPECT_EQ(readRecordText("\xEF\xBB\xBF{\"type\":\"0\"}").records.size(), 1u);
    EXPECT_EQ(readRecordText("").status, RecordFileStatus::kNoText);
    // The byte FF occurs nowhere in valid UTF-8, so the whole text is refused although it looks
    // like one JSON line.
    EXPECT_EQ(readRecordText("{\"n\":\"\xFF\"}").status, RecordFileStatus::kUnreadable);

    foundation::testing::TemporaryDirectory dir;
    EXPECT_EQ(readRecordFile(dir / "absent.txt").status, RecordFileStatus::kMissing);
    writeText(dir / "big.txt", std::string(100, 'x'));
    // The file has 100 bytes and the limit is 10: a file that is too large counts as unreadable
    // and is not cut short.
    EXPECT_EQ(readRecordFile(dir / "big.txt", 10).status, RecordFileStatus::kUnreadable);
}

TEST(DirectoryFilesTest, ExtractsOnlyTheExpectedEntryAndDeletesTheZip) {
    foundation::testing::TemporaryDirectory dir;
    const fs::path zip = dir / "138c_1.zip";
    writeZip(zip, {{"c_1.txt", "{\"type\":\"0\"}\n"}, {"other.txt", "x"}});
    // The archive on disk carries the user name "138", but the piece passed in does not, since the
    // entry inside is named after the URL alone.
    auto extracted = unzipDirectoryFile(zip, dir.path(), "c_1.zip");
    ASSERT_TRUE(extracted.isOk()) << extracted.status().message();
    EXPECT_EQ(*extracted, dir / "c_1.txt");
    EXPECT_EQ(readText(*extracted), "{\"type\":\"0\"}\n");
    EXPECT_FALSE(fs::exists(zip));
    EXPECT_FALSE(fs::exists(dir / "other.txt"));
}

TEST(DirectoryFilesTest, AHostileZipWritesNothingOutsideAndFails) {
    foundation::testing::TemporaryDirectory dir;
    const fs::path folder = dir / "sync";
    fs::create_directories(folder);
    const fs::path zip = folder / "138c_1.zip";
    // Every entry ends in the expected "c_1.txt" but carries a folder part, so this shows that
    // names are compared whole and not by their last piece.
    writeZip(zip, {{"../c_1.txt", "escaped"},
                   {"/tmp/c_1.txt", "absolute"},
                   {"sub/c_1.txt", "nested"},
                   {"..\\c_1.txt", "backslash"}});
    auto extracted = unzipDirectoryFile(zip, folder, "c_1.zip");
    EXPECT_FALSE(extracted.isOk());
    // This is where "../c_1.txt" would land when resolved from the sync folder. The two checks
    // after it cover the nested name and a name stripped of its folders.
    EXPECT_FALSE(fs::exists(dir / "c_1.txt"));
    EXPECT_FALSE(fs::exists(folder / "sub"));
    EXPECT_FALSE(fs::exists(folder / "c_1.txt"));
    // The import then reads a file that is not there: an unreadable file.
    EXPECT_EQ(readRecordFile(folder / "c_1.txt").status, RecordFileStatus::kMissing);
}

TEST(DirectoryFilesTest, RefusesOversizedEntriesAndDamagedArchives) {
    foundation::testing::TemporaryDirectory dir;
    writeZip(dir / "big.zip", {{"big.txt", std::string(4096, 'a')}});
    // The entry holds 4096 bytes against a limit of 1000. Neither the text file nor a partial one
    // may remain.
    auto big = unzipDirectoryFile(dir / "big.zip", dir.path(), "big.zip", 1000);
    EXPECT_FALSE(big.isOk());
    EXPECT_FALSE(fs::exists(dir / "big.txt"));
    EXPECT_FALSE(fs::exists(dir / "big.txt.partial"));

    // The text begins with the signature of a zip entry but no archive follows, so recognising the
    // first bytes is not enough to accept it.
    writeText(dir / "junk.zip", "PK\x03\x04 not really a zip");
    EXPECT_FALSE(unzipDirectoryFile(dir / "junk.zip", dir.path(), "junk.zip").isOk());
    // A failed unpacking keeps the download; only success deletes it.
    EXPECT_TRUE(fs::exists(dir / "junk.zip"));
}

TEST(DirectoryFilesTest, PrepareUnzipsZippedDownloadsOnly) {
    foundation::testing::TemporaryDirectory dir;
    writeText(dir / "138c_1.txt", "{}");
    // A plain download is returned under its local name, user name included. The zipped one below
    // comes back as "c_2.txt", the entry's name without the user name.
    EXPECT_EQ(prepareDirectoryFile(dir.path(), "138", "http://h/c_1.txt").value(),
              dir / "138c_1.txt");
    writeZip(dir / "138c_2.zip", {{"c_2.txt", "{}"}});
    EXPECT_EQ(prepareDirectoryFile(dir.path(), "138", "http://h/z/c_2.zip").value(),
              dir / "c_2.txt");
}

}  // namespace
}  // namespace contacts
