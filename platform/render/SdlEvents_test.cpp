/*
 * Checks the event mapping, the visibility mapping and the pointer timing on SDL events built by
 * hand, so no window or display is opened. The mapping tests fill in just the fields that the code
 * under test reads and compare the result, including the cases that must give nothing. The timing
 * test is one sequence on a single PointerTimes, where each expectation depends on the stamps fed
 * before it, so its steps can't be reordered. Its last part needs SDL built with X11.
 */
#include "platform/render/SdlEvents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "platform/render/X11Window.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>
// Last: the X headers define names (Status, None) that clash with others.
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace render {
namespace {

using Kind = InputEvent::Kind;

// Fills the button member of the event union, so it suits press and release events only; motion
// and wheel events keep their coordinates in other members and are built in the tests.
SDL_Event mouse(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

TEST(SdlEventsTest, MouseInWindowPixelsBecomesScreenPoints) {
    // A window at half size: 100 / 0.5 = 200 and 50 / 0.5 = 100.
    const auto down = toInputEvent(mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 50), 0.5);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->kind, Kind::kButtonDown);
    EXPECT_EQ(down->position, (ui::Point{200, 100}));
    EXPECT_EQ(toInputEvent(mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 3, 4), 1)->kind,
              Kind::kButtonUp);
    EXPECT_FALSE(toInputEvent(mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 3, 4), 1));

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 30;
    motion.motion.y = 40;
    // At zoom 2 the division goes the other way: 30 / 2 = 15 and 40 / 2 = 20.
    EXPECT_EQ(toInputEvent(motion, 2)->position, (ui::Point{15, 20}));
}

TEST(SdlEventsTest, WheelKeepsItsPreciseStepsAndFlipsWhenTheSystemDoes) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    // Both steps are exact in binary, so the float values widen to double unchanged and can be
    // compared for equality.
    e.wheel.preciseX = 0.5f;
    e.wheel.preciseY = -1.5f;
    e.wheel.mouseX = 10;
    e.wheel.mouseY = 20;
    auto normal = toInputEvent(e, 1);
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->kind, Kind::kWheel);
    EXPECT_EQ(normal->delta, (ui::Point{0.5, -1.5}));
    EXPECT_EQ(normal->position, (ui::Point{10, 20}));
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    EXPECT_EQ(toInputEvent(e, 1)->delta, (ui::Point{-0.5, 1.5}));
}

TEST(SdlEventsTest, TextCompositionKeysAndFocus) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "你好");
    EXPECT_EQ(toInputEvent(text, 1)->text, "你好");

    SDL_Event edit{};
    edit.type = SDL_TEXTEDITING;
    std::strcpy(edit.edit.text, "ni hao");
    // The composition's start becomes the cursor unchanged, so 3 is expected back.
    edit.edit.start = 3;
    auto composition = toInputEvent(edit, 1);
    EXPECT_EQ(composition->kind, Kind::kComposition);
    EXPECT_EQ(composition->text, "ni hao");
    EXPECT_EQ(composition->cursor, 3);

    // One row per key press: an empty kind means that no event may come out, and action is the
    // text expected with the kind. The rows cover Return with Ctrl held, letters without Ctrl or
    // with Shift alone, a Ctrl letter that has no meaning, and either Ctrl key.
    struct Key {
        SDL_Keycode code;
        std::optional<Kind> kind;
        Uint16 mod = KMOD_NONE;
        const char* action = "";
    } keys[] = {{SDLK_BACKSPACE, Kind::kBackspace},
                {SDLK_RETURN, Kind::kReturn},
                {SDLK_KP_ENTER, Kind::kReturn},
                {SDLK_ESCAPE, Kind::kEscape},
                {SDLK_RETURN, Kind::kReturn, KMOD_LCTRL},
                {SDLK_a, std::nullopt},
                {SDLK_c, std::nullopt},
                {SDLK_v, std::nullopt, KMOD_SHIFT},
                {SDLK_z, std::nullopt},
                {SDLK_q, std::nullopt, KMOD_LCTRL},
                {SDLK_z, Kind::kShake, KMOD_LCTRL},
                {SDLK_c, Kind::kEditAction, KMOD_LCTRL, "copy:"},
                {SDLK_x, Kind::kEditAction, KMOD_RCTRL, "cut:"},
                {SDLK_v, Kind::kEditAction, KMOD_LCTRL | KMOD_SHIFT, "paste:"},
                {SDLK_a, Kind::kEditAction, KMOD_LCTRL, "selectAll:"}};
    for (const auto& key : keys) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key.code;
        e.key.keysym.mod = key.mod;
        const auto out = toInputEvent(e, 1);
        EXPECT_EQ(out.has_value(), key.kind.has_value()) << key.code;
        // EXPECT_EQ doesn't stop the test, so both optionals are checked again before they are
        // dereferenced.
        if (out && key.kind) {
            EXPECT_EQ(out->kind, *key.kind);
            EXPECT_EQ(out->text, key.action) << key.code;
        }
    }

    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    EXPECT_EQ(toInputEvent(focus, 1)->kind, Kind::kFocusLost);
    // Same event type with another window code, which shows that the code decides and not
    // SDL_WINDOWEVENT alone.
    focus.window.event = SDL_WINDOWEVENT_MOVED;
    EXPECT_FALSE(toInputEvent(focus, 1));
}

TEST(SdlEvents, MinimiseAndRestoreAreTheAppLeavingAndComingBack) {
    const struct {
        Uint8 event;
        std::optional<bool> visible;
    } cases[] = {
        {SDL_WINDOWEVENT_MINIMIZED, false},    {SDL_WINDOWEVENT_HIDDEN, false},
        {SDL_WINDOWEVENT_RESTORED, true},      {SDL_WINDOWEVENT_SHOWN, true},
        {SDL_WINDOWEVENT_MAXIMIZED, true},     {SDL_WINDOWEVENT_FOCUS_LOST, std::nullopt},
        {SDL_WINDOWEVENT_MOVED, std::nullopt},
    };
    for (const auto& c : cases) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = c.event;
        // Comparing whole optionals tells a held false from no answer. The cast makes a failure
        // print the code as a number, since a Uint8 would print as a character.
        EXPECT_EQ(toVisibility(e), c.visible) << int(c.event);
    }
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    // An optional counts as true when it holds anything, even false, so this passes only if the
    // result is empty.
    EXPECT_FALSE(toVisibility(key));
}

// Each pointer event is timed by the X server's stamp that came just before
// it, else by SDL's own; the window-system events carry nothing else.
TEST(SdlEventsTest, PointerEventsAreTimedByTheServersStampElseBySdls) {
    using std::chrono::milliseconds;
    using TimePoint = PointerTimes::TimePoint;
    // An arbitrary starting point; the expected times below are offsets from it.
    const TimePoint arrived(milliseconds(100000));
    PointerTimes times;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;

    // SDL's stamps only: each event at its stamp, the first at its arrival.
    motion.common.timestamp = 7000;
    // The first stamp has nothing to be measured against, so 7000 is pinned to the arrival time.
    EXPECT_EQ(times.timeOf(motion, arrived), arrived);
    motion.common.timestamp = 7020;
    // 7020 is 20 ms after the first stamp, so the event is placed at +20 although it was read at
    // +50.
    EXPECT_EQ(times.timeOf(motion, arrived + milliseconds(50)), arrived + milliseconds(20));

    // The server's stamps, 50 ms apart, for two moves SDL read at once.
    times.setServerTime(500000);
    // The server's first stamp starts a clock of its own: it is pinned to this arrival, +60, and
    // SDL's 7020 is ignored.
    EXPECT_EQ(times.timeOf(motion, arrived + milliseconds(60)), arrived + milliseconds(60));
    times.setServerTime(500050);
    // 50 ms after the server's first stamp gives 60 + 50 = 110, however late the event was read;
    // the next stamp gives 160 in the same way.
    EXPECT_EQ(times.timeOf(motion, arrived + milliseconds(300)), arrived + milliseconds(110));
    times.setServerTime(500100);
    // Changed so that the last check can tell the clocks apart: with no server stamp pending, 7021
    // gives +21 on SDL's clock, which the server-timed events in between did not move.
    motion.common.timestamp = 7021;
    EXPECT_EQ(times.timeOf(motion, arrived + milliseconds(300)), arrived + milliseconds(160));
    // A stamp serves one event: the next without its own has SDL's.
    EXPECT_EQ(times.timeOf(motion, arrived + milliseconds(300)), arrived + milliseconds(21));

    // A key is neither a pointer event to time nor a window-system event to take.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    EXPECT_FALSE(times.timeOf(key, arrived));
    EXPECT_FALSE(times.takeServerTime(key));

#if defined(SDL_VIDEO_DRIVER_X11)
    // An empty time marks an X event that carries no pointer time, here a key press.
    const struct {
        int type;
        std::optional<std::uint32_t> time;
    } cases[] = {{MotionNotify, 1234u}, {ButtonPress, 1300u}, {ButtonRelease, 1400u},
                 {KeyPress, std::nullopt}};
    for (const auto& c : cases) {
        SDL_SysWMmsg message{};
        message.subsystem = SDL_SYSWM_X11;
        message.msg.x11.event.type = c.type;
        // Xlib keeps the time of a motion and of a button in different members of the XEvent
        // union, so the right one has to be filled.
        if (c.type == MotionNotify)
            message.msg.x11.event.xmotion.time = c.time.value_or(0);
        else
            message.msg.x11.event.xbutton.time = c.time.value_or(0);
        SDL_Event wm{};
        wm.type = SDL_SYSWMEVENT;
        // The SDL event only points at the message, which therefore has to live until both calls
        // below are done.
        wm.syswm.msg = &message;
        EXPECT_EQ(pointerServerTime(wm), c.time) << c.type;
        // Expected for the key press too: a window-system event is taken whether or not a time was
        // found in it.
        EXPECT_TRUE(times.takeServerTime(wm));
    }
#endif
}

}  // namespace
}  // namespace render
