// The function panel's items and the input bar per kind of chat, mode and
// work-item state.

#include "chat/screen/IMInfoFunctionItems.h"

#include <gtest/gtest.h>

namespace chatscreen {
namespace {

using F = FunctionItem;
// The same number stands inside the room id used below, which is what makes this user the asker.
// Change one without the other and the rows expecting Urge, Cancel, Close or Reopen fail.
constexpr const char* kMe = "13800000003";

// One row of the table: the work item's fields first, then the plan expected of them. The last two
// members have defaults, so only rows that expect closeActions or enableAgain spell them out.
struct Case {
    const char* name;
    int viewType;
    bool question;  // isShowQuestionMsg with a question id
    const char* mode;
    const char* state;
    const char* firstExp;
    bool rateExpert;
    bool inputShown;
    std::vector<F> items;
    bool closeActions = false;
    bool enableAgain = false;
};

// Order matters, since the plans are compared as whole vectors and the code adds these four ahead
// of the state's own items.
const std::vector<F> kBase = {F::Picture, F::Scan, F::Location, F::Shake};

// Works on a copy, so kBase stays as it is for the other rows. base({F::Close}) gives five items,
// and base({}) just the four.
std::vector<F> base(std::initializer_list<F> more) {
    std::vector<F> items = kBase;
    items.insert(items.end(), more);
    return items;
}

class FunctionItemsTable : public ::testing::TestWithParam<Case> {};

// Builds a work item from the row, plans it for kMe and compares the fields of the plan.
TEST_P(FunctionItemsTable, OffersTheItemsOfTheState) {
    const Case& c = GetParam();
    chatcore::ChatWorkItem item;
    item.imViewType = c.viewType;
    item.isShowQuestionMsg = c.question;
    item.queId = c.question ? "Q1" : "";
    item.imMode = c.mode;
    item.imJID = "dorva_1_13800000003_0_1_1";
    item.queState = c.state;
    item.firstExp = c.firstExp;
    item.isRateExpert = c.rateExpert;
    const auto plan = updateFunctionScrollView(item, kMe);
    EXPECT_EQ(plan.inputShown, c.inputShown);
    // A hidden plan's items are compared only when closeActions is expected too, because an ended
    // short process is hidden yet still has its base items laid out.
    if (c.inputShown || c.closeActions)
        EXPECT_EQ(plan.items, c.items);
    EXPECT_EQ(plan.closeActions, c.closeActions);
    EXPECT_EQ(plan.enableAgain, c.enableAgain);
    // Holds for every row, as each one is a question or has a view type with a branch of its own.
    EXPECT_FALSE(plan.plainChat);
}

// Each row's name becomes part of its test's name, so it must be unique and made of letters and
// digits. Some rows pin one condition by differing from a neighbour in a single field:
// "QuestionReturnedToMe" has kMe as firstExp where "QuestionReturnedWithAnotherExpert" has another
// number, and so expects Reopen and enableAgain instead of Urge. "QuestionInAnUnknownMode" uses
// "pub", which earns no base items but still gets the asker's three.
INSTANTIATE_TEST_SUITE_P(
    States, FunctionItemsTable,
    ::testing::Values(
        Case{"QuestionUnassigned", 2, true, "room", "0", "", false, true, base({F::Cancel, F::Close})},
        Case{"QuestionHandled", 2, true, "room", "1", "13800000002", false, true,
             base({F::Urge, F::Cancel, F::Close})},
        Case{"QuestionUrgentStates", 0, true, "room", "96", "", false, true,
             base({F::Urge, F::Cancel, F::Close})},
        Case{"QuestionAwaitingClosing", 2, true, "room", "2", "13800000002", false, true,
             base({F::Cancel, F::Close, F::Reopen})},
        Case{"QuestionStatusSix", 2, true, "room", "6", "13800000002", false, true,
             base({F::Cancel, F::Close, F::Reopen})},
        Case{"QuestionReturnedWithAnotherExpert", 2, true, "room", "4", "13800000002", false, true,
             base({F::Urge, F::Cancel, F::Close})},
        Case{"QuestionReturnedToMe", 2, true, "room", "4", kMe, false, true,
             base({F::Cancel, F::Close, F::Reopen}), false, true},
        Case{"QuestionReturnedWithoutExpert", 2, true, "room", "4", "", false, true,
             base({F::Cancel, F::Close, F::Reopen}), false, true},
        Case{"QuestionClosed", 2, true, "room", "3", "13800000002", false, false, {}},
        Case{"QuestionCancelled", 0, true, "room", "5", "", false, false, {}},
        Case{"QuestionOtherState", 2, true, "room", "7", "", false, true, base({})},
        Case{"QuestionInAnUnknownMode", 2, true, "pub", "1", "", false, true,
             {F::Urge, F::Cancel, F::Close}},
        Case{"ShortProcessNew", 3, false, "room", "0", "", false, true, base({F::Cancel, F::Close})},
        Case{"ShortProcessHandled", 3, false, "room", "1", "", false, true,
             base({F::Urge, F::Cancel, F::Close})},
        Case{"ShortProcessFiveWithoutHandler", 3, false, "room", "5", "", false, true,
             base({F::Cancel, F::Close})},
        Case{"ShortProcessFiveWithHandler", 3, false, "room", "5", "13800000002", false, true, base({})},
        Case{"ShortProcessEnded", 3, false, "room", "3", "", false, false, kBase, true},
        Case{"ShortProcessReturned", 3, false, "room", "4", "", false, false, kBase, true},
        Case{"BusinessOpen", 4, false, "room", "0", "", false, true, base({})},
        Case{"BusinessToRate", 4, false, "room", "17", "", false, true, base({F::Close})},
        Case{"BusinessRated", 4, false, "room", "18", "", false, false, {}},
        Case{"BusinessClosed", 4, false, "room", "3", "", false, false, {}},
        Case{"ExpertGroupRated", 1, false, "room", "0", "", false, false, {}},
        Case{"ExpertGroupRoomToRate", 1, false, "room", "0", "", true, true, base({F::Close})},
        Case{"ExpertGroupSendToRate", 1, false, "gs", "0", "", true, true, base({F::Rate})},
        Case{"ExpertGroupChatToRate", 1, false, "chat", "0", "", true, true, base({})}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Only the mode and the id are set, so the item matches no kind and reaches the last branch. The
// items are not compared, as the screen keeps its own full panel for such a chat.
TEST(FunctionItems, PlainChatsKeepTheScreensOwnPanel) {
    chatcore::ChatWorkItem item;
    item.imMode = "chat";
    item.imJID = "13800000002";
    const auto plan = updateFunctionScrollView(item, kMe);
    EXPECT_TRUE(plan.plainChat);
    EXPECT_TRUE(plan.inputShown);
}

TEST(FunctionItems, TheExpertInTheAskersRoomIsOfferedNoneOfTheAskersOperations) {
    // The room names its asker; the expert keeps what any member may send.
    const struct {
        const char* state;
        const char* firstExp;
        bool inputShown;
    } cases[] = {{"0", "", true},   {"1", "13800000002", true},  {"96", "13800000002", true},
                 {"2", "13800000002", true}, {"4", "13800000002", true}, {"4", "", true},
                 {"3", "13800000002", false}};
    // State "3" hides the bar before anyone asks who the user is, so it is hidden for the expert
    // as well.
    for (const auto& c : cases) {
        chatcore::ChatWorkItem item;
        item.imViewType = 2;
        item.isShowQuestionMsg = true;
        item.queId = "Q1";
        item.imMode = "room";
        item.imJID = "dorva_1_13800000003_0_1_1";
        item.queState = c.state;
        item.firstExp = c.firstExp;
        // The expert's number differs from the one in the room id, so planning stops right after
        // the base items.
        const auto plan = updateFunctionScrollView(item, "13800000002");
        EXPECT_EQ(plan.inputShown, c.inputShown) << c.state;
        if (c.inputShown)
            EXPECT_EQ(plan.items, kBase) << c.state;
        // Both "4" rows would turn this on if the asker check came later: an empty firstExp and
        // one equal to the user's number each lead to the reopen case.
        EXPECT_FALSE(plan.enableAgain) << c.state;
    }
}

// Pairs each accepted state with near misses: "4" passes without an expert and fails with one. "6"
// is refused as it stands; questionChatState turns it into "2", which is accepted.
TEST(FunctionItems, ReopenIsOfferedInTwoAndInFourWithoutAnExpert) {
    struct Row {
        const char* state;
        const char* expert;
        bool offered;
    };
    for (const Row& r : {Row{"2", "13800000002", true}, Row{"4", "", true}, Row{"4", "13800000002", false},
                         Row{"1", "", false}, Row{"3", "", false}, Row{"6", "", false}}) {
        // A fresh item for each row, so nothing carries over from the row before.
        chatcore::ChatWorkItem item;
        item.queState = r.state;
        item.firstExp = r.expert;
        // The state and expert are printed because a failed EXPECT lets the loop go on, and the
        // message must say which row it was.
        EXPECT_EQ(canReopenQuestion(item), r.offered) << r.state << " " << r.expert;
    }
}

}  // namespace
}  // namespace chatscreen
