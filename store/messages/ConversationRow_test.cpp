#include "store/messages/ConversationRow.h"

#include <gtest/gtest.h>

#include "store/messages/MessageInfo.h"

namespace {

// The list's row places the id and the title as the full record does, so a
// row read for the list and a record read for the chat name the same peer.
TEST(ConversationRowTest, PutsIdAndTitleByModeAsTheRecordDoes) {
    for (const char* mode : {"chat", "room", "gs", "other"}) {
        MessageInfo record;
        record.dataBase1Mode(mode, "JID", "TITLE", "sub", "2024-01-01 00:00:00", "3", "1", "5");
        const auto row = ConversationRow::fromColumns(mode, "JID", "TITLE", "sub",
                                                      "2024-01-01 00:00:00", "3", "1", "5");
        EXPECT_EQ(row.mode(), mode);
        EXPECT_EQ(row.roomJID(), record.mRoomJID.value_or("")) << mode;
        EXPECT_EQ(row.phoneJID(), record.mPhoneJID.value_or("")) << mode;
        EXPECT_EQ(row.message(), "sub");
        EXPECT_EQ(row.date(), "2024-01-01 00:00:00");
        EXPECT_EQ(row.look(), "3");
        EXPECT_EQ(row.style(), "1");
        EXPECT_EQ(row.num(), "5");
        EXPECT_EQ(row.queId(), "");
        EXPECT_EQ(ConversationRow::of(record), row) << mode;
    }
}

TEST(ConversationRowTest, KeepsEveryFieldApartIncludingEmptyAndLongOnes) {
    const std::string longText(70000, 'x');  // past any 16-bit offset
    const auto row = ConversationRow::fromColumns(
        "room", "r@conference", "", longText, "", "12", "1001", "",
        {.queId = "Q1", .queSubtype = "51", .queNo = "N-1", .queState = "4"});
    EXPECT_EQ(row.roomJID(), "r@conference");
    EXPECT_EQ(row.phoneJID(), "");
    EXPECT_EQ(row.message(), longText);
    EXPECT_EQ(row.date(), "");
    EXPECT_EQ(row.look(), "12");
    EXPECT_EQ(row.style(), "1001");
    EXPECT_EQ(row.num(), "");
    EXPECT_EQ(row.queId(), "Q1");
    EXPECT_EQ(row.queSubtype(), "51");
    EXPECT_EQ(row.queNo(), "N-1");
    EXPECT_EQ(row.queState(), "4");

    // A copy or a move keeps its own texts.
    ConversationRow copy = row;
    ConversationRow moved = std::move(copy);
    EXPECT_EQ(moved, row);
    EXPECT_EQ(moved.queState(), "4");

    // Unset texts of a record read as empty.
    MessageInfo record;
    record.mMode = "chat";
    const auto fromRecord = ConversationRow::of(record);
    EXPECT_EQ(fromRecord.mode(), "chat");
    EXPECT_EQ(fromRecord.phoneJID(), "");
    EXPECT_EQ(fromRecord.style(), "0");
    EXPECT_EQ(ConversationRow().style(), "");
}

}  // namespace
