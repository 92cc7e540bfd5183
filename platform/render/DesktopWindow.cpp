// The SDL2 window of the desktop run: shows the screen, feeds it input.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <cairo.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "platform/foundation/ReadSources.h"
#include "platform/foundation/MainLoopTimers.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/Display.h"
#include "platform/render/DisplayProbe.h"
#include "platform/render/InputTranslator.h"
#include "platform/render/RedrawTracker.h"
#include "platform/render/SdlEvents.h"
#include "platform/render/ViewRenderer.h"
#include "platform/render/X11Window.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace render {
namespace {

// The loop sleeps until input or work comes: a post to the main run loop
// wakes it once, and no more until the loop has taken it. The main queue's
// timers end its wait themselves (the run loop keeps them), so a step of the
// notice ticker wakes this thread alone. A running animation wakes it on its
// own, once a frame.
//
// On X the loop sleeps in poll() on the X connection and an eventfd, and a
// post writes the eventfd. SDL's own wake-up (an event pushed from another
// thread) goes as a message through the X server and back, which cost more
// than a step of the notice ticker that a timer wakes it for 50 times a
// second. Elsewhere the post pushes an SDL event and the loop waits in SDL.
std::atomic<bool> wakePending{false};
std::atomic<Uint32> wakeEventType{0};
// Made once and kept for the process, like SDL's video: a thread may still
// be posting while the window closes.
std::atomic<int> wakeFd{-1};

// How long a display that is there (or coming up) has to answer.
constexpr auto kDisplayAnswerBound = std::chrono::seconds(5);

// The shorter of two waits, each -1 for none.
int earlierWait(int a, int b) {
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return a < b ? a : b;
}

void wakeLoop() {
    if (wakePending.exchange(true)) {
        return;
    }
    if (const int fd = wakeFd.load(); fd >= 0) {
        const std::uint64_t one = 1;
        // Fails only when the counter is full, and then the loop is woken.
        (void)!write(fd, &one, sizeof one);
        return;
    }
    SDL_Event wake{};
    wake.type = wakeEventType.load();
    SDL_PushEvent(&wake);
}

// The desktop's clipboard (the X or Wayland selection SDL serves).
class SdlClipboard final : public ui::SystemClipboard {
  public:
    std::optional<std::string> text() const override {
        char* text = SDL_GetClipboardText();
        if (!text) {
            return std::nullopt;
        }
        std::string out(text);
        SDL_free(text);
        if (out.empty()) {
            return std::nullopt;
        }
        return out;
    }
    void setText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }
};

class DesktopWindow final : public Display {
  public:
    ~DesktopWindow() override {
        ui::Pasteboard::general().setSystemClipboard(nullptr);
        detachWindowSurface();
        if (surface_) {
            cairo_surface_destroy(surface_);
        }
        upload_.reset();
        if (window_) {
            SDL_DestroyWindow(window_);
        }
        // SDL's video stays up for the rest of the process: quitting unloads
        // the X libraries it opened, orphaning what they allocated, and a
        // window opened again reuses the connection.
    }

    foundation::Status open(const WindowOptions& options) {
        zoom_ = options.zoom > 0 ? options.zoom : 1;
        // A development window has no business keeping the screen awake.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // TERM and INT are the app's own (its exit has a handler from the
        // process's first moment): SDL would otherwise take them into a quit
        // event that only a running loop reads.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        int probe = -1;
        if (auto usable = chooseWindowSystem(&probe); !usable.isOk()) {
            return usable;
        }
        const int initialised = SDL_InitSubSystem(SDL_INIT_VIDEO);
        if (probe >= 0) {
            close(probe);
        }
        if (initialised != 0) {
            return foundation::Status::error(std::string("no display: ") + SDL_GetError());
        }
        // A driver that shows nothing (offscreen, a console's) would run
        // the app with no window anyone sees; one asked for by name is kept.
        if (const char* driver = SDL_GetCurrentVideoDriver();
            !std::getenv("SDL_VIDEODRIVER") && driver && std::string(driver) != "x11" &&
            std::string(driver) != "wayland") {
            return foundation::Status::error(std::string("no window system, only SDL's \"") +
                                             driver + "\" video");
        }
        SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
        // The window's own pixels (shared with the X server): a frame then
        // sends only the rectangles that changed. Through SDL's GL texture
        // every frame would copy and scale the whole window (in software GL
        // under Xvfb, the larger part of a small change's cost).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        const ui::Rect screen = ui::Screen::main().bounds();
        scale_ = ui::Screen::main().scale();
        pixelW_ = static_cast<int>(std::ceil(screen.width() * scale_));
        pixelH_ = static_cast<int>(std::ceil(screen.height() * scale_));
        window_ =
            SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             static_cast<int>(std::lround(screen.width() * zoom_)),
                             static_cast<int>(std::lround(screen.height() * zoom_)), 0);
        if (!window_) {
            return foundation::Status::error(std::string("cannot open a window: ") +
                                             SDL_GetError());
        }
        // The screen at its scale; the window shows it at the zoom.
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelW_, pixelH_);
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
            return foundation::Status::error("cannot make the window's frame buffer");
        }
        if (!attachWindowSurface()) {
            return foundation::Status::error(std::string("cannot draw in the window: ") +
                                             SDL_GetError());
        }
        SDL_StopTextInput();
        ui::Pasteboard::general().setSystemClipboard(std::make_shared<SdlClipboard>());
        if (wakeEventType.load() == 0) {
            const Uint32 type = SDL_RegisterEvents(1);
            wakeEventType.store(type == static_cast<Uint32>(-1) ? SDL_USEREVENT : type);
        }
        displayFd_ = displayConnectionFd(window_);
        // The X server's time of each pointer event (PointerTimes).
        if (displayFd_ >= 0) {
            SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        }
        upload_ = X11Upload::forWindow(window_);
        if (displayFd_ >= 0 && wakeFd.load() < 0) {
            wakeFd.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        }
        return foundation::Status::ok();
    }

    // A stop() that came before run() (a TERM during the launch) ends the
    // run at once, as the main run loop's does.
    void run() override {
        auto& loop = foundation::RunLoop::main();
        loop.setWaker(&wakeLoop);
        bool firstTurn = true;
        while (!stopAsked_.load()) {
            // No sleep for the first frame nor for work posted before the
            // waker was there.
            const int waitMs = firstTurn || loop.pendingCount() > 0
                                   ? 0
                                   : earlierWait(RedrawTracker::waitMs(ui::Animator::runningCount()),
                                                 foundation::main_loop::msUntilNextTimer());
            firstTurn = false;
            if (displayFd_ >= 0 && wakeFd.load() >= 0) {
                if (waitForInput(waitMs)) {
                    SDL_PumpEvents();
                }
                SDL_Event event;
                while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
                    handle(event);
                }
            } else {
                SDL_Event event;
                const bool got = waitMs < 0 ? SDL_WaitEvent(&event) != 0
                                            : SDL_WaitEventTimeout(&event, waitMs) != 0;
                if (got) {
                    do {
                        handle(event);
                    } while (SDL_PollEvent(&event));
                }
                // SDL cannot wait on the read sources here: what they bring
                // is taken at the next wake.
                foundation::ReadSources::runReady();
            }
            // Cleared before draining: whatever is posted from here on wakes
            // the next wait. Only what was posted before this pass runs, so
            // a timer slower than its interval leaves room for input.
            wakePending.store(false);
            loop.runPending();
            followKeyboard();
            const auto frame = redraw_.nextFrame(forceDraw_, ui::Animator::runningCount(),
                                                 ui::Application::shared().visibleWindows());
            if (frame != RedrawTracker::Frame::None) {
                draw(frame == RedrawTracker::Frame::Whole);
            }
        }
        stopAsked_.store(false);
        loop.setWaker(nullptr);
    }

    void stop() override {
        stopAsked_.store(true);
        if (const int fd = wakeFd.load(); fd >= 0) {
            const std::uint64_t one = 1;
            (void)!write(fd, &one, sizeof one);
        }
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        SDL_PushEvent(&wake);
    }

  private:
    // On X alone (no Wayland session), the display must answer within a
    // bound: Xlib waits for it without one. SDL then goes straight to X
    // instead of asking Wayland first (which, with no session, only writes
    // "XDG_RUNTIME_DIR is invalid or not set" to standard error).
    static foundation::Status chooseWindowSystem(int* probe) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        if (!display || !*display || (wayland && *wayland) || (asked && *asked)) {
            return foundation::Status::ok();
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        return waitForXDisplay(display, foundation::Clock::current(), kDisplayAnswerBound, probe);
    }

    // Sleeps until the X connection has input, a post wakes the loop, or
    // `timeoutMs` passed (-1: no limit); true when the connection has input.
    // What Xlib already read (a reply's round trip reads the events before
    // it) is taken into SDL's queue first: poll() would not see it.
    bool waitForInput(int timeoutMs) {
        SDL_PumpEvents();
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
            timeoutMs = 0;
        }
        // The main thread's read sources (the network's change events) wake it too.
        pollfd fds[3] = {{displayFd_, POLLIN, 0},
                         {wakeFd.load(), POLLIN, 0},
                         {foundation::ReadSources::fd(), POLLIN, 0}};
        while (poll(fds, 3, timeoutMs) < 0 && errno == EINTR) {
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            (void)!read(fds[1].fd, &count, sizeof count);
        }
        if (fds[2].revents & POLLIN) {
            foundation::ReadSources::runReady();
        }
        return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }

    void handle(const SDL_Event& event) {
        if (event.type == SDL_QUIT) {
            stopAsked_.store(true);
            return;
        }
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            forceDraw_ = true;
        }
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // SDL made the window's pixels anew.
            detachWindowSurface();
            forceDraw_ = true;
        }
        if (auto visible = toVisibility(event)) {
            visibilityChanged(*visible);
            forceDraw_ = forceDraw_ || *visible;
        }
        if (pointerTimes_.takeServerTime(event)) {
            return;
        }
        if (auto input = toInputEvent(event, zoom_)) {
            input->timestamp = pointerTimes_.timeOf(event, foundation::Clock::current().now());
            input_.handle(*input);
        }
    }

    // Text input (and the input method's window) is on while something
    // that takes typing is first responder, placed under it.
    void followKeyboard() {
        const bool wanted = ui::Keyboard::shared().isVisible();
        if (wanted != textInputOn_) {
            textInputOn_ = wanted;
            forceDraw_ = true;
            if (wanted) {
                SDL_StartTextInput();
            } else {
                SDL_StopTextInput();
            }
        }
        if (!wanted) {
            return;
        }
        if (auto* view = dynamic_cast<ui::View*>(ui::Application::shared().firstResponder())) {
            ui::Rect r = view->convertRect(view->bounds(), nullptr);
            if (ui::Window* w = view->window()) {
                r = r.offsetBy(w->frame().x(), w->frame().y());
            }
            SDL_Rect rect{static_cast<int>(r.x() * zoom_), static_cast<int>(r.y() * zoom_),
                          static_cast<int>(r.width() * zoom_),
                          static_cast<int>(r.height() * zoom_)};
            SDL_SetTextInputRect(&rect);
        }
    }

    // The window's pixels as a cairo target: the window surface itself when
    // it is one native 32-bit word per pixel (as on any 24- or 32-bit X
    // display), otherwise a copy SDL converts from.
    bool attachWindowSurface() {
        detachWindowSurface();
        SDL_Surface* pixels = SDL_GetWindowSurface(window_);
        if (!pixels) {
            return false;
        }
        const Uint32 format = pixels->format->format;
        if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) {
            shadow_ =
                SDL_CreateRGBSurfaceWithFormat(0, pixels->w, pixels->h, 32, SDL_PIXELFORMAT_ARGB8888);
            if (!shadow_) {
                return false;
            }
            pixels = shadow_;
        }
        // The frame is opaque, so the alpha byte is 0xff either way.
        windowTarget_ = cairo_image_surface_create_for_data(
            static_cast<unsigned char*>(pixels->pixels), CAIRO_FORMAT_ARGB32, pixels->w,
            pixels->h, pixels->pitch);
        windowW_ = pixels->w;
        windowH_ = pixels->h;
        return cairo_surface_status(windowTarget_) == CAIRO_STATUS_SUCCESS;
    }

    void detachWindowSurface() {
        if (windowTarget_) {
            cairo_surface_destroy(windowTarget_);
            windowTarget_ = nullptr;
        }
        if (shadow_) {
            SDL_FreeSurface(shadow_);
            shadow_ = nullptr;
        }
    }

    void draw(bool whole) {
        forceDraw_ = false;
        if (!windowTarget_ && !attachWindowSurface()) {
            return;
        }
        cairo_t* cr = cairo_create(surface_);
        const std::vector<PixelRect> drawn = drawScreen(cr, scale_, whole);
        cairo_destroy(cr);
        if (!drawn.empty()) {
            cairo_surface_flush(surface_);
            present(drawn);
        }
    }

    // Scales the drawn rectangles of the frame buffer into the window and
    // sends those to the display.
    void present(const std::vector<PixelRect>& drawn) {
        const double k = zoom_ / scale_;
        std::vector<SDL_Rect> rects;
        cairo_t* cr = cairo_create(windowTarget_);
        for (const PixelRect& r : drawn) {
            // Filtering reads the neighbours: one window pixel more each side.
            const int x0 = std::max(0, static_cast<int>(std::floor(r.x * k)) - 1);
            const int y0 = std::max(0, static_cast<int>(std::floor(r.y * k)) - 1);
            const int x1 = std::min(windowW_, static_cast<int>(std::ceil((r.x + r.width) * k)) + 1);
            const int y1 =
                std::min(windowH_, static_cast<int>(std::ceil((r.y + r.height) * k)) + 1);
            if (x1 > x0 && y1 > y0) {
                rects.push_back({x0, y0, x1 - x0, y1 - y0});
                cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
            }
        }
        cairo_clip(cr);
        cairo_scale(cr, k, k);
        cairo_set_source_surface(cr, surface_, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(windowTarget_);
        if (rects.empty()) {
            return;
        }
        if (shadow_) {
            SDL_Surface* window = SDL_GetWindowSurface(window_);
            for (SDL_Rect r : rects) {
                SDL_Rect to = r;
                SDL_BlitSurface(shadow_, &r, window, &to);
            }
        }
        if (upload_ && !shadow_) {
            // The pixels go in the requests: no round trip per frame.
            std::vector<X11Upload::Rect> sent;
            for (const SDL_Rect& r : rects) {
                sent.push_back({r.x, r.y, r.w, r.h});
            }
            upload_->put(cairo_image_surface_get_data(windowTarget_), windowW_, windowH_,
                         cairo_image_surface_get_stride(windowTarget_), sent.data(),
                         static_cast<int>(sent.size()));
            return;
        }
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }

    double zoom_ = 1;
    double scale_ = 2;
    int pixelW_ = 0;
    int pixelH_ = 0;
    SDL_Window* window_ = nullptr;
    // The frame buffer: the screen in pixels at its scale.
    cairo_surface_t* surface_ = nullptr;
    cairo_surface_t* windowTarget_ = nullptr;
    SDL_Surface* shadow_ = nullptr;
    int windowW_ = 0;
    int windowH_ = 0;
    // The X connection, or -1: then the loop waits in SDL.
    int displayFd_ = -1;
    // Null off X: SDL then sends the frames.
    std::unique_ptr<X11Upload> upload_;
    std::atomic<bool> stopAsked_{false};
    bool forceDraw_ = true;
    bool textInputOn_ = false;
    InputTranslator input_;
    PointerTimes pointerTimes_;
    RedrawTracker redraw_;
};

}  // namespace

foundation::Result<std::unique_ptr<Display>> openWindow(const WindowOptions& options) {
    auto window = std::make_unique<DesktopWindow>();
    if (auto status = window->open(options); !status) {
        return status;
    }
    // Typing happens on the machine's keyboard; the phone's must not cover
    // the lower part of every screen.
    ui::Keyboard::shared().setPhysicalKeyboard(true);
    return std::unique_ptr<Display>(std::move(window));
}

}  // namespace render
