#pragma once
// The window's X side, where SDL's way costs more than a small frame: the
// connection its input arrives on, so the loop can sleep in poll() on it
// together with its own wake-up descriptor, and the sending of the drawn
// rectangles. Apart from the window's code: the X headers define names
// (Status, None, Bool) that clash with ours.

#include <cstdint>
#include <memory>
#include <optional>

struct SDL_Window;
union SDL_Event;

namespace render {

// The X server connection's file descriptor; -1 for a window on another
// video driver (Wayland, offscreen).
int displayConnectionFd(SDL_Window* window);

// The X server's time (milliseconds, its own counter) of the pointer event
// that SDL reports next: a window-system event of SDL's (which the window
// asks for) carrying a button press, a release or a motion. SDL stamps its
// own events when it reads them, so moves that queued up while the app was
// busy would read as one instant; the server stamped each when it happened.
// Nothing for any other event.
std::optional<std::uint32_t> pointerServerTime(const SDL_Event& event);

// Sends rectangles of the window's pixels to the X server in the requests
// themselves, with no round trip. SDL's update shares the pixels with the
// server and then waits for it after every frame (a round trip, and a
// wake-up of the main thread for each of the ticker's steps).
class X11Upload {
  public:
    // Nothing unless the window is on X in a visual of 32-bit pixels laid
    // out as 0x00RRGGBB words (any 24- or 32-bit X display).
    static std::unique_ptr<X11Upload> forWindow(SDL_Window* window);
    ~X11Upload();
    X11Upload(const X11Upload&) = delete;
    X11Upload& operator=(const X11Upload&) = delete;

    struct Rect {
        int x, y, width, height;
    };
    // `pixels` is the whole window, `stride` bytes a row; each rectangle is
    // sent to the same place in the window. Returns at once.
    void put(const void* pixels, int width, int height, int stride, const Rect* rects, int count);

  private:
    X11Upload() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace render
