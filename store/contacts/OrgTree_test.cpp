#include "store/contacts/OrgTree.h"

#include <gtest/gtest.h>

namespace contacts {
namespace {

using Strings = std::vector<std::string>;

// Departments of enterprise "E" below province "P", as rows in table order.
struct Dept {
    const char* id;
    const char* parent;
    const char* name;
    const char* seq;
};

OrgTree buildTree(std::initializer_list<Dept> rows, const std::string& province = "P") {
    OrgTree tree;
    tree.addEnterprise("E", "公司");
    for (const auto& row : rows) {
        const std::string path = std::string(",") + province + "," + row.id + ",";
        tree.addDepartment("E", row.id, std::string(row.parent), std::string(row.name),
                           std::string(row.seq), path, province);
    }
    return tree;
}

TEST(OrgTreeTest, AChildReadBeforeItsParentEndsUpBelowIt) {
    OrgTree tree = buildTree({{"D2", "D1", "测试组", "1"}, {"D1", "P", "研发部", "1"}});
    const auto* entry = tree.enterprise("E");
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->dptTree.count("D1"), 1u);
    const DeptNode* parent = entry->dptTree.at("D1");
    EXPECT_EQ(parent->dptName, "研发部");
    ASSERT_TRUE(parent->dptTree);
    EXPECT_EQ(parent->dptTree->at("D2")->dptName, "测试组");
    EXPECT_EQ(tree.findDeptByCode("E", "D1"), (Strings{"D1", "D2"}));
    EXPECT_EQ(tree.getTDDeptNameByOrgCode("E", "D2"), "测试组");
}

TEST(OrgTreeTest, LoopsOfParentCodesEndAndStayOutOfTheTree) {
    OrgTree tree = buildTree({{"A", "B", "甲", "1"},
                              {"B", "A", "乙", "1"},
                              {"S", "S", "自己", "1"},
                              {"T", "P", "顶", "1"}});
    const auto* entry = tree.enterprise("E");
    EXPECT_EQ(entry->dptTree.size(), 1u);  // only T reaches the province
    EXPECT_EQ(tree.findDeptByCode("E", "A"), (Strings{"A", "B"}));
    EXPECT_EQ(tree.findDeptByCode("E", "S"), Strings{"S"});
    EXPECT_EQ(tree.findDeptByName("甲").at("E"), (Strings{"A", "B"}));

    DeptNode* a = tree.node("E", "A");
    a->dptCount = "2";
    tree.node("E", "B")->dptCount = "3";
    EXPECT_EQ(countAllEmps(*a), 5);
    EXPECT_EQ(a->dptCntAll, "5");
    DeptNode* self = tree.node("E", "S");
    self->dptCount = "1";
    EXPECT_EQ(countAllEmps(*self), 1);
}

TEST(OrgTreeTest, ADeepChainIsWalkedWithoutRecursion) {
    OrgTree tree;
    tree.addEnterprise("E", "公司");
    constexpr int kDepth = 20000;
    for (int i = 0; i < kDepth; ++i) {
        const std::string id = "D" + std::to_string(i);
        const std::string parent = i == 0 ? "P" : "D" + std::to_string(i - 1);
        tree.addDepartment("E", id, parent, id, "0", std::nullopt, "P");
        tree.node("E", id)->dptCount = "1";
    }
    EXPECT_EQ(tree.findDeptByCode("E", "D0").size(), static_cast<std::size_t>(kDepth));
    EXPECT_EQ(countAllEmps(*tree.node("E", "D0")), kDepth);
}

TEST(OrgTreeTest, ListsSortBySequenceAsWholeNumbers) {
    OrgTree tree = buildTree({{"D10", "P", "十", "10"},
                              {"D9", "P", "九", "9"},
                              {"Dx", "P", "无", "abc"},
                              {"Dm", "P", "负", "-1"},
                              {"C2", "D9", "二", " 2x"},
                              {"C1", "D9", "一", "1"}});
    Strings order;
    for (const auto& item : tree.getHighestDeptListInfoByOrgCode("E"))
        order.push_back(item["deptid"]);
    EXPECT_EQ(order, (Strings{"Dm", "Dx", "D9", "D10"}));
    const auto children = tree.getDeptListInfoByOrgCode("E", "D9");
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]["dptCode"], "C1");
    EXPECT_EQ(children[1]["dptPcode"], "D9");
    EXPECT_TRUE(tree.getDeptListInfoByOrgCode("E", "none").empty());
    EXPECT_TRUE(tree.getHighestDeptListInfoByOrgCode("none").empty());
    EXPECT_EQ(sequenceValue(std::string("+7")), 7);
    EXPECT_EQ(sequenceValue(std::nullopt), 0);
}

TEST(OrgTreeTest, TheProvinceDecidesWhatIsTopLevel) {
    OrgTree tree = buildTree({{"P", "", "省公司", "1"}, {"D1", "P", "部门", "1"}});
    EXPECT_EQ(tree.enterprise("E")->dptTree.count("P"), 0u);
    EXPECT_EQ(tree.enterprise("E")->dptTree.count("D1"), 1u);
    EXPECT_NE(tree.node("E", "P"), nullptr);

    OrgTree noProvince = buildTree({{"D1", "P", "部门", "1"}, {"D0", "", "顶", "1"}}, "");
    EXPECT_EQ(noProvince.getHighestDeptListInfoByOrgCode("E").size(), 1u);
    EXPECT_EQ(noProvince.departmentCount(), 3u);  // D1, its placeholder parent P, D0
}

TEST(OrgTreeTest, TheTopLevelDepartmentsAreEveryRegionOfTheUsersProvince) {
    // Regions of two provinces, the province's own record, a region's
    // department, and regions listed out of sequence.
    const std::initializer_list<Dept> rows = {{"44", "", "广东省公司", "1"},
                                              {"0755", "44", "深圳分公司", "2"},
                                              {"020", "44", "广州分公司", "1"},
                                              {"020100", "020", "技术支持部", "1"},
                                              {"0756", "44", "珠海分公司", "5"},
                                              {"0757", "44", "佛山分公司", "3"},
                                              {"010", "11", "北京分公司", "1"}};
    struct Case {
        const char* province;
        Strings ids;
        Strings names;
    } cases[] = {
        {"44", {"020", "0755", "0757", "0756"}, {"广州分公司", "深圳分公司", "佛山分公司", "珠海分公司"}},
        {"11", {"010"}, {"北京分公司"}},
        {"", {"44"}, {"广东省公司"}},  // no province known: only parentless departments
        {"31", {}, {}},
    };
    for (const Case& c : cases) {
        OrgTree tree = buildTree(rows, c.province);
        Strings ids, names;
        for (const auto& item : tree.getHighestDeptListInfoByOrgCode("E")) {
            ids.push_back(item.value("deptid", ""));
            names.push_back(item.value("deptname", ""));
            EXPECT_TRUE(item.contains("dptSeq")) << c.province;
        }
        EXPECT_EQ(ids, c.ids) << c.province;
        EXPECT_EQ(names, c.names) << c.province;
        EXPECT_TRUE(tree.getHighestDeptListInfoByOrgCode("other").empty()) << c.province;
    }
}

TEST(OrgTreeTest, NameSearchListsEachSubtreeOnceWhenTheParentComesFirst) {
    OrgTree tree = buildTree({{"D1", "P", "Sales 华东", "1"},
                              {"D2", "D1", "sales 上海", "1"},
                              {"D3", "P", "研发", "2"}});
    const auto found = tree.findDeptByName("SALES");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.at("E"), (Strings{"D1", "D2"}));
    EXPECT_TRUE(tree.findDeptByName("").empty());
    EXPECT_TRUE(tree.findDeptByName("财务").empty());
}

TEST(OrgTreeTest, AllDepartmentsBelowATopLevelOneByGroupPath) {
    OrgTree tree;
    tree.addEnterprise("E", "公司");
    tree.addDepartment("E", "D1", std::string("P"), "一", "1", ",P,D1,", "P");
    tree.addDepartment("E", "D2", std::string("D1"), "二", "1", ",P,D1,D2,", "P");
    tree.addDepartment("E", "D3", std::string("D2"), "三", "1", ",P,D1,D2,D3,", "P");
    const auto below = tree.getAllDeptListByOrgCode("E", "D1", "P");
    ASSERT_EQ(below.size(), 2u);
    EXPECT_EQ(below[0]["dptCode"], "D2");
    EXPECT_TRUE(below[0].contains("dptTree"));
    EXPECT_TRUE(tree.getAllDeptListByOrgCode("E", "D2", "P").empty());
    EXPECT_EQ(tree.getProfessionalListInfoByDeptID("E", "D1", {"D3", "X", "D1"}),
              (Strings{"D1", "D3"}));
    const auto records = tree.getDeptListInfoByOrgCode("E", Strings{"D3", "X", "D1"}, false);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["dept_type_1"], "1");
    EXPECT_FALSE(
        tree.getDeptListInfoByOrgCode("E", Strings{"D1"}, true)[0].contains("dept_type_1"));
}

TEST(OrgTreeTest, PruningCountsDropEmptyDepartmentsFromTheirParent) {
    OrgTree tree =
        buildTree({{"D1", "P", "一", "1"}, {"D2", "D1", "有人", "1"}, {"D3", "D1", "空", "2"}});
    tree.node("E", "D2")->dptCount = "4";
    auto& top = tree.treeDict().at("E").dptTree;
    EXPECT_EQ(countAllEmpsExt(*tree.node("E", "D1"), top), 4);
    EXPECT_EQ(tree.node("E", "D1")->dptTree->count("D3"), 0u);
    EXPECT_EQ(tree.node("E", "D1")->dptCntAll, "4");
    EXPECT_EQ(top.count("D1"), 1u);
}

TEST(OrgTreeTest, SubjectGroupsByCode) {
    OrgTree tree;
    tree.addSubjectGroup({"V2", "1001", "网络", "2", {}, {}});
    tree.addSubjectGroup({"V1", "1001", "无线", "1", {}, {}});
    const auto info = tree.getVirtualListInfoByEnCode({"V2", "V1", "none"});
    ASSERT_EQ(info["virtualArr"].size(), 2u);
    EXPECT_EQ(info["virtualArr"][0]["dptCode"], "V1");
    EXPECT_EQ(info["virtualDic"]["V2"]["dptName"], "网络");
    EXPECT_FALSE(info["virtualDic"].contains("none"));
    const auto all = tree.getVirtualList();
    EXPECT_EQ(all[0]["OrgLevelKey"], "0");
    EXPECT_EQ(all[0]["deptdesc"], "");
}

}  // namespace
}  // namespace contacts
