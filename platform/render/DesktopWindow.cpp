// The SDL2 window of the desktop run: shows the screen, feeds it input.

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <cairo.h>
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "platform/foundation/RunLoop.h"
#include "platform/render/Display.h"
#include "platform/render/InputTranslator.h"
#include "platform/render/RedrawTracker.h"
#include "platform/render/SdlEvents.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace render {
namespace {

// The loop sleeps in SDL until input or work comes: a post to the main run
// loop (a timer firing posts too) pushes one wake-up event, and no more until
// the loop has taken it. Only a running animation wakes it on its own, once a
// frame.
std::atomic<bool> wakePending{false};
std::atomic<Uint32> wakeEventType{0};

void wakeLoop() {
    if (wakePending.exchange(true)) {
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
        if (surface_) {
            cairo_surface_destroy(surface_);
        }
        if (texture_) {
            SDL_DestroyTexture(texture_);
        }
        if (renderer_) {
            SDL_DestroyRenderer(renderer_);
        }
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
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            return foundation::Status::error(std::string("no display: ") + SDL_GetError());
        }
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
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
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) {
            return foundation::Status::error(std::string("cannot draw in the window: ") +
                                             SDL_GetError());
        }
        // SDL's ARGB8888 is one native 32-bit word per pixel, as cairo's ARGB32.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, pixelW_, pixelH_);
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelW_, pixelH_);
        if (!texture_ || cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
            return foundation::Status::error("cannot make the window's frame buffer");
        }
        SDL_StopTextInput();
        ui::Pasteboard::general().setSystemClipboard(std::make_shared<SdlClipboard>());
        if (wakeEventType.load() == 0) {
            const Uint32 type = SDL_RegisterEvents(1);
            wakeEventType.store(type == static_cast<Uint32>(-1) ? SDL_USEREVENT : type);
        }
        return foundation::Status::ok();
    }

    void run() override {
        running_ = true;
        auto& loop = foundation::RunLoop::main();
        loop.setWaker(&wakeLoop);
        bool firstTurn = true;
        while (running_) {
            // No sleep for the first frame nor for work posted before the
            // waker was there.
            const int waitMs = firstTurn || loop.pendingCount() > 0
                                   ? 0
                                   : RedrawTracker::waitMs(ui::Animator::runningCount());
            firstTurn = false;
            SDL_Event event;
            const bool got = waitMs < 0 ? SDL_WaitEvent(&event) != 0
                                        : SDL_WaitEventTimeout(&event, waitMs) != 0;
            if (got) {
                do {
                    handle(event);
                } while (SDL_PollEvent(&event));
            }
            // Cleared before draining: whatever is posted from here on wakes
            // the next wait.
            wakePending.store(false);
            loop.runUntilIdle();
            followKeyboard();
            if (needsDrawing()) {
                draw();
            }
        }
        loop.setWaker(nullptr);
    }

    void stop() override {
        running_ = false;
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        SDL_PushEvent(&wake);
    }

  private:
    void handle(const SDL_Event& event) {
        if (event.type == SDL_QUIT) {
            running_ = false;
            return;
        }
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            forceDraw_ = true;
        }
        if (auto visible = toVisibility(event)) {
            visibilityChanged(*visible);
            forceDraw_ = forceDraw_ || *visible;
        }
        if (auto input = toInputEvent(event, zoom_)) {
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

    bool needsDrawing() {
        return redraw_.needsDrawing(forceDraw_, ui::Animator::runningCount(),
                                    ui::Application::shared().visibleWindows());
    }

    void draw() {
        forceDraw_ = false;
        cairo_t* cr = cairo_create(surface_);
        drawScreen(cr, scale_);
        cairo_destroy(cr);
        cairo_surface_flush(surface_);
        SDL_UpdateTexture(texture_, nullptr, cairo_image_surface_get_data(surface_),
                          cairo_image_surface_get_stride(surface_));
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    double zoom_ = 1;
    double scale_ = 2;
    int pixelW_ = 0;
    int pixelH_ = 0;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    cairo_surface_t* surface_ = nullptr;
    std::atomic<bool> running_{false};
    bool forceDraw_ = true;
    bool textInputOn_ = false;
    InputTranslator input_;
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
