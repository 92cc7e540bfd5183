// The photo browser and the annotation editor against the stack's devserver,
// as a user meets them: a picture uploaded through the file proxy shows the
// loading ring and then itself, a missing one the failure state; "编辑"
// draws on the loaded picture, one stroke is undone by the shake, and the
// confirmed picture replaces the page's and the opener's thumbnail.

#include <gtest/gtest.h>

#include <regex>

#include "app/MySingleton.h"
#include "media/TDImageEditorViewController.h"
#include "media/VHPhotoBrowser.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/http/HttpClient.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageDownloadCache.h"
#include "platform/media/SampleMedia.h"
#include "platform/render/CairoBitmapContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "tests/integration/ClockPump.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace {

class PhotoBrowserOnStack : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!integration::stack().hasDevserver()) GTEST_SKIP() << "devserver not built";
        base_ = integration::stack().httpBase;
        render::installBitmapContexts();
        media::ImageDownloadCache::Options options;
        options.diskFolder = dir_ / "pictures";
        options.maxAttempts = 2;
        options.retryDelay = std::chrono::milliseconds(10);
        media::ImageDownloadCache::setShared(
            std::make_shared<media::ImageDownloadCache>(options, media::httpImageFetcher()));
        host_ = std::make_shared<ui::ViewController>();
        window_ = ui_.showWindow(host_);
    }
    void TearDown() override {
        media::ImageDownloadCache::setShared(nullptr);
        ui::AlertWindow::shared().reset();
    }

    std::string uploadPicture() {
        const std::string jpeg = *media::jpegRepresentation(media::samplePicture(640, 480, 9), 0.85);
        http::HttpClient client;
        auto reply = client.perform(http::Request::post(
            base_ + "dfs/upload/plugins/fileproxy/fileproxy?type=upload&fileNameOrId=photo.jpg",
            http::Body::bytes(jpeg), "application/octet-stream"));
        std::smatch m;
        const std::string body = reply.isOk() ? reply->body : std::string();
        if (!std::regex_search(body, m, std::regex("M00/([^<]+)</result>"))) {
            ADD_FAILURE() << "no file id in " << body;
            return {};
        }
        return base_ + "dfs/download/M00/" + m[1].str();
    }
    bool pumpUntil(const std::function<bool()>& done) {
        return integration::pumpUntil(ui_, done, 0.05);
    }

    std::string base_;
    foundation::testing::TemporaryDirectory dir_;
    ui::testing::UiTestEnvironment ui_;
    std::shared_ptr<ui::ViewController> host_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(PhotoBrowserOnStack, LoadsFailsAndEditsAPictureFromTheServer) {
    const std::string url = uploadPicture();
    ASSERT_FALSE(url.empty());
    auto photos = std::make_shared<std::vector<photos::VHPhotoPtr>>();
    for (const std::string& address : {url, base_ + "dfs/download/M00/00/00/nothing-here.jpg"}) {
        auto thumb = std::make_shared<ui::ImageView>(ui::Rect{20.0 + 80 * photos->size(), 420, 60, 60});
        thumb->setImage(media::samplePicture(60, 60, 3));
        host_->view()->addSubview(thumb);
        auto photo = std::make_shared<photos::VHPhoto>();
        photo->url = address;
        photo->setSrcImageView(thumb);
        photos->push_back(photo);
    }
    auto browser = std::make_shared<photos::VHPhotoBrowser>();
    browser->setNeedUserEdit(true);
    browser->setCurrentPhotoIndex(0);
    browser->setPhotos(photos);
    browser->show();

    // The first page zooms up, loads with the ring, then shows the picture.
    photos::VHPhotoView* page = browser->pageAt(0);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return photos->at(0)->image.pixelWidth() == 640; }));
    EXPECT_EQ(page->loadingView()->superview(), nullptr);
    EXPECT_EQ(browser->toolbar()->indexLabel()->text(), "1 / 2");

    // The second one does not exist on the server. Its page may fail while
    // the swipe still moves (it is loaded ahead), so the wait is for both.
    ui::testing::swipe(*browser->pager(), {250, 200}, {20, 200});
    ASSERT_TRUE(pumpUntil([&] {
        auto* second = browser->pageAt(1);
        return second && second->loadingView()->isShowingFailure() &&
               browser->toolbar()->indexLabel()->text() == "2 / 2";
    })) << browser->toolbar()->indexLabel()->text();
    // The pager's points are its content's: the second page starts at 320.
    ui::testing::swipe(*browser->pager(), {340, 200}, {570, 200});
    ASSERT_TRUE(pumpUntil([&] { return browser->currentPhotoIndex() == 0; }));

    // Edit: two strokes, the shake undoes the second, confirm.
    browser->toolbar()->layoutIfNeeded();
    ui::testing::tap(*browser->toolbar()->editButton());
    ui_.advance(1);
    auto* editor = dynamic_cast<photos::TDImageEditorViewController*>(host_->presentedViewController());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->drawingImg().pixelWidth(), 640);
    ui::testing::drag(*editor->drawingView(), {20, 40}, {200, 60});
    editor->selectCurrentColor("red");
    ui::testing::drag(*editor->drawingView(), {20, 120}, {200, 150});
    ui::Application::shared().shake();
    ui::AlertView* alert = nullptr;
    for (const auto& o : ui::AlertWindow::shared().overlays())
        if (auto* a = dynamic_cast<ui::AlertView*>(o.get())) alert = a;
    ASSERT_NE(alert, nullptr);
    alert->clickButton(1);  // "撤销"
    ui_.advance(0.5);
    const auto kept = editor->drawingView()->getDrawPathsArray();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back()->color, editor->strokeColorArr()[2]) << "only the yellow stroke stays";
    ui::testing::tap(*editor->btnOk());
    ASSERT_TRUE(pumpUntil([&] { return host_->presentedViewController() == nullptr; }));

    ASSERT_EQ(photos->size(), 2u);
    const ui::Image edited = photos->at(0)->image;
    EXPECT_EQ(edited.pixelWidth(), 640);
    EXPECT_TRUE(photos->at(0)->srcImageView()->image().sharesPixelsWith(edited));
    EXPECT_TRUE(browser->pageAt(0)->imageView()->image().sharesPixelsWith(edited));
}

}  // namespace
