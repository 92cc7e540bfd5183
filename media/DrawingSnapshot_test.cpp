// The annotation editor with strokes and the photo browser while a remote
// picture loads, drawn with the app's font and compared with the reference
// pictures in testdata/snapshots (UPDATE_SNAPSHOTS=1 rewrites them).

#include "media/TDImageEditorViewController.h"
#include "media/VHPhotoBrowser.h"
#include "media/testing/DrawingTest.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/media/ImageDownloadCache.h"
#include "platform/media/SampleMedia.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"

namespace photos {
namespace {

// Each test gets its own window with a bare host controller in it. The editor is presented from
// the host, while the browser test adds its thumbnails to the host's view. The snapshots are taken
// of the whole window, so whatever lies over the host is in the picture too.
class DrawingSnapshots : public testing::DrawingTest {
  protected:
    DrawingSnapshots() : font_(render::PangoTextMeasurer::create().value()) {
        host_ = std::make_shared<ui::ViewController>();
        window_ = ui_.showWindow(host_);
    }
    ::testing::AssertionResult matches(ui::View& view, const std::string& name) {
        return render::testing::snapshotMatches(view, APP_TEST_DATA_DIR, name);
    }

    // Declared before the host and the window, so it is destroyed after them and they never
    // outlive the text measurer.
    ui::ScopedTextMeasurer font_;
    std::shared_ptr<ui::ViewController> host_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(DrawingSnapshots, TheEditorWithStrokes) {
    auto editor = std::make_shared<TDImageEditorViewController>();
    editor->setDrawingImg(media::samplePicture(300, 220, 7));
    editor->setBtnOkTitle("发送");
    host_->presentViewController(editor, false);
    ui_.advance(1);
    auto& surface = *editor->drawingView();
    // Plays one finger stroke: touch down at the first point, a move for each further point, and a
    // lift at the last point again. The four points of the first stroke give one down, three moves
    // and one up at (220, 90). The list needs at least one point.
    auto line = [&](std::initializer_list<ui::Point> points) {
        auto it = points.begin();
        ui::testing::touchDown(surface, *it);
        for (++it; it != points.end(); ++it) ui::testing::touchMove(surface, *it);
        ui::testing::touchUp(surface, *(points.end() - 1));
    };
    // Drawn before any colour is chosen, so the snapshot also pins the editor's starting colour.
    line({{30, 40}, {80, 60}, {140, 50}, {220, 90}});
    editor->selectCurrentColor("red");
    line({{40, 180}, {120, 120}, {200, 170}});
    editor->selectCurrentColor("enrase");
    // At x = 120 the first stroke passes at about y = 53 and the second has its corner at y = 120,
    // so this vertical line meets both.
    line({{120, 30}, {120, 200}});  // cuts both strokes, not the picture
    editor->selectCurrentColor("blue");
    line({{260, 20}, {250, 120}, {280, 200}});
    EXPECT_TRUE(matches(*window_, "editor_with_strokes"));
}

// Fetches start on the cache's worker threads: the list is guarded.
class SilentFetcher : public media::ImageFetcher {
  public:
    // Keeps the progress callback and drops the completion one, so a download stays open for as
    // long as the test needs the loading state.
    std::function<void()> fetch(const std::string&, Progress p, Done) override {
        std::lock_guard lock(mutex_);
        progress_.push_back(p);
        return [] {};
    }
    // Returns a copy, so the test can run the callbacks without holding the lock.
    std::vector<Progress> progress() const {
        std::lock_guard lock(mutex_);
        return progress_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Progress> progress_;
};

TEST_F(DrawingSnapshots, TheBrowserWhileARemotePictureLoads) {
    auto fetcher = std::make_shared<SilentFetcher>();
    // Must come before the browser is shown, so that its downloads go to the silent fetcher.
    media::ImageDownloadCache::setShared(std::make_shared<media::ImageDownloadCache>(
        media::ImageDownloadCache::Options{}, fetcher));
    auto photos = std::make_shared<std::vector<VHPhotoPtr>>();
    for (int i = 0; i < 3; ++i) {
        auto thumb = std::make_shared<ui::ImageView>(ui::Rect{20.0 + 100 * i, 420, 80, 80});
        thumb->setImage(media::samplePicture(80, 80, i + 1));
        host_->view()->addSubview(thumb);
        auto photo = std::make_shared<VHPhoto>();
        photo->url = "http://pictures.test/q" + std::to_string(i) + ".jpg";
        photo->setSrcImageView(thumb);
        photos->push_back(photo);
    }
    auto browser = std::make_shared<VHPhotoBrowser>();
    browser->setNeedUserEdit(true);
    browser->setCurrentPhotoIndex(1);
    browser->setPhotos(photos);
    browser->show();
    ui_.advance(1);
    // Fetches begin on workers; without this wait the list could still be empty when it is read.
    foundation::work_tracker::waitIdle();
    const auto started = fetcher->progress();
    ASSERT_FALSE(started.empty());
    for (auto& p : started) p(35, 100);
    // Runs what the progress callbacks may have queued for the main thread, so the ring is up to
    // date when the picture is taken.
    ui_.runMain();
    EXPECT_TRUE(matches(*window_, "browser_loading_ring"));
    // The shared cache outlives this test, so later tests must not inherit a fetcher that never
    // completes.
    media::ImageDownloadCache::setShared(nullptr);
}

}  // namespace
}  // namespace photos
