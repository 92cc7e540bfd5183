// The circle business detail: the order's request and the screen it fills,
// the attachment strip's slots by type, taps on them, voice clips through
// the one voice-clip cache (and nothing off the file server), failures, and
// its picture.

#include "business/detail/TDCircleBusinessDetailViewController.h"

#include <fstream>

#include "business/testing/BusinessTest.h"
#include "chat/screen/project/BusinessProgressCell.h"
#include "media/TDScanResultView.h"
#include "media/VHPhotoBrowser.h"
#include "media/VoiceClipCache.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "questions/ask/TDAudioView.h"
#include "ui/controls/NavigationBarStyle.h"
#include "ui/controls/WebImageLoader.h"

namespace business {
namespace {

using foundation::Json;

// Serves both as the detail view's download base and as the clip cache's, so an address is
// accepted or refused against the same prefix in both.
constexpr const char* kBase = "http://127.0.0.1:1/dfs/download/";

// Pictures from addresses: every one the same resource picture, at once.
class PictureLoader : public WebImageLoader {
  public:
    // Completes before it returns, so a slot has its picture without the test advancing the clock.
    void loadImage(const std::string& url, Completion done) override {
        urls.push_back(url);
        done(media::ImageResources::shared().imageNamed("circleiconsec"));
    }
    std::vector<std::string> urls;
};

Json attachment(const char* id, const char* type, const std::string& url) {
    return {{"ATTACHMENT_ID", id}, {"ATTACHMENT_TYPE", type}, {"ATTACHMENT_URL", url}};
}

// A complete successful reply. Tests vary the attachments, or overwrite single members to see how
// a bad value is shown.
Json order(Json attachments) {
    return {{"STATUS", "0"},
            {"NAME_BUSINESS_NO", "SJD20261201001"},
            {"CIRCLE_NAME", "智慧园区"},
            {"QUANZHU_NAME", "王芳"},
            {"QUANZHU_PHONE", "13800000002"},
            {"BUS_DESC", "园区三号楼机房需新增两台汇聚交换机，请项目圈评估割接方案并报价。"},
            {"ATTACHMENT", std::move(attachments)}};
}

// Opens the real screen in a window with its outside world replaced: the server waits for
// answer(), clip downloads wait for finishDownloads(), and pictures and first frames arrive at
// once. What was asked for is recorded in urls, frames and fetched.
class CircleDetailTest : public testing::BusinessTest {
  protected:
    CircleDetailTest() { WebImageLoader::setShared(pictures); }
    // The shared loader outlives a test, so it is reset here and the next test does not load
    // through this one's pictures.
    ~CircleDetailTest() override { WebImageLoader::setShared(nullptr); }

    // Pushing the screen makes it appear, which sends the order request. The detail view does not
    // exist until answer() delivers a good reply, so detail() must not be called before that.
    void open() {
        CircleBusinessDetailContext context;
        context.app = &app();
        context.server = fake;
        context.services.voices = voices;
        context.services.downloadBase = kBase;
        // Records the address and answers at once with a stock picture, so no video is decoded.
        context.services.firstFrame = [this](const std::string& url, auto done) {
            frames.push_back(url);
            done(media::ImageResources::shared().imageNamed("circleiconsec"));
        };
        screen = std::make_shared<TDCircleBusinessDetailViewController>(std::move(context));
        screen->setQuestionId("BO1");
        auto root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        navstyle::setNavigationBGImage(*nav->navigationBar());
        window = ui.showWindow(nav);
        nav->pushViewController(screen, false);
        ui.advance(0.3);
    }
    void answer(const Json& reply) {
        // Fails the test when no businessMessage request is waiting, which also proves that the
        // screen asked.
        ASSERT_TRUE(fake->answer("businessMessage", reply));
        ui.advance(0.3);
    }
    // Finishes the clip downloads that wait, writing each file first.
    void finishDownloads() {
        // The list is moved out first, so a download started from inside a completion goes into
        // the emptied member and does not disturb this loop.
        auto waiting = std::move(downloads);
        for (auto& [path, done] : waiting) {
            // The file must be there before done(true), because the completion leads to a clip
            // played from that path.
            std::ofstream(path) << "caff";
            done(true);
        }
        ui.advance(0.1);
    }
    CircleBusinessDetailView& detail() { return *screen->detailView(); }

    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    std::shared_ptr<PictureLoader> pictures = std::make_shared<PictureLoader>();
    std::vector<std::string> frames;
    std::vector<std::string> fetched;
    std::vector<std::pair<std::string, std::function<void(bool)>>> downloads;
    // Keeps its clips below the test's own folder. The downloader only notes the request and its
    // target path, so a test can look at the strip while a clip is still on its way.
    std::shared_ptr<media::VoiceClipCache> voices = std::make_shared<media::VoiceClipCache>(
        env.root().path() / "audio", "VoiceClips.plist", kBase,
        [this](const std::string& url, const std::string& folder, const std::string& name,
               std::function<void(bool)> done) {
            fetched.push_back(url);
            downloads.emplace_back(folder + "/" + name, std::move(done));
        });
    // Declared last and so destroyed first: the screen goes before the records and the cache that
    // its services refer to.
    std::shared_ptr<TDCircleBusinessDetailViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

// Type "5" stands for an unknown attachment: it draws nothing but still takes its place in the
// strip.
TEST_F(CircleDetailTest, TheOrderFillsTheScreenAndItsStripHasASlotPerAttachment) {
    open();
    EXPECT_EQ(screen->title(), "商机详情");
    EXPECT_EQ(fake->fieldsOf("businessMessage"), std::vector<Json>{(Json{{"question_id", "BO1"}})});
    EXPECT_EQ(prompts->waitingTexts().back(), "请稍候...");
    // A picture, a type no one knows, a video.
    answer(order(Json::array({attachment("A1", "2", std::string(kBase) + "M00/a.jpg"),
                              attachment("A2", "5", "x"),
                              attachment("A3", "4", std::string(kBase) + "M00/v.mp4")})));
    EXPECT_FALSE(prompts->waiting());
    EXPECT_EQ(screen->title(), "SJD20261201001");
    ASSERT_NE(screen->detailView(), nullptr);
    EXPECT_EQ(detail().questionDetailTextview()->text(),
              "园区三号楼机房需新增两台汇聚交换机，请项目圈评估割接方案并报价。");
    // The first three steps are lit, whatever the order's state.
    EXPECT_EQ(BusinessOdrerProgressLineView::litSteps("1"), 3);
    ASSERT_NE(detail().progressView(), nullptr);
    ASSERT_NE(detail().attachmentView(), nullptr);
    ASSERT_NE(detail().slotView(0), nullptr);
    // Slots start 20 points in and follow every 80: index 0 lies at 20, and index 2 at 20 + 2 * 80
    // = 180, although slot 1 is empty. The content ends at 20 + 3 * 80 = 260.
    EXPECT_EQ(detail().slotView(0)->frame().origin.x, 20);
    EXPECT_EQ(detail().slotView(1), nullptr);
    ASSERT_NE(detail().slotView(2), nullptr);
    EXPECT_EQ(detail().slotView(2)->frame().origin.x, 180);
    EXPECT_EQ(detail().attachScrollview()->contentSize().width, 260);
    // Only the type "2" attachment counts as a picture for the browser; the video goes to
    // firstFrame instead.
    EXPECT_EQ(detail().imageArr(), std::vector<std::string>{std::string(kBase) + "M00/a.jpg"});
    EXPECT_EQ(frames, std::vector<std::string>{std::string(kBase) + "M00/v.mp4"});
    EXPECT_EQ(detail().circleInfoView()->frame().origin.x, 20);
}

// The detail view itself is built; only the strip is absent.
TEST_F(CircleDetailTest, AnOrderWithoutAttachmentsShowsNoStrip) {
    open();
    answer(order(Json::array()));
    ASSERT_NE(screen->detailView(), nullptr);
    EXPECT_EQ(detail().attachmentView(), nullptr);
}

TEST_F(CircleDetailTest, PicturesOpenTheBrowserAtTheirPlaceAndEveryLoadKeepsThreePages) {
    open();
    const Json three = Json::array({attachment("P1", "2", std::string(kBase) + "M00/1.jpg"),
                                    attachment("P2", "2", std::string(kBase) + "M00/2.jpg"),
                                    attachment("P3", "2", std::string(kBase) + "M00/3.jpg")});
    answer(order(three));
    // The tag is the base plus the attachment's index, so 10001 means the second picture, and the
    // browser has to open at index 1 of 3.
    detail().showAttachmentDetail(CircleBusinessDetailView::kAttachmentTag + 1);
    ui.advance(0.5);
    photos::VHPhotoBrowser* browser = nullptr;
    // The presenter is the navigation controller here, so the browser is looked for among its
    // children.
    for (const auto& child : nav->childViewControllers())
        if (!browser)
            browser = dynamic_cast<photos::VHPhotoBrowser*>(child.get());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->currentPhotoIndex(), 1u);
    EXPECT_EQ(browser->photos()->size(), 3u);
    // A later load lists the pictures of that load only.
    screen->initBusinessData();
    // The same view is filled a second time; a list that was not cleared would now hold six
    // pictures.
    answer(order(three));
    EXPECT_EQ(detail().imageArr().size(), 3u);
    // Tags outside the attachments do nothing.
    detail().showAttachmentDetail(5);
    // Three attachments use the tags 10000 to 10002, so 10003 is the first one past the end; the 5
    // above lies below the base.
    detail().showAttachmentDetail(CircleBusinessDetailView::kAttachmentTag + 3);
}

TEST_F(CircleDetailTest, AScannedCodeShowsItsTextAndItsPopupOffersNoAction) {
    open();
    answer(order(Json::array({attachment("S1", "1", "KV-ORDER-20261201-0001")})));
    // A code has no picture to load: its slot is a label that shows the ATTACHMENT_URL text
    // itself, in at most three lines.
    auto* label = dynamic_cast<ui::Label*>(detail().slotView(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "KV-ORDER-20261201-0001");
    EXPECT_EQ(label->numberOfLines(), 3);
    detail().showAttachmentDetail(CircleBusinessDetailView::kAttachmentTag);
    ASSERT_NE(detail().resultView(), nullptr);
}

// Voice clips come through the one cache and only from the file server: a
// stored clip plays at once, a new one downloads once, any other address
// is never fetched and keeps its placeholder.
TEST_F(CircleDetailTest, VoiceClipsComeThroughTheCacheFromTheFileServerOnly) {
    // Three addresses for three cases: one below the base, one on another host, and one that
    // starts with the base but climbs out of it with "..". A plain prefix comparison would let the
    // third through.
    const std::string clip = std::string(kBase) + "M00/voice.caf";
    const std::string elsewhere = "http://elsewhere.example/voice.caf";
    const std::string escaping = std::string(kBase) + "../secret.caf";
    open();
    answer(order(Json::array({attachment("V1", "3", clip), attachment("V2", "3", elsewhere),
                              attachment("V3", "3", escaping)})));
    EXPECT_EQ(fetched, std::vector<std::string>{clip});
    // Even the accepted clip has no player while its download waits; the slot gets one when the
    // completion runs.
    EXPECT_EQ(detail().clipAt(0), nullptr);
    finishDownloads();
    ASSERT_NE(detail().clipAt(0), nullptr);
    // A clip's tag is not the attachment tag: the clip in slot 0 carries 1.
    EXPECT_EQ(detail().clipAt(0)->tag(), 1);
    EXPECT_EQ(detail().clipAt(1), nullptr);
    EXPECT_EQ(detail().clipAt(2), nullptr);
    ASSERT_TRUE(voices->localFile(clip));

    // Loaded again: the stored clip plays at once, without a download.
    screen->initBusinessData();
    answer(order(Json::array({attachment("V1", "3", clip)})));
    // Still the single fetch of the first load, and the player is there without finishDownloads().
    EXPECT_EQ(fetched.size(), 1u);
    EXPECT_NE(detail().clipAt(0), nullptr);
}

// The order's number, circle, owner and description are words: a member of
// another type counts as absent and shows as an empty text, never as data.
TEST_F(CircleDetailTest, OnlyTextsAreShownAsTheOrdersWords) {
    // A number, an array, an object and null, each on a freshly opened screen, so no text of an
    // earlier round can remain.
    for (const Json& value : {Json(15), Json::array({1, 7}), Json{{"a", 1}}, Json(nullptr)}) {
        SCOPED_TRACE(value.dump());
        open();
        Json reply = order(Json::array());
        for (const char* key : {"NAME_BUSINESS_NO", "CIRCLE_NAME", "QUANZHU_NAME", "BUS_DESC"})
            reply[key] = value;
        answer(reply);
        ASSERT_NE(screen->detailView(), nullptr);
        EXPECT_EQ(screen->title(), "");
        EXPECT_EQ(detail().questionDetailTextview()->text(), "");
        std::vector<std::string> shown;
        for (const auto& sub : detail().circleInfoView()->subviews())
            if (auto* label = dynamic_cast<ui::Label*>(sub.get()))
                shown.push_back(label->text());
        // The labels come in the order name, owner, phone. The phone was not overwritten, so it
        // shows that the bar was filled and only the wrong types were dropped.
        EXPECT_EQ(shown, (std::vector<std::string>{"", "", "13800000002"}));
    }
}

// The failure texts are the business screens' one (businessFailure); here:
// the alert comes and the screen stays empty.
TEST_F(CircleDetailTest, AFailedLoadSaysWhyAndShowsNothing) {
    open();
    // A status other than "0" is a failure, and its DESC becomes the alert's message.
    ASSERT_TRUE(fake->answer("businessMessage", {{"STATUS", "2"}, {"DESC", "无权查看该商机单"}}));
    ui.advance(0.3);
    ASSERT_FALSE(prompts->alerts().empty());
    EXPECT_EQ(prompts->alerts().back().message, "无权查看该商机单");
    EXPECT_FALSE(prompts->waiting());
    // The view is created only for a good reply, so after a failed first load there is none.
    EXPECT_EQ(screen->detailView(), nullptr);
}

TEST_F(CircleDetailTest, Picture) {
    open();
    // One slot of each known type. The clip's address lies off the file server, so its placeholder
    // is drawn and the picture does not depend on a download.
    answer(order(Json::array({attachment("S1", "1", "KV-ORDER-20261201-0001"),
                              attachment("P1", "2", std::string(kBase) + "M00/a.jpg"),
                              attachment("V1", "3", "http://elsewhere.example/v.caf"),
                              attachment("M1", "4", std::string(kBase) + "M00/v.mp4")})));
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "business_circle_detail"));
}

}  // namespace
}  // namespace business
