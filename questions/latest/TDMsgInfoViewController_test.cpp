// The latest unread messages: which row each message gets and how high,
// the picture and text rows (placed the same however often laid out), and
// the screen over the store, opened from the question list's bar.

#include "questions/latest/TDMsgInfoViewController.h"

#include <gtest/gtest.h>

#include "chat/screen/testing/FakeChatFileTransfer.h"
#include "media/VHPhotoBrowser.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageResources.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "questions/lists/TDQuestionListViewController.h"
#include "ui/controls/EmptyListNote.h"
#include "questions/lists/testing/QuestionListTest.h"
#include "ui/controls/NavigationBarStyle.h"

namespace questions {
namespace {

using foundation::Json;
using Kind = TDMsgInfoViewController::Kind;

std::string pngOf(int w, int h) {
    return media::pngRepresentation(ui::Image(media::Bitmap(w, h, 0xff3a7bd5))).value();
}

class MsgInfoTest : public testing::QuestionListTest {
  protected:
    MsgInfoTest() : font_(render::PangoTextMeasurer::create().value()) {
        media::ImageResources::shared().reset(std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
        files.app = &env.app();
        files.files = transfer;
        files.pictureFolder = pictures.path().string();
    }
    ~MsgInfoTest() override {
        settle();  // downloads the rows started answer while the transfer lives
        media::ImageResources::shared().reset({}, 1);
    }

    MsgInfoContext msgContext() {
        MsgInfoContext c;
        c.files = files;
        c.store = [store = store] { return store; };
        c.center = &center;
        return c;
    }
    // A picture message whose small picture is `small` on the file server.
    static Json pictureMessage(const std::string& small) {
        return {{"Style", "2"}, {"PhoneJID", "13800000004"}, {"Date", "2026-01-05 09:10:00"},
                {"smallImageURL", small}, {"bigImageOrRecordURL", "group1/M00/big.jpg"},
                {"bigImageOrRecordName", "kovara"}};
    }
    void keepPicture(const std::string& name, int w, int h) {
        av::testing::writeBytes(pictures.path() / name, pngOf(w, h));
    }

    foundation::testing::TemporaryDirectory pictures;
    std::shared_ptr<chatcore::testing::FakeChatFileTransfer> transfer =
        std::make_shared<chatcore::testing::FakeChatFileTransfer>();
    MsgInfoFiles files;
    ui::ScopedTextMeasurer font_;
};

TEST_F(MsgInfoTest, EachMessageGetsItsKindOfRow) {
    const struct {
        Json msg;
        Kind kind;
    } cases[] = {
        {{{"TDbizid", "Q1"}, {"TDsubtype", "1"}, {"Style", "1001"}}, Kind::kText},
        {{{"TDbizid", "Q1"}, {"TDsubtype", "2"}}, Kind::kEmoticon},
        {{{"TDbizid", "Q1"}, {"TDsubtype", "3"}}, Kind::kPicture},
        {{{"TDbizid", "Q1"}, {"TDsubtype", "4"}}, Kind::kVoice},
        {{{"TDbizid", "Q1"}, {"TDsubtype", "51"}}, Kind::kNotice},
        {{{"TDbizid", "Q1"}, {"TDsubtype", "9"}}, Kind::kNone},
        {{{"Style", "1"}}, Kind::kText},
        {{{"Style", "6"}}, Kind::kEmoticon},
        {{{"Style", "2"}}, Kind::kPicture},
        {{{"Style", "3"}}, Kind::kVoice},
        {{{"Style", "51"}}, Kind::kEmptyNotice},
        {{{"Style", "1001"}}, Kind::kNone},
        // A subtype without a question id is read by its style.
        {{{"TDsubtype", "3"}, {"Style", "1"}}, Kind::kText},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDMsgInfoViewController::kindOf(c.msg), c.kind) << c.msg.dump();
}

TEST_F(MsgInfoTest, RowHeights) {
    keepPicture("square.png", 40, 40);
    keepPicture("tall.png", 30, 60);
    keepPicture("wide.png", 60, 30);
    auto screen = std::make_shared<TDMsgInfoViewController>(msgContext());
    screen->view();
    auto& table = *screen->TDInfoList();
    const struct {
        Json msg;
        double height;
    } cases[] = {
        {{{"Style", "1"}, {"Message", "好"}}, 80},
        {pictureMessage("group1/M00/square.png"), 210},
        {pictureMessage("group1/M00/tall.png"), 265},
        {pictureMessage("group1/M00/wide.png"), 210},
        {pictureMessage("group1/M00/absent.png"), 255},
        {pictureMessage("group1/M00/../escape.png"), 255},
        {{{"Style", "6"}}, 190},
        {{{"Style", "3"}}, 65},
        {{{"TDbizid", "Q1"}, {"TDsubtype", "51"}}, 65},
        {{{"Style", "51"}}, 65},
        {{{"Style", "1001"}}, 0},
    };
    for (const auto& c : cases) {
        screen->setMsgList(Json::array({c.msg}));
        EXPECT_EQ(screen->heightForRow(table, {0, 0}), c.height) << c.msg.dump();
    }
}

// The bubble and the picture sit at fixed places for the picture's shape;
// a row laid out again (as a reused row is) does not move down.
TEST_F(MsgInfoTest, APictureRowIsPlacedByItsShapeAndStaysPutWhenLaidOutAgain) {
    keepPicture("square.png", 40, 40);
    keepPicture("tall.png", 30, 60);
    keepPicture("wide.png", 60, 30);
    const double top = TDImageCell::kPictureTop;
    const struct {
        const char* file;
        ui::Rect bubble;
        ui::Rect picture;
    } cases[] = {
        {"square.png", {59, top + 4, 172, 160}, {75, top + 9, 150, 150}},
        {"tall.png", {59, top + 4, 172, 215}, {75, top + 9, 150, 205}},
        {"wide.png", {59, top + 4, 227, 160}, {75, top + 9, 205, 150}},
    };
    auto cell = std::make_shared<TDImageCell>(files);
    for (const auto& c : cases) {
        cell->setMsgDict(pictureMessage(std::string("group1/M00/") + c.file));
        for (int pass = 0; pass < 3; ++pass) {
            cell->layoutImageCell();
            EXPECT_EQ(cell->bgImageView()->frame(), c.bubble) << c.file << " pass " << pass;
            EXPECT_EQ(cell->msgImage()->frame(), c.picture) << c.file << " pass " << pass;
        }
    }
    EXPECT_TRUE(transfer->downloaded.empty());

    auto text = std::make_shared<TDNewMsgCell>();
    for (int pass = 0; pass < 3; ++pass) {
        text->beginLayout(25);
        EXPECT_EQ(text->TDTextView()->frame().y(), TDNewMsgCell::kTextTop + 1);
        EXPECT_EQ(text->TDTextLabel()->frame().height(), 35);
        EXPECT_EQ(text->bgImageView()->frame().height(), 43);
    }
}

// A picture not here yet: the loading picture while it comes, then the
// picture, and its row is measured again.
TEST_F(MsgInfoTest, AMissingPictureIsFetchedAndItsRowMeasuredAgain) {
    transfer->clip = pngOf(30, 60);
    auto screen = std::make_shared<TDMsgInfoViewController>(msgContext());
    showRoot(screen);
    screen->setMsgList(Json::array({pictureMessage("group1/M00/late.png")}));
    auto* cell = dynamic_cast<TDImageCell*>(screen->TDInfoList()->cellForRow({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(screen->heightForRow(*screen->TDInfoList(), {0, 0}), 255);
    ASSERT_EQ(transfer->downloaded.size(), 1u);
    EXPECT_EQ(transfer->downloaded[0], "http://files.test/dfs/download/M00/late.png");
    settle();
    EXPECT_TRUE(std::filesystem::exists(pictures.path() / "late.png"));
    EXPECT_EQ(screen->heightForRow(*screen->TDInfoList(), {0, 0}), 265);
    auto* shown = dynamic_cast<TDImageCell*>(screen->TDInfoList()->cellForRow({0, 0}));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->msgImage()->frame().height(), 205);
    EXPECT_EQ(shown->msgImage()->image().pixelWidth(), 30);
}

// A small picture that does not come is fetched again a few times after
// growing pauses, however often its row is laid out meanwhile, as the chat's
// pictures are; then the row shows that it failed, and a tap on it tries
// again. An address that is none of the file server's fails at once.
TEST_F(MsgInfoTest, APictureThatDoesNotComeIsTriedAFewTimesThenShownFailedAndATapTriesAgain) {
    const struct {
        const char* name;
        const char* address;
        bool failDownloads;
        std::string clip;
        std::size_t attempts;
    } cases[] = {
        {"the download fails", "group1/M00/never.png", true, "", 3},
        {"it comes as no picture", "group1/M00/bad.png", false, std::string(20, 'x'), 3},
        {"no address of the file server", "", false, "", 0},
    };
    const auto loading = media::ImageResources::shared().imageNamed("Loading.png");
    const auto failed = media::ImageResources::shared().imageNamed("Loadfail.png");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transfer->downloaded.clear();
        transfer->failDownloads = c.failDownloads;
        transfer->clip = c.clip;
        auto screen = std::make_shared<TDMsgInfoViewController>(msgContext());
        showRoot(screen);
        screen->setMsgList(Json::array({pictureMessage(c.address)}));
        auto cell = [&] { return dynamic_cast<TDImageCell*>(screen->TDInfoList()->cellForRow({0, 0})); };
        ASSERT_NE(cell(), nullptr);
        EXPECT_TRUE(cell()->msgImage()->image().sharesPixelsWith(loading));
        // Ten minutes, the row laid out again now and then.
        for (int second = 0; second < 600; ++second) {
            ui.advance(1);
            if (second % 5 == 0)
                screen->TDInfoList()->reloadData();
        }
        EXPECT_EQ(transfer->downloaded.size(), c.attempts);
        ASSERT_NE(cell(), nullptr);
        EXPECT_TRUE(cell()->msgImage()->image().sharesPixelsWith(failed));
        EXPECT_EQ(screen->heightForRow(*screen->TDInfoList(), {0, 0}), 255);
        const std::string name = std::filesystem::path(c.address).filename().string();
        if (!name.empty())
            EXPECT_FALSE(std::filesystem::exists(pictures.path() / name));  // nothing kept

        // A tap tries again, and a picture comes now.
        transfer->failDownloads = false;
        transfer->clip = pngOf(30, 60);
        cell()->tapLookBigImage();
        EXPECT_EQ(transfer->downloaded.size(), c.attempts + (c.attempts ? 1 : 0));
        settle();
        ASSERT_NE(cell(), nullptr);
        if (c.attempts) {
            EXPECT_EQ(cell()->msgImage()->image().pixelWidth(), 30);
            EXPECT_EQ(screen->heightForRow(*screen->TDInfoList(), {0, 0}), 265);
        } else {
            // Nothing to fetch from: it fails again, and no viewer opens.
            ui.advance(1);
            EXPECT_TRUE(cell()->msgImage()->image().sharesPixelsWith(failed));
            EXPECT_EQ(photos::VHPhotoBrowser::shownOver(*screen), nullptr);
        }
    }
}

// The question list's "最新消息" opens the screen over the store; its back
// button closes it.
TEST_F(MsgInfoTest, TheQuestionListOpensItAndItShowsTheStoresNewestUnreadMessages) {
    storeRoomMessage("dorva_1_13800000003_0_1_1", "m1", "2", "1");
    storeRoomMessage("dorva_1_13800000003_0_1_1", "m2", "2", "51");
    auto list = std::make_shared<TDQuestionListViewController>(context());
    showRoot(list);
    auto item = list->navigationItem().rightBarButtonItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title(), "最新消息");
    item->trigger();
    ui.advance(1);
    auto presentedOn = [&] { return nav->presentedViewController() ? nav->presentedViewController() : list->presentedViewController(); };
    auto* presented = dynamic_cast<ui::NavigationController*>(presentedOn());
    ASSERT_NE(presented, nullptr);
    auto screen = std::dynamic_pointer_cast<TDMsgInfoViewController>(presented->viewControllers().back());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->title(), "最新消息");
    ASSERT_EQ(screen->msgList().size(), 2u);
    for (const auto& msg : screen->msgList())
        EXPECT_NE(TDMsgInfoViewController::kindOf(msg), Kind::kNone) << msg.dump();
    EXPECT_EQ(screen->TDInfoList()->numberOfRows(0), 2);

    navstyle::setNavigationBGImage(*presented->navigationBar());
    ui.advance(1);
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "question_latest_messages"));

    screen->backFirstPageAction();
    ui.advance(1);
    EXPECT_EQ(presentedOn(), nullptr);
    EXPECT_TRUE(screen->msgList().empty());
}

// With nothing new the page says so instead of staying blank.
TEST_F(MsgInfoTest, NoNewMessagesSaysSo) {
    auto list = std::make_shared<TDQuestionListViewController>(context());
    showRoot(list);
    list->navigationItem().rightBarButtonItem()->trigger();
    ui.advance(1);
    auto* presented = dynamic_cast<ui::NavigationController*>(
        nav->presentedViewController() ? nav->presentedViewController() : list->presentedViewController());
    ASSERT_NE(presented, nullptr);
    auto screen = std::dynamic_pointer_cast<TDMsgInfoViewController>(presented->viewControllers().back());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->msgList().empty());
    auto* note = controls::emptyListNote(*screen->TDInfoList());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "暂无最新消息");
    navstyle::setNavigationBGImage(*presented->navigationBar());
    ui.advance(1);
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "question_latest_messages_empty"));
}

}  // namespace
}  // namespace questions
