// The award screen's amounts against the balance, choosing one, and the
// button.

#include "questions/chat/TDAwardViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "questions/chat/testing/QuestionChatTest.h"

namespace questions {
namespace {

// Builds the award view on its own, without its screen, and records what its button sends. The
// handler appends to a list rather than keeping one value, so a test can tell nothing sent from
// one amount sent and from a second call.
class Award : public testing::QuestionChatTest {
  protected:
    std::shared_ptr<TDAwardView> make(const std::string& balance, std::vector<std::string> amounts) {
        auto view = std::make_shared<TDAwardView>(ui::Rect{0, 0, 320, 504}, balance, kExpert,
                                                  std::move(amounts), env.app());
        view->handleAwardBtnEvent = [this](const std::string& money) { chosen.push_back(money); };
        return view;
    }
    // Gives one flag per label the view made, so comparing with an expected list also checks how
    // many labels there are: five amounts expect just three flags.
    std::vector<bool> tappable(const TDAwardView& view) {
        std::vector<bool> out;
        for (const auto& label : view.amountLabels())
            out.push_back(view.isTappable(*label));
        return out;
    }
    std::vector<std::string> chosen;
};

// In these rows the balance line and a disabled button go together: both appear when there are
// amounts but none can be tapped. An empty amount list gives neither, so the button stays enabled
// there.
TEST_F(Award, AmountsAgainstTheBalance) {
    struct Row {
        const char* name;
        const char* balance;
        std::vector<std::string> amounts;
        std::vector<bool> tappable;
        bool balanceLine;
        bool enabled;
    };
    // The decimal row pins that the balance is not rounded up: with 10.8 the 10 can be tapped,
    // while 11 cannot.
    const Row rows[] = {
        {"Fifteen", "15", {"5", "10", "20"}, {true, true, false}, false, true},
        {"Three", "3", {"5", "10"}, {false, false}, true, false},
        {"FiveAmountsShowThree", "100", {"1", "2", "3", "4", "5"}, {true, true, true}, false, true},
        {"NoAmounts", "15", {}, {}, false, true},
        {"BalanceNoNumber", "abc", {"5"}, {false}, true, false},
        {"DecimalBalance", "10.8", {"10", "11"}, {true, false}, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto view = make(r.balance, r.amounts);
        EXPECT_EQ(tappable(*view), r.tappable);
        EXPECT_EQ(view->balanceLine() != nullptr, r.balanceLine);
        // EXPECT_EQ does not end the test when it fails, so the line is checked again before its
        // text is read.
        if (view->balanceLine())
            EXPECT_EQ(view->balanceLine()->text(), "对不起,您的余额不足,无法进行打赏");
        EXPECT_EQ(view->awqrdBtn()->isEnabled(), r.enabled);
    }
}

// Taps 10 and then 5. The second tap has to move both the selection and the colour, and one press
// of the button then sends just "5".
TEST_F(Award, TheLastChoiceIsSent) {
    auto view = make("15", {"5", "10"});
    view->tapEvent(*view->amountLabels()[1]);
    view->tapEvent(*view->amountLabels()[0]);
    EXPECT_EQ(view->selectLabel(), view->amountLabels()[0].get());
    EXPECT_EQ(view->amountLabels()[0]->backgroundColor(), ui::Color::rgb255(200, 96, 77));
    EXPECT_EQ(view->amountLabels()[1]->backgroundColor(), ui::Color::white());
    view->awqrdBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(chosen, std::vector<std::string>{"5"});
}

// An empty amount list leaves the button enabled, so the press does arrive; it must end in the
// alert and not in the handler.
TEST_F(Award, NothingChosenAsksForAnAmount) {
    auto view = make("15", {});
    view->awqrdBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(lastAlert(), "请选择打赏金额");
}

TEST_F(Award, TheTitleNamesTheExpert) {
    openQuestion("3", kExpert);
    auto award = std::make_shared<TDAwardViewController>(env.app(), server);
    award->receiverPhone = kExpert;
    award->haveMoney = "15";
    award->chooseMoneyArray = {"5"};
    nav->pushViewController(award, false);
    settle();
    EXPECT_EQ(award->title(), "打赏" + env.app().getNameByMobile(kExpert));
    // Going back has to uncover the same chat screen that the award screen was pushed over.
    award->gobackAction();
    ui.advance(1);
    EXPECT_EQ(nav->topViewController(), chat.get());
}

}  // namespace
}  // namespace questions
