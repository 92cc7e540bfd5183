#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#if defined(APP_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/foundation/RunLoop.h"
#include "platform/render/Display.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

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

  private:
    pid_t pid_ = 0;
    bool started_ = false;
};

SDL_Event click(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

TEST(DesktopWindowTest, ShowsTheScreenAndTurnsClicksIntoTaps) {
    PrivateXServer x;
    if (!std::getenv("DISPLAY")) {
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

    WindowOptions options;
    options.zoom = 0.5;
#if defined(APP_ASAN)
    // SDL's start leaks a little of D-Bus where there is no session bus
    // (as on a test machine); that is not ours to find.
    __lsan_disable();
#endif
    auto display = openWindow(options);
#if defined(APP_ASAN)
    __lsan_enable();
#endif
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
