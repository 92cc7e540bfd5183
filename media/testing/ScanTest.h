#pragma once
// What the scanner, panel and share screen tests share: the media test
// environment, a recording of the app's prompts (the waiting view), a
// picture cache over a scripted network, and a camera that reads a file.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "app/MySingleton.h"
#include "media/QRCodeViewController.h"
#include "media/TDScanResultView.h"
#include "media/testing/MediaTest.h"
#include "platform/media/CameraSource.h"
#include "platform/media/CodeReader.h"
#include "platform/media/ImageDownloadCache.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/testing/TouchSynthesizer.h"

namespace photos::testing {

// Answers only when the test says so; remembers every address asked for.
// The cache asks from its work queue, so every look is under the lock.
class ScriptedFetcher : public media::ImageFetcher {
  public:
    std::function<void()> fetch(const std::string& url, Progress, Done done) override {
        {
            std::lock_guard lock(mutex_);
            asked_.push_back(url);
            pending_[url] = std::move(done);
        }
        changed_.notify_all();
        return [this, url] { answer(url, foundation::Status::error("cancelled")); };
    }
    // Waits (real time, bounded) until `n` addresses were asked for.
    std::vector<std::string> waitForAsks(std::size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return asked_.size() >= n; });
        return asked_;
    }
    std::vector<std::string> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    bool isPending(const std::string& url) const {
        std::lock_guard lock(mutex_);
        return pending_.count(url) != 0;
    }
    bool answer(const std::string& url, foundation::Result<std::string> bytes) {
        Done done;
        {
            std::lock_guard lock(mutex_);
            auto it = pending_.find(url);
            if (it == pending_.end())
                return false;
            done = std::move(it->second);
            pending_.erase(it);
        }
        done(std::move(bytes));
        return true;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        asked_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> asked_;
    std::map<std::string, Done> pending_;
};

class ScanTest : public MediaTest {
  protected:
    ScanTest() {
        MySingleton::instance().setUserPrompts(prompts_);
        media::ImageDownloadCache::Options options;
        options.maxAttempts = 1;
        options.maxDownloadBytes = 1 << 20;
        cache_ = std::make_shared<media::ImageDownloadCache>(options, fetcher_);
        media::ImageDownloadCache::setShared(cache_);
    }
    ~ScanTest() override {
        ui::MenuController::shared().reset();
        media::ImageDownloadCache::setShared(nullptr);
        MySingleton::instance().setUserPrompts(std::make_shared<RecordingUserPrompts>());
    }

    // Runs the main queue until `done` holds (the cache answers from its
    // work queue); false after 5 s of real time.
    template <class Pred>
    bool waitUntil(Pred done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            ui_.runMain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // PNG bytes of a picture.
    static std::string png(const media::Image& image) { return *media::pngRepresentation(image); }
    // A 640 x 480 camera frame with `code` in it.
    static media::Image frameWith(const media::Image& code) { return media::pictureWithCode(code); }
    // The camera looks at `frame` (a file it reads at every capture).
    void pointCameraAt(const media::Image& frame) {
        ASSERT_TRUE(foundation::files::writeAtomically(dir_ / "camera.png", png(frame)).isOk());
        if (!camera_)
            camera_ = media::fileCameraSource(dir_ / "camera.png");
    }

    std::shared_ptr<RecordingUserPrompts> prompts_ = std::make_shared<RecordingUserPrompts>();
    std::shared_ptr<ScriptedFetcher> fetcher_ = std::make_shared<ScriptedFetcher>();
    std::shared_ptr<media::ImageDownloadCache> cache_;
    std::unique_ptr<media::CameraSource> camera_;
};

}  // namespace photos::testing
