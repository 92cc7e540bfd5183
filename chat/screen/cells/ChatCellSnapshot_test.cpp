// Every kind of text row, own and received, in each status a user can see,
// drawn with the app's font and pictures and compared with the reference
// pictures in testdata/snapshots (UPDATE_SNAPSHOTS=1 rewrites them).

#include <gtest/gtest.h>

#include "chat/screen/cells/IMExpCell.h"
#include "chat/screen/cells/IMFallbackCell.h"
#include "chat/screen/cells/IMFileCell.h"
#include "chat/screen/cells/IMRoomCell.h"
#include "chat/screen/cells/IMTextCell.h"
#include "chat/screen/cells/MyViewSingleton.h"
#include "chat/screen/cells/testing/FakeChatCellServices.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/ImageResources.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/Snapshot.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace {

const std::filesystem::path kImages =
    std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images";

// Received avatars arrive as the default picture, as for a peer without one.
class SnapshotServices : public FakeChatCellServices {
  public:
    void loadAvatar(const std::shared_ptr<ui::Button>& button, const std::string& jid) override {
        FakeChatCellServices::loadAvatar(button, jid);
        button->setBackgroundImage(media::ImageResources::shared().imageNamed("Default_Avatar"));
    }
    void loadAvatar(const std::shared_ptr<ui::ImageView>& view, const std::string& jid) override {
        FakeChatCellServices::loadAvatar(view, jid);
        view->setImage(media::ImageResources::shared().imageNamed("Default_Avatar"));
    }
    // Expressions come from the stack's pack.
    std::optional<media::AnimatedImage> expressionPicture(const std::string& name) override {
        const auto path = std::filesystem::path(APP_SOURCE_DIR) / "tools/devserver/seed/expression" / name;
        auto bytes = foundation::files::readFile(path);
        if (!bytes.isOk())
            return std::nullopt;
        auto animation = media::decodeAnimatedGif(*bytes);
        if (!animation.isOk())
            return std::nullopt;
        return std::move(*animation);
    }
    std::optional<std::int64_t> documentSize(const std::string&, const std::string& name) override {
        if (name == "这里有.docx")
            return 3 * 1024 * 1024 + 1234;
        return std::nullopt;
    }
    std::shared_ptr<ui::View> nameLine(const std::string& mobile) override {
        auto label = std::make_shared<ui::Label>();
        label->setFont(ui::Font::boldSystem(13));
        label->setTextColor(ui::Color::gray());
        label->setText(mobile == "13900000003" ? "市场部_李四" : "研发部_张三");
        label->sizeToFit();
        return label;
    }
};

struct Row {
    std::string from;
    std::string text;
    std::string style = "1";
    std::string status = "1";
    std::string mode = "chat";
    bool date = false;
    std::string big = "kovara";
    // "file" or "expression": the cell of those rows; else by style.
    std::string kind;
    std::string small = "kovara";
};

class ChatCellSnapshots : public ::testing::Test {
  protected:
    ChatCellSnapshots() : font_(render::PangoTextMeasurer::create().value()) {
        previous_ = media::ImageResources::shared().folder();
        media::ImageResources::shared().reset(kImages, 2);
        MyViewSingleton::instance().setIMBubbleR({});
        MyViewSingleton::instance().setIMBubbleL({});
    }
    ~ChatCellSnapshots() override {
        MyViewSingleton::instance().setIMBubbleR({});
        MyViewSingleton::instance().setIMBubbleL({});
        media::ImageResources::shared().reset(previous_, 2);
    }

    // The rows stacked as a chat shows them, each as tall as it needs.
    std::shared_ptr<ui::View> column(const std::vector<Row>& rows) {
        auto page = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 10});
        page->setBackgroundColor(ui::Color::rgb255(235, 235, 240));
        double y = 0;
        for (const Row& row : rows) {
            MessageInfo info;
            info.mMode = row.mode;
            info.mPhoneJID = row.mode == "room" && row.from == "2" ? "13900000003" : "13900000002";
            info.mMessageID = "id";
            info.mMessage = row.text;
            info.mMessageStatus = row.from == "1" ? row.status : "model_0";
            info.mStyle = row.style;
            info.mFrom = row.from;
            info.mBigImageOrRecordURL = row.big;
            info.mTDDate = "09:30";
            info.mSmallImageURL = row.small;
            info.isShowMsgDate = row.date;
            std::shared_ptr<ChatCell> cell;
            if (row.kind == "file")
                cell = std::make_shared<IMFileCell>();
            else if (row.kind == "expression")
                cell = std::make_shared<IMExpCell>();
            else if (row.style == "4" || row.from == "4")
                cell = std::make_shared<IMRoomCell>();
            else if (row.style == "11")
                cell = std::make_shared<IMFallbackCell>();
            else
                cell = std::make_shared<IMTextCell>();
            cell->setFrame({0, 0, 320, 400});
            cell->setComeFrom("iPhone");
            cell->setMyAvatar(media::ImageResources::shared().imageNamed("Default_Avatar"));
            cell->setMInfo(info);
            cell->beganToLayout();
            double bottom = 0;
            for (const auto& view : cell->myContentView()->subviews())
                if (!view->isHidden())
                    bottom = std::max(bottom, view->frame().maxY());
            const double height = bottom + cell->myContentView()->frame().y() + 10;
            cell->setFrame({0, 0, 320, height});
            cell->beganToLayout();
            // The table places its rows; a cell lays itself out at the origin.
            cell->setFrame({0, y, 320, height});
            page->addSubview(cell);
            y += height;
        }
        page->setFrame({0, 0, 320, y});
        return page;
    }

    ::testing::AssertionResult matches(ui::View& view, const std::string& name) {
        auto status = render::testing::matchesSnapshot(
            view, std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / (name + ".png"), 2);
        if (status)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << status.message();
    }

    ui::testing::UiTestEnvironment ui;
    ui::ScopedTextMeasurer font_;
    std::filesystem::path previous_;
    std::shared_ptr<SnapshotServices> services = std::make_shared<SnapshotServices>();
    ScopedChatCellServices installed{services};
};

TEST_F(ChatCellSnapshots, OwnTextRowsInEveryStatus) {
    auto page = column({
        {"1", "发送中的消息", "1", "0", "chat", true},
        {"1", "已送达服务器", "1", "1"},
        {"1", "对方已收到", "1", "2"},
        {"1", "对方已读", "1", "3"},
        {"1", "发送失败了，点红色标记重发", "1", "4"},
        {"1", "一条很长的消息，会在两百点的宽度里按字符换行，直到写完为止。", "1", "1"},
        {"1", "你好[微笑][感谢] 看 https://www.kovara.cn 吧", "1", "1"},
        {"1", "", "22", "1"},
        {"1", "report.pdf", "11", "1"},
    });
    EXPECT_TRUE(matches(*page, "text_rows_own"));
}

TEST_F(ChatCellSnapshots, ReceivedTextRows) {
    auto page = column({
        {"2", "你好，我是张三", "1", "", "chat", true},
        {"2", "群里的消息带着部门和名字", "1", "", "room"},
        {"2", "@王五 请看 #周报# [真棒]", "1", "", "gs"},
        {"2", "", "22", "", "gs"},
        {"2", "", "10", "", "gs"},
        {"2", "未知类型的消息", "9999", "", "gs"},
    });
    EXPECT_TRUE(matches(*page, "text_rows_received"));
}

TEST_F(ChatCellSnapshots, NoticeAndCallRows) {
    auto page = column({
        {"3", "张三邀请李四、王五加入了群聊", "4", "", "room", true},
        {"5001", "问题已由专家接单，请耐心等待回复", "4", "", "chat"},
        {"4", "", "4", "", "chat", false, "Call_Make"},
        {"4", "", "4", "", "chat", false, "Call_missed"},
    });
    EXPECT_TRUE(matches(*page, "notice_and_call_rows"));
}

std::string documentBody(const std::string& name, const std::string& size) {
    return "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=8|||url=group1/M00/00/04/d0c.pdf|||name=" +
           name + "|||size=" + size;
}

TEST_F(ChatCellSnapshots, DocumentRowsOwnAndReceived) {
    Row sending{"1", documentBody("季度报告.pdf", "2048"), "11", "0", "chat", true};
    Row sent{"1", documentBody("会议纪要.docx", "48213"), "11", "1"};
    Row failed{"1", documentBody("预算.xlsx", "1048576"), "11", "4"};
    Row received{"2", documentBody("产品介绍.pptx", "5242880"), "8", "", "room"};
    Row unsized{"2", "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=8|||url=group1/M00/00/04/"
                     "x.zip|||name=这里有.docx", "8", "", "chat"};
    Row noCopy{"2", "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=8|||url=kovara|||name=没有.txt",
               "8", "", "chat"};
    for (Row* row : {&sending, &sent, &failed, &received, &unsized, &noCopy})
        row->kind = "file";
    auto page = column({sending, sent, failed, received, unsized, noCopy});
    EXPECT_TRUE(matches(*page, "document_rows"));
}

TEST_F(ChatCellSnapshots, ExpressionRowsOwnAndReceived) {
    std::vector<Row> rows = {
        {"1", "", "6", "0", "chat", true, "kv_exp_01.gif"},
        {"1", "", "6", "1", "chat", false, "kv_exp_02.gif"},
        {"1", "", "6", "4", "chat", false, "kv_exp_03.gif"},
        {"2", "", "6", "", "room", false, "kv_exp_04.gif"},
        // A received expression this phone lacks: the loading picture.
        {"2", "", "6", "", "chat", false, "missing.gif"},
    };
    for (Row& row : rows) {
        row.kind = "expression";
        row.small = "NO";
    }
    auto page = column(rows);
    EXPECT_TRUE(matches(*page, "expression_rows"));
}

}  // namespace
