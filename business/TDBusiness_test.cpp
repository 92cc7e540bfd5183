// The form tables: their rows in order, the choice lists and what a stored
// code shows, and the rating sheet's levels.

#include "business/TDBusiness.h"

#include <gtest/gtest.h>

namespace business {
namespace {

// Reduces the rows to their names so a whole table compares against a plain list. On the way it
// expects every row's content to be empty. The check is an EXPECT, so a filled row is reported by
// its name and the list still comes out complete.
std::vector<std::string> labels(const LabelRows& rows) {
    std::vector<std::string> out;
    for (const LabelRow& row : rows) {
        EXPECT_EQ(row.infoContent, "") << row.infoName;
        out.push_back(row.infoName);
    }
    return out;
}

TEST(BusinessTables, TheLabelRowsOfEachFormInOrder) {
    const TDBusiness& t = TDBusiness::instance();
    using V = std::vector<std::string>;
    EXPECT_EQ(labels(t.getInfoAry()), (V{"客户名称", "商机名称", "商机描述", "VIP卡号", "预期合同有效期",
                                         "客户地址", "客户联系人", "客户联系电话", "更多非必填项"}));
    EXPECT_EQ(labels(t.getBusItemType()), (V{"项目业务类型", "重要程度"}));
    EXPECT_EQ(labels(t.getNeedAry()), (V{"是否支撑", "业务种类", "业务动作", "需要支撑部门", "备注"}));
    EXPECT_EQ(t.getAddNPBusiness().size(), 8u);
    const auto top = labels(t.getTopAry());
    // An ASSERT, since the lines below index up to 9: a shorter table must end the test here
    // instead of reading past its end. The sheet of 24 rows is guarded the same way.
    ASSERT_EQ(top.size(), 10u);
    EXPECT_EQ(top[0], "商机编号");
    EXPECT_EQ(top[1], "人员属地");
    EXPECT_EQ(top[9], "客户联系电话");
    const auto sheet = labels(t.getNPBusinessDetail());
    ASSERT_EQ(sheet.size(), 24u);
    EXPECT_EQ(sheet[14], "经营单元");
    EXPECT_EQ(sheet[23], "商机是否真实");
}

TEST(BusinessTables, FurtherRowsAreAppendedToTheRowsGiven) {
    // One row goes in and 15 come out, so 14 are appended: index 0 is the row given, indexes 1 to
    // 14 the further ones.
    const auto rows = TDBusiness::instance().getMoreInfoAry({{"已有", "值"}});
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[0], (LabelRow{"已有", "值"}));
    EXPECT_EQ(rows[1].infoName, "销售员编号");
    EXPECT_EQ(rows[14].infoName, "联系电话");
}

TEST(BusinessTables, AFormsEditedRowLeavesTheTableAsBuilt) {
    // The rows are a copy. Editing the copy must not show in the next getInfoAry(), or one form's
    // input would turn up in another.
    auto rows = TDBusiness::instance().getInfoAry();
    rows[0].infoContent = "岭南科技";
    EXPECT_EQ(TDBusiness::instance().getInfoAry()[0].infoContent, "");
}

TEST(BusinessTables, TheChoiceListsAndTheirSizes) {
    const TDBusiness& t = TDBusiness::instance();
    struct Case {
        ChoiceList list;
        std::size_t size;
        const char* first;
        const char* last;
    } cases[] = {
        {t.getItemType(), 8, "手机行业应用项目", "其他综合项目"},
        {t.getBusType(), 5, "4G及行业应用", "其他"},
        {t.getServerType(), 9, "党政军行业", "校园"},
        {t.getBusRanage(), 4, "本分局（县市）", "跨省"},
        {t.getPersonType(), 3, "决策人", "其他"},
        {t.getStatusAry(), 6, "非常满意", "取消"},
        {t.getNPItemStye(), 19, "综合布线", "其他"},
        {t.getNPItemNature(), 3, "IWIFI", "其他"},
        {t.getNPItemModelStyle(), 3, "纯服务类（ICT成本）", "综合类"},
        {t.getNPBusinessStatus(), 4, "售前", "竣工"},
    };
    for (const Case& c : cases) {
        // Must stop the test on a wrong size, because front() and back() on an empty list are
        // undefined.
        ASSERT_EQ(c.list.size(), c.size) << c.first;
        EXPECT_EQ(c.list.front(), c.first);
        EXPECT_EQ(c.list.back(), c.last);
    }
    EXPECT_EQ(t.getIsimportance().size(), 3u);
    EXPECT_TRUE(t.getIsimportance()[1].starts_with("重要："));
}

TEST(BusinessTables, AStoredCodeShowsItsTextOrNothing) {
    // Codes count from 1, so with 19 kinds "1" is the first and "19" the last, while "0" and "20"
    // show nothing. The whole string has to be the number: a trailing letter, a leading space, a
    // sign or more digits than an integer holds also gives an empty text.
    const ChoiceList kinds = TDBusiness::instance().getNPItemStye();
    struct Case {
        const char* code;
        const char* shown;
    } cases[] = {{"1", "综合布线"}, {"19", "其他"}, {"20", ""}, {"0", ""}, {"", ""},
                 {"-1", ""},      {"2x", ""},      {" 3", ""}, {"99999999999999999999", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(choiceText(kinds, c.code), c.shown) << c.code;
    EXPECT_EQ(yesNoOrNo("1"), "是");
    EXPECT_EQ(yesNoOrNo(""), "否");
    // An unknown code reads as "否" here, whereas flagText below gives an empty text for a code
    // that is neither "1" nor "0".
    EXPECT_EQ(yesNoOrNo("2"), "否");
    EXPECT_EQ(flagText("1", "售前", "售中"), "售前");
    EXPECT_EQ(flagText("0", "售前", "售中"), "售中");
    EXPECT_EQ(flagText("2", "是", "否"), "");
}

TEST(BusinessTables, TheRatingButtonsGiveTheLevelsFromFiveDown) {
    // Button i stands for level 5 - i: button 0 gives "5" and button 4 gives "1".
    const char* levels[] = {"5", "4", "3", "2", "1"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ratingLevelOfButton(i), std::optional<std::string>(levels[i]));
    EXPECT_EQ(ratingLevelOfButton(5), std::nullopt);  // "取消"
    EXPECT_EQ(ratingLevelOfButton(-1), std::nullopt);
}

}  // namespace
}  // namespace business
