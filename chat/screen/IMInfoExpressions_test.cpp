// The animated-expression panel in the chat: opened from the function
// panel's item in the panel's place, an expression picked in it sent as an
// expression row, the panel drawn with two categories and while it updates
// (testdata/snapshots; UPDATE_SNAPSHOTS=1 rewrites them).

#include <gtest/gtest.h>

#include <filesystem>

#include "chat/screen/cells/IMExpCell.h"
#include "chat/screen/core/IMExpressionView.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "platform/foundation/FileManager.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/Snapshot.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "ui/controls/NavigationBarStyle.h"

namespace chatscreen {
namespace {

namespace fs = std::filesystem;
using foundation::Json;

constexpr const char* kPeer = "13800000002";

class IMInfoExpressions : public testing::IMInfoTest {
  protected:
    IMInfoExpressions() : font_(render::PangoTextMeasurer::create().value()) {}

    // The stack's pack in the expression folder, as two categories: faces
    // one to six under the pack's tabs, seven and eight under their own.
    void installPack() {
        const fs::path seed = fs::path(APP_SOURCE_DIR) / "tools/devserver/seed/expression";
        const fs::path folder = env.app().getExprfilePath();
        for (const auto& entry : fs::directory_iterator(seed)) {
            if (entry.path().filename() != IMExpressionView::kDescriptionName)
                fs::copy_file(entry.path(), folder / entry.path().filename(),
                              fs::copy_options::overwrite_existing);
        }
        const char* descs[] = {"点赞", "大笑", "大哭", "生气", "耍酷", "晕", "好的", "拜拜"};
        auto category = [&](const std::string& image, const std::string& selected, int from, int to) {
            Json list = Json::array();
            for (int i = from; i <= to; ++i)
                list.push_back({{"name", "kv_exp_0" + std::to_string(i) + ".gif"}, {"desc", descs[i - 1]}});
            return Json{{"image", image}, {"selected_image", selected}, {"suburl", "http://files.test/e/"},
                        {"list", list}}
                .dump();
        };
        const std::string text = category("kv_exp_tab.png", "kv_exp_tab_sel.png", 1, 6) + "\n" +
                                 category("kv_exp_07.gif", "kv_exp_08.gif", 7, 8) + "\n";
        ASSERT_TRUE(foundation::files::writeAtomically(folder / IMExpressionView::kDescriptionName, text).isOk());
    }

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

    ::testing::AssertionResult matches(const std::string& name) {
        navstyle::setNavigationBGImage(*nav->navigationBar());
        ui.advance(1);
        window->layoutIfNeeded();
        auto status = render::testing::matchesSnapshot(
            *window, fs::path(APP_TEST_DATA_DIR) / "snapshots" / (name + ".png"));
        if (status)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << status.message();
    }

    ui::ScopedTextMeasurer font_;
};

TEST_F(IMInfoExpressions, TheItemOpensThePanelAndAPickedExpressionIsSent) {
    installPack();
    auto* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->superview(), chat->core().functionPanel());
    EXPECT_EQ(panel->expArray().size(), 2u);
    EXPECT_TRUE(matches("chat_expression_pack_panel"));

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
    installPack();
    auto* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    panel->handleSelectSortEvent({75, 20});
    ASSERT_EQ(panel->curSelectTag(), 2);
    EXPECT_TRUE(matches("chat_expression_pack_second_category"));

    ui::testing::tap(*panel->topScrollView(), cell(*panel, 3)->frame().center());
    const auto asked = server->requestsOf("get_expression_url");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["527_action"], kExprUpdateDriving);
    EXPECT_EQ(asked[0]["527_name"], "kv_exp_07.gif");
    EXPECT_TRUE(matches("chat_expression_pack_updating"));

    // The folder lost its second category meanwhile.
    fs::remove(fs::path(env.app().getExprfilePath()) / "kv_exp_08.gif");
    ui.advance(7);
    EXPECT_FALSE(panel->isUpdateing());
    EXPECT_EQ(panel->expArray().size(), 1u);
    EXPECT_EQ(panel->expressionCells().size(), 1u);
    EXPECT_TRUE(engine_->sent.empty());
}

TEST_F(IMInfoExpressions, WithoutAPackOnlyTheUpdateCell) {
    auto* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isHasExprFile());
    EXPECT_TRUE(matches("chat_expression_pack_empty"));
}

}  // namespace
}  // namespace chatscreen
