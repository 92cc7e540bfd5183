#include "store/messages/MessageInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageInfoTest, NewRecordHasStyleZeroAndShowsItsDate) {
    const MessageInfo info;
    EXPECT_EQ(info.mStyle, "0");
    EXPECT_TRUE(info.isShowMsgDate);
    EXPECT_FALSE(info.mMode);
    EXPECT_FALSE(info.mPhoneJID);
    EXPECT_FALSE(info.mMessage);
    EXPECT_FALSE(info.mTDDate);
    EXPECT_FALSE(info.mICTProcessor);
}

TEST(MessageInfoTest, ListRowPutsIdAndTitleByMode) {
    struct Case {
        const char* mode;
        MessageInfo::Text roomJid;
        MessageInfo::Text phoneJid;
    };
    const Case cases[] = {
        {"chat", std::nullopt, "JID"},
        {"room", "JID", "TITLE"},
        {"gs", "TITLE", "JID"},
        {"other", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        MessageInfo info;
        info.dataBase1Mode(c.mode, "JID", "TITLE", "sub", "2024-01-01 00:00:00", "3", "1", "5");
        EXPECT_EQ(info.mMode, c.mode);
        EXPECT_EQ(info.mRoomJID, c.roomJid) << c.mode;
        EXPECT_EQ(info.mPhoneJID, c.phoneJid) << c.mode;
        EXPECT_EQ(info.mMessage, "sub");
        EXPECT_EQ(info.mLook, "3");
        EXPECT_EQ(info.mNum, "5");
    }
}

TEST(MessageInfoTest, QuestionListRowLeavesAbsentKeysUnset) {
    MessageInfo info;
    info.TDDataBase1Mode("room", "dorva_1_x", "T", "S", "D", "0", "1001", "3",
                         {{"queId", "Q1"}, {"queNo", "N1"}});
    EXPECT_EQ(info.mQueId, "Q1");
    EXPECT_EQ(info.mQueQno, "N1");
    EXPECT_FALSE(info.mQueSubtype);
    EXPECT_FALSE(info.mQueState);
}

TEST(MessageInfoTest, CopyCarriesEverythingButTheProjectFields) {
    MessageInfo info;
    info.dataBaseTCIMeeeageMode("room", "R", "P", "ID", "body", "1", "D", "1", "1", "3", "big",
                                "small", "bigName", "smallName",
                                {{"td_id", "B"},
                                 {"td_operator", "op"},
                                 {"td_optime", "5"},
                                 {"td_deadline", "dl"},
                                 {"td_processor", "pr"}});
    info.isShowMsgDate = false;
    info.mTDDate = "10:00";
    ASSERT_EQ(info.mICTDeadline, "dl");

    const MessageInfo copy = info.copy();
    EXPECT_EQ(copy.mBigImaggOrRecordName, "bigName");
    EXPECT_EQ(copy.mQueId, "B");
    EXPECT_FALSE(copy.isShowMsgDate);
    EXPECT_EQ(copy.mTDDate, "10:00");
    EXPECT_FALSE(copy.mICTOperator);
    EXPECT_FALSE(copy.mICTOptime);
    EXPECT_FALSE(copy.mICTDeadline);
    EXPECT_FALSE(copy.mICTProcessor);
}

TEST(MessageInfoTest, FavouriteLeavesModeRoomStatusAndNumberUnset) {
    MessageInfo info;
    info.dataBase6PhoneJID("P", "ID", "body", "D", "1", "2", "big", "small", "bn", "sn");
    EXPECT_EQ(info.mPhoneJID, "P");
    EXPECT_EQ(info.mFrom, "1");
    EXPECT_EQ(info.mStyle, "2");
    EXPECT_FALSE(info.mMode);
    EXPECT_FALSE(info.mRoomJID);
    EXPECT_FALSE(info.mMessageStatus);
    EXPECT_FALSE(info.mNum);
}

}  // namespace
