// The catalogue's flattening, ordering, expansion and search, including the
// catalogues whose codes point a node at itself or whose parents run in a
// cycle.

#include "processes/catalogue/ShortProCatalogue.h"

#include <gtest/gtest.h>

namespace processes {
namespace {

using foundation::Json;

Json sp(const char* code, const char* name, const char* desc = "") {
    return {{"sp_code", code}, {"sp_name", name}, {"sp_desc", desc}, {"timelimit", "4320"}};
}
Json cat(const char* code, const char* name, const char* parent, Json sps = Json::array(),
         Json childs = Json::array(), const char* desc = "") {
    return {{"cat_code", code}, {"cat_name", name}, {"cat_parent_code", parent},
            {"cat_desc", desc}, {"sps", std::move(sps)}, {"childs", std::move(childs)}};
}

std::vector<std::string> ids(const NodeList& nodes) {
    std::vector<std::string> out;
    for (const auto& n : nodes)
        out.push_back(n->nodeId + (n->searchLevel.empty() ? "" : ":" + n->searchLevel));
    return out;
}

// A: nothing; B: its own process; C: a process two levels down; D: nothing
// below but an empty sub-category.
Json sample() {
    return Json::array(
        {cat("A", "空目录", "-1"),
         cat("B", "行政", "-1", Json::array({sp("B1", "会议室预订"), sp("B2", "用品申领")})),
         cat("C", "IT", "-1", Json::array(),
             Json::array({cat("C1", "网络", "C", Json::array({sp("C1a", "网络故障", "WiFi无法连接")}),
                              Json::array({cat("C11", "打印", "C1",
                                               Json::array({sp("C11a", "Printer repair")}))})),
                          cat("C2", "空的", "C")}),
             "电脑服务"),
         cat("D", "人事", "-1", Json::array(), Json::array({cat("D1", "证明", "D")}))});
}

TEST(CatalogueFlattening, NodesInPreOrderWithLevelsAndUsercounts) {
    auto c = ShortProCatalogue::fromResults(sample());
    EXPECT_EQ(ids(c.allNodes()),
              (std::vector<std::string>{"A", "B", "B1", "B2", "C", "C1", "C1a", "C11", "C11a", "C2",
                                        "D", "D1"}));
    struct Row {
        const char* code;
        int showLevel;
        int usercount;
    };
    for (const Row& r : {Row{"A", 0, 0}, Row{"B", 0, 1}, Row{"C", 0, 1}, Row{"C1", 1, 1},
                         Row{"C11", 2, 1}, Row{"C2", 1, 0}, Row{"D", 0, 0}, Row{"C11a", 3, 0}}) {
        const auto node = c.node(r.code);
        ASSERT_TRUE(node) << r.code;
        EXPECT_EQ(node->showLevel, r.showLevel) << r.code;
        EXPECT_EQ(node->usercount, r.usercount) << r.code;
    }
    EXPECT_EQ(c.process("B1")->toJson()["default_time_line"], "4320");
    EXPECT_EQ(c.process("B1")->toJson()["node_type"], "9");
    // Categories holding processes first, each group in received order.
    EXPECT_EQ(ids(c.firstNodes()), (std::vector<std::string>{"B", "C", "A", "D"}));
}

TEST(CatalogueFlattening, RepliesThatAreNotCataloguesGiveNothing) {
    for (const Json& bad : {Json(), Json("x"), Json::object(), Json::array({1, "x", nullptr})})
        EXPECT_TRUE(ShortProCatalogue::fromResults(bad).allNodes().empty()) << bad.dump();
    // A category whose members have other types reads as empty texts.
    auto c = ShortProCatalogue::fromResults(
        Json::array({{{"cat_code", 7}, {"cat_name", nullptr}, {"sps", "no"}, {"childs", 3}}}));
    ASSERT_EQ(c.allNodes().size(), 1u);
    EXPECT_EQ(c.allNodes()[0]->nodeName, "");
}

TEST(CatalogueExpansion, ChildrenInsertAndCollapseDownToTheNextPeer) {
    auto c = ShortProCatalogue::fromResults(sample());
    NodeList rows = c.firstNodes();
    auto change = c.toggle(rows, 1, false);  // C
    ASSERT_TRUE(change);
    EXPECT_TRUE(change->expanded);
    // Sub-categories holding processes first, then its own processes.
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"B", "C", "C1", "C2", "A", "D"}));
    c.toggle(rows, 2, false);  // C1
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"B", "C", "C1", "C11", "C1a", "C2", "A", "D"}));
    change = c.toggle(rows, 1, false);  // collapse C: everything below it down to A
    EXPECT_FALSE(change->expanded);
    EXPECT_EQ(change->count, 4);
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"B", "C", "A", "D"}));
    EXPECT_FALSE(c.category("C1")->isExpanded);
    // Expanding again shows the sub-category collapsed.
    c.toggle(rows, 1, false);
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"B", "C", "C1", "C2", "A", "D"}));
    // A category with nothing below expands to nothing but counts as expanded.
    change = c.toggle(rows, 4, false);  // A
    EXPECT_EQ(change->count, 0);
    EXPECT_TRUE(c.category("A")->isExpanded);
    EXPECT_FALSE(c.toggle(rows, 99, false));
    NodeList processRow{c.process("B1")};
    EXPECT_FALSE(c.toggle(processRow, 0, false));
}

TEST(CatalogueSearch, LevelsRootsAndExpandOthersGroups) {
    auto c = ShortProCatalogue::fromResults(sample());
    // Only a process three levels deep, matched ignoring case.
    NodeList rows = c.search("printer");
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"C:3"}));
    c.toggle(rows, 0, true);
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"C:3", "C1:3", "C___1"}));
    EXPECT_EQ(rows[2]->nodeName, kExpandOthers);
    c.toggle(rows, 1, true);
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"C:3", "C1:3", "C11:3", "C1___1", "C___1"}));
    c.toggle(rows, 4, true);  // the others of C
    EXPECT_EQ(rows[4]->nodeName, kCollapseOthers);
    EXPECT_EQ(ids(rows),
              (std::vector<std::string>{"C:3", "C1:3", "C11:3", "C1___1", "C___1", "C2:1"}));
    c.toggle(rows, 4, true);
    EXPECT_EQ(rows[4]->nodeName, kExpandOthers);

    // A category matched by name and a process matched by its description
    // elsewhere: the process's top category first.
    EXPECT_EQ(ids(c.search("证明")), (std::vector<std::string>{"D:2"}));
    EXPECT_EQ(ids(c.search("wifi")), (std::vector<std::string>{"C:3"}));
    Json both = sample();
    both[1]["sps"][0]["sp_desc"] = "证明材料";
    auto c2 = ShortProCatalogue::fromResults(both);
    EXPECT_EQ(ids(c2.search("证明")), (std::vector<std::string>{"B:3", "D:2"}));
    // A top category holding a matching process and a matching category is
    // listed once, as 3; the empty text finds nothing.
    EXPECT_EQ(ids(c.search("网络")), (std::vector<std::string>{"C:3"}));
    EXPECT_TRUE(c.search("").empty());
}

TEST(CatalogueFaults, ACodeSharedByACategoryAndItsProcessPointsNowhereItself) {
    // The process "X" lies in the category "X".
    auto c = ShortProCatalogue::fromResults(Json::array(
        {cat("T", "顶层", "-1", Json::array(),
             Json::array({cat("X", "同码目录", "T", Json::array({sp("X", "同码流程")}))}))}));
    EXPECT_EQ(c.category("X")->nodeName, "同码目录");
    EXPECT_EQ(c.process("X")->nodeName, "同码流程");
    EXPECT_EQ(c.category("T")->usercount, 1);
    NodeList rows = c.search("同码流程");
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"T:3"}));
    c.toggle(rows, 0, true);
    c.toggle(rows, 1, true);
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"T:3", "X:3", "X:3"}));
    EXPECT_EQ(rows[2]->type, ShortProNode::Type::kProcess);
}

TEST(CatalogueFaults, ParentsInACycleOrPointingAtThemselvesEndEveryWalk) {
    // P names Q as its parent and Q, inside P, names P; S names itself.
    auto c = ShortProCatalogue::fromResults(Json::array(
        {cat("P", "甲", "Q", Json::array(),
             Json::array({cat("Q", "乙", "P", Json::array(),
                              Json::array({cat("R", "丙", "Q", Json::array({sp("R1", "循环流程")}))}))})),
         cat("S", "自指", "S", Json::array({sp("S1", "自指流程")}))}));
    EXPECT_EQ(c.category("P")->usercount, 1);
    EXPECT_EQ(ids(c.search("循环")), (std::vector<std::string>{"P:3"}));
    EXPECT_EQ(ids(c.search("自指流程")), (std::vector<std::string>{"S:3"}));
    NodeList rows = c.firstNodes();
    c.toggle(rows, 1, false);  // S lists its process, not itself
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2]->nodeId, "S1");
}

TEST(CatalogueFaults, NestingBeyondAnyCatalogueIsCutOff) {
    Json inner = cat("L", "底", "x", Json::array({sp("Z", "深处")}));
    for (int i = 0; i < 500; ++i)
        inner = cat(("L" + std::to_string(i)).c_str(), "层", "x", Json::array(), Json::array({inner}));
    auto c = ShortProCatalogue::fromResults(Json::array({inner}));
    EXPECT_LT(c.allNodes().size(), 40u);
}

TEST(CatalogueFavourites, OnlyProcessesTakeTheFlag) {
    auto c = ShortProCatalogue::fromResults(sample());
    EXPECT_TRUE(c.setFavourite("B1", "1"));
    EXPECT_EQ(c.process("B1")->toJson()["is_fav"], "1");
    EXPECT_FALSE(c.setFavourite("B", "1"));
    EXPECT_FALSE(c.process("B2")->toJson().contains("is_fav"));
}

}  // namespace
}  // namespace processes
