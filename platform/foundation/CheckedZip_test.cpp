#include "platform/foundation/CheckedZip.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <map>
#include <optional>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"

namespace foundation {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

struct Entry {
    std::string name;
    std::string bytes;
    // A size the header claims instead of the real one (stored, not deflated).
    std::optional<std::uintmax_t> claimedSize = std::nullopt;
};

// Entry names exactly as given, so that hostile ones can be made.
void writeArchive(const fs::path& file, const std::vector<Entry>& entries) {
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const Entry& entry : entries) {
        zip_fileinfo info{};
        const bool raw = entry.claimedSize.has_value();
        ASSERT_EQ(zipOpenNewFileInZip2(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0,
                                       nullptr, raw ? 0 : Z_DEFLATED,
                                       raw ? 0 : Z_DEFAULT_COMPRESSION, raw ? 1 : 0),
                  ZIP_OK);
        ASSERT_EQ(
            zipWriteInFileInZip(zip, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size())),
            ZIP_OK);
        if (raw) {
            const auto crc = crc32(0, reinterpret_cast<const Bytef*>(entry.bytes.data()),
                                   static_cast<uInt>(entry.bytes.size()));
            ASSERT_EQ(zipCloseFileInZipRaw64(zip, *entry.claimedSize, crc), ZIP_OK);
        } else {
            ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        }
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Every file of `folder` with its bytes.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        found[entry.path().filename().string()] = files::readFile(entry.path()).valueOr("?");
    return found;
}

ZipRules takingTexts(OtherZipEntries others) {
    ZipRules rules;
    rules.what = "test archive";
    rules.takes = [](const std::string& name) { return name.ends_with(".txt"); };
    rules.others = others;
    return rules;
}

TEST(CheckedZipTest, TakesTheChosenEntriesInArchiveOrderAndReplacesOldFiles) {
    TemporaryDirectory dir;
    writeArchive(dir / "in.zip", {{"b.txt", "bee"}, {"readme.md", "skipped"}, {"a.txt", "ay"}});
    ASSERT_TRUE(files::writeAtomically(dir / "a.txt", "old").isOk());
    auto written =
        unpackCheckedZip(dir / "in.zip", dir.path(), takingTexts(OtherZipEntries::kSkip));
    ASSERT_TRUE(written.isOk()) << written.status().message();
    EXPECT_EQ(*written, (std::vector<std::string>{"b.txt", "a.txt"}));
    auto found = filesIn(dir.path());
    found.erase("in.zip");
    EXPECT_EQ(found, (std::map<std::string, std::string>{{"a.txt", "ay"}, {"b.txt", "bee"}}));

    // Without a choice every plain name is taken; a fixed set takes just its names.
    TemporaryDirectory all;
    ZipRules everything;
    EXPECT_EQ(unpackCheckedZip(dir / "in.zip", all.path(), everything).valueOr({}).size(), 3u);
    TemporaryDirectory some;
    ZipRules named;
    named.takes = zipEntriesNamed({"a.txt", "absent.txt"});
    named.others = OtherZipEntries::kSkip;
    EXPECT_EQ(unpackCheckedZip(dir / "in.zip", some.path(), named).valueOr({}),
              std::vector<std::string>{"a.txt"});
}

// Each archive is refused as a whole: the folder keeps the archive and the
// old file it held, and gains nothing.
TEST(CheckedZipTest, RefusedArchivesLeaveTheFolderAsItWas) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        ZipRules rules = takingTexts(OtherZipEntries::kSkip);
    };
    ZipRules refuseOthers = takingTexts(OtherZipEntries::kRefuse);
    ZipRules requiring = takingTexts(OtherZipEntries::kSkip);
    requiring.required = {"must.txt"};
    ZipRules small = takingTexts(OtherZipEntries::kSkip);
    small.limits = {2, 100, 150};
    ZipRules everything;
    const std::string big(101, 'x');
    std::vector<Case> cases;
    // A name that could leave the folder refuses the archive, taken or not.
    for (const char* unsafe :
         {"../h.txt", "sub/h.txt", "/tmp/h.txt", "..\\h.txt", "h\n.txt", "../notes.md"})
        cases.push_back({unsafe, {{"h.txt", "a"}, {unsafe, "evil"}}});
    cases.insert(
        cases.end(),
        {
            {"unexpected name", {{"h.txt", "a"}, {"run.sh", "x"}}, refuseOthers},
            {"named twice", {{"h.txt", "a"}, {"h.txt", "b"}}},
            {"required name missing", {{"h.txt", "a"}}, requiring},
            {"too many entries", {{"h.txt", "a"}, {"i.txt", "b"}, {"skip.md", "c"}}, small},
            {"entry too large", {{"h.txt", big}}, small},
            {"total too large",
             {{"h.txt", std::string(80, 'a')}, {"i.txt", std::string(80, 'b')}},
             small},
            {"a partial file's name", {{"h.txt.partial", "a"}, {"h.txt", "b"}}, everything},
            {"named as the archive", {{"h.txt", "a"}, {"in.zip", "evil"}}, everything},
            {"claims more than it holds", {{"h.txt", "short", 10}}},
            {"claims less than it holds", {{"h.txt", std::string(500, 'a'), 10}}},
        });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory dir;
        writeArchive(dir / "in.zip", c.entries);
        ASSERT_TRUE(files::writeAtomically(dir / "h.txt", "old").isOk());
        const auto before = filesIn(dir.path());
        auto written = unpackCheckedZip(dir / "in.zip", dir.path(), c.rules);
        ASSERT_FALSE(written.isOk());
        EXPECT_FALSE(written.status().message().empty());
        EXPECT_EQ(filesIn(dir.path()), before);
        EXPECT_FALSE(fs::exists(dir.path().parent_path() / "h.txt"));
    }
}

TEST(CheckedZipTest, DamagedArchivesAreRefused) {
    TemporaryDirectory dir;
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += "line " + std::to_string(i) + "\n";
    writeArchive(dir / "whole.zip", {{"h.txt", lines}});
    const std::string whole = filesIn(dir.path()).at("whole.zip");
    std::string flipped = whole;
    // Inside the compressed data: the checksum disagrees.
    flipped[60] = static_cast<char>(flipped[60] ^ 0x55);

    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"last bytes missing", whole.substr(0, whole.size() - 10)},
        {"not a zip", "just text"},
        {"empty", ""},
        {"corrupt data", flipped},
    };
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        TemporaryDirectory out;
        ASSERT_TRUE(files::writeAtomically(out / "h.zip", bytes).isOk());
        EXPECT_FALSE(unpackCheckedZip(out / "h.zip", out.path(), {}).isOk());
        EXPECT_EQ(filesIn(out.path()), (std::map<std::string, std::string>{{"h.zip", bytes}}));
    }
}

}  // namespace
}  // namespace foundation
