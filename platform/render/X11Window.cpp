#include "platform/render/X11Window.h"

#include <sys/socket.h>

#include <algorithm>

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
#endif

namespace render {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

bool x11Info(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
           info.subsystem == SDL_SYSWM_X11 && info.info.x11.display;
}

// Makes the connection's send buffer hold a few whole frames of the
// window. A frame goes out in its requests and the server reads them when
// it gets to them; a unix socket takes a write only while less than a
// quarter of its buffer waits, so with the default buffer (208 KiB) a
// server two ticker steps behind (a busy machine) made the next step's
// flush sleep until it read: a second wake-up of the main thread with
// nothing to do (about 2 steps in 1,000 at a load of 20). The kernel doubles what is asked
// and caps it (net.core.wmem_max); it is never made smaller.
void roomForFrames(int fd, int width, int height) {
    constexpr long kFrames = 4;
    const long frame = 4L * std::max(width, 1) * std::max(height, 1);
    const int wanted = static_cast<int>(std::min<long>(kFrames * frame, 64L << 20));
    int current = 0;
    socklen_t size = sizeof current;
    if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &current, &size) == 0 && current / 2 >= wanted) {
        return;
    }
    (void)setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
}

}  // namespace

int displayConnectionFd(SDL_Window* window) {
    SDL_SysWMinfo info;
    return x11Info(window, info) ? ConnectionNumber(info.info.x11.display) : -1;
}

std::optional<std::uint32_t> pointerServerTime(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    switch (x.type) {
        case ButtonPress:
        case ButtonRelease:
            return static_cast<std::uint32_t>(x.xbutton.time);
        case MotionNotify:
            return static_cast<std::uint32_t>(x.xmotion.time);
        default:
            return std::nullopt;
    }
}

struct X11Upload::Impl {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
};

std::unique_ptr<X11Upload> X11Upload::forWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11Info(window, info)) {
        return nullptr;
    }
    Display* display = info.info.x11.display;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) {
        return nullptr;
    }
    Visual* visual = attributes.visual;
    // DirectColor too (Xvfb's default): the pixels are what SDL would send.
    if (!visual || (visual->c_class != TrueColor && visual->c_class != DirectColor) ||
        visual->red_mask != 0xff0000 ||
        visual->green_mask != 0xff00 || visual->blue_mask != 0xff ||
        (attributes.depth != 24 && attributes.depth != 32) ||
        ImageByteOrder(display) != LSBFirst) {
        return nullptr;
    }
    // Pixels of one 32-bit word each, as the window's pixels are.
    XImage* probe = XCreateImage(display, visual, attributes.depth, ZPixmap, 0, nullptr, 1, 1,
                                 32, 0);
    if (!probe) {
        return nullptr;
    }
    const bool wordPixels = probe->bits_per_pixel == 32;
    XDestroyImage(probe);
    if (!wordPixels) {
        return nullptr;
    }
    std::unique_ptr<X11Upload> upload(new X11Upload());
    upload->impl_ = std::make_unique<Impl>();
    upload->impl_->display = display;
    upload->impl_->window = info.info.x11.window;
    upload->impl_->visual = visual;
    upload->impl_->depth = attributes.depth;
    upload->impl_->gc = XCreateGC(display, info.info.x11.window, 0, nullptr);
    if (!upload->impl_->gc) {
        return nullptr;
    }
    roomForFrames(ConnectionNumber(display), attributes.width, attributes.height);
    return upload;
}

X11Upload::~X11Upload() {
    if (impl_ && impl_->gc) {
        XFreeGC(impl_->display, impl_->gc);
    }
}

void X11Upload::put(const void* pixels, int width, int height, int stride, const Rect* rects,
                    int count) {
    // The image only describes the pixels; they stay the caller's.
    XImage* image = XCreateImage(impl_->display, impl_->visual, impl_->depth, ZPixmap, 0,
                                 static_cast<char*>(const_cast<void*>(pixels)), width, height,
                                 32, stride);
    if (!image) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        const Rect& r = rects[i];
        XPutImage(impl_->display, impl_->window, impl_->gc, image, r.x, r.y, r.x, r.y,
                  static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
    }
    image->data = nullptr;
    XDestroyImage(image);
    XFlush(impl_->display);
}

#else

int displayConnectionFd(SDL_Window*) {
    return -1;
}

std::optional<std::uint32_t> pointerServerTime(const SDL_Event&) {
    return std::nullopt;
}

std::unique_ptr<X11Upload> X11Upload::forWindow(SDL_Window*) {
    return nullptr;
}

X11Upload::~X11Upload() = default;

void X11Upload::put(const void*, int, int, int, const Rect*, int) {}

#endif

}  // namespace render
