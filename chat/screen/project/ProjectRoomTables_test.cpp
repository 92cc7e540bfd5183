/*
 * Checks the lookup functions of a project room against tables of cases: which kind of cell a row
 * gets, how tall it is, which state a row leaves the project in, and what the input panel offers.
 * Each loop walks one table and prints the inputs of a failing case, so covering a new case takes
 * one more table line. The tests share no state.
 */
#include "chat/screen/project/ProjectRoomTables.h"

#include <gtest/gtest.h>

#include "chat/screen/core/ChatCellFactory.h"

namespace projectroom {
namespace {

TEST(ProjectRowKinds, TheStageSubtypeWinsThenTheStateDecides) {
    using K = ProjectRowKind;
    // Subtype 6 gives a stage even for states 7 and 9, which mean a flow under subtype 1 and a
    // task under subtype 2. State 1 shows that both values count: a notice under subtype 1, the
    // fallback under 2.
    const struct {
        const char* subtype;
        const char* state;
        K kind;
    } cases[] = {
        {"6", "3", K::kTaskStage},   {"6", "7", K::kTaskStage},  {"6", "9", K::kTaskStage},
        {"1", "7", K::kFlow},        {"2", "9", K::kAssignTask}, {"2", "progress", K::kProgress},
        {"1", "0", K::kRoomNotice},  {"1", "2", K::kRoomNotice}, {"2", "10", K::kRoomNotice},
        {"2", "14", K::kRoomNotice}, {"1", "1", K::kRoomNotice}, {"2", "1", K::kFallback},
        {"2", "15", K::kFallback},   {"", "", K::kFallback},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(projectRowKind(c.subtype, c.state), c.kind) << c.subtype << "/" << c.state;
        MessageInfo row;
        row.mStyle = "1006";
        row.mQueSubtype = c.subtype;
        row.mQueState = c.state;
        // Stages and notices have one variant name per kind; the other kinds use the state itself,
        // so subtype 2 with state 9 gives "9" and the empty row an empty variant.
        EXPECT_EQ(projectRowVariant(row), c.kind == K::kTaskStage    ? "stage"
                                          : c.kind == K::kRoomNotice ? "notice"
                                                                     : c.state);
    }
}

TEST(ProjectRowKinds, HeightsFollowTheCellAndTheDateLine) {
    const chatcore::ChatRowMetrics metrics{};  // no sender lines, no measuring
    using K = ProjectRowKind;
    // A date line adds 20 to the height, as in 140 and 160 for a stage. A notice's stored 66
    // already counts that line, so without a date it drops to 46. The text "kovara" is no number,
    // so the kinds stored with it need a height of their own.
    const struct {
        K kind;
        bool date;
        const char* stored;
        double height;
    } cases[] = {
        {K::kTaskStage, true, "kovara", 160},  {K::kTaskStage, false, "kovara", 140},
        {K::kFlow, true, "kovara", 145},       {K::kFlow, false, "kovara", 125},
        {K::kAssignTask, true, "kovara", 145}, {K::kAssignTask, false, "kovara", 125},
        {K::kProgress, true, "kovara", 150},   {K::kProgress, false, "kovara", 130},
        {K::kRoomNotice, true, "66", 66},      {K::kRoomNotice, false, "66", 46},
        {K::kFallback, true, "80", 80},
    };
    for (const auto& c : cases) {
        MessageInfo row;
        row.mStyle = "1006";
        row.mFrom = "3";
        row.isShowMsgDate = c.date;
        row.mSmallImageURL = c.stored;
        EXPECT_DOUBLE_EQ(projectRowHeight(c.kind, row, metrics), c.height)
            << static_cast<int>(c.kind) << " date " << c.date;
    }
}

TEST(ProjectState, LiveNoticesAndStoredRowsMapToTheSameState) {
    const struct {
        const char* subtype;
        const char* state;
        std::optional<std::string> project;
    } cases[] = {
        {"1", "1", "3"},          {"1", "2", "4"},  // live closing notices
        {"1", "7", "3"},          {"1", "8", "4"},  // stored closing rows
        {"2", "7", "3"},          {"2", "8", "4"},
        {"1", "3", std::nullopt}, {"1", "5", std::nullopt},
        {"2", "1", std::nullopt}, {"2", "2", std::nullopt},  // a task step is not the project's
        {"6", "7", std::nullopt}, {"6", "8", std::nullopt},
        {"6", "2", std::nullopt},  // stages
    };
    for (const auto& c : cases)
        EXPECT_EQ(projectStateAfter(c.subtype, c.state), c.project) << c.subtype << "/" << c.state;
    EXPECT_TRUE(projectRatingOffered("3"));
    EXPECT_FALSE(projectRatingOffered("4"));
    EXPECT_FALSE(projectInputShows("4"));
    EXPECT_TRUE(projectInputShows("3"));
    EXPECT_TRUE(projectInputShows(""));
}

TEST(ProjectPanel, ItemsByStateAndRole) {
    using P = ProjectPanelItem;
    const std::vector<P> three = {P::kPictureOrVideo, P::kScanCode, P::kLocation};
    const std::vector<P> four = {P::kPictureOrVideo, P::kScanCode, P::kLocation, P::kEvaluation};
    // The evaluation item needs state 3, an offered rating and the creator together. State 4
    // empties the panel whatever the flags, and an empty state keeps the three basic items.
    const struct {
        const char* state;
        bool offered, creator;
        std::vector<P> items;
    } cases[] = {
        {"1", false, true, three}, {"3", true, true, four}, {"3", true, false, three},
        {"3", false, true, three}, {"4", true, true, {}},   {"4", false, false, {}},
        {"", false, false, three},
    };
    for (const auto& c : cases)
        EXPECT_EQ(projectPanelItems(c.state, c.offered, c.creator), c.items)
            << c.state << " offered " << c.offered << " creator " << c.creator;
}

}  // namespace
}  // namespace projectroom
