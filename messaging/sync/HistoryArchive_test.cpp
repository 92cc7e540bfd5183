/*
 * Checks the archive steps on real files in temporary folders: names by sync type, unpacking, and
 * the splits into lines and fields. The unpacking tests compare the whole folder listing
 * afterwards, so a stray file fails them as surely as a wrong status.
 */
#include "messaging/sync/HistoryArchive.h"

#include <gtest/gtest.h>

#include <fstream>

#include "messaging/sync/testing/HistoryZip.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"

namespace messaging::sync {
namespace {

namespace fs = std::filesystem;
using testing::writeZip;

// Sorted, because a directory iterator promises no order.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be read gives a marker text, so a comparison fails with a readable value.
std::string contentOf(const fs::path& file) {
    auto text = foundation::files::readFile(file);
    return text ? *text : "<missing>";
}

TEST(HistoryArchiveTest, FileNamesFollowTheSyncType) {
    EXPECT_EQ(archiveBaseName("a1b2.zip"), "a1b2");
    // The first "." ends the base name, not the last, so ".tar" goes as well.
    EXPECT_EQ(archiveBaseName("a1b2.tar.gz"), "a1b2");
    const auto room = archiveFilesFor(kSynGroup, "base");
    ASSERT_EQ(room.size(), 1u);
    EXPECT_EQ(room[0].fileType, "syn_group");
    EXPECT_EQ(room[0].name, "base.txt");
    const auto all = archiveFilesFor(kSynAll, "base");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].fileType, "syn_all_chat");
    EXPECT_EQ(all[0].name, "p2p_base.txt");
    EXPECT_EQ(all[1].fileType, "syn_all_group");
    EXPECT_EQ(all[1].name, "group_base.txt");
}

TEST(HistoryArchiveTest, UnpacksOnlyTheExpectedFilesAndReplacesOldOnes) {
    foundation::testing::TemporaryDirectory dir;
    const fs::path zip = dir / "h1.zip";
    // The archive lies in the folder it is unpacked into, so it appears in the listing below; the
    // unexpected readme.md must not.
    ASSERT_TRUE(writeZip(zip, {{"readme.md", "ignored"}, {"h1.txt", "lines\n"}}).isOk());
    ASSERT_TRUE(foundation::files::writeAtomically(dir / "h1.txt", "old").isOk());
    ASSERT_TRUE(handleInZipPath(zip, dir.path(), {"h1.txt"}).isOk());
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"h1.txt", "h1.zip"}));
    EXPECT_EQ(contentOf(dir / "h1.txt"), "lines\n");
}

// Each archive is refused as a whole and leaves nothing but itself behind.
TEST(HistoryArchiveTest, HostileArchivesAreRefusedWithNothingWritten) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    // 5000 bytes against the entry limit of 4096 set below, so this entry is refused for its size
    // alone.
    const std::string big(5000, 'x');
    // Where the good h.txt comes first, a refusal caused by the second entry must still leave no
    // h.txt behind.
    const std::vector<Case> cases = {
        {"climbing name", {{"h.txt", "a\n"}, {"../h.txt", "evil"}}},
        {"folder", {{"h.txt", "a\n"}, {"sub/h.txt", "evil"}}},
        {"absolute", {{"/tmp/h.txt", "evil"}, {"h.txt", "a\n"}}},
        {"backslash", {{"h.txt", "a\n"}, {"..\\h.txt", "evil"}}},
        {"control character", {{"h.txt", "a\n"}, {"h\n.txt", "evil"}}},
        {"huge entry", {{"h.txt", big}}},
        {"named twice", {{"h.txt", "a\n"}, {"h.txt", "b\n"}}},
    };
    ArchiveLimits limits;
    limits.maxEntryBytes = 4096;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        foundation::testing::TemporaryDirectory dir;
        const fs::path zip = dir / "h.zip";
        ASSERT_TRUE(writeZip(zip, c.entries).isOk());
        EXPECT_FALSE(handleInZipPath(zip, dir.path(), {"h.txt"}, limits).isOk());
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"h.zip"}));
        // "../h.txt" would land in the parent folder, which the listing above does not cover.
        EXPECT_FALSE(fs::exists(dir.path().parent_path() / "h.txt"));
    }
}

TEST(HistoryArchiveTest, DamagedArchivesAreRefused) {
    foundation::testing::TemporaryDirectory dir;
    const fs::path zip = dir / "h.zip";
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += testing::archiveLine("2026-01-01 10:00:00", "id" + std::to_string(i), "a", "b",
                                      "text " + std::to_string(i));
    ASSERT_TRUE(writeZip(zip, {{"h.txt", lines}}).isOk());
    const std::string whole = contentOf(zip);

    // A zip ends with a directory record of at least 22 bytes, so losing the last 10 already
    // breaks it, although the compressed data is whole.
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"last bytes missing", whole.substr(0, whole.size() - 10)},
        {"not a zip", "just text"},
        {"empty", ""},
        // A flipped byte inside the compressed data: the checksum disagrees.
        {"corrupt data",
         [&] {
             std::string s = whole;
             // A local zip header takes 30 bytes plus 5 for the name "h.txt". Without an extra
             // field the data begins at byte 35, so byte 60 lies inside it.
             s[60] = static_cast<char>(s[60] ^ 0x55);
             return s;
         }()},
    };
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        // A new folder for each case, so a file left by one cannot hide in the listing of the
        // next.
        foundation::testing::TemporaryDirectory out;
        ASSERT_TRUE(foundation::files::writeAtomically(out / "h.zip", bytes).isOk());
        EXPECT_FALSE(handleInZipPath(out / "h.zip", out.path(), {"h.txt"}).isOk());
        EXPECT_EQ(namesIn(out.path()), (std::vector<std::string>{"h.zip"}));
    }
}

TEST(HistoryArchiveTest, EveryLineIsReadTheLastOneWithoutItsLineFeedToo) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Only the line feed splits: a carriage return stays at the end of its line, and an empty line
    // between two feeds is kept.
    const std::vector<Case> cases = {
        {"", {}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a\r", "b\r"}},
        {"a\n\nb\n", {"a", "", "b"}},
    };
    foundation::testing::TemporaryDirectory dir;
    for (const auto& c : cases) {
        ASSERT_TRUE(foundation::files::writeAtomically(dir / "f.txt", c.text).isOk());
        auto read = getMessageArrayByPath(dir / "f.txt");
        ASSERT_TRUE(read.isOk());
        // The views point into the result, which stays alive while they are copied.
        EXPECT_EQ(std::vector<std::string>(read->lines.begin(), read->lines.end()), c.lines)
            << c.text;
    }
    EXPECT_FALSE(getMessageArrayByPath(dir / "missing.txt").isOk());
}

TEST(HistoryArchiveTest, ALineHasExactlyFiveFields) {
    struct Case {
        const char* line;
        bool ok;
    };
    // An empty fifth field still counts, so a trailing separator passes. With four "#" in a row
    // the first three separate, which makes the second field "#i".
    const std::vector<Case> cases = {
        {"t###i###s###r###b", true},      {"t###i###s###r", false},
        {"t###i###s###r###b###x", false}, {"", false},
        {"t###i###s###r###", true},       {"t####i###s###r###b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitArchiveLine(c.line).has_value(), c.ok) << c.line;
    const auto fields = splitArchiveLine("t###i###s###r###b");
    EXPECT_EQ((*fields)[0], "t");
    EXPECT_EQ((*fields)[4], "b");
}

}  // namespace
}  // namespace messaging::sync
