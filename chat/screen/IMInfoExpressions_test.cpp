// The animated-expression panel in the chat: opened from the function
// panel's item in the panel's place, an expression picked in it sent as an
// expression row, and the update asking for the selected category's pack.
// Its pictures are in IMInfoSnapshot_test.cpp.

#include <gtest/gtest.h>

#include <filesystem>

#include "chat/screen/cells/IMExpCell.h"
#include "chat/screen/core/IMExpressionView.h"
#include "chat/screen/testing/ExpressionPackFolder.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "platform/ui/Label.h"
#include "platform/ui/testing/TouchSynthesizer.h"

namespace chatscreen {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPeer = "13800000002";

class IMInfoExpressions : public testing::IMInfoTest {
  protected:
    IMExpressionView* openPanel() {
        open("chat", kPeer, "王芳");
        chat->core().plusButton();
        ui.advance(1);
        chat->chatPanelItemSelected("Fun_Exp");
        ui.advance(0);
        return chat->imExpressionView();
    }
    ExpressionView* cell(IMExpressionView& panel, int tag) {
        return dynamic_cast<ExpressionView*>(panel.topScrollView()->viewWithTag(tag));
    }
};

TEST_F(IMInfoExpressions, TheItemOpensThePanelAndAPickedExpressionIsSent) {
    ASSERT_TRUE(testing::installTwoCategoryPack(env.app().getExprfilePath()));
    auto* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->superview(), chat->core().functionPanel());
    EXPECT_EQ(panel->expArray().size(), 2u);

    ui::testing::tap(*panel->topScrollView(), cell(*panel, 2)->frame().center());
    ASSERT_EQ(engine_->sent.size(), 1u);
    const auto& sent = engine_->sent[0];
    EXPECT_TRUE(sent.storedFirst);
    EXPECT_EQ(sent.to, kPeer);
    EXPECT_EQ(sent.body, "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=3|||name=kv_exp_02.gif|||desc=大笑");
    const auto row = store->GetOneMessageInfoByID(sent.messageId);
    EXPECT_EQ(row.mStyle, "6");
    EXPECT_EQ(row.mBigImageOrRecordURL, "kv_exp_02.gif");
    EXPECT_EQ(row.mBigImaggOrRecordName, "大笑");
    ASSERT_EQ(shownIds(), std::vector<std::string>{sent.messageId});
    EXPECT_NE(std::dynamic_pointer_cast<IMExpCell>(chat->core().rows().cellAt(0)), nullptr);

    // Put away, the "+" shows the items again; the item brings the same panel back.
    chat->core().putAway();
    ui.advance(1);
    chat->core().plusButton();
    ui.advance(1);
    EXPECT_EQ(panel->superview(), nullptr);
    chat->chatPanelItemSelected("Fun_Exp");
    EXPECT_EQ(chat->imExpressionView(), panel);
    EXPECT_EQ(panel->superview(), chat->core().functionPanel());
}

TEST_F(IMInfoExpressions, TheUpdateAsksForTheSelectedCategoryAndRebuilds) {
    ASSERT_TRUE(testing::installTwoCategoryPack(env.app().getExprfilePath()));
    auto* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    panel->handleSelectSortEvent({75, 20});
    ASSERT_EQ(panel->curSelectTag(), 2);

    ui::testing::tap(*panel->topScrollView(), cell(*panel, 3)->frame().center());
    const auto asked = server->requestsOf("get_expression_url");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["527_action"], kExprUpdateDriving);
    EXPECT_EQ(asked[0]["527_name"], "kv_exp_07.gif");

    // The folder lost its second category meanwhile.
    fs::remove(fs::path(env.app().getExprfilePath()) / "kv_exp_08.gif");
    ui.advance(7);
    EXPECT_FALSE(panel->isUpdateing());
    EXPECT_EQ(panel->expArray().size(), 1u);
    EXPECT_EQ(panel->expressionCells().size(), 1u);
    EXPECT_TRUE(engine_->sent.empty());
}

}  // namespace
}  // namespace chatscreen
