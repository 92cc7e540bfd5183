#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#if defined(APP_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/testing/ThreadWakeups.h"
#include "platform/render/Display.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

// Last: X's headers define names (Status, None, Bool) that ours use.
#include <SDL_syswm.h>
#include <X11/Xutil.h>

extern char** environ;

namespace render {
namespace {

// A private X server for the test when Xvfb is installed and no display is
// set; it picks a free display number itself (-displayfd), so parallel tests
// do not collide.
class PrivateXServer {
  public:
    PrivateXServer() {
        if (std::getenv("DISPLAY") || access("/usr/bin/Xvfb", X_OK) != 0) {
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen",    "0",
                              "800x1200x24", "-nolisten",  "tcp",      "-terminate", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv),
                        environ) != 0) {
            pid_ = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c;
        while (pid_ && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) {
            setenv("DISPLAY", (":" + number).c_str(), 1);
            started_ = true;
        }
    }
    ~PrivateXServer() {
        if (started_) {
            unsetenv("DISPLAY");
        }
        if (pid_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    // The server's process when it is the test's own and running.
    pid_t pid() const { return started_ ? pid_ : 0; }

  private:
    pid_t pid_ = 0;
    bool started_ = false;
};

// One X server for the whole program: SDL's video, once started, stays
// connected to the first one.
PrivateXServer& privateServer() {
    static PrivateXServer server;
    return server;
}

bool haveDisplay() {
    privateServer();
    return std::getenv("DISPLAY") != nullptr;
}

SDL_Event click(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// A pixel of the open window as the X server holds it (0xRRGGBB); null
// without an X window.
std::optional<unsigned long> windowPixel(int x, int y) {
    for (Uint32 id = 1; id < 100; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
            info.subsystem != SDL_SYSWM_X11) {
            continue;
        }
        XImage* image =
            XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) {
            return std::nullopt;
        }
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return pixel;
    }
    return std::nullopt;
}

foundation::Result<std::unique_ptr<Display>> openTestWindow(double zoom) {
    WindowOptions options;
    options.zoom = zoom;
#if defined(APP_ASAN)
    // SDL's start leaks a little of D-Bus where there is no session bus
    // (as on a test machine); that is not ours to find.
    __lsan_disable();
#endif
    auto display = openWindow(options);
#if defined(APP_ASAN)
    __lsan_enable();
#endif
    return display;
}

TEST(DesktopWindowTest, ShowsTheScreenAndTurnsClicksIntoTaps) {
    if (!haveDisplay()) {
        GTEST_SKIP() << "no display and no Xvfb";
    }
    ui::testing::UiTestEnvironment env;
    auto window = env.showWindow();
    auto target = std::make_shared<ui::View>(ui::Rect{0, 0, 160, 284});
    target->setBackgroundColor(ui::Color::red());
    int taps = 0;
    target->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { ++taps; }));
    window->addSubview(target);

    auto display = openTestWindow(0.5);
    ASSERT_TRUE(display.isOk()) << display.status().message();

    // Window pixels (40, 40) are screen points (80, 80), inside the target.
    SDL_Event down = click(SDL_MOUSEBUTTONDOWN, 40, 40);
    SDL_Event up = click(SDL_MOUSEBUTTONUP, 40, 40);
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    ASSERT_EQ(SDL_PushEvent(&up), 1);
    foundation::RunLoop::main().post([&] { (*display)->stop(); });
    (*display)->run();
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(taps, 1);

    auto shot = (*display)->screenshot();
    ASSERT_TRUE(shot.isOk()) << shot.status().message();
    EXPECT_EQ(shot->pixelWidth(), 640);
    EXPECT_EQ(shot->pixel(10, 10), media::argb(255, 255, 0, 0));
    EXPECT_EQ(shot->pixel(400, 10), media::argb(255, 0, 0, 0));  // the screen under the window
    // And the frame reached the window on the X server: the target, at the
    // zoom, and the black beside it.
    EXPECT_EQ(windowPixel(10, 10), std::optional<unsigned long>(0xff0000));
    EXPECT_EQ(windowPixel(120, 10), std::optional<unsigned long>(0x000000));
}

TEST(DesktopWindowTest, ThePasteboardIsTheDesktopsClipboardWhileTheWindowIsOpen) {
    if (!haveDisplay()) {
        GTEST_SKIP() << "no display and no Xvfb";
    }
    ui::testing::UiTestEnvironment env;
    auto& board = ui::Pasteboard::general();
    {
        auto display = openTestWindow(1);
        ASSERT_TRUE(display.isOk()) << display.status().message();
        board.setString("消息 😀 copied");
        char* held = SDL_GetClipboardText();
        EXPECT_STREQ(held, "消息 😀 copied");
        SDL_free(held);
        ASSERT_EQ(SDL_SetClipboardText("pasted from elsewhere"), 0);
        EXPECT_EQ(board.string(), "pasted from elsewhere");
    }
    // The window gone, the pasteboard keeps to itself.
    board.setString("kept in memory");
    char* held = SDL_GetClipboardText();
    EXPECT_STRNE(held, "kept in memory");
    SDL_free(held);
}

TEST(DesktopWindowTest, SleepsUntilWorkIsPostedFromAnotherThread) {
    if (!haveDisplay()) {
        GTEST_SKIP() << "no display and no Xvfb";
    }
    ui::testing::UiTestEnvironment env;
    auto window = env.showWindow();
    auto display = openTestWindow(1);
    ASSERT_TRUE(display.isOk()) << display.status().message();

    // The loop sleeps with no timeout (on X in poll(), woken through an
    // eventfd; elsewhere in SDL): only the post's wake-up can end it in
    // time. Closing the window is the way out should the wake-up fail.
    bool ran = false;
    const auto start = std::chrono::steady_clock::now();
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        foundation::RunLoop::main().post([&] {
            ran = true;
            (*display)->stop();
        });
    });
    std::atomic<bool> ended{false};
    std::thread fallback([&] {
        for (int i = 0; i < 500 && !ended; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ended) {
            return;
        }
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        (*display)->stop();
    });
    (*display)->run();
    const auto took = std::chrono::steady_clock::now() - start;
    ended = true;
    poster.join();
    fallback.join();
    EXPECT_TRUE(ran);
    EXPECT_LT(took, std::chrono::seconds(3));
}


// A step timer on the main queue and the real clock (the notice ticker's)
// ends the window loop's own wait: each step wakes the main thread once and
// the clock's thread never.
TEST(DesktopWindowTest, AMainQueueTimerWakesTheWindowsLoopAlone) {
    if (!haveDisplay()) {
        GTEST_SKIP() << "no display and no Xvfb";
    }
    ui::testing::UiTestEnvironment env;
    auto window = env.showWindow();
    auto display = openTestWindow(1);
    ASSERT_TRUE(display.isOk()) << display.status().message();
    // The app's clock, not the test environment's virtual one.
    auto virtualClock = foundation::Clock::currentShared();
    foundation::Clock::setCurrent(std::make_shared<foundation::RealClock>());

    constexpr int kSteps = 25;
    int steps = 0;
    long clockBefore = 0;
    long mainBefore = 0;
    // Counted from the first step on: the window's start-up is not the timer's.
    auto timer = foundation::Timer::scheduled(
        std::chrono::milliseconds(20), true, [&](foundation::Timer& t) {
            if (steps++ == 0) {
                clockBefore = foundation::testing::wakeupsOf("vesko-clock");
                mainBefore = foundation::testing::wakeupsOf("");
            }
            if (steps == kSteps) {
                t.invalidate();
                (*display)->stop();
            }
        });
    (*display)->run();
    const long clockWoke = foundation::testing::wakeupsOf("vesko-clock") - clockBefore;
    const long mainWoke = foundation::testing::wakeupsOf("") - mainBefore;
    foundation::Clock::setCurrent(virtualClock);
    EXPECT_EQ(steps, kSteps);
    EXPECT_EQ(clockWoke, 0);
    // One a step, and a little room for the X connection's own.
    EXPECT_LE(mainWoke, kSteps + 3);
}

// A frame goes out without waiting for the X server to read the ones
// before: a server a few frames behind (a busy machine; here stopped for
// 0.4 s) does not hold up the steps of a strip that moves every 20 ms, as
// the notice ticker's does. The default room of the connection (208 KiB,
// a write only while less than a quarter of it waits) held two such
// frames; the loop then slept in the flush until the server read them.
TEST(DesktopWindowTest, AServerAFewFramesBehindDoesNotHoldTheStepsUp) {
    if (!haveDisplay()) {
        GTEST_SKIP() << "no display and no Xvfb";
    }
    const pid_t server = privateServer().pid();
    if (server == 0) {
        GTEST_SKIP() << "the display is not the test's own to stop";
    }
    // The strip: 160 x 42 window pixels, 27 KB a frame.
    constexpr int kStopMs = 400;
    constexpr long kStripBytes = 160L * 42 * 4;
    long wmemMax = 0;
    std::ifstream("/proc/sys/net/core/wmem_max") >> wmemMax;
    if (wmemMax < 2 * kStripBytes * (kStopMs / 20)) {
        GTEST_SKIP() << "the kernel caps a socket's buffer at " << wmemMax << " bytes";
    }
    ui::testing::UiTestEnvironment env;
    auto window = env.showWindow();
    auto strip = std::make_shared<ui::View>(ui::Rect{80, 100, 160, 42});
    strip->setBackgroundColor(ui::Color::red());
    strip->setClipsToBounds(true);  // its box alone is drawn again
    window->addSubview(strip);
    auto display = openTestWindow(1);
    ASSERT_TRUE(display.isOk()) << display.status().message();
    auto virtualClock = foundation::Clock::currentShared();
    foundation::Clock::setCurrent(std::make_shared<foundation::RealClock>());

    std::atomic<bool> stopped{false};
    std::thread resume;
    int steps = 0;
    int stepsWhileStopped = 0;
    auto timer = foundation::Timer::scheduled(
        std::chrono::milliseconds(20), true, [&](foundation::Timer& t) {
            strip->setNeedsDisplay();
            if (++steps == 5) {
                kill(server, SIGSTOP);
                stopped = true;
                resume = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(kStopMs));
                    stopped = false;
                    kill(server, SIGCONT);
                });
            } else if (stopped) {
                ++stepsWhileStopped;
            }
            if (steps > 5 && !stopped && resume.joinable()) {
                t.invalidate();
                (*display)->stop();
            }
        });
    (*display)->run();
    if (resume.joinable()) {
        resume.join();
    }
    kill(server, SIGCONT);
    foundation::Clock::setCurrent(virtualClock);
    // About 20 steps in the 0.4 s: a loop asleep in the flush makes two or three.
    EXPECT_GE(stepsWhileStopped, 12);
}

// The app's exit has its TERM and INT handlers from the process's first
// moment, and may ask a display to stop before its loop runs (a TERM during
// the launch): opening a window keeps those handlers, and a stop that came
// first ends the next run at once, then the run after it goes on as usual.
TEST(DesktopWindowTest, KeepsTheProcesssSignalsAndHonoursAStopBeforeTheRun) {
    if (!haveDisplay()) {
        GTEST_SKIP() << "no display and no Xvfb";
    }
    ui::testing::UiTestEnvironment env;
    auto window = env.showWindow();
    auto display = openTestWindow(0.5);
    ASSERT_TRUE(display.isOk()) << display.status().message();
    for (int signal : {SIGTERM, SIGINT}) {
        struct sigaction now {};
        ASSERT_EQ(sigaction(signal, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "SDL took signal " << signal;
    }

    // Work waiting for the loop stops it: a run that ignored the early stop
    // would run it (and end).
    bool looped = false;
    foundation::RunLoop::main().post([&] {
        looped = true;
        (*display)->stop();
    });
    (*display)->stop();
    (*display)->run();
    EXPECT_FALSE(looped) << "the early stop was lost";
    (*display)->run();
    EXPECT_TRUE(looped);
}

TEST(HeadlessDisplayTest, AStopBeforeTheRunEndsItAtOnce) {
    ui::testing::UiTestEnvironment env;
    auto display = headlessDisplay();
    bool looped = false;
    foundation::RunLoop::main().post([&] {
        looped = true;
        display->stop();
    });
    display->stop();
    display->run();
    EXPECT_FALSE(looped) << "the early stop was lost";
    display->run();
    EXPECT_TRUE(looped);
}

TEST(HeadlessDisplayTest, RunsTheMainLoopUntilStoppedAndDrawsTheScreen) {
    ui::testing::UiTestEnvironment env;
    auto window = env.showWindow();
    auto display = headlessDisplay();
    bool ran = false;
    foundation::RunLoop::main().post([&] {
        ran = true;
        display->stop();
    });
    display->run();
    EXPECT_TRUE(ran);
    auto shot = display->screenshot();
    ASSERT_TRUE(shot.isOk());
    EXPECT_EQ(shot->pixelHeight(), 1136);
}

}  // namespace
}  // namespace render
