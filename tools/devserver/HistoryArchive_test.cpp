#include "tools/devserver/HistoryArchive.h"

#include <gtest/gtest.h>
#include <unzip.h>

#include <map>

#include "platform/foundation/TemporaryDirectory.h"

namespace devserver {
namespace {

constexpr std::string_view kDomain = "kovara.local";
constexpr std::string_view kConference = "conference.kovara.local";

ArchivedMessage chat(std::string from, std::string to, std::string id, std::string body,
                     std::int64_t stamp) {
    return {from + "@kovara.local/phone", to + "@kovara.local", "chat", id, body, stamp};
}

std::vector<std::string> ids(const std::vector<ArchiveLine>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines)
        out.push_back(line.id);
    return out;
}

std::map<std::string, std::string> unzipAll(const std::filesystem::path& path) {
    std::map<std::string, std::string> entries;
    unzFile zip = unzOpen64(path.c_str());
    if (!zip)
        return entries;
    for (int more = unzGoToFirstFile(zip); more == UNZ_OK; more = unzGoToNextFile(zip)) {
        char name[256];
        unz_file_info64 info;
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        std::string content(info.uncompressed_size, '\0');
        unzOpenCurrentFile(zip);
        if (!content.empty())
            unzReadCurrentFile(zip, content.data(), content.size());
        unzCloseCurrentFile(zip);
        entries[name] = content;
    }
    unzClose(zip);
    return entries;
}

TEST(HistoryArchiveTest, LineFormat) {
    ArchiveLine line{1767605400, "ID-1", "13800000001", "13800000002", "你好"};
    EXPECT_EQ(formatArchiveLine(line),
              "2026-01-05 17:30:00###ID-1###13800000001###13800000002###5L2g5aW9\n");
}

TEST(HistoryArchiveTest, ChatLinesKeepOnlyTheConversation) {
    const std::vector<ArchivedMessage> messages = {
        chat("a", "b", "m3", "third", 300),
        chat("b", "a", "m1", "first", 100),
        chat("a", "c", "other-peer", "x", 150),
        chat("b", "a", "receipt", "m1_feedback_msg@@@kovara-vesko@@@v1.0|||subtype=1", 160),
        chat("a", "b", "m2", "second", 200),
        chat("a", "b", "m2", "second again", 210),  // the same id twice
        chat("a", "b", "bad###id", "x", 220),       // would break the line
        chat("a", "b", "empty", "", 230),           // no body
        {"a@elsewhere.org", "b@kovara.local", "chat", "foreign", "x", 240},
        {"a@kovara.local", "b@kovara.local", "groupchat", "room", "x", 250},
        chat("a", "b", "late", "x", 5000),
    };
    auto lines = chatLines(messages, "a", "b", kDomain, TimeWindow{0, 1000});
    EXPECT_EQ(ids(lines), (std::vector<std::string>{"m1", "m2", "m3"}));
    EXPECT_EQ(lines[0].sender, "b");
    EXPECT_EQ(lines[0].receiver, "a");
    EXPECT_EQ(lines[1].body, "second");

    auto everyone = chatLines(messages, "a", "", kDomain, TimeWindow{});
    EXPECT_EQ(ids(everyone), (std::vector<std::string>{"m1", "other-peer", "m2", "m3", "late"}));
}

TEST(HistoryArchiveTest, RoomLinesTakeTheSenderFromEitherCopy) {
    const std::vector<ArchivedMessage> messages = {
        // A copy from the room names the writer by nick, "<user>_<resource>".
        {"r1@conference.kovara.local/b_phone", "a@kovara.local/phone", "groupchat", "g1", "hi",
         100},
        // The writer's message to the room, and a copy of it: one line.
        {"a@kovara.local", "r1@conference.kovara.local", "groupchat", "g2", "yo", 200},
        {"r1@conference.kovara.local/a_x", "a@kovara.local/phone", "groupchat", "g2", "yo", 201},
        {"b@kovara.local", "r2@conference.kovara.local", "groupchat", "g3", "other room", 150},
        {"r1@conference.kovara.local/名字", "a@kovara.local", "groupchat", "g4", "odd nick", 160},
        {"r1@conference.kovara.local", "a@kovara.local", "groupchat", "subject", "s", 170},
        {"b@kovara.local", "a@kovara.local", "chat", "c1", "chat", 180},
    };
    auto lines = roomLines(messages, "r1", kConference, TimeWindow{});
    ASSERT_EQ(ids(lines), (std::vector<std::string>{"g1", "g2"}));
    EXPECT_EQ(lines[0].sender, "b");
    EXPECT_EQ(lines[0].receiver, "r1");
    EXPECT_EQ(lines[1].sender, "a");

    EXPECT_EQ(ids(roomLines(messages, "", kConference, TimeWindow{})),
              (std::vector<std::string>{"g1", "g3", "g2"}));
}

TEST(HistoryArchiveTest, ZipHoldsTheNamedFiles) {
    foundation::testing::TemporaryDirectory dir;
    auto path = dir / "h.zip";
    ASSERT_TRUE(writeZip(path, {{"p2p_h.txt", "line 1\nline 2\n"}, {"group_h.txt", ""}}).isOk());
    auto entries = unzipAll(path);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries["p2p_h.txt"], "line 1\nline 2\n");
    EXPECT_EQ(entries["group_h.txt"], "");
}

TEST(HistoryArchiveTest, ZipIntoAMissingFolderFailsCleanly) {
    foundation::testing::TemporaryDirectory dir;
    EXPECT_FALSE(writeZip(dir / "missing" / "h.zip", {{"a.txt", "x"}}).isOk());
}

}  // namespace
}  // namespace devserver
