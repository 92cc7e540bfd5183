// Every kind of text row, own and received, in each status a user can see,
// drawn with the app's font and pictures and compared with the reference
// pictures in testdata/snapshots (UPDATE_SNAPSHOTS=1 rewrites them).

#include <gtest/gtest.h>

#include "chat/screen/cells/IMExpCell.h"
#include "chat/screen/cells/IMFallbackCell.h"
#include "chat/screen/cells/IMLocationCell.h"
#include "chat/screen/cells/TDVideoCell.h"
#include "chat/screen/cells/IMRecCell.h"
#include "chat/screen/cells/IMPicCell.h"
#include "chat/screen/cells/IMFileCell.h"
#include "chat/screen/cells/IMRoomCell.h"
#include "chat/screen/cells/IMTextCell.h"
#include "chat/screen/cells/MyViewSingleton.h"
#include "chat/screen/cells/testing/FakeChatCellServices.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageResources.h"
#include "platform/media/SampleMedia.h"
#include "platform/video/Video.h"
#include "platform/video/testing/TestClips.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace {

// Turns short tables of Row values into pages of laid-out chat cells and checks each page as one
// picture. column() fills a MessageInfo from a Row, picks the cell class, lays the cell out once
// to measure it and again at its final height, then stacks it on the page, which matches()
// compares at scale 2. The fixture sets up shared state first (text measurer, image folder, bubble
// pictures, cell services), so a test must change its services before it calls column(). The
// reference pictures depend on row order and on the field values, so changing either changes the
// picture.
const std::filesystem::path kImages =
    std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images";

// Received avatars arrive as the default picture, as for a peer without one.
class SnapshotServices : public DefaultAvatarCellServices {
  public:
    // Just one name has a size here: 3 * 1024 * 1024 + 1234 = 3146962 bytes.
    // DocumentRowsOwnAndReceived uses that name for a row whose body has no size field, and
    // another name to get the empty answer.
    std::optional<std::int64_t> documentSize(const std::string&, const std::string& name) override {
        if (name == "这里有.docx")
            return 3 * 1024 * 1024 + 1234;
        return std::nullopt;
    }
    // Makes a new label at each call. The number ending in 3 is the one column() gives to received
    // rows in "room" mode; other numbers fall to the second name, so the two names tell the modes
    // apart in the picture.
    std::shared_ptr<ui::View> nameLine(const std::string& mobile) override {
        auto label = std::make_shared<ui::Label>();
        label->setFont(ui::Font::boldSystem(13));
        label->setTextColor(ui::Color::gray());
        label->setText(mobile == "13900000003" ? "市场部_李四" : "研发部_张三");
        label->sizeToFit();
        return label;
    }
    // Empty until a test fills it. VideoRows points it at a temporary folder before building its
    // cells.
    std::string pictureFolder() override { return pictures; }
    std::string pictures;
};

// Rows are written as brace lists filled by position, so the order of the fields is part of each
// table below. A field added or moved in the middle shifts the later values; where the types still
// match, the compiler stays silent and the picture changes.
struct Row {
    std::string from;
    std::string text;
    std::string style = "1";
    std::string status = "1";
    std::string mode = "chat";
    bool date = false;
    std::string big = "kovara";
    // The small-picture field: an expression row's played mark, a voice
    // row's listened mark.
    std::string small = "kovara";
    // Voice rows: the length, whether the clip is here, and the wave step
    // shown while it plays (0: at rest).
    std::string length = "kovara";
    // Decides what the clip finder in column() answers: a path when true, nothing when false.
    bool clip = true;
    int playing = 0;
    // Location and video rows: the address, or the preview's file name.
    std::string smallName = "kovara";
    // Picture rows: the thumbnail and the size line.
    ui::Image picture = {};
    // Used for style "2" rows only; column() hands it to the picture cell beside the thumbnail.
    std::string size = "0 KB";
    // "file" or "expression": the cell of those rows; else by style.
    std::string kind = {};
};

// Expression files from the app's resources, as the app finds them.
class ResourceExpServices : public IMExpCellServices {
  public:
    // Looks for the file under kImages and answers the literal "NO_Path" when it does not exist,
    // so a row can show an expression that is not there just by naming an absent file.
    std::string expressionPath(const std::string& name) override {
        const auto path = kImages / name;
        return std::filesystem::exists(path) ? path.string() : "NO_Path";
    }
    // Does nothing, so a request for a package brings no answer and the row keeps the look it has
    // without one.
    void requestExpressionPackage(const std::string&, const std::string&) override {}
    void expressionPlayed(const std::string&) override {}
};

// Sets smallName without spelling out the four fields before it (small, length, clip, playing), so
// location and video tables can stop at big. The row is taken by value, which lets callers pass a
// brace list directly.
Row withSmall(Row row, std::string small) {
    row.smallName = std::move(small);
    return row;
}

class ChatCellSnapshots : public ::testing::Test {
  protected:
    // The old folder is read before reset() replaces it, as the destructor needs it to put things
    // back. The two bubble pictures are emptied here and again at the end, so one set by another
    // test does not get into these pages, nor one of these into later tests.
    ChatCellSnapshots() : font_(render::PangoTextMeasurer::create().value()) {
        previous_ = media::ImageResources::shared().folder();
        media::ImageResources::shared().reset(kImages, 2);
        MyViewSingleton::instance().setIMBubbleR({});
        MyViewSingleton::instance().setIMBubbleL({});
    }
    // Runs before the members are destroyed, so the measurer and the services are still installed
    // while the pictures are put back.
    ~ChatCellSnapshots() override {
        MyViewSingleton::instance().setIMBubbleR({});
        MyViewSingleton::instance().setIMBubbleL({});
        media::ImageResources::shared().reset(previous_, 2);
    }

    // The rows stacked as a chat shows them, each as tall as it needs.
    std::shared_ptr<ui::View> column(const std::vector<Row>& rows) {
        // The height of 10 is a placeholder; the real one is set at the end, when the heights of
        // the rows are added up.
        auto page = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 10});
        page->setBackgroundColor(ui::Color::rgb255(235, 235, 240));
        double y = 0;
        for (const Row& row : rows) {
            MessageInfo info;
            info.mMode = row.mode;
            // Only received rows in "room" mode get the second number, which
            // SnapshotServices::nameLine() turns into the other name.
            info.mPhoneJID = row.mode == "room" && row.from == "2" ? "13900000003" : "13900000002";
            info.mMessageID = "id";
            info.mMessage = row.text;
            // The status of a row counts for own rows alone. Others get "model_0", which is why
            // the received tables can leave the field empty.
            info.mMessageStatus = row.from == "1" ? row.status : "model_0";
            info.mStyle = row.style;
            info.mFrom = row.from;
            info.mBigImageOrRecordURL = row.big;
            // For location and video rows the field keeps its default, so a value given as small
            // in such a row has no effect.
            if (row.style != "7" && row.style != "0005")
                info.mSmallImageURL = row.small;
            info.mSmallImageNameOrRecordTime = row.smallName;
            // Video rows carry big in both fields: {"1", "", "0005", "0", "chat", true, "512000"}
            // puts "512000" here as well as in mBigImageOrRecordURL. Other rows put their text
            // here.
            info.mBigImaggOrRecordName = row.style == "0005" ? row.big : row.text;
            info.mTDDate = "09:30";
            info.isShowMsgDate = row.date;
            std::shared_ptr<ChatCell> cell;
            // The order of the tests matters. kind comes first because a document row may have
            // style "11", which would otherwise choose the fallback cell: "report.pdf" with style
            // "11" and no kind gets IMFallbackCell, the same style with kind "file" gets
            // IMFileCell. Styles without a branch, such as "22" or "9999", end at IMTextCell.
            if (row.kind == "file")
                cell = std::make_shared<IMFileCell>();
            else if (row.kind == "expression")
                cell = std::make_shared<IMExpCell>();
            else if (row.style == "4" || row.from == "4")
                cell = std::make_shared<IMRoomCell>();
            else if (row.style == "11")
                cell = std::make_shared<IMFallbackCell>();
            else if (row.style == "7")
                cell = std::make_shared<IMLocationCell>();
            else if (row.style == "0005")
                cell = std::make_shared<TDVideoCell>();
            else if (row.style == "3") {
                auto voice = std::make_shared<IMRecCell>();
                // Answers for the clip without a real file. The flag is captured by value because
                // the cell lives on in the page after the table of rows, often a temporary, is
                // gone.
                voice->setClipFinder([clip = row.clip](const MessageInfo&) {
                    return clip ? std::optional<std::filesystem::path>("clip.caf") : std::nullopt;
                });
                // Replaces the smallName set above, as voice rows keep their length in this field.
                // It has to happen before setMInfo() hands the record to the cell.
                info.mSmallImageNameOrRecordTime = row.length;
                cell = voice;
            }
            else if (row.style == "2") {
                auto picture = std::make_shared<IMPicCell>();
                // The thumbnail and the size line come straight from the row, so a picture row
                // needs no download or file on disk.
                picture->setIpcMessagePic(row.picture);
                picture->setIpcSizeText(row.size);
                cell = picture;
            }
            else if (row.style == "6")
                cell = std::make_shared<IMExpCell>();
            else
                cell = std::make_shared<IMTextCell>();
            // 400 is a provisional height for the first layout; the real one is worked out from
            // the result.
            cell->setFrame({0, 0, 320, 400});
            cell->setComeFrom("iPhone");
            cell->setMyAvatar(media::ImageResources::shared().imageNamed("Default_Avatar"));
            cell->setMInfo(info);
            // An expression cell takes one more step: its services are set first, then
            // beganToSetExpCell() runs, both after the record is in and before the first layout.
            if (auto* expression = dynamic_cast<IMExpCell*>(cell.get())) {
                expression->setServices(std::make_shared<ResourceExpServices>());
                expression->beganToSetExpCell();
            }
            cell->beganToLayout();
            // The height follows from the lowest visible subview; hidden ones are skipped, or a
            // hidden button or label could make the row too tall. The offset of the content view
            // is added, then 10 points of space. A lowest edge at 76 gives 86 with the content at
            // 0, and 66 with it at -20.
            double bottom = 0;
            for (const auto& view : cell->myContentView()->subviews())
                if (!view->isHidden())
                    bottom = std::max(bottom, view->frame().maxY());
            const double height = bottom + cell->myContentView()->frame().y() + 10;
            cell->setFrame({0, 0, 320, height});
            // The second layout lets the cell place its parts for the final height instead of the
            // provisional 400.
            cell->beganToLayout();
            // Done after the last layout, so that no later layout can replace the picture and the
            // time set here. A row whose playing is 0 is left as laid out.
            if (auto* voice = dynamic_cast<IMRecCell*>(cell.get()); voice && row.playing > 0) {
                // As the chat's play display leaves it one tick into the clip.
                voice->ircPlayImageView()->setImage(
                    media::ImageResources::shared().imageNamed(IMRecCell::playImageName(row.from == "1", row.playing)));
                // The same text for each playing row, whatever its length: the rows of "60" and
                // "04" both show 01".
                voice->ircTimeLabel()->setText("01\"");
            }
            // The table places its rows; a cell lays itself out at the origin.
            cell->setFrame({0, y, 320, height});
            page->addSubview(cell);
            y += height;
        }
        // y is now the sum of the row heights, so the picture ends exactly under the last row.
        page->setFrame({0, 0, 320, y});
        return page;
    }

    ::testing::AssertionResult matches(ui::View& view, const std::string& name) {
        // The scale of 2 is the same as the one given to the image resources in the constructor.
        return render::testing::snapshotMatches(view, APP_TEST_DATA_DIR, name, 2);
    }

    // Members are built in this order and destroyed in reverse: the UI environment comes first,
    // then the real font measurer takes effect over it, and the measurer goes before the
    // environment does.
    ui::testing::UiTestEnvironment ui;
    ui::ScopedTextMeasurer font_;
    std::filesystem::path previous_;
    std::shared_ptr<SnapshotServices> services = std::make_shared<SnapshotServices>();
    // Must stay below services, which it is built from; placed above, it would get a pointer that
    // is not yet constructed.
    ScopedChatCellServices installed{services};
};

// The first five rows go through statuses "0" to "4", each with a text that names its state. The
// others hold status "1" and vary the content: a text that wraps, emoticon codes beside a web
// address, the shake style "22", and style "11" without a kind, which lands in the fallback cell.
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

// The "room" row is the one that gets the second sender name. Style "9999" has no branch in
// column(), so the text cell itself has to draw an unknown type.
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

// Phrases and expressions: playing (first frame), played, sending, failed,
// and one whose package is not on the device yet.
TEST_F(ChatCellSnapshots, PhraseRowsOwnAndReceived) {
    // The last two values are big and small: the file name, looked up by ResourceExpServices, and
    // the played mark. The sending and failed states come from statuses "0" and "4" of the own
    // rows.
    auto page = column({
        {"1", "收到", "6", "1", "chat", true, "td_phrase_01.gif", "YES"},
        {"1", "辛苦了", "6", "0", "chat", false, "td_phrase_03.gif", "NO"},
        {"1", "好的", "6", "4", "chat", false, "td_phrase_02.gif", "NO"},
        {"2", "收到", "6", "", "chat", true, "td_phrase_01.gif", "YES"},
        {"2", "谢谢", "6", "", "room", false, "td_phrase_04.gif", "NO"},
        {"2", "kovara", "6", "", "gs", false, "pack_07.gif", "NO"},
    });
    EXPECT_TRUE(matches(*page, "phrase_rows"));
}

// All four rows reach IMRoomCell through style "4". The calls have no text; their kind travels in
// big, the seventh value.
TEST_F(ChatCellSnapshots, NoticeAndCallRows) {
    auto page = column({
        {"3", "张三邀请李四、王五加入了群聊", "4", "", "room", true},
        {"5001", "问题已由专家接单，请耐心等待回复", "4", "", "chat"},
        {"4", "", "4", "", "chat", false, "Call_Make"},
        {"4", "", "4", "", "chat", false, "Call_missed"},
    });
    EXPECT_TRUE(matches(*page, "notice_and_call_rows"));
}

TEST_F(ChatCellSnapshots, VideoRows) {
    // The previews as the sender's export and the receiver's fetch leave them.
    foundation::testing::TemporaryDirectory folder;
    // Has to be set before column() runs, as the cells are laid out there.
    services->pictures = folder.path().string();
    const auto clip = folder.path() / "clip.mov";
    // A failure stops the test here, since the rows below need a still taken from this clip.
    ASSERT_TRUE(video::testing::writeClip(clip.string(), {320, 240, 0.2, 10, 0, false}));
    auto still = video::firstFrame(clip.string());
    ASSERT_TRUE(still);
    // The file name must match the one in the first three rows. "missing.jpg" is never written, so
    // the last row shows a video without a preview.
    ASSERT_TRUE(foundation::files::writeAtomically(folder.path() / "previewImage_1.jpg",
                                                   media::jpegRepresentation(*still, 0.8).value()));
    auto page = column({
        withSmall({"1", "", "0005", "0", "chat", true, "512000"}, "previewImage_1.jpg"),
        withSmall({"1", "", "0005", "4", "chat", false, "1536000"}, "previewImage_1.jpg"),
        withSmall({"2", "", "0005", "", "room", false, "2048"}, "previewImage_1.jpg"),
        withSmall({"2", "", "0005", "", "gs", false, "kovara"}, "missing.jpg"),
    });
    EXPECT_TRUE(matches(*page, "video_rows"));
    // The folder belongs to this test body, so its path is not left behind in the services.
    services->pictures.clear();
}

// The address is put in by withSmall(). The rows cover an address, a pair of coordinates in its
// place, a longer address on the received side, and a row with the default value.
TEST_F(ChatCellSnapshots, LocationRows) {
    auto page = column({
        withSmall({"1", "", "7", "0", "chat", true, "bd09ll"}, "北京市东城区天安门广场"),
        withSmall({"1", "", "7", "4", "chat", false, "bd09ll"}, "39.900000, 116.400000"),
        withSmall({"2", "", "7", "", "chat", false, "bd09ll"}, "上海市浦东新区世纪大道1号东方明珠"),
        withSmall({"2", "", "7", "", "gs", false, "bd09ll"}, "kovara"),
    });
    EXPECT_TRUE(matches(*page, "location_rows"));
}

// After date the values are the clip's path, the listened mark, the length, whether the clip is
// here, and the wave step. The path in big does not have to exist: the finder answers "clip.caf"
// whenever clip is true, and only the last row sets it to false.
TEST_F(ChatCellSnapshots, VoiceRowsOwnAndReceived) {
    auto page = column({
        // own: sending (spinner, no length), delivered, failed, playing
        {"1", "kovara", "3", "0", "chat", true, "kovara", "YES", "03"},
        {"1", "kovara", "3", "2", "chat", false, "kovara", "YES", "12"},
        {"1", "kovara", "3", "4", "chat", false, "kovara", "YES", "05"},
        {"1", "kovara", "3", "2", "chat", false, "kovara", "YES", "60", true, 2},
        // received: not played yet, played, in a room, playing, still being fetched
        {"2", "kovara", "3", "", "chat", false, "00/01/a.caf", "NO", "07"},
        {"2", "kovara", "3", "", "chat", false, "00/01/b.caf", "YES", "59"},
        {"2", "kovara", "3", "", "room", false, "00/01/c.caf", "NO", "02"},
        {"2", "kovara", "3", "", "chat", false, "00/01/d.caf", "NO", "04", true, 1},
        {"2", "kovara", "3", "", "chat", false, "00/01/e.caf", "NO", "kovara", false},
    });
    EXPECT_TRUE(matches(*page, "voice_rows"));
}

// Pictures: landscape, portrait and square thumbnails, sending, delivered,
// read and failed; received ones with and without the sender's line, still
// loading and failed.
TEST_F(ChatCellSnapshots, PictureRowsOwnAndReceived) {
    const auto landscape = media::samplePicture(260, 200, 1);
    const auto portrait = media::samplePicture(200, 260, 2);
    const auto square = media::samplePicture(200, 200, 3);
    // Fills the first six fields by position and sets picture and size by name, so the tables can
    // skip the expression, voice and location fields between them.
    auto pic = [](std::string from, std::string status, std::string mode, bool date,
                  ui::Image picture, std::string size) {
        Row row{std::move(from), "", "2", std::move(status), std::move(mode), date};
        row.picture = std::move(picture);
        row.size = std::move(size);
        return row;
    };
    auto own = column({
        pic("1", "0", "chat", true, landscape, "48.31 KB"),
        pic("1", "1", "chat", false, portrait, "1.20 M"),
        pic("1", "3", "chat", false, square, "96.00 KB"),
        pic("1", "4", "chat", false, landscape, "48.31 KB"),
    });
    EXPECT_TRUE(matches(*own, "picture_rows_own"));
    // For the last two rows the app's own loading and failure pictures are passed as the
    // thumbnail. The state must come from the picture, because received rows share the status
    // "model_0".
    auto& pictures = media::ImageResources::shared();
    auto received = column({
        pic("2", "", "chat", true, landscape, "52.00 KB"),
        pic("2", "", "room", false, portrait, "2.00 M"),
        pic("2", "", "gs", false, pictures.imageNamed("Loading.png"), "0 KB"),
        pic("2", "", "gs", false, pictures.imageNamed("Loadfail.png"), "12.00 KB"),
    });
    EXPECT_TRUE(matches(*received, "picture_rows_received"));
}

// Held by a finger: the picture and location bubbles of both sides in
// their pressed look.
TEST_F(ChatCellSnapshots, PressedPictureAndLocationBubbles) {
    Row own{"1", "", "2", "1", "chat", false};
    own.picture = media::samplePicture(260, 200, 1);
    own.size = "48.31 KB";
    Row received{"2", "", "2", "", "chat", false};
    received.picture = media::samplePicture(200, 200, 3);
    received.size = "96.00 KB";
    auto page = column(
        {own, received,
         withSmall({"1", "", "7", "1", "chat", false, "bd09ll"}, "北京市东城区天安门广场"),
         withSmall({"2", "", "7", "", "chat", false, "bd09ll"}, "上海市浦东新区世纪大道1号")});
    // Pressed only after column() has finished, because each cell is laid out twice in there and
    // this look has to be applied to the final layout.
    for (const auto& view : page->subviews())
        if (auto* cell = dynamic_cast<ChatCell*>(view.get()))
            cell->showPressedBubble(true);
    EXPECT_TRUE(matches(*page, "pressed_bubbles"));
}

// Builds the body of a document message: a header, then key=value fields parted by "|||".
// documentBody("a.pdf", "2048") ends in "|||name=a.pdf|||size=2048". Name and size go in
// unescaped, so a name must not contain the separator.
std::string documentBody(const std::string& name, const std::string& size) {
    return "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=8|||url=group1/M00/00/04/d0c.pdf|||name=" +
           name + "|||size=" + size;
}

TEST_F(ChatCellSnapshots, DocumentRowsOwnAndReceived) {
    // Six cases: sending, sent and failed on the own side; received with a size in the body; no
    // size in the body but a name documentSize() knows (3146962 bytes); and neither, with no
    // usable url field.
    Row sending{"1", documentBody("季度报告.pdf", "2048"), "11", "0", "chat", true};
    Row sent{"1", documentBody("会议纪要.docx", "48213"), "11", "1"};
    Row failed{"1", documentBody("预算.xlsx", "1048576"), "11", "4"};
    Row received{"2", documentBody("产品介绍.pptx", "5242880"), "8", "", "room"};
    Row unsized{"2", "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=8|||url=group1/M00/00/04/"
                     "x.zip|||name=这里有.docx", "8", "", "chat"};
    Row noCopy{"2", "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=8|||url=kovara|||name=没有.txt",
               "8", "", "chat"};
    // Goes through pointers so that the rows themselves change; a loop over copies would leave
    // kind empty and send styles "11" and "8" to the fallback and text cells. It must run before
    // column() is called, which gets copies.
    for (Row* row : {&sending, &sent, &failed, &received, &unsized, &noCopy})
        row->kind = "file";
    auto page = column({sending, sent, failed, received, unsized, noCopy});
    EXPECT_TRUE(matches(*page, "document_rows"));
}

}  // namespace
