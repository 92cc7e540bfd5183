// The movie player: pictures on the clock, the sound into the audio port's
// sink, once through to the last picture, "完成" closes it, and an unreadable
// file says so. A download plays pictures and sound as it arrives and both
// wait together where its bytes end; the file server's address is read off
// the main thread, so a server that does not answer holds nothing up.

#include "media/MoviePlayerViewController.h"
#include "media/TDBigImageViewController.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/DownloadAddress.h"
#include "media/PictureServices.h"
#include "platform/av/AudioSink.h"
#include "platform/foundation/OwnFiles.h"
#include "platform/av/AudioSystem.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/Snapshot.h"
#include "platform/ui/Window.h"
#include "platform/video/GrowingFile.h"
#include "platform/video/testing/DownloadInProgress.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "platform/video/testing/TestClips.h"

namespace photos {
namespace {

class MoviePlayer : public ::testing::Test {
  protected:
    std::string clip(const video::testing::ClipSpec& spec) {
        const auto path = (dir.path() / "clip.mp4").string();
        EXPECT_TRUE(video::testing::writeClip(path, spec));
        return path;
    }
    // Presented over a root screen, as the chat presents it.
    std::shared_ptr<MoviePlayerViewController> present(const std::string& url) {
        auto player = std::make_shared<MoviePlayerViewController>(url);
        root->presentViewController(player, false);
        ui.advance(0);
        return player;
    }

    ui::testing::UiTestEnvironment ui;
    av::ScopedNullAudioSystem audio;
    foundation::testing::TemporaryDirectory dir;
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window = ui.showWindow(root);
};

// What a reply may name as a video or a picture: with the app's file server
// and folders set, as at launch, only those are fetched, shown or played.
TEST_F(MoviePlayer, HostileAddressesPlayAndShowNothing) {
    const std::string own = clip({64, 48, 0.3, 10, 0, false});
    media::setDownloadBase([] { return std::string("http://127.0.0.1:1/dfs/download/M00/"); });
    foundation::files::setOwnFolders({dir.path()});
    struct Case {
        std::string address;
        bool media;
    };
    const Case cases[] = {
        {"http://127.0.0.1:1/dfs/download/M00/00/01/v.mp4", true},
        {own, true},
        {"file://" + own, true},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"concat:" + own + "|" + own, false},
        {"subfile,,start,0,end,100,,:" + own, false},
        {"pipe:0", false},
        {"http://evil.test/dfs/download/M00/v.mp4", false},  // another host
        {"https://127.0.0.1:1/dfs/download/M00/v.mp4", false},
        {"http://127.0.0.1:1/dfs/download/M00/../../etc/passwd", false},
        {"http://127.0.0.1:1/dfs/download/M00/v.mp4?x=/etc/passwd", false},
        {"http://127.0.0.1:1/other/v.mp4", false},
        {"", false},
    };
    media::ImageDownloadCache::Options options;
    auto cache = std::make_shared<media::ImageDownloadCache>(options, media::httpImageFetcher());
    CachedWebImageLoader pictures(cache);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(media::isMediaAddress(c.address), c.media);
        if (c.media)
            continue;
        auto player = present(c.address);
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(player->messageLabel()->text(), "无法播放此视频");
        player->dismissViewController(false);
        ui.advance(0);
        bool answered = false;
        pictures.loadImage(c.address, [&](media::Image image) {
            answered = true;
            EXPECT_TRUE(image.isNull());
        });
        EXPECT_TRUE(answered);  // at once: nothing was fetched
        EXPECT_EQ(cache->activeDownloads(), 0u);
    }
    // The app's own clip still plays.
    EXPECT_TRUE(present(own)->isPlaying());
    media::setDownloadBase(nullptr);
    foundation::files::setOwnFolders({});
}

TEST_F(MoviePlayer, PicturesFollowTheClockAndTheSoundGoesToTheSink) {
    auto player = present(clip({320, 240, 1.0, 10, 0, true}));
    ASSERT_TRUE(player->isPlaying());
    EXPECT_EQ(player->framesShown(), 1);
    EXPECT_FALSE(player->imageView()->image().isNull());
    ASSERT_TRUE(player->sink());
    EXPECT_EQ(player->sink()->format().sampleRate, 44100);
    EXPECT_EQ(player->sink()->format().channels, 2);

    ui.advance(0.5);
    EXPECT_NEAR(player->position(), 0.5, 0.051);
    EXPECT_NEAR(player->sink()->playedFrames(), 22050, 2205);

    ui.advance(1.0);
    EXPECT_TRUE(player->hasFinished());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_GE(player->position(), 0.8);
    EXPECT_GE(player->framesShown(), 6);
    // About a second of sound was played.
    EXPECT_NEAR(player->sink()->playedFrames(), 44100, 2048);
}

// The in-place player view: its player is made on first read without a
// movie, plays what it is given inside the view, and stops when the view
// leaves the window.
TEST_F(MoviePlayer, ThePlayerViewMakesItsPlayerOnFirstReadAndPlaysInPlace) {
    auto holder = std::make_shared<TDMovePlayerView>(ui::Rect{0, 0, 320, 240});
    root->view()->addSubview(holder);
    EXPECT_EQ(holder->videoContentType(), nullptr);
    const auto& first = holder->moviePlayer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, holder->moviePlayer());
    EXPECT_TRUE(first->url().empty());
    EXPECT_FALSE(first->isPlaying());

    holder->initWithContentURL(clip({320, 240, 1.0, 10, 0, true}), 2);
    ASSERT_NE(holder->videoContentType(), nullptr);
    EXPECT_EQ(*holder->videoContentType(), 2);
    auto player = holder->moviePlayer();
    EXPECT_EQ(player, first);
    EXPECT_EQ(player->view()->superview(), holder.get());
    EXPECT_EQ(player->view()->frame(), holder->bounds());
    ASSERT_TRUE(player->isPlaying());
    ui.advance(0.5);
    EXPECT_NEAR(player->position(), 0.5, 0.051);
    EXPECT_FALSE(player->imageView()->image().isNull());
    auto sink = player->sink();
    ASSERT_TRUE(sink);

    holder->removeFromSuperview();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(sink->queuedFrames(), 0);

    // A movie it cannot read says so in the view.
    auto broken = std::make_shared<TDMovePlayerView>(ui::Rect{0, 0, 320, 240});
    root->view()->addSubview(broken);
    broken->initWithContentURL("", 0);
    EXPECT_FALSE(broken->moviePlayer()->isPlaying());
    EXPECT_EQ(broken->moviePlayer()->messageLabel()->text(), "无法播放此视频");
}

TEST_F(MoviePlayer, DoneClosesItAndStopsTheSound) {
    auto player = present(clip({320, 240, 2.0, 10, 0, true}));
    ui.advance(0.3);
    auto sink = player->sink();
    ASSERT_TRUE(sink);
    player->doneAction();
    ui.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(sink->queuedFrames(), 0);
}

// A server that takes connections and never answers, as a paused one does.
// It gives up after a generous while (closing its socket resets what it
// held), so a player that waited for it does not wait for ever.
class SilentServer {
  public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no listening socket";
            return;
        }
        port_ = ntohs(address.sin_port);
        watchdog_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!done_.wait_for(lock, std::chrono::seconds(20), [this] { return stopping_; })) {
                gaveUp_ = true;
                ::shutdown(fd_, SHUT_RDWR);
            }
        });
    }
    ~SilentServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        done_.notify_all();
        if (watchdog_.joinable())
            watchdog_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/dfs/download/M00/"; }
    // The server had to give up: whoever asked it was still waiting.
    bool gaveUp() {
        std::lock_guard lock(mutex_);
        return gaveUp_;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable done_;
    bool stopping_ = false;
    bool gaveUp_ = false;
    std::thread watchdog_;
};

// The file server's video is read off the main thread: a server that does
// not answer keeps the player waiting, not the app, and the player can be
// closed (and is freed) while it waits.
TEST_F(MoviePlayer, AServerThatDoesNotAnswerKeepsNeitherTheAppNorTheClosingWaiting) {
    SilentServer server;
    const std::string base = server.base();
    media::setDownloadBase([base] { return base; });
    auto player = present(base + "00/01/v.mp4");
    EXPECT_FALSE(server.gaveUp()) << "opening the video waited for the server";
    EXPECT_TRUE(player->isBuffering());
    EXPECT_EQ(player->messageLabel()->text(), "正在缓冲…");
    ui.advance(0.5);
    std::weak_ptr<MoviePlayerViewController> left = player;
    player->doneAction();
    ui.advance(1);
    player.reset();
    EXPECT_TRUE(left.expired());
    EXPECT_FALSE(server.gaveUp()) << "closing the player waited for the server";
    media::setDownloadBase(nullptr);
}

// A file server that cannot be reached: the player says so, as for a broken file.
TEST_F(MoviePlayer, AnUnreachableServerSaysSo) {
    media::setDownloadBase([] { return std::string("http://127.0.0.1:1/dfs/download/M00/"); });
    auto player = present("http://127.0.0.1:1/dfs/download/M00/00/01/v.mp4");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!player->hasFinished() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ui.advance(0.01);
    }
    EXPECT_TRUE(player->hasFinished());
    EXPECT_EQ(player->messageLabel()->text(), "无法播放此视频");
    EXPECT_EQ(player->framesShown(), 0);
    media::setDownloadBase(nullptr);
}

TEST_F(MoviePlayer, AnUnreadableFileSaysSo) {
    const auto path = dir.path() / "broken.mp4";
    std::ofstream(path) << "not a video";
    auto player = present(path.string());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(player->hasFinished());
    EXPECT_FALSE(player->messageLabel()->isHidden());
    EXPECT_EQ(player->messageLabel()->text(), "无法播放此视频");
    EXPECT_EQ(player->sink(), nullptr);
}

// A video still downloading: the bytes go into a partial file the way the
// download manager writes them.
class MoviePlayerOnADownload : public MoviePlayer {
  protected:
    MoviePlayerOnADownload() {
        const auto clip = dir.path() / "clip.mp4";
        EXPECT_TRUE(video::testing::writeFastStartClip(clip, {320, 240, 2.0, 10, 0, true}));
        bytes = std::make_unique<video::testing::DownloadInProgress>(dir.path() / "download.part", clip);
        download = bytes->file;
        if (auto reader = video::VideoFrameReader::open(clip.string(), 320, 240))
            while (auto frame = (*reader)->next())
                lastPicture = frame->seconds;
    }
    void arrive(std::size_t end) { bytes->arriveUpTo(end); }
    void complete() { bytes->complete(dir.path() / "video_1.mp4"); }
    std::shared_ptr<MoviePlayerViewController> presentDownload() {
        auto player = std::make_shared<MoviePlayerViewController>("http://files.test/dfs/download/M00/v.mp4", download);
        root->presentViewController(player, false);
        ui.advance(0);
        return player;
    }
    // Steps the clock while the decoding thread works in real time.
    // (The clock runs at about twice real time, so decoding keeps ahead.)
    bool stepUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ui.advance(0.01);
        }
        return true;
    }
    // Waiting where the bytes end, not for a slow decode: still waiting after
    // the decoding thread had time to catch up.
    bool stallsForGood(MoviePlayerViewController& player) {
        for (int i = 0; i < 20; ++i) {
            if (!stepUntil([&] { return player.isBuffering(); }))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ui.advance(0.04);
            if (player.isBuffering())
                return true;
        }
        return false;
    }

    std::unique_ptr<video::testing::DownloadInProgress> bytes;
    std::shared_ptr<video::GrowingFile> download;
    double lastPicture = 0;
};

TEST_F(MoviePlayerOnADownload, PicturesAndSoundPlayBeforeTheDownloadEndsAndWaitTogether) {
    arrive(bytes->whole.size() / 2);
    auto player = presentDownload();
    EXPECT_TRUE(player->isBuffering());
    ASSERT_TRUE(stepUntil([&] { return player->framesShown() > 0; }));
    EXPECT_FALSE(player->imageView()->image().isNull());
    EXPECT_FALSE(download->isComplete());

    // The clock runs once enough is decoded, and the sound with it.
    ASSERT_TRUE(stepUntil([&] { return !player->isBuffering(); }));
    ASSERT_TRUE(player->sink()) << "the sound plays while the video downloads";
    auto sink = player->sink();
    EXPECT_EQ(sink->format().sampleRate, 44100);
    EXPECT_EQ(sink->format().channels, 2);
    EXPECT_GT(sink->playedFrames() + sink->queuedFrames(), 0);
    EXPECT_FALSE(sink->isPaused());
    EXPECT_FALSE(download->isComplete());

    // The pictures then run out where the bytes do, and both wait there.
    ASSERT_TRUE(stallsForGood(*player));
    EXPECT_FALSE(player->messageLabel()->isHidden());
    EXPECT_EQ(player->messageLabel()->text(), "正在缓冲…");
    const double stalledAt = player->position();
    EXPECT_GT(stalledAt, 0.0);
    EXPECT_LT(stalledAt, 2.0);
    EXPECT_TRUE(sink->isPaused());
    const double heard = static_cast<double>(sink->playedFrames()) / 44100;
    EXPECT_NEAR(heard, stalledAt, 0.1) << "the sound stopped where the pictures did";
    ui.advance(3);
    EXPECT_NEAR(player->position(), stalledAt, 1e-9) << "nothing moves while it waits";
    EXPECT_EQ(static_cast<double>(sink->playedFrames()) / 44100, heard);

    complete();
    ASSERT_TRUE(stepUntil([&] { return player->hasFinished(); }));
    EXPECT_TRUE(player->messageLabel()->isHidden());
    EXPECT_GT(lastPicture, 1.5);
    EXPECT_DOUBLE_EQ(player->position(), lastPicture);
    EXPECT_GE(player->framesShown(), 10);
    ASSERT_EQ(player->sink(), sink) << "one sound stream from start to end";
    EXPECT_FALSE(sink->isPaused());
    // The whole track, once: nothing lost or doubled over the wait.
    const double queued = static_cast<double>(sink->playedFrames() + sink->queuedFrames()) / 44100;
    EXPECT_NEAR(queued, 2.0, 0.1);
    EXPECT_EQ(audio->sinks().size(), 1u);
}

TEST_F(MoviePlayerOnADownload, AFailedDownloadSaysSoAndClosingWhileItWaitsReturns) {
    arrive(300);  // not even the index
    auto player = presentDownload();
    download->failed("HTTP 404");
    ASSERT_TRUE(stepUntil([&] { return player->hasFinished(); }));
    EXPECT_EQ(player->messageLabel()->text(), "视频下载失败");
    EXPECT_EQ(player->framesShown(), 0);

    auto waiting = std::make_shared<video::GrowingFile>(dir.path() / "never.part");
    auto second = std::make_shared<MoviePlayerViewController>("http://files.test/x.mp4", waiting);
    root->dismissViewController(false);
    root->presentViewController(second, false);
    ui.advance(0.1);
    second->doneAction();
    ui.advance(1);
    EXPECT_FALSE(second->isPlaying());
}

TEST_F(MoviePlayerOnADownload, SnapshotWhileBuffering) {
    ui::ScopedTextMeasurer font(render::PangoTextMeasurer::create().value());
    arrive(300);  // not yet a picture: black, and the player says it waits
    auto player = presentDownload();
    ui.advance(0.1);
    ASSERT_TRUE(player->isBuffering());
    window->layoutIfNeeded();
    auto status = render::testing::matchesSnapshot(
        *window, std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / "movie_player_buffering.png");
    EXPECT_TRUE(status) << status.message();
}

TEST_F(MoviePlayer, Snapshot) {
    ui::ScopedTextMeasurer font(render::PangoTextMeasurer::create().value());
    auto player = present(clip({320, 240, 1.0, 10, 90, false}));
    ui.advance(0.05);
    window->layoutIfNeeded();
    auto status = render::testing::matchesSnapshot(
        *window, std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / "movie_player.png");
    EXPECT_TRUE(status) << status.message();
}

}  // namespace
}  // namespace photos
