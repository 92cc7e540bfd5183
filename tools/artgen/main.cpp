// Draws the chat pictures of the app into <resources>/images (PNG at 2x, the
// phrase animations as GIFs at 1x) and writes <resources>/images/TDExpInfo.plist,
// the list the emoticon and phrase panel reads. Every picture is drawn here
// from shapes and the app's one font, so the app ships nothing it did not make.
// The short sounds (new message, start and end of a recording) are made from
// tones into <resources>/sounds.

#include <cctype>
#include <cairo.h>
#include <gif_lib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <tuple>
#include <vector>

#include "platform/av/AudioSource.h"
#include "platform/av/CafFile.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"

namespace {

namespace fs = std::filesystem;

// Components run from 0 to 1, as cairo takes them, and the colour parts are not multiplied by the
// alpha. The default alpha lets a three-member brace list, such as the one in bands, stand for an
// opaque colour.
struct Rgba {
    double r, g, b, a = 1;
};

// Splits 0xRRGGBB into its bytes and divides by 255: 0xA9DDFB gives 169, 221 and 251, so about
// 0.663, 0.867 and 0.984. Bits above the low 24 are masked away, so an alpha has to come through
// the second argument.
Rgba hex(unsigned rgb, double a = 1) {
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, a};
}

// The source stays in force until another call replaces it, and fills, strokes and text share it.
// Many painters below set a colour once and then draw several pieces with it, so a colour inserted
// between two pieces also changes the ones after it.
void setColour(cairo_t* cr, Rgba c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// Appends four quarter arcs clockwise from the top right corner; cairo joins the end of one arc to
// the start of the next with a straight side. It draws nothing, so the caller fills or strokes.
// The radius must not exceed half the shorter side: 7 by 12 with radius 3.5 is already a capsule.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Without a new sub-path, cairo would draw a line from the current point to the first arc.
    // Whatever path is already pending stays, which is how a caller can combine the rectangle with
    // other outlines.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Text centred on (cx, cy) in the app's font.
void centredText(cairo_t* cr, const std::string& text, double size, bool bold, Rgba colour,
                 double cx, double cy) {
    // The layout takes its settings from the context, so text drawn inside a scaled picture scales
    // with the shapes around it. The layout and the font description belong to this function and
    // are released at its end.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "WenQuanYi Micro Hei");
    // An absolute size is measured in the drawing's own units and not in typographic points, so a
    // screen resolution setting cannot change it. Pango counts in 1/1024 units: a size of 15 is
    // passed as 15360.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, font);
    // The length -1 means the text ends at its NUL byte. Pango reads the bytes as UTF-8, which the
    // Chinese literals in the tables below depend on.
    pango_layout_set_text(layout, text.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    setColour(cr, colour);
    // Pango draws a layout with its top left corner at the current point, so half the measured
    // size is taken off the centre. Text measuring 30 by 18 centred on (16, 16.5) starts at (1,
    // 7.5). The measure is the logical box including the line's ascent and descent, not the ink,
    // so a glyph may look slightly off centre.
    cairo_move_to(cr, cx - w / 2.0, cy - h / 2.0);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
}

using Painter = std::function<void(cairo_t*)>;

// Painters work in points while the surface has w * scale by h * scale pixels, rounded: a 45 by 45
// picture at scale 2 becomes 90 by 90. A new image surface is fully transparent, so what the
// painter leaves uncovered stays see-through. The caller owns the returned surface and must
// destroy it.
cairo_surface_t* render(double w, double h, double scale, const Painter& paint) {
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(std::lround(w * scale)),
        static_cast<int>(std::lround(h * scale)));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    paint(cr);
    cairo_destroy(cr);
    // Cairo may hold back drawing, so the flush has to come before anyone reads the raw pixels, as
    // gif does. Destroying the context first is fine because the surface has its own reference.
    cairo_surface_flush(surface);
    return surface;
}

// Shared count of outputs that could not be written. A failed file does not stop the run: the
// helpers add to this number and go on, and main turns any value other than zero into exit status
// 1.
int failures = 0;

void png(const fs::path& folder, const std::string& name, double w, double h,
         const Painter& paint) {
    cairo_surface_t* surface = render(w, h, 2, paint);
    const fs::path file = folder / (name + "@2x.png");
    if (cairo_surface_write_to_png(surface, file.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::cerr << "artgen: cannot write " << file << "\n";
        ++failures;
    }
    cairo_surface_destroy(surface);
}

// --- GIF: a 6x7x6 colour cube after one transparent entry ---

int cubeIndex(unsigned r, unsigned g, unsigned b) {
    // Rounding and not truncating picks the closest level: 100 * 5 / 255 is 1.96, which becomes
    // level 2, and the palette holds 102 for that level.
    const int ri = static_cast<int>(std::lround(r * 5 / 255.0));
    const int gi = static_cast<int>(std::lround(g * 6 / 255.0));
    const int bi = static_cast<int>(std::lround(b * 5 / 255.0));
    return 1 + (ri * 7 + gi) * 6 + bi;
}

// Writes an endless animation with one GIF image per painter, drawn at one pixel per point. Unlike
// png, the name must already carry its extension. The delay is in hundredths of a second and
// applies to every frame, so four frames at 15 take 0.6 seconds a round.
void gif(const fs::path& folder, const std::string& name, int w, int h,
         const std::vector<Painter>& frames, int delayCentiseconds) {
    const fs::path file = folder / name;
    int error = 0;
    // The second argument tells giflib not to refuse an existing file, so a repeated run replaces
    // the old animation. On failure there is no handle to close, hence the early return after
    // counting the failure.
    GifFileType* out = EGifOpenFileName(file.c_str(), false, &error);
    if (!out) {
        std::cerr << "artgen: cannot write " << file << "\n";
        ++failures;
        return;
    }
    // Starts with white everywhere, then the loops fill entries 1 to 252. Entry 0 keeps its white,
    // which does not show because the frames declare it transparent, and 253 to 255 are not
    // produced by cubeIndex. The full 256 entries are needed as giflib wants a power of two.
    std::vector<GifColorType> colours(256, GifColorType{255, 255, 255});
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b)
                colours[1 + (r * 7 + g) * 6 + b] = {static_cast<GifByteType>(r * 255 / 5),
                                                    static_cast<GifByteType>(g * 255 / 6),
                                                    static_cast<GifByteType>(b * 255 / 5)};
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    // Selects the GIF89a header, the version that knows the loop, delay and transparency
    // extensions used below. It must precede the screen description, because that call writes the
    // version to the file.
    EGifSetGifVersion(out, true);
    EGifPutScreenDesc(out, w, h, 8, 0, map);
    GifByteType loop[3] = {1, 0, 0};  // forever
    // The loop request is an application extension: a block with the 11-byte identifier, then a
    // 3-byte block holding the sub-block number 1 and a 16-bit repeat count of 0. It stands ahead
    // of the first frame since it concerns the whole animation.
    EGifPutExtensionLeader(out, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(out, 11, "NETSCAPE2.0");
    EGifPutExtensionBlock(out, 3, loop);
    EGifPutExtensionTrailer(out);
    std::vector<GifByteType> line(static_cast<std::size_t>(w));
    for (const Painter& paint : frames) {
        // The first byte is 9: disposal method 2 in bits 2 to 4 clears the frame before the next
        // one, and bit 0 switches transparency on. Without the clearing, a bouncing face would
        // leave its old edge behind in transparent areas. The delay follows with its low byte
        // first, so 15 is stored as 15, 0, and the last byte names entry 0 as the transparent one.
        GifByteType control[4] = {static_cast<GifByteType>((2 << 2) | 1),
                                  static_cast<GifByteType>(delayCentiseconds & 0xff),
                                  static_cast<GifByteType>(delayCentiseconds >> 8), 0};
        // A graphics control extension applies to the image that follows it, so it has to be
        // repeated inside the loop and come before the image description.
        EGifPutExtension(out, GRAPHICS_EXT_FUNC_CODE, 4, control);
        // Each frame covers the full canvas, is not interlaced and has no colour table of its own,
        // so the shared map applies. After this call giflib expects exactly w * h pixels, which
        // the row loop delivers.
        EGifPutImageDesc(out, 0, 0, w, h, false, nullptr);
        cairo_surface_t* surface = render(w, h, 1, paint);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < h; ++y) {
            // Rows are stride bytes apart, which cairo may make larger than w * 4, so the row
            // start is computed in bytes before the cast. A pixel is one native 32-bit word with
            // alpha in the top byte, so the shifts work on either byte order.
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = row[x];
                const unsigned a = p >> 24;
                // GIF has no partial transparency: pixels less than about half covered become
                // entry 0 and the others fully opaque. Soft edges therefore turn hard, and the
                // test also keeps a zero alpha away from the division below.
                if (a < 128) {
                    line[x] = 0;
                    continue;
                }
                // Cairo stores colours already multiplied by alpha, and that has to be undone or
                // edge pixels would come out too dark. With alpha 200 a stored 100 becomes 100 *
                // 255 / 200 = 127. The limit of 255 keeps the value in cubeIndex's range.
                const auto un = [a](unsigned c) { return std::min(255u, c * 255 / a); };
                line[x] = static_cast<GifByteType>(
                    cubeIndex(un((p >> 16) & 0xff), un((p >> 8) & 0xff), un(p & 0xff)));
            }
            // giflib takes the image row by row from the top and compresses as it goes, so the
            // single line buffer can be reused for the next row and the next frame.
            EGifPutLine(out, line.data(), w);
        }
        cairo_surface_destroy(surface);
    }
    // Closing writes the end of the file and frees the handle. The colour map was made separately
    // with GifMakeMapObject and is released by its own call.
    EGifCloseFile(out, &error);
    GifFreeMapObject(map);
}

// --- The pictures ---

const Rgba kOwnBubble = hex(0xA9DDFB);
const Rgba kOwnBorder = hex(0x8CC7EA);
const Rgba kGrey = hex(0x8E8E93);
const Rgba kBlue = hex(0x2D8CF0);

// The pressed look is the same shape a shade darker.
const Rgba kOwnBubblePressed = hex(0x86C9EE);
const Rgba kOwnBorderPressed = hex(0x6FAED6);

// Body and tail are two closed outlines in one path, so one fill and one stroke treat them alike.
// The two sides mirror each other about x = 25: the own body spans 1 to 41 with its tail tip at
// 48, the other spans 9 to 49 with the tip at 2. Changing a measure on one side calls for the
// mirrored change on the other.
void bubble(cairo_t* cr, bool own, bool pressed = false) {
    // 50 x 56: the body leaves 9 points on the tail side, the tail points at
    // the avatar 20 points down (within the 40-point top cap).
    const double bodyX = own ? 1 : 9;
    roundedRect(cr, bodyX, 1, 40, 54, 8);
    if (own) {
        cairo_move_to(cr, 40.5, 14);
        cairo_line_to(cr, 48, 20);
        cairo_line_to(cr, 40.5, 26);
    } else {
        cairo_move_to(cr, 9.5, 14);
        cairo_line_to(cr, 2, 20);
        cairo_line_to(cr, 9.5, 26);
    }
    cairo_close_path(cr);
    const Rgba fill =
        own ? (pressed ? kOwnBubblePressed : kOwnBubble) : hex(pressed ? 0xDCDCDF : 0xFFFFFF);
    setColour(cr, fill);
    // Keeps the path for the border stroke; a plain fill would clear it and leave the bubble
    // without an outline.
    cairo_fill_preserve(cr);
    setColour(
        cr, own ? (pressed ? kOwnBorderPressed : kOwnBorder) : hex(pressed ? 0xB9B9BE : 0xD5D5D8));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The seam between body and tail.
    setColour(cr, fill);
    // The stroke also runs along the tail's base, where it would show as a line across the bubble.
    // A strip in the fill colour hides it. The base runs from y = 14 to 26 but the strip only from
    // 14.8 to 25.2, so the outer border stays whole where the tail meets the body. It must be
    // painted after the stroke.
    cairo_rectangle(cr, own ? 39 : 9.5, 14.8, 2, 10.4);
    cairo_fill(cr);
}

// Laid out for a 30 by 30 canvas with its middle at x = 15. The loops place two arcs on either
// side of the phone shape, centred at x = 9 and x = 21. The outer ones reach 7.5 plus half the
// line width, so they span 0.5 to 29.5 and just fit. panelIcon reuses the drawing by moving the
// origin.
void shakeLogo(cairo_t* cr, Rgba colour) {
    setColour(cr, colour);
    cairo_set_line_width(cr, 2);
    roundedRect(cr, 10, 5, 10, 20, 2);
    cairo_stroke(cr);
    cairo_rectangle(cr, 13.5, 21, 3, 1.5);
    cairo_fill(cr);
    for (double side : {-1.0, 1.0}) {
        for (double r : {4.0, 7.5}) {
            cairo_new_sub_path(cr);
            const double cx = 15 + side * 6;
            if (side > 0)
                cairo_arc(cr, cx, 15, r, -0.6, 0.6);
            else
                cairo_arc(cr, cx, 15, r, M_PI - 0.6, M_PI + 0.6);
            cairo_stroke(cr);
        }
    }
}

// Fills a 32 by 32 canvas with a shaded disc: radius 15 plus half the one-point border leaves half
// a point of margin around it.
void emoticon(cairo_t* cr, const std::string& glyph) {
    // The gradient runs from a small circle near the upper left to a large one around the disc's
    // centre, which puts the light spot off centre and the darker tone at the lower right.
    cairo_pattern_t* fill = cairo_pattern_create_radial(12, 10, 2, 16, 16, 16);
    cairo_pattern_add_color_stop_rgb(fill, 0, 1, 0.93, 0.55);
    cairo_pattern_add_color_stop_rgb(fill, 1, 1, 0.76, 0.18);
    cairo_arc(cr, 16, 16, 15, 0, 2 * M_PI);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    // The context holds its own reference to the pattern from cairo_set_source on, so the local
    // one can be dropped while the context still uses it.
    cairo_pattern_destroy(fill);
    setColour(cr, hex(0xE39B16));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // size() counts bytes, not characters. A single Chinese character takes three bytes in UTF-8
    // and "OK" two, so both get 15 points; two Chinese characters would be six bytes and drop to
    // 11.
    centredText(cr, glyph, glyph.size() > 3 ? 11 : 15, true, hex(0x8A4B00), 16, 16.5);
}

// Designed for 17 by 17 points. The handset is one thick arc from 63 to 207 degrees; as y grows
// downwards, that is the lower left part of a circle. Callers needing another size scale the
// context first, as the 15-point circlecreator_phone does.
void phone(cairo_t* cr, Rgba colour) {
    setColour(cr, colour);
    cairo_arc(cr, 8.5, 8.5, 8, 0, 2 * M_PI);
    cairo_fill(cr);
    setColour(cr, hex(0xFFFFFF));
    cairo_set_line_width(cr, 2.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_arc(cr, 8.5, 8.5, 4.2, 0.35 * M_PI, 1.15 * M_PI);
    cairo_stroke(cr);
}

// Draws the ring of a 35 by 35 button and then calls icon on the same context, so the icon lies on
// top and works in the button's coordinates. It inherits the grey colour and the 1.3 line width
// unless it sets its own.
void roundButton(cairo_t* cr, bool pressed, const std::function<void(cairo_t*)>& icon) {
    cairo_arc(cr, 17.5, 17.5, 15.5, 0, 2 * M_PI);
    // At rest the fill has alpha 0 and leaves the inside transparent, so both states go through
    // the same drawing steps.
    setColour(cr, pressed ? hex(0xDDDDE2) : hex(0xFFFFFF, 0));
    cairo_fill_preserve(cr);
    setColour(cr, hex(0x7D7D84));
    cairo_set_line_width(cr, 1.3);
    cairo_stroke(cr);
    icon(cr);
}

// Measures grow from the top centre point: the capsule is 12 units high, the cradle is a half
// circle of radius 6 around a point 7 below the top, and the stem ends at 16. With top 30 and
// scale 3 the stem ends at y = 78. Filling affects the capsule alone; cradle and stem are stroked
// either way.
void microphone(cairo_t* cr, double cx, double top, double scale, Rgba colour, bool filled) {
    setColour(cr, colour);
    cairo_set_line_width(cr, 1.4 * scale);
    roundedRect(cr, cx - 3.5 * scale, top, 7 * scale, 12 * scale, 3.5 * scale);
    filled ? cairo_fill(cr) : cairo_stroke(cr);
    cairo_arc(cr, cx, top + 7 * scale, 6 * scale, 0, M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, cx, top + 13 * scale);
    cairo_line_to(cr, cx, top + 16 * scale);
    cairo_stroke(cr);
}

// A phrase in UTF-8 with the two 0xRRGGBB ends of its card's gradient. The text points to a string
// literal, so copies and references stay valid for the whole run.
struct Phrase {
    const char* text;
    unsigned from;
    unsigned to;
};

// The position decides the file names: main numbers the entries from 1, so the first one becomes
// td_phrlogo_01 and td_phrase_01.gif. Inserting or reordering entries gives existing numbers to
// other phrases; appending does not.
const Phrase kPhrases[] = {
    {"收到", 0x36D1DC, 0x5B86E5}, {"好的", 0x56AB2F, 0xA8E063}, {"辛苦了", 0xF7971E, 0xFFD200},
    {"谢谢", 0xEE0979, 0xFF6A00}, {"马上到", 0x4776E6, 0x8E54E9}, {"开会", 0x00B09B, 0x96C93D},
    {"加油", 0xF12711, 0xF5AF19}, {"稍等", 0x757F9A, 0xD7DDE8},
};

// One routine serves the still button (99 by 48) and the animation frames (124 by 60), so corner
// radius and text size follow the height: 48 gives radius 9.6 and text 17.28, 60 gives 12 and
// 21.6. The lift moves the text upwards and the glow controls the dots; zero for both gives the
// plain card.
void phraseCard(cairo_t* cr, const Phrase& p, double w, double h, double lift, double glow) {
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, w, h);
    const Rgba a = hex(p.from), b = hex(p.to);
    cairo_pattern_add_color_stop_rgb(fill, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(fill, 1, b.r, b.g, b.b);
    roundedRect(cr, 2, 2, w - 4, h - 4, h * 0.2);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
    // The dots sit at 18, 50 and 82 percent of the width, the middle one high and the outer ones
    // low. A stronger glow makes them larger and pushes them right: at 1 the radius is 2.6 and the
    // shift 4 points. They come before the text, which covers them where they meet.
    if (glow > 0) {
        setColour(cr, hex(0xFFFFFF, 0.85));
        for (int i = 0; i < 3; ++i) {
            const double x = w * (0.18 + 0.32 * i) + glow * 4;
            const double y = h * (i % 2 ? 0.25 : 0.75);
            cairo_arc(cr, x, y, 1.6 + glow, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    }
    centredText(cr, p.text, h * 0.36, true, hex(0xFFFFFF), w / 2, h / 2 - lift);
}

// Pads to two digits so that names sort in number order: 7 becomes "07". Larger numbers simply
// grow longer, and snprintf cuts the result to the seven characters the buffer can hold beside its
// NUL.
std::string twoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// A document icon: a folded sheet with the type's label on a coloured band.
void documentIcon(cairo_t* cr, const std::string& label, Rgba band) {
    // The sheet is laid out for a 68 by 75 canvas. Its outline skips the top right corner with a
    // slanted edge from (44, 4) to (58, 18), and the two strokes further down draw the turned-over
    // flap inside that cut.
    cairo_move_to(cr, 10, 4);
    cairo_line_to(cr, 44, 4);
    cairo_line_to(cr, 58, 18);
    cairo_line_to(cr, 58, 71);
    cairo_line_to(cr, 10, 71);
    cairo_close_path(cr);
    setColour(cr, hex(0xFFFFFF));
    cairo_fill_preserve(cr);
    setColour(cr, hex(0xB8B8C0));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_move_to(cr, 44, 4);
    cairo_line_to(cr, 44, 18);
    cairo_line_to(cr, 58, 18);
    cairo_stroke(cr);
    // The band starts six points left of the sheet, so it has to be painted after the sheet and
    // its border. Its centre is (27, 50), the point the label is centred on.
    roundedRect(cr, 4, 40, 46, 20, 3);
    setColour(cr, band);
    cairo_fill(cr);
    // The smaller size is for labels over three bytes: "ZIP" gets 12 points and "FILE" gets 10,
    // which keeps the longer word inside the 46-point band.
    centredText(cr, label, label.size() > 3 ? 10 : 12, true, hex(0xFFFFFF), 27, 50);
}

// One expression of the downloadable pack: a round face with its word that
// bounces over the animation's frames. A chat row draws the whole picture
// 32 to 40 points high, so the face fills its 80 x 80 canvas (the bounce
// included) and its word is large enough to read there.
void packFace(cairo_t* cr, const std::string& word, Rgba colour, double lift) {
    // Moves disc and word together. The disc with its border spans y = 6 to 80, so a lift of 6
    // brings the top exactly to 0; a larger bounce would cut the face off. The shift stays in the
    // context, so a second face on the same context would start from the moved origin.
    cairo_translate(cr, 0, -lift);
    cairo_arc(cr, 40, 43, 36, 0, 2 * M_PI);
    setColour(cr, colour);
    cairo_fill_preserve(cr);
    setColour(cr, hex(0x000000, 0.25));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    centredText(cr, word, 38, true, hex(0xFFFFFF), 40, 43);
}

// The expression pack the stack's file server hands out: its description
// "exprfile.txt" (one JSON object per category and line) and its pictures.
void expressionPack(const fs::path& folder) {
    // Does nothing when the folder is already there, so the pack can be rebuilt in place over an
    // earlier one.
    fs::create_directories(folder);
    // The word is painted on the face and the description goes into the list entry; the two may
    // differ, as for the first face. The entry's position plus one gives the file number,
    // kv_exp_01.gif onwards.
    struct Face {
        const char* word;
        const char* desc;
        unsigned colour;
    };
    const Face faces[] = {{"赞", "点赞", 0xF5A623}, {"哈", "大笑", 0xF8C21C},
                          {"哭", "大哭", 0x4A90E2}, {"怒", "生气", 0xD0021B},
                          {"酷", "耍酷", 0x50E3C2}, {"晕", "晕", 0x9013FE},
                          {"好", "好的", 0x7ED321}, {"拜", "拜拜", 0xBD10E0}};
    // A counterpart of png for this folder: one pixel per point and the file name used as given,
    // because the names here are written unchanged into the description.
    auto plain = [&folder](const std::string& name, int w, int h, const Painter& paint) {
        cairo_surface_t* surface = render(w, h, 1, paint);
        const fs::path file = folder / name;
        if (cairo_surface_write_to_png(surface, file.c_str()) != CAIRO_STATUS_SUCCESS) {
            std::cerr << "artgen: cannot write " << file << "\n";
            ++failures;
        }
        cairo_surface_destroy(surface);
    };
    foundation::Json list = foundation::Json::array();
    for (int i = 0; i < static_cast<int>(std::size(faces)); ++i) {
        // A copy, so that the frame painters can capture the face by value and do not depend on
        // the table entry or the loop variable.
        const Face face = faces[i];
        const std::string name = "kv_exp_" + twoDigits(i + 1) + ".gif";
        std::vector<Painter> frames;
        // The heights 0, 3, 6, 3 lead back to 0 when the animation starts over, so the bounce has
        // no jump. At 15 hundredths a frame one bounce lasts 0.6 seconds.
        for (double lift : {0.0, 3.0, 6.0, 3.0})
            frames.push_back([face, lift](cairo_t* cr) { packFace(cr, face.word, hex(face.colour), lift); });
        gif(folder, name, 80, 80, frames, 15);
        list.push_back({{"name", name}, {"desc", face.desc}});
    }
    plain("kv_exp_tab.png", 40, 40, [](cairo_t* cr) {
        // Halving the scale lets the 80 by 80 face be reused on a 40 by 40 tab picture with the
        // same proportions; the selected twin differs in colour.
        cairo_scale(cr, 0.5, 0.5);
        packFace(cr, "表", hex(0xB0B0B8), 0);
    });
    plain("kv_exp_tab_sel.png", 40, 40, [](cairo_t* cr) {
        cairo_scale(cr, 0.5, 0.5);
        packFace(cr, "表", hex(0xF5A623), 0);
    });
    // The category's picture addresses are the description's own folder:
    // the stack writes its address into "suburl" when it serves the file.
    const foundation::Json category = {{"image", "kv_exp_tab.png"},
                                       {"selected_image", "kv_exp_tab_sel.png"},
                                       {"suburl", "[PACK_URL]"},
                                       {"list", list}};
    // Binary mode keeps the line end a single "\n" on any platform. The file is written after the
    // pictures, when the list has an entry for each animation.
    std::FILE* out = std::fopen((folder / "exprfile.txt").c_str(), "wb");
    if (!out) {
        ++failures;
        return;
    }
    const std::string line = category.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
    std::fclose(out);
}
}  // namespace

// The "+" panel's items: a grey line drawing centred on the white tile.
void panelIcon(cairo_t* cr, const std::string& kind) {
    // Draws on a 56 by 56 tile around (28, 28). The kind is compared in lower case, so callers
    // must lower it first, and an unknown kind leaves the tile empty without an error. A new item
    // thus needs a branch here as well as an entry in main's list.
    const Rgba ink = hex(0x7D7D84);
    setColour(cr, ink);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (kind == "pic") {
        roundedRect(cr, 13, 16, 30, 24, 3);
        cairo_stroke(cr);
        cairo_move_to(cr, 16, 36);
        cairo_line_to(cr, 24, 27);
        cairo_line_to(cr, 30, 33);
        cairo_line_to(cr, 34, 29);
        cairo_line_to(cr, 40, 36);
        cairo_stroke(cr);
        cairo_arc(cr, 35, 22, 2.5, 0, 2 * M_PI);
        cairo_fill(cr);
    } else if (kind == "camera") {
        roundedRect(cr, 12, 19, 32, 22, 4);
        cairo_stroke(cr);
        cairo_rectangle(cr, 22, 15, 12, 4);
        cairo_fill(cr);
        cairo_arc(cr, 28, 30, 6.5, 0, 2 * M_PI);
        cairo_stroke(cr);
    } else if (kind == "loc") {
        // The pin starts at its tip, runs up the left side to (17, 23), follows the half circle
        // over the top to (39, 23) and returns. The arc's centre and radius have to match those
        // points, or cairo would add a straight piece between curve and arc.
        cairo_move_to(cr, 28, 44);
        cairo_curve_to(cr, 18, 32, 17, 27, 17, 23);
        cairo_arc(cr, 28, 23, 11, M_PI, 2 * M_PI);
        cairo_curve_to(cr, 39, 27, 38, 32, 28, 44);
        cairo_close_path(cr);
        cairo_stroke(cr);
        cairo_arc(cr, 28, 23, 4, 0, 2 * M_PI);
        cairo_stroke(cr);
    } else if (kind == "file") {
        cairo_move_to(cr, 18, 13);
        cairo_line_to(cr, 32, 13);
        cairo_line_to(cr, 39, 20);
        cairo_line_to(cr, 39, 43);
        cairo_line_to(cr, 18, 43);
        cairo_close_path(cr);
        cairo_stroke(cr);
        cairo_move_to(cr, 32, 13);
        cairo_line_to(cr, 32, 20);
        cairo_line_to(cr, 39, 20);
        cairo_stroke(cr);
        for (double y : {27.0, 32.0, 37.0}) {
            cairo_move_to(cr, 23, y);
            cairo_line_to(cr, 34, y);
        }
        cairo_stroke(cr);
    } else if (kind == "shake") {
        // The shake drawing is 30 points wide, so an offset of (56 - 30) / 2 = 13 centres it.
        // shakeLogo sets its own line width, which replaces the 2.2 set at the top.
        cairo_translate(cr, 13, 13);
        shakeLogo(cr, ink);
    } else if (kind == "scan") {
        // The four corners of a viewfinder and the scan line across it.
        for (const auto& [x, y, dx, dy] :
             {std::array<double, 4>{13, 13, 1, 1}, {43, 13, -1, 1}, {13, 43, 1, -1}, {43, 43, -1, -1}}) {
            // dx and dy point from a corner to the inside. For {43, 13, -1, 1} the path goes from
            // (43, 21) to the corner (43, 13) and on to (35, 13). The four corners gather in one
            // path and are stroked together after the loop.
            cairo_move_to(cr, x, y + 8 * dy);
            cairo_line_to(cr, x, y);
            cairo_line_to(cr, x + 8 * dx, y);
        }
        cairo_stroke(cr);
        cairo_move_to(cr, 17, 28);
        cairo_line_to(cr, 39, 28);
        cairo_stroke(cr);
    }
}

// The sound-wave picture of a voice bubble: a dot and `arcs` arcs, facing
// left for received clips and right for own ones.
void voiceWave(cairo_t* cr, bool own, int arcs) {
    // The wave is described facing right. For received clips the shift and the negative scale map
    // x to 20 - x, so the dot at 5 lands at 15 and the arcs open to the left. Restoring at the end
    // keeps the mirroring from reaching later drawing.
    cairo_save(cr);
    if (!own) {
        cairo_translate(cr, 20, 0);
        cairo_scale(cr, -1, 1);
    }
    const Rgba colour = own ? hex(0x1F6FB2) : hex(0x6D6D72);
    setColour(cr, colour);
    cairo_arc(cr, 5, 10, 1.8, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Counting starts at 1, so a value of 1 draws the dot alone, 2 adds an arc of radius 4.5 and 3
    // another of radius 9. The arcs stop 54 degrees above and below the axis. main draws the three
    // steps as separate pictures.
    for (int i = 1; i < arcs; ++i) {
        cairo_arc(cr, 4, 10, 4.5 * i, -0.3 * M_PI, 0.3 * M_PI);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

// The app's short sounds, made from tones and written as IMA4 CAF files.
int writeSounds(const fs::path& folder) {
    // The function counts its own failures and returns them without touching the global count, so
    // the caller has to add the result.
    fs::create_directories(folder);
    constexpr int rate = 8000;
    // Joins the parts into one run of 16-bit samples. A part of 0.2 seconds gives 1600 samples at
    // 8000 a second, and its sine starts again from zero.
    auto tones = [](std::initializer_list<std::pair<double, double>> parts) {
        std::vector<std::int16_t> out;
        for (const auto& [hz, seconds] : parts) {
            const int n = static_cast<int>(seconds * rate);
            for (int i = 0; i < n; ++i) {
                const double t = static_cast<double>(i) / rate;
                // Fades each part in and out over 10 milliseconds: 5 milliseconds from either end
                // the factor is 0.5, in between it is 1. Without the fade, an abrupt start, end or
                // change of pitch would be heard as a click. A part shorter than 20 milliseconds
                // would not reach full volume.
                const double envelope = std::min(1.0, std::min(t, seconds - t) / 0.01);
                // The peak is 0.4 * 32767, about 13107, which stays well inside the 16-bit range,
                // so the cast cannot overflow.
                out.push_back(static_cast<std::int16_t>(0.4 * 32767 * envelope * std::sin(2 * M_PI * hz * t)));
            }
        }
        return out;
    };
    // The received-message sound rises from 880 to 1320 Hz and lasts 0.32 seconds. The two
    // recording sounds use the same pair of pitches in opposite order, rising on touch down and
    // falling on touch up.
    const std::pair<const char*, std::vector<std::int16_t>> sounds[] = {
        {"sms-received1.caf", tones({{880, 0.12}, {1320, 0.2}})},
        {"IM-Rec-Touch-Down.caf", tones({{660, 0.06}, {990, 0.08}})},
        {"IM-Rec-Touch-Up.caf", tones({{990, 0.06}, {660, 0.08}})},
    };
    int failed = 0;
    for (const auto& [name, pcm] : sounds) {
        // Encoding is done in memory before any file is touched, and a failure of either step
        // counts once. The short-circuit also makes sure value() is asked for only after a
        // successful encoding.
        auto caf = av::encodeIma4Caf(pcm, rate);
        if (!caf || !av::writeFileAtomically(folder / name, caf.value())) {
            std::cerr << "artgen: cannot write " << name << "\n";
            ++failed;
        }
    }
    // What the recorder hears on a machine without a microphone: three
    // seconds of syllable-like bursts, so the level meter moves as for speech.
    std::vector<std::int16_t> speech;
    // Ten rounds of 0.2 seconds of tone and 0.1 seconds of silence make the three seconds, or
    // 24000 samples. The pitch steps through 180, 220, 260 and 300 Hz and then starts over. Unlike
    // the sounds above, the result is written as an uncompressed mono WAV.
    for (int syllable = 0; syllable < 10; ++syllable) {
        const double hz = 180 + 40 * (syllable % 4);
        const auto burst = tones({{hz, 0.2}});
        speech.insert(speech.end(), burst.begin(), burst.end());
        speech.insert(speech.end(), static_cast<std::size_t>(0.1 * rate), 0);
    }
    if (!av::writeWavMono(folder / "microphone-standin.wav", speech, rate)) {
        std::cerr << "artgen: cannot write microphone-standin.wav\n";
        ++failed;
    }
    return failed;
}

namespace {

// The chat's picture rows and viewer: a thumbnail loading or failed, the
// viewer's backdrop while the large picture downloads, and the saved note.
void landscapeIcon(cairo_t* cr, double cx, double cy, double side, Rgba colour) {
    // Every measure is a fraction of side, the width; the height is three quarters of it. One
    // drawing can so serve a 64-point backdrop and an 18-point tab icon. With side 40 at (50, 44)
    // the frame spans 30 to 70 by 29 to 59 with a 2.4 line, half of which lies outside that box.
    const double w = side, h = side * 0.75;
    roundedRect(cr, cx - w / 2, cy - h / 2, w, h, side * 0.08);
    setColour(cr, colour);
    cairo_set_line_width(cr, side * 0.06);
    cairo_stroke(cr);
    // The hills are one closed outline: up to the higher left peak, down into a dip, up to the
    // lower right peak and back to the base. The base stays 12 percent of the side above the
    // frame's lower edge, so a gap separates the two.
    cairo_move_to(cr, cx - w / 2 + side * 0.1, cy + h / 2 - side * 0.12);
    cairo_line_to(cr, cx - side * 0.1, cy - side * 0.05);
    cairo_line_to(cr, cx + side * 0.08, cy + side * 0.12);
    cairo_line_to(cr, cx + side * 0.2, cy + side * 0.02);
    cairo_line_to(cr, cx + w / 2 - side * 0.1, cy + h / 2 - side * 0.12);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_arc(cr, cx + side * 0.22, cy - side * 0.16, side * 0.07, 0, 2 * M_PI);
    cairo_fill(cr);
}

// The loading and failed pictures have the same tile and the same icon in the same place. Swapping
// one for the other changes just the mark below the icon: three dots at x = 40, 50 and 60, or a
// red cross centred on (50, 76).
void chatPicturePictures(const fs::path& images) {
    png(images, "Loading", 100, 100, [](cairo_t* cr) {
        roundedRect(cr, 0, 0, 100, 100, 6);
        setColour(cr, hex(0xE4E4EA));
        cairo_fill(cr);
        landscapeIcon(cr, 50, 44, 40, hex(0xB4B4BC));
        for (int i = 0; i < 3; ++i) {
            setColour(cr, hex(0x9C9CA6));
            cairo_arc(cr, 40 + 10 * i, 76, 3, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    });
    png(images, "Loadfail", 100, 100, [](cairo_t* cr) {
        roundedRect(cr, 0, 0, 100, 100, 6);
        setColour(cr, hex(0xE4E4EA));
        cairo_fill(cr);
        landscapeIcon(cr, 50, 44, 40, hex(0xB4B4BC));
        setColour(cr, hex(0xE5483D));
        cairo_set_line_width(cr, 4);
        cairo_move_to(cr, 42, 68);
        cairo_line_to(cr, 58, 84);
        cairo_move_to(cr, 58, 68);
        cairo_line_to(cr, 42, 84);
        cairo_stroke(cr);
    });
    // Drawn centred on the page: the icon sits above the caption and bar.
    png(images, "IM-downPicBG", 120, 240, [](cairo_t* cr) {
        landscapeIcon(cr, 60, 40, 64, hex(0x5A5A62));
    });
    // Both notes share tile, line style and caption position, and the flag picks name, sign and
    // text. The lambda copies the flag; the sign stays above y = 70 so that it is clear of the
    // caption at 92.
    for (bool ok : {true, false}) {
        png(images, ok ? "IM-SavePicOK" : "IM-SavePicNO", 120, 120, [ok](cairo_t* cr) {
            roundedRect(cr, 0, 0, 120, 120, 14);
            setColour(cr, hex(0x000000, 0.7));
            cairo_fill(cr);
            setColour(cr, hex(0xFFFFFF));
            cairo_set_line_width(cr, 6);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            if (ok) {
                cairo_move_to(cr, 38, 50);
                cairo_line_to(cr, 54, 66);
                cairo_line_to(cr, 84, 34);
            } else {
                cairo_move_to(cr, 42, 32);
                cairo_line_to(cr, 78, 68);
                cairo_move_to(cr, 78, 32);
                cairo_line_to(cr, 42, 68);
            }
            cairo_stroke(cr);
            centredText(cr, ok ? "已保存" : "保存失败", 16, false, hex(0xFFFFFF), 60, 92);
        });
    }
}

}  // namespace

// --- The personal page's row icons: thin line pictures, 20 by 22 ---

void lineStyle(cairo_t* cr, Rgba colour) {
    // Sets the pen once for a whole icon; it holds for the rest of that picture's context. Fills
    // that follow use the same colour without setting it again. As png makes a new context per
    // picture, nothing carries over to the next icon.
    setColour(cr, colour);
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

void personalPageIcons(const fs::path& images) {
    const Rgba blue = kBlue;
    const Rgba green = hex(0x34C759);
    const Rgba orange = hex(0xFF9500);
    const Rgba red = hex(0xFF3B30);
    // Red packets: an envelope standing up, its flap and the seal.
    png(images, "mine_redpackets", 20, 22, [=](cairo_t* cr) {
        lineStyle(cr, red);
        roundedRect(cr, 3.5, 2.5, 13, 17, 2);
        cairo_stroke(cr);
        // The flap is a single curve with both control points at y = 10.5. Such a curve reaches
        // three quarters of the way to them, so its lowest point is 7 + 0.75 * 3.5, about 9.6,
        // which the seal drawn over it covers.
        cairo_move_to(cr, 3.5, 7);
        cairo_curve_to(cr, 7, 10.5, 13, 10.5, 16.5, 7);
        cairo_stroke(cr);
        cairo_arc(cr, 10, 10.5, 2, 0, 2 * M_PI);
        cairo_fill(cr);
    });
    // Password: a padlock.
    png(images, "mine_mycollect", 20, 22, [=](cairo_t* cr) {
        lineStyle(cr, blue);
        roundedRect(cr, 3, 10, 14, 10, 2);
        cairo_stroke(cr);
        // The shackle is a half circle from (5.5, 9) to (14.5, 9); the two short strokes carry its
        // ends down to the body at y = 10. The moves begin separate pieces, so one stroke call
        // draws all three without joining them.
        cairo_arc(cr, 10, 9, 4.5, M_PI, 2 * M_PI);
        cairo_move_to(cr, 5.5, 9);
        cairo_line_to(cr, 5.5, 10);
        cairo_move_to(cr, 14.5, 9);
        cairo_line_to(cr, 14.5, 10);
        cairo_stroke(cr);
        cairo_arc(cr, 10, 15, 1.4, 0, 2 * M_PI);
        cairo_fill(cr);
    });
    // Gesture pattern: three by three dots with a stroke through some.
    png(images, "mine_friend", 20, 22, [=](cairo_t* cr) {
        lineStyle(cr, blue);
        // Dots lie at x = 4, 10, 16 and y = 5, 11, 17. The stroke after the loops runs through
        // four of those points, so a change of the spacing here has to be repeated there.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                cairo_arc(cr, 4 + 6 * c, 5 + 6 * r, 1.5, 0, 2 * M_PI);
                cairo_fill(cr);
            }
        cairo_move_to(cr, 4, 5);
        cairo_line_to(cr, 10, 11);
        cairo_line_to(cr, 16, 11);
        cairo_line_to(cr, 10, 17);
        cairo_stroke(cr);
    });
    // Address-book sync: a person.
    png(images, "ic_myself_persent", 20, 22, [=](cairo_t* cr) {
        lineStyle(cr, green);
        cairo_arc(cr, 10, 7, 3.5, 0, 2 * M_PI);
        cairo_stroke(cr);
        // The shoulders are the upper half of a circle centred at y = 19. They peak at y = 12,
        // below the head, which ends at 10.5.
        cairo_arc(cr, 10, 19, 7, M_PI, 2 * M_PI);
        cairo_stroke(cr);
    });
    // Knowledge page: an open book.
    png(images, "infoForMine", 20, 22, [=](cairo_t* cr) {
        lineStyle(cr, orange);
        // The outline begins and ends at the top of the spine: left page, bottom edges, right
        // page, then back to (10, 6). The last line down to (10, 19) is the spine itself, so the
        // book is a single stroke.
        cairo_move_to(cr, 10, 6);
        cairo_curve_to(cr, 7, 4, 4, 4, 2, 5);
        cairo_line_to(cr, 2, 18);
        cairo_curve_to(cr, 4, 17, 7, 17, 10, 19);
        cairo_curve_to(cr, 13, 17, 16, 17, 18, 18);
        cairo_line_to(cr, 18, 5);
        cairo_curve_to(cr, 16, 4, 13, 4, 10, 6);
        cairo_line_to(cr, 10, 19);
        cairo_stroke(cr);
    });
    // Share by text message: a speech bubble.
    png(images, "mine_setup", 20, 22, [=](cairo_t* cr) {
        lineStyle(cr, green);
        roundedRect(cr, 2, 4, 16, 11, 3);
        cairo_stroke(cr);
        cairo_move_to(cr, 6, 15);
        cairo_line_to(cr, 5, 19);
        cairo_line_to(cr, 10, 15);
        cairo_stroke(cr);
    });
    // QR share: three finder squares and a few modules.
    png(images, "td_2d_share", 20, 22, [=](cairo_t* cr) {
        lineStyle(cr, blue);
        for (auto [x, y] : {std::pair{2.5, 3.5}, {11.5, 3.5}, {2.5, 12.5}}) {
            // Entries in these brace lists can leave out their type because the first one,
            // std::pair with two doubles, settles it. A first entry with whole numbers would make
            // the pair integral and refuse the fractional ones after it.
            cairo_rectangle(cr, x, y, 6, 6);
            cairo_stroke(cr);
            cairo_rectangle(cr, x + 2, y + 2, 2, 2);
            cairo_fill(cr);
        }
        for (auto [x, y] : {std::pair{12.0, 13.0}, {15.0, 16.0}, {12.0, 17.0}, {16.0, 12.5}}) {
            cairo_rectangle(cr, x, y, 2, 2);
            cairo_fill(cr);
        }
    });
    // Version check: an arrow up in a circle.
    png(images, "td_update", 20, 22, [=](cairo_t* cr) {
        lineStyle(cr, orange);
        cairo_arc(cr, 10, 11, 8, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_move_to(cr, 10, 16);
        cairo_line_to(cr, 10, 6.5);
        cairo_move_to(cr, 6.5, 10);
        cairo_line_to(cr, 10, 6.5);
        cairo_line_to(cr, 13.5, 10);
        cairo_stroke(cr);
    });
    // About: an "i" in a circle.
    png(images, "td_about", 20, 22, [=](cairo_t* cr) {
        lineStyle(cr, blue);
        cairo_arc(cr, 10, 11, 8, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_arc(cr, 10, 7, 1.2, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_move_to(cr, 10, 10);
        cairo_line_to(cr, 10, 15.5);
        cairo_stroke(cr);
    });
    // Log-off: the power sign.
    png(images, "td_exite", 20, 22, [=](cairo_t* cr) {
        lineStyle(cr, red);
        // The arc runs almost all the way round from just right of the top to just left of it,
        // leaving a gap of 1.2 radians, about 69 degrees. The upright stroke passes through that
        // gap.
        cairo_arc(cr, 10, 12, 7, -M_PI / 2 + 0.6, 3 * M_PI / 2 - 0.6);
        cairo_stroke(cr);
        cairo_move_to(cr, 10, 3);
        cairo_line_to(cr, 10, 11);
        cairo_stroke(cr);
    });
}

// Bands from `top` to `bottom` over the whole picture, as the account
// screens' backgrounds have them.
void bands(cairo_t* cr, double w, double h, Rgba top, Rgba bottom, int count) {
    // Steps evenly from the first colour to the last: with 8 bands t goes 0, 1/7, 2/7 up to 1. A
    // single band takes the top colour, which also avoids dividing by zero.
    for (int i = 0; i < count; ++i) {
        const double t = count > 1 ? static_cast<double>(i) / (count - 1) : 0;
        setColour(cr, {top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                       top.b + (bottom.b - top.b) * t});
        // Each band is one point taller than its share, and the next one paints over the surplus,
        // so no thin gap shows where an edge falls between pixels. For 568 points and 8 bands the
        // share is 71 and the height drawn 72. The last band's surplus falls outside the picture.
        cairo_rectangle(cr, 0, h * i / count, w, h / count + 1);
        cairo_fill(cr);
    }
}

// The pictures that carry the app's shown name: the sign-in and lock logo,
// the welcome page and the about page's backgrounds (one per screen height).
void namedPictures(const fs::path& images) {
    const char* name = "Kerul";
    png(images, "account_logo", 64, 64, [](cairo_t* cr) {
        cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, 64);
        cairo_pattern_add_color_stop_rgb(fill, 0, 0x31 / 255.0, 0xC3 / 255.0, 0x89 / 255.0);
        cairo_pattern_add_color_stop_rgb(fill, 1, 0x19 / 255.0, 0x90 / 255.0, 0x5F / 255.0);
        roundedRect(cr, 0, 0, 64, 64, 14);
        cairo_set_source(cr, fill);
        cairo_fill(cr);
        cairo_pattern_destroy(fill);
        centredText(cr, "K", 38, true, hex(0xFFFFFF), 32, 32);
    });
    png(images, "Welcome_Default2", 320, 568, [name](cairo_t* cr) {
        bands(cr, 320, 568, hex(0x2AB981), hex(0x147763), 8);
        cairo_arc(cr, 160, 213, 128, 0, 2 * M_PI);
        setColour(cr, hex(0xFFFFFF, 0.12));
        cairo_fill(cr);
        centredText(cr, name, 46, false, hex(0xFFFFFF), 160, 206);
        centredText(cr, "企业专家 · 流程 · 协作", 13, false, hex(0xFFFFFF, 0.9), 160, 262);
    });
    for (const auto& [height, width] : {std::pair{320, 320}, {568, 320}, {667, 375}, {736, 414}}) {
        // The file name carries the listed height, but 320 is a special case whose picture is 480
        // high; the same choice is made again inside the painter and has to match. The painter
        // takes width and height as named copies because C++17 does not let a lambda capture
        // structured bindings directly.
        png(images, "TD_about_bg_" + std::to_string(height), width, height == 320 ? 480 : height,
            [name, height = height, width = width](cairo_t* cr) {
                const double h = height == 320 ? 480 : height;
                bands(cr, width, h, hex(0xF4F7F6), hex(0xE6F1EC), 4);
                // Text size and position follow the picture: the name is 13 percent of the width
                // high, so 41.6 at 320 and 53.8 at 414. Its centre is at 31.5 percent of the short
                // picture's height and at 30.4 percent of the others, or y = 151 for 480 and 173
                // for 568.
                centredText(cr, name, width * 0.13, false, hex(0x2AB981), width / 2.0,
                            h * (height == 320 ? 0.315 : 0.304));
            });
    }
}

// The person card's medals: a disc on a ribbon with the kind's sign, in the
// kind's colour when earned ("medal_<k>_1"), grey while not yet earned
// ("medal_<k>_0"). Kinds in the order the card lists them.
void medalPictures(const fs::path& images) {
    // The position in the table gives the number in the file name, counted from 1. Nine kinds in
    // two states make 18 pictures, medal_1_0 to medal_9_1. Reordering the entries would give a
    // number another sign and colour.
    const std::tuple<const char*, unsigned> kinds[] = {
        {"答", 0x2F80ED}, {"速", 0xFF9500}, {"达", 0xAF52DE}, {"坚", 0xE63C32}, {"耐", 0x34C759},
        {"互", 0x5AC8FA}, {"优", 0xD4A017}, {"暖", 0xFF6B6B}, {"资", 0x3A9E78}};
    int k = 0;
    for (const auto& [sign, colour] : kinds) {
        ++k;
        for (bool earned : {false, true}) {
            const Rgba face = earned ? hex(colour) : hex(0xD1D1D6);
            const Rgba ribbon = earned ? hex(colour, 0.75) : hex(0xC7C7CC);
            const Rgba glyph = earned ? hex(0xFFFFFF) : hex(0xF2F2F7);
            png(images, "medal_" + std::to_string(k) + (earned ? "_1" : "_0"), 36, 36,
                [=, sign = sign](cairo_t* cr) {
                    // One ribbon end is described and side mirrors it about x = 18. Both reach
                    // down to y = 16, while the disc starts at 9.5, so the disc must be painted
                    // afterwards to cover their lower ends.
                    for (double side : {-1.0, 1.0}) {
                        cairo_move_to(cr, 18 + side * 3, 2);
                        cairo_line_to(cr, 18 + side * 10, 2);
                        cairo_line_to(cr, 18 + side * 6, 16);
                        cairo_line_to(cr, 18 + side * 1, 16);
                        cairo_close_path(cr);
                        setColour(cr, ribbon);
                        cairo_fill(cr);
                    }
                    cairo_arc(cr, 18, 22, 12.5, 0, 2 * M_PI);
                    setColour(cr, face);
                    cairo_fill_preserve(cr);
                    setColour(cr, earned ? hex(0xFFFFFF, 0.6) : hex(0xFFFFFF, 0.8));
                    cairo_set_line_width(cr, 1.5);
                    cairo_stroke(cr);
                    // A faint black ring of radius 10 inside the light rim gives the disc a raised
                    // edge. Being translucent, it darkens whatever face colour lies below, so one
                    // setting suits all kinds; the grey medals get a weaker one.
                    cairo_arc(cr, 18, 22, 10, 0, 2 * M_PI);
                    setColour(cr, hex(0x000000, earned ? 0.12 : 0.05));
                    cairo_set_line_width(cr, 0.8);
                    cairo_stroke(cr);
                    centredText(cr, sign, 12, true, glyph, 18, 22);
                });
        }
    }
}

// The expert level on the personal page: five stars, earned ones gold.
void levelStars(const fs::path& images) {
    for (bool earned : {false, true}) {
        png(images, earned ? "star_big_1" : "star_big_0", 18, 18, [earned](cairo_t* cr) {
            // A star is ten corners 36 degrees apart, alternating between the outer and the inner
            // radius and starting straight up at -90 degrees. The lower points reach only 0.81 of
            // the outer radius down, so the centre sits at 9.6 and not 9 to balance the star in
            // its 18-point box.
            const double cx = 9, cy = 9.6, outer = 8.2, inner = 3.4;
            for (int i = 0; i < 10; ++i) {
                const double r = i % 2 == 0 ? outer : inner;
                const double a = -M_PI / 2 + i * M_PI / 5;
                if (i == 0)
                    cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
                else
                    cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
            }
            cairo_close_path(cr);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            // Either branch leaves the outline colour set and the path in place, and the shared
            // stroke after it depends on both.
            if (earned) {
                setColour(cr, hex(0xFFB800));
                cairo_fill_preserve(cr);
                setColour(cr, hex(0xE09A00));
            } else {
                setColour(cr, hex(0xE5E5EA));
                cairo_fill_preserve(cr);
                setColour(cr, hex(0xC7C7CC));
            }
            cairo_set_line_width(cr, 1.0);
            cairo_stroke(cr);
        });
    }
}

// The avatars of the accounts that are no person: the support desk, the
// verification messages, a group send and a public account, each a rounded
// tile with its sign.
void specialAvatars(const fs::path& images) {
    for (const auto& [name, glyph, colour] :
         {std::tuple<const char*, const char*, unsigned>{"IM-Support-Avatar", "客服", 0x2E9E5B},
          {"IM-901", "验证", 0x3B8FE0}, {"attention-TJ", "群发", 0xF0A030},
          {"public_default_avatar", "公众", 0x8E8E96}}) {
        // Plain locals stand in for the structured bindings, which a C++17 lambda cannot capture
        // by name. The painter then holds its own copy of the text and the colour.
        const std::string text = glyph;
        const unsigned fill = colour;
        png(images, name, 45, 45, [text, fill](cairo_t* cr) {
            roundedRect(cr, 0, 0, 45, 45, 6);
            setColour(cr, hex(fill));
            cairo_fill(cr);
            centredText(cr, text, 14, true, hex(0xFFFFFF), 22.5, 22.5);
        });
    }
}

// The question chat: the work-item items of the "+" panel, the evaluation
// panel's choices and causes, the reward button and the trail's marks.
void questionChatPictures(const fs::path& images) {
    for (const auto& [name, glyph] :
         {std::pair<const char*, const char*>{"Urge", "催"}, {"Cancel", "撤"}, {"Close", "结"},
          {"Reopen", "重"}, {"Rate", "评"}}) {
        // The name in the table becomes the end of the file name, so "Urge" is written as
        // IM-Fun-Urge. The ring is stroked before the text, in the same grey.
        const std::string text = glyph;
        png(images, std::string("IM-Fun-") + name, 56, 56, [text](cairo_t* cr) {
            setColour(cr, hex(0x7D7D84));
            cairo_set_line_width(cr, 2.2);
            cairo_arc(cr, 28, 28, 15, 0, 2 * M_PI);
            cairo_stroke(cr);
            centredText(cr, text, 15, true, hex(0x7D7D84), 28, 28);
        });
    }
    // The two choices: an empty ring, and a filled green one with a tick.
    png(images, "empty", 20, 20, [](cairo_t* cr) {
        // Radius 8.5 with half of the 1.5 line reaches 9.25, close to the filled disc's 9 below,
        // so the mark keeps nearly the same size when the choice changes.
        setColour(cr, hex(0xB4B4B4));
        cairo_set_line_width(cr, 1.5);
        cairo_arc(cr, 10, 10, 8.5, 0, 2 * M_PI);
        cairo_stroke(cr);
    });
    png(images, "select", 20, 20, [](cairo_t* cr) {
        setColour(cr, hex(0x32C995));
        cairo_arc(cr, 10, 10, 9, 0, 2 * M_PI);
        cairo_fill(cr);
        setColour(cr, hex(0xFFFFFF));
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, 5.5, 10);
        cairo_line_to(cr, 8.5, 13);
        cairo_line_to(cr, 14.5, 7);
        cairo_stroke(cr);
    });
    // The causes: a face for each pair, grey when not chosen and green when chosen.
    for (const auto& [kind, glyph] :
         {std::pair<const char*, const char*>{"ungood", "差"}, {"good", "好"}, {"slowly", "慢"},
          {"quickly", "快"}, {"unprofessional", "业"}, {"professional", "专"}}) {
        for (const bool chosen : {false, true}) {
            const std::string text = glyph;
            png(images, std::string("judge_") + kind + (chosen ? "_select" : "_empty"), 80, 80,
                [text, chosen](cairo_t* cr) {
                    // The ink serves as disc colour when chosen and as ring and text colour when
                    // not. The text turns white on the filled disc, where the ink itself would not
                    // be visible.
                    const Rgba ink = chosen ? hex(0x32C995) : hex(0xB4B4B4);
                    setColour(cr, ink);
                    cairo_set_line_width(cr, 3);
                    cairo_arc(cr, 40, 40, 30, 0, 2 * M_PI);
                    if (chosen)
                        cairo_fill(cr);
                    else
                        cairo_stroke(cr);
                    centredText(cr, text, 28, true, chosen ? hex(0xFFFFFF) : ink, 40, 40);
                });
        }
    }
    // The reward button: "赏" on red, grey when the balance is short.
    for (const auto& [name, colour] : {std::pair<const char*, unsigned>{"vokt_ds_img_highlight", 0xC8604D},
                                       {"vokt_ds_over", 0xB2B2B2}}) {
        // Both states are the same drawing with another base colour; the gold ring and sign stay.
        // The disc of radius 30 touches the edges of the 60-point tile, leaving only the corners
        // transparent.
        const Rgba fill = hex(colour);
        png(images, name, 60, 60, [fill](cairo_t* cr) {
            setColour(cr, fill);
            cairo_arc(cr, 30, 30, 30, 0, 2 * M_PI);
            cairo_fill(cr);
            setColour(cr, hex(0xF8D26A));
            cairo_set_line_width(cr, 2);
            cairo_arc(cr, 30, 30, 24, 0, 2 * M_PI);
            cairo_stroke(cr);
            centredText(cr, "赏", 24, true, hex(0xF8D26A), 30, 30);
        });
    }
    for (const auto& [name, colour] : {std::pair<const char*, unsigned>{"flow_Red_dot", 0xE63C32},
                                       {"flow_Grey_dot", 0xC4C4C4}}) {
        const Rgba fill = hex(colour);
        png(images, name, 11, 11, [fill](cairo_t* cr) {
            // A white disc of the full size lies under the coloured one of radius 4, which leaves
            // a rim of 1.5 points. The rim sets the dot apart from anything drawn behind it.
            setColour(cr, hex(0xFFFFFF));
            cairo_arc(cr, 5.5, 5.5, 5.5, 0, 2 * M_PI);
            cairo_fill(cr);
            setColour(cr, fill);
            cairo_arc(cr, 5.5, 5.5, 4, 0, 2 * M_PI);
            cairo_fill(cr);
        });
    }
    png(images, "flow_upArrow", 11, 10, [](cairo_t* cr) {
        setColour(cr, hex(0xE63C32));
        cairo_move_to(cr, 5.5, 1);
        cairo_line_to(cr, 10, 9);
        cairo_line_to(cr, 1, 9);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
}

// The ask screen: the empty slot's "add" picture, the slot's delete mark,
// the video mark on a video's thumbnail, and the urgent mark chosen
// ("TDAskUrgentStatus") and allowed but not chosen ("TDAskAuthorizeUrgent").
void askPictures(const fs::path& images) {
    png(images, "TDAskAddImageDefautl", 52, 52, [](cairo_t* cr) {
        roundedRect(cr, 1, 1, 50, 50, 6);
        setColour(cr, hex(0xF7F7F7));
        cairo_fill_preserve(cr);
        // Four points of line and three of gap, for the frame alone. Dashes belong to the context
        // and not to the path, so they have to be switched off again before the plus sign, or its
        // strokes would be broken up too.
        const double dash[] = {4, 3};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_set_line_width(cr, 1.2);
        setColour(cr, hex(0xBDBDBD));
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_set_line_width(cr, 2.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, 26, 16);
        cairo_line_to(cr, 26, 36);
        cairo_move_to(cr, 16, 26);
        cairo_line_to(cr, 36, 26);
        cairo_stroke(cr);
    });
    png(images, "TDAskDeleteSlot", 20, 20, [](cairo_t* cr) {
        cairo_arc(cr, 10, 10, 8, 0, 2 * M_PI);
        setColour(cr, hex(0xE5484D));
        cairo_fill(cr);
        cairo_set_line_width(cr, 1.8);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColour(cr, hex(0xFFFFFF));
        cairo_move_to(cr, 7, 7);
        cairo_line_to(cr, 13, 13);
        cairo_move_to(cr, 13, 7);
        cairo_line_to(cr, 7, 13);
        cairo_stroke(cr);
    });
    png(images, "TDAskVideoMark", 24, 24, [](cairo_t* cr) {
        cairo_arc(cr, 12, 12, 11, 0, 2 * M_PI);
        // At 45 percent black the thumbnail beneath stays visible through the disc; the white
        // triangle on top is opaque.
        setColour(cr, hex(0x000000, 0.45));
        cairo_fill(cr);
        cairo_move_to(cr, 9.5, 7);
        cairo_line_to(cr, 17, 12);
        cairo_line_to(cr, 9.5, 17);
        cairo_close_path(cr);
        setColour(cr, hex(0xFFFFFF));
        cairo_fill(cr);
    });
    for (const auto& [name, colour] :
         {std::pair<const char*, unsigned>{"TDAskUrgentStatus", 0xE5484D},
          std::pair<const char*, unsigned>{"TDAskAuthorizeUrgent", 0xB0B0B5}}) {
        png(images, name, 24, 24, [colour = colour](cairo_t* cr) {
            cairo_arc(cr, 12, 12, 11, 0, 2 * M_PI);
            setColour(cr, hex(colour));
            cairo_fill(cr);
            centredText(cr, "急", 13, true, hex(0xFFFFFF), 12, 12);
        });
    }
}

// A question's detail: the three tab icons (green chosen, grey not), the
// empty slot, a picture's slot while it loads, a video's slot before its
// first frame and a voice clip's slot while it downloads.
void detailPictures(const fs::path& images) {
    const Rgba chosen = hex(0x34C894), plain = hex(0x9B9BA1);
    for (const bool select : {true, false}) {
        // Both runs use the same painters with another ink, so the chosen and plain icons match in
        // shape. The first three names end in "Select" or "Default", whereas the clock uses "1" or
        // "0".
        const Rgba ink = select ? chosen : plain;
        const std::string suffix = select ? "Select" : "Default";
        png(images, "TDAskDetailImageLogo" + suffix, 22, 22,
            [ink](cairo_t* cr) { landscapeIcon(cr, 11, 11, 18, ink); });
        png(images, "TDAskDetailVoiceLogo" + suffix, 22, 22,
            [ink](cairo_t* cr) { microphone(cr, 11, 2, 1.1, ink, true); });
        png(images, "TDAskDetailScanLogo" + suffix, 22, 22, [ink](cairo_t* cr) {
            setColour(cr, ink);
            cairo_set_line_width(cr, 1.6);
            // Four corners of a frame and the scan line.
            for (const auto& [x, y, dx, dy] : {std::tuple{2.0, 2.0, 1.0, 1.0}, {20.0, 2.0, -1.0, 1.0},
                                               {2.0, 20.0, 1.0, -1.0}, {20.0, 20.0, -1.0, -1.0}}) {
                // As in the "+" panel's scan item, the path runs inwards to the corner and out
                // along the other edge, here with arms of 5 points on a 22-point canvas. The frame
                // is stroked before the scan line is added.
                cairo_move_to(cr, x, y + 5 * dy);
                cairo_line_to(cr, x, y);
                cairo_line_to(cr, x + 5 * dx, y);
            }
            cairo_stroke(cr);
            cairo_move_to(cr, 4, 11);
            cairo_line_to(cr, 18, 11);
            cairo_stroke(cr);
        });
        // The wished day's tab of a process: a clock ("1" chosen, "0" not).
        png(images, std::string("timelineDetailSelect") + (select ? "1" : "0"), 22, 22, [ink](cairo_t* cr) {
            setColour(cr, ink);
            cairo_set_line_width(cr, 1.6);
            cairo_arc(cr, 11, 11, 8.5, 0, 2 * M_PI);
            cairo_stroke(cr);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_move_to(cr, 11, 6);
            cairo_line_to(cr, 11, 11);
            cairo_line_to(cr, 14.5, 13);
            cairo_stroke(cr);
        });
    }
    png(images, "TDAskDetailImageDefautl", 52, 52, [](cairo_t* cr) {
        setColour(cr, hex(0xF4F4F6));
        // cairo_paint covers the whole surface, so the slot picture has square corners and no
        // transparent border, unlike the tiles made with roundedRect.
        cairo_paint(cr);
        landscapeIcon(cr, 26, 26, 22, hex(0xD2D2D7));
    });
    png(images, "TDAskDetailImageLogoDefaultSide", 52, 52, [](cairo_t* cr) {
        setColour(cr, hex(0xEAF7F1));
        cairo_paint(cr);
        landscapeIcon(cr, 26, 26, 22, hex(0x9ADBC0));
    });
    png(images, "TDAskDetailVideoBgDefault", 52, 52, [](cairo_t* cr) {
        setColour(cr, hex(0x3A3F4A));
        cairo_paint(cr);
        // A strip of film along both edges.
        setColour(cr, hex(0x5A606C));
        // Five holes ten points apart, from x = 3 to 49, sit equally far from both side edges of
        // the 52-point picture. The rows at y = 3 and y = 45 mirror each other, and the ten
        // rectangles are filled in one go after the loop.
        for (int i = 0; i < 5; ++i) {
            cairo_rectangle(cr, 3 + i * 10, 3, 6, 4);
            cairo_rectangle(cr, 3 + i * 10, 45, 6, 4);
        }
        cairo_fill(cr);
    });
    png(images, "TDAskDetailLoadingDefault", 44, 44, [](cairo_t* cr) {
        roundedRect(cr, 1, 1, 42, 42, 8);
        setColour(cr, hex(0xF4F4F6));
        cairo_fill(cr);
        // Three dots: the clip is on its way.
        setColour(cr, hex(0xB4B4BA));
        for (int i = 0; i < 3; ++i) {
            cairo_arc(cr, 13 + i * 9, 22, 2.5, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    });
}

// The found page's entries, the catalogue's rows and the process status.
void processPictures(const fs::path& images) {
    // Entries: a rounded tile of the entry's colour with its sign.
    for (const auto& [name, sign, colour] :
         {std::tuple<const char*, const char*, unsigned>{"found_question", "问", 0x34C894},
          {"found_expert", "专", 0x2F80ED}, {"found_shortpro", "流", 0xF2994A},
          {"found_shortpro_list", "单", 0x9B51E0}, {"knowledge", "社", 0x27AE60},
          {"bus_title", "商", 0xEB5757}, {"bus_invite", "邀", 0x56CCF2}}) {
        // The init captures copy the table's values into the painter under the same names. The
        // two-point margin round the tile leaves 40 of the 44 points for the colour.
        png(images, name, 44, 44, [sign = sign, colour = colour](cairo_t* cr) {
            roundedRect(cr, 2, 2, 40, 40, 10);
            setColour(cr, hex(colour));
            cairo_fill(cr);
            centredText(cr, sign, 20, true, hex(0xFFFFFF), 22, 22);
        });
    }
    png(images, "circleiconsec", 40, 40, [](cairo_t* cr) {
        cairo_arc(cr, 20, 20, 19, 0, 2 * M_PI);
        setColour(cr, hex(0x34C894));
        cairo_fill(cr);
        centredText(cr, "圈", 17, true, hex(0xFFFFFF), 20, 20);
    });
    // Category folders: open (expanded), closed with processes, closed empty.
    for (const auto& [name, colour, open] :
         {std::tuple<const char*, unsigned, bool>{"TDShortProDirIcon", 0x34C894, true},
          {"TDShortProDirIconUn", 0xF2C94C, false}, {"TDShortProDirIconUn_0", 0xC4C4C8, false}}) {
        png(images, name, 36, 36, [colour = colour, open = open](cairo_t* cr) {
            // The tab and the body overlap between y = 11 and y = 14 and have the same colour, so
            // they merge into one folder shape. The open state adds a half-transparent white
            // stripe, which takes its tint from the colour below.
            roundedRect(cr, 3, 8, 14, 6, 2);
            setColour(cr, hex(colour));
            cairo_fill(cr);
            roundedRect(cr, 3, 11, 30, 20, 3);
            cairo_fill(cr);
            if (open) {
                setColour(cr, hex(0xFFFFFF, 0.5));
                cairo_rectangle(cr, 6, 15, 24, 2);
                cairo_fill(cr);
            }
        });
    }
    png(images, "TDShortProEntIcon", 36, 36, [](cairo_t* cr) {
        roundedRect(cr, 6, 3, 24, 30, 3);
        setColour(cr, hex(0x2F80ED));
        cairo_fill(cr);
        setColour(cr, hex(0xFFFFFF));
        for (int i = 0; i < 3; ++i) {
            cairo_rectangle(cr, 11, 10 + 7 * i, 14, 2);
            cairo_fill(cr);
        }
    });
    // The favourite star, filled or outlined.
    for (const auto& [name, filled] :
         {std::pair<const char*, bool>{"TDShortProFav", true}, {"TDShortProUnFav", false}}) {
        png(images, name, 32, 32, [filled = filled](cairo_t* cr) {
            for (int i = 0; i < 10; ++i) {
                const double a = -M_PI / 2 + i * M_PI / 5;
                const double r = i % 2 == 0 ? 12 : 5;
                const double x = 16 + r * std::cos(a), y = 17 + r * std::sin(a);
                // The first corner starts the outline and the others extend it. The conditional is
                // used for its calls, both of which return nothing.
                i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
            }
            cairo_close_path(cr);
            setColour(cr, hex(0xF2B01E));
            if (filled) {
                cairo_fill(cr);
            } else {
                cairo_set_line_width(cr, 1.6);
                cairo_stroke(cr);
            }
        });
    }
    // The expand arrow, up and down.
    for (const auto& [name, up] : {std::pair<const char*, bool>{"TD_FindExpert_Department_Up", true},
                                   {"TD_FindExpert_Department_Down", false}}) {
        png(images, name, 14, 12, [up = up](cairo_t* cr) {
            // Both directions share the three x positions and swap the heights 3 and 9: the outer
            // ends are low and the middle high for up, and the reverse for down.
            cairo_move_to(cr, 2, up ? 9 : 3);
            cairo_line_to(cr, 7, up ? 3 : 9);
            cairo_line_to(cr, 12, up ? 9 : 3);
            cairo_set_line_width(cr, 1.8);
            setColour(cr, hex(0x9B9BA1));
            cairo_stroke(cr);
        });
    }
    // Find-expert: the level badges (a tag with the level's stars, more
    // and warmer as the level rises), the information marks of a department
    // and a subject group (green while the row is open), the chief expert's
    // badge and the search bar's arrow.
    for (int level = 0; level <= 10; level += 2) {
        // Levels go from 0 to 10 in steps of 2, so level / 2 picks one of the six colours and is
        // also the number printed after the "V". Raising the loop's limit needs another colour
        // here, as the index would run past the table.
        const unsigned colours[] = {0xB0B0B5, 0x7FB8E0, 0x34C894, 0xF2C94C, 0xF2994A, 0xE5484D};
        const unsigned colour = colours[level / 2];
        png(images, "expertLevel" + std::to_string(level), 40, 16, [level, colour](cairo_t* cr) {
            roundedRect(cr, 0.5, 0.5, 39, 15, 7.5);
            setColour(cr, hex(colour));
            cairo_fill(cr);
            centredText(cr, "V" + std::to_string(level / 2), 10, true, hex(0xFFFFFF), 11, 8);
            // A small star per level step at the right.
            const int stars = std::max(1, level / 2);
            // At least one and at most three stars: levels 0 and 2 show one, 4 shows two, 6 and
            // above show three. Three are what fits, since the last one is centred at 35 and
            // reaches 37.6 on a 40-point tag; higher levels differ by number and colour.
            for (int i = 0; i < std::min(stars, 3); ++i) {
                const double cx = 24 + i * 5.5, cy = 8;
                for (int k = 0; k < 10; ++k) {
                    const double r = k % 2 == 0 ? 2.6 : 1.1;
                    const double a = -M_PI / 2 + k * M_PI / 5;
                    if (k == 0)
                        cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
                    else
                        cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
                }
                cairo_close_path(cr);
                setColour(cr, hex(0xFFFFFF));
                cairo_fill(cr);
            }
        });
    }
    // The search's match marks: three stars, as many gold as the match is
    // close ("star_0" the row itself matched, "star_1" a name below it,
    // "star_2" the rest), the others pale.
    for (int mark = 0; mark < 3; ++mark) {
        png(images, "star_" + std::to_string(mark), 36, 12, [mark](cairo_t* cr) {
            for (int i = 0; i < 3; ++i) {
                // Three stars 12 points apart fill the 36-point width, centred at 6, 18 and 30.
                // The outer radius of 5.4 keeps neighbours from touching.
                const double cx = 6 + i * 12, cy = 6.4, outer = 5.4, inner = 2.2;
                for (int k = 0; k < 10; ++k) {
                    const double r = k % 2 == 0 ? outer : inner;
                    const double a = -M_PI / 2 + k * M_PI / 5;
                    if (k == 0)
                        cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
                    else
                        cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
                }
                cairo_close_path(cr);
                // Counts gold stars from the left: mark 0 gives three, mark 1 gives two because i
                // = 2 fails the test, and mark 2 gives one. A lower number therefore means a
                // closer match.
                setColour(cr, hex(i < 3 - mark ? 0xFFAA00 : 0xE5E5EA));
                cairo_fill(cr);
            }
        });
    }
    for (const auto& [name, subject, on] :
         {std::tuple<const char*, bool, bool>{"expert_dept_info_on", false, true},
          {"expert_dept_info_off", false, false}, {"expert_suject_info_on", true, true},
          {"expert_suject_info_off", true, false}}) {
        png(images, name, 22, 22, [subject = subject, on = on](cairo_t* cr) {
            // One colour serves the ring and the sign inside it, as neither branch below sets
            // another. The flag on changes the colour and subject changes the sign, which gives
            // the four pictures.
            const Rgba colour = hex(on ? 0x34C894 : 0x9B9BA1);
            cairo_arc(cr, 11, 11, 9.5, 0, 2 * M_PI);
            setColour(cr, colour);
            cairo_set_line_width(cr, 1.6);
            cairo_stroke(cr);
            if (subject) {
                // A subject group: three dots, its members.
                for (const double x : {6.5, 11.0, 15.5}) {
                    cairo_arc(cr, x, 11, 1.6, 0, 2 * M_PI);
                    cairo_fill(cr);
                }
            } else {
                // A department: the "i" of its description.
                cairo_arc(cr, 11, 6.5, 1.4, 0, 2 * M_PI);
                cairo_fill(cr);
                cairo_rectangle(cr, 10, 9, 2, 7);
                cairo_fill(cr);
            }
        });
    }
    png(images, "TDFirstExpertLogo", 16, 16, [](cairo_t* cr) {
        cairo_arc(cr, 8, 8, 7.5, 0, 2 * M_PI);
        setColour(cr, hex(0xF2994A));
        cairo_fill(cr);
        centredText(cr, "首", 9, true, hex(0xFFFFFF), 8, 8);
    });
    for (const auto& [name, up] : {std::pair<const char*, bool>{"TD_FindExpert_Right_Up", true},
                                   {"TD_FindExpert_Right_Down", false}}) {
        png(images, name, 14, 12, [up = up](cairo_t* cr) {
            // Same shape as the department arrows above but in white, for use on a coloured
            // ground. Drawn on a white page it would not be seen.
            cairo_move_to(cr, 2, up ? 9 : 3);
            cairo_line_to(cr, 7, up ? 3 : 9);
            cairo_line_to(cr, 12, up ? 9 : 3);
            cairo_set_line_width(cr, 1.8);
            setColour(cr, hex(0xFFFFFF));
            cairo_stroke(cr);
        });
    }
    // The status head: waiting or handled, done, over.
    for (const auto& [name, colour] :
         {std::pair<const char*, unsigned>{"TDShortProDetailStatus1", 0xF2994A},
          {"TDShortProDetailStatus2", 0x34C894}, {"TDShortProDetailStatus3", 0xB0B0B5}}) {
        png(images, name, 24, 24, [colour = colour](cairo_t* cr) {
            cairo_arc(cr, 12, 12, 11, 0, 2 * M_PI);
            setColour(cr, hex(colour));
            cairo_fill(cr);
            // The white centre is painted over the disc and not cut out of it, so it stays white
            // on any background. The three states differ in colour alone.
            cairo_arc(cr, 12, 12, 4, 0, 2 * M_PI);
            setColour(cr, hex(0xFFFFFF));
            cairo_fill(cr);
        });
    }
}

// Project circles: the stage strip's three state marks (done, current, to
// come) and the arrow between two stages.
void projectPictures(const fs::path& images) {
    png(images, "np_finish", 20, 20, [](cairo_t* cr) {
        cairo_arc(cr, 10, 10, 9, 0, 2 * M_PI);
        setColour(cr, hex(0x34C894));
        cairo_fill(cr);
        setColour(cr, hex(0xFFFFFF));
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, 5.5, 10.5);
        cairo_line_to(cr, 8.5, 13.5);
        cairo_line_to(cr, 14.5, 6.5);
        cairo_stroke(cr);
    });
    png(images, "np_now", 20, 20, [](cairo_t* cr) {
        cairo_arc(cr, 10, 10, 9, 0, 2 * M_PI);
        setColour(cr, hex(0xF6A517));
        cairo_fill(cr);
        cairo_arc(cr, 10, 10, 4, 0, 2 * M_PI);
        setColour(cr, hex(0xFFFFFF));
        cairo_fill(cr);
    });
    png(images, "np_un_finish", 20, 20, [](cairo_t* cr) {
        cairo_arc(cr, 10, 10, 8.5, 0, 2 * M_PI);
        // The inside is filled with white before the grey ring is stroked, so whatever lies behind
        // the mark does not show through it as it would through a bare ring.
        setColour(cr, hex(0xFFFFFF));
        cairo_fill_preserve(cr);
        setColour(cr, hex(0xC4C4C4));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    });
    png(images, "np_to_other", 45, 8, [](cairo_t* cr) {
        setColour(cr, hex(0xC4C4C4));
        cairo_set_line_width(cr, 1.5);
        // The line stops at x = 41, inside the head that spans 38 to 44. Drawn up to the tip, its
        // square end would stick out past the narrowing point.
        cairo_move_to(cr, 2, 4);
        cairo_line_to(cr, 41, 4);
        cairo_stroke(cr);
        cairo_move_to(cr, 44, 4);
        cairo_line_to(cr, 38, 0.5);
        cairo_line_to(cr, 38, 7.5);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
}

// The project room: the bar's task-list and item-detail buttons, the
// progress line's lit dot and the arrow of an assigned task.
void projectRoomPictures(const fs::path& images) {
    png(images, "td_task_list", 30, 40, [](cairo_t* cr) {
        setColour(cr, hex(0xFFFFFF));
        cairo_set_line_width(cr, 2);
        for (int i = 0; i < 3; ++i) {
            // Rows are 7 points apart. The bullet is 3 points high, so the line beside it runs at
            // 13.5, through the bullet's middle. The fill and the stroke each clear the path,
            // which keeps the bullets from being outlined by the stroke.
            cairo_rectangle(cr, 6, 12 + i * 7, 3, 3);
            cairo_fill(cr);
            cairo_move_to(cr, 12, 13.5 + i * 7);
            cairo_line_to(cr, 25, 13.5 + i * 7);
            cairo_stroke(cr);
        }
    });
    png(images, "td_item_detail", 30, 40, [](cairo_t* cr) {
        setColour(cr, hex(0xFFFFFF));
        cairo_set_line_width(cr, 2);
        roundedRect(cr, 6, 9, 18, 22, 2);
        cairo_stroke(cr);
        for (int i = 0; i < 3; ++i) {
            cairo_move_to(cr, 10, 15 + i * 5);
            cairo_line_to(cr, 20, 15 + i * 5);
            cairo_stroke(cr);
        }
    });
    png(images, "flow_blue_dot", 17, 17, [](cairo_t* cr) {
        setColour(cr, hex(0xFFFFFF));
        cairo_arc(cr, 8.5, 8.5, 8.5, 0, 2 * M_PI);
        cairo_fill(cr);
        setColour(cr, hex(0x6094E4));
        cairo_arc(cr, 8.5, 8.5, 6.5, 0, 2 * M_PI);
        cairo_fill(cr);
    });
    png(images, "assignBg", 50, 20, [](cairo_t* cr) {
        setColour(cr, hex(0x6C9BEB));
        cairo_set_line_width(cr, 1.5);
        // The arrow lies at y = 15, in the lower part of the 20-point picture, which leaves the
        // space above it transparent. As with the stage arrow, the line ends inside the head.
        cairo_move_to(cr, 2, 15);
        cairo_line_to(cr, 46, 15);
        cairo_stroke(cr);
        cairo_move_to(cr, 48, 15);
        cairo_line_to(cr, 41, 11);
        cairo_line_to(cr, 41, 19);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
}

// The community's icons: tab and bar icons, counters, marks and buttons, each
// a shape or a sign in the app's colours.
void communityPictures(const fs::path& images) {
    const Rgba green = hex(0x25C28E);
    const Rgba grey = hex(0x9B9BA1);
    // Makes one square picture with a glyph on a disc or a rounded tile. Everything follows from
    // side: at 16 the disc has radius 7 and the glyph 9.28 points, at 30 they are 14 and 17.4. The
    // painter copies what it needs, and the helper itself refers to images, so it must not outlive
    // this function.
    auto sign = [&](const char* name, double side, const char* glyph, Rgba fill, Rgba ink, bool round) {
        png(images, name, side, side, [=](cairo_t* cr) {
            if (round)
                cairo_arc(cr, side / 2, side / 2, side / 2 - 1, 0, 2 * M_PI);
            else
                roundedRect(cr, 1, 1, side - 2, side - 2, side / 5);
            setColour(cr, fill);
            cairo_fill(cr);
            centredText(cr, glyph, side * 0.58, true, ink, side / 2, side / 2);
        });
    };
    const Rgba white = hex(0xFFFFFF);
    // Counters of the cards and rows: small round signs.
    // The views counter: an eye, so that it reads as a mark after the date
    // beside it rather than as one more character of the date.
    png(images, "questionScan", 16, 16, [=](cairo_t* cr) {
        const Rgba ink = hex(0x8FA3AD);
        // The eye's outline: two arcs meeting at the corners.
        cairo_new_path(cr);
        cairo_move_to(cr, 1.5, 8);
        // Each lid is one curve between the corners. With control points 5 points above the
        // corners it rises three quarters of that, so the upper lid peaks at y = 4.25 and the
        // lower one mirrors it at 11.75.
        cairo_curve_to(cr, 4.5, 3, 11.5, 3, 14.5, 8);
        cairo_curve_to(cr, 11.5, 13, 4.5, 13, 1.5, 8);
        cairo_close_path(cr);
        setColour(cr, ink);
        cairo_set_line_width(cr, 1.4);
        cairo_stroke(cr);
        // The iris with its light.
        cairo_arc(cr, 8, 8, 2.6, 0, 2 * M_PI);
        cairo_fill(cr);
        // The small white disc sits up and to the right of the iris's centre and must be painted
        // after it, since it lies wholly within the iris.
        cairo_arc(cr, 8.9, 7.1, 0.8, 0, 2 * M_PI);
        setColour(cr, white);
        cairo_fill(cr);
    });
    sign("questionComment", 16, "评", hex(0x8FA3AD), white, true);
    sign("questionAnswer", 16, "答", green, white, true);
    sign("questionIntegral", 16, "币", hex(0xF6C600), white, true);
    sign("questionTag", 16, "#", green, white, false);
    sign("questionSupport", 16, "赞", grey, white, true);
    sign("questionSelSupport", 16, "赞", hex(0xF2994A), white, true);
    sign("support", 18, "赞", grey, white, true);
    sign("selSupport", 18, "赞", hex(0xF2994A), white, true);
    sign("unName", 16, "匿", hex(0xD0D0D4), white, false);
    sign("selUname", 16, "匿", green, white, false);
    // Tabs: grey at rest, green when chosen.
    for (const auto& [name, glyph, colour] :
         {std::tuple<const char*, const char*, Rgba>{"square", "问", grey}, {"selSquare", "问", green},
          {"chat", "聊", grey}, {"selChat", "聊", green}, {"myPer", "我", grey}, {"selMyPer", "我", green}})
        sign(name, 30, glyph, colour, white, true);
    // Bar buttons, white on the green bar.
    sign("squareSeach", 20, "搜", hex(0xFFFFFF, 0.25), white, true);
    // The fill is white at a quarter of full strength, so the bar's own colour shows through the
    // disc, while the glyph is solid white.
    sign("myInfo", 20, "我", hex(0xFFFFFF, 0.25), white, true);
    sign("search_normal", 16, "搜", grey, white, true);
    // Rows of the community page.
    for (const auto& [name, glyph, colour] :
         {std::tuple<const char*, const char*, unsigned>{"myAnswer", "答", 0x2F80ED}, {"myAmusement", "聊", 0xF2994A},
          {"myComment", "评", 0x9B51E0}, {"user_naire", "驻", 0x25C28E}})
        sign(name, 20, glyph, hex(colour), white, false);
    // The featured mark in a card's corner.
    png(images, "questionTitleSift", 40, 40, [=](cairo_t* cr) {
        // The triangle fills the upper right half of the square and the rest stays transparent, so
        // the card shows beneath it. The sign is centred on (28, 12), near the triangle's middle
        // at about (26.7, 13.3), and not on the centre of the square.
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, 40, 0);
        cairo_line_to(cr, 40, 40);
        cairo_close_path(cr);
        setColour(cr, hex(0xF2994A));
        cairo_fill(cr);
        centredText(cr, "精", 14, true, white, 28, 12);
    });
    png(images, "TDPlayVideoIcon", 25, 25, [=](cairo_t* cr) {
        cairo_arc(cr, 12.5, 12.5, 11.5, 0, 2 * M_PI);
        setColour(cr, hex(0x000000, 0.45));
        cairo_fill(cr);
        cairo_move_to(cr, 9.5, 7);
        cairo_line_to(cr, 18, 12.5);
        cairo_line_to(cr, 9.5, 18);
        cairo_close_path(cr);
        setColour(cr, white);
        cairo_fill(cr);
    });
    // The daily sign-in button, before and after.
    for (const auto& [name, text, fill] :
         {std::tuple<const char*, const char*, Rgba>{"unSignIn", "签到", green}, {"signIn", "已签到", hex(0xC4C4C8)}}) {
        png(images, name, 70, 36, [text = text, fill = fill, white](cairo_t* cr) {
            // The radius of 14 is half the height of 28, which makes both ends full half circles.
            // The two states share this shape, so the button keeps its size when it changes from
            // one to the other.
            roundedRect(cr, 2, 4, 66, 28, 14);
            setColour(cr, fill);
            cairo_fill(cr);
            centredText(cr, text, 14, true, white, 35, 18);
        });
    }
}

// The marks before a notice's issuing department, its issuing person and its
// read count: grey line pictures in the grey of the texts they stand before.
void noticePictures(const fs::path& images) {
    const Rgba ink = hex(0xA8A8AE);
    // The department: a building with its windows and door.
    png(images, "noticeIssueDept", 20, 20, [=](cairo_t* cr) {
        lineStyle(cr, ink);
        cairo_rectangle(cr, 4.5, 3.5, 11, 14);
        cairo_stroke(cr);
        for (double y : {6.5, 9.5})
            for (double x : {7.5, 12.5}) {
                // Windows are dashes 1.6 points long, and the round caps from lineStyle add 0.8 at
                // either end. The four gather in one path and are stroked after both loops.
                cairo_move_to(cr, x - 0.8, y);
                cairo_line_to(cr, x + 0.8, y);
            }
        cairo_stroke(cr);
        // The door starts and ends on the building's bottom edge at y = 17.5, so the two lines
        // meet without a gap. The ground line that follows runs two points beyond the walls on
        // both sides.
        cairo_move_to(cr, 8.5, 17.5);
        cairo_line_to(cr, 8.5, 13.5);
        cairo_line_to(cr, 11.5, 13.5);
        cairo_line_to(cr, 11.5, 17.5);
        cairo_stroke(cr);
        cairo_move_to(cr, 2.5, 17.5);
        cairo_line_to(cr, 17.5, 17.5);
        cairo_stroke(cr);
    });
    // The person: a head over shoulders.
    png(images, "noticeIssuePerson", 20, 20, [=](cairo_t* cr) {
        lineStyle(cr, ink);
        cairo_arc(cr, 10, 7, 3.5, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_move_to(cr, 3.5, 17.5);
        cairo_curve_to(cr, 3.5, 12.5, 16.5, 12.5, 16.5, 17.5);
        cairo_close_path(cr);
        cairo_stroke(cr);
    });
    // The readers: an open eye.
    png(images, "noticeReadNum", 20, 20, [=](cairo_t* cr) {
        lineStyle(cr, ink);
        cairo_move_to(cr, 2, 10);
        cairo_curve_to(cr, 6, 4, 14, 4, 18, 10);
        cairo_curve_to(cr, 14, 16, 6, 16, 2, 10);
        cairo_close_path(cr);
        cairo_stroke(cr);
        cairo_arc(cr, 10, 10, 2.6, 0, 2 * M_PI);
        setColour(cr, ink);
        cairo_fill(cr);
    });
}

// The circle bar of a business order: the circle, its owner, the owner's phone.
void circleBusinessPictures(const fs::path& images) {
    png(images, "circlename", 15, 15, [](cairo_t* cr) {
        cairo_arc(cr, 7.5, 7.5, 7, 0, 2 * M_PI);
        setColour(cr, hex(0x6C9BEB));
        cairo_fill(cr);
        centredText(cr, "圈", 9, true, hex(0xFFFFFF), 7.5, 7.5);
    });
    png(images, "circlecreator", 15, 15, [](cairo_t* cr) {
        setColour(cr, hex(0x6C9BEB));
        cairo_arc(cr, 7.5, 4.5, 3.5, 0, 2 * M_PI);
        cairo_fill(cr);
        // The circle's centre lies on the picture's lower edge, so the half disc ends flush with
        // it and reads as shoulders cut off by the border.
        cairo_arc(cr, 7.5, 15, 6.5, M_PI, 2 * M_PI);
        cairo_fill(cr);
    });
    png(images, "circlecreator_phone", 15, 15, [](cairo_t* cr) {
        // The handset is drawn for 17 points, and the factor 15/17 fits it, line widths included,
        // to this 15-point picture.
        cairo_scale(cr, 15.0 / 17, 15.0 / 17);
        phone(cr, hex(0x6C9BEB));
    });
}

// Exit status 0 means every output was written, 1 that something failed and 2 that the arguments
// were wrong. The "--account" form is tested first because it also has three arguments and would
// otherwise be read as a resources folder and a pack folder. It returns early, so it makes no
// sounds and no list.
int main(int argc, char** argv) {
    // The account screens keep their pictures in their own folder.
    if (argc == 3 && std::string_view(argv[1]) == "--account") {
        const fs::path images = fs::path(argv[2]) / "images";
        fs::create_directories(images);
        personalPageIcons(images);
        namedPictures(images);
        levelStars(images);
        return failures == 0 ? 0 : 1;
    }
    // Must stay ahead of the first plain use of argv[1] below, which exists only once the count
    // has been checked.
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: artgen <resources folder> [<expression pack folder>]\n"
                     "       artgen --account <account resources folder>\n";
        return 2;
    }
    // The expression pack is optional and goes to a folder of its own; with one argument the rest
    // of the run is the same.
    if (argc == 3)
        expressionPack(argv[2]);
    const fs::path images = fs::path(argv[1]) / "images";
    fs::create_directories(images);

    specialAvatars(images);
    // "R" is the own side with its tail on the right and "L" the other party's. The last argument
    // of the two "-Press" versions selects the darker colours while the outline stays equal, so a
    // pressed bubble does not move.
    png(images, "IM-bubble-R", 50, 56, [](cairo_t* cr) { bubble(cr, true); });
    png(images, "IM-bubble-L", 50, 56, [](cairo_t* cr) { bubble(cr, false); });
    png(images, "IM-bubble-R-Press", 50, 56, [](cairo_t* cr) { bubble(cr, true, true); });
    png(images, "IM-bubble-L-Press", 50, 56, [](cairo_t* cr) { bubble(cr, false, true); });
    png(images, "IM_cell_time_bg", 11, 20, [](cairo_t* cr) {
        // Two corners of radius 5 in a width of 11 leave a single point of straight edge at the
        // top and the bottom.
        roundedRect(cr, 0, 0, 11, 20, 5);
        setColour(cr, hex(0x000000, 0.26));
        cairo_fill(cr);
    });
    // The arrow under a navigation-bar title that drops a menu down: white
    // on the bar, pointing down at rest (the title turns it while open).
    png(images, "bar-icon", 12, 10, [](cairo_t* cr) {
        cairo_move_to(cr, 1.5, 2.5);
        cairo_line_to(cr, 10.5, 2.5);
        cairo_line_to(cr, 6, 8);
        cairo_close_path(cr);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_width(cr, 1);
        setColour(cr, hex(0xFFFFFF));
        // Fill and stroke share the path and the colour: the one-point stroke with round joins
        // widens the triangle by half a point and softens its corners.
        cairo_fill_preserve(cr);
        cairo_stroke(cr);
    });
    // The navigation bar's background. The bars put white titles and the
    // app's green button titles on it, so it is dark: both read on it.
    png(images, "Navigation-BG-ios7", 320, 64, [](cairo_t* cr) {
        cairo_rectangle(cr, 0, 0, 320, 64);
        setColour(cr, hex(0x262C34));
        cairo_fill(cr);
        // Half a point is exactly one pixel at the 2x scale. The line takes the last pixel row of
        // the bar and darkens the colour already painted there.
        cairo_rectangle(cr, 0, 63.5, 320, 0.5);
        setColour(cr, hex(0x000000, 0.35));
        cairo_fill(cr);
    });
    png(images, "TDShakeCellLogoR", 30, 30, [](cairo_t* cr) { shakeLogo(cr, hex(0x1F6FB2)); });
    png(images, "TDShakeCellLogoL", 30, 30, [](cairo_t* cr) { shakeLogo(cr, kGrey); });
    png(images, "Sip-Make-Call", 17, 17, [](cairo_t* cr) { phone(cr, hex(0x34C759)); });
    for (const char* kind : {"Pic", "Camera", "Scan", "Loc", "File", "Shake"}) {
        std::string lower = kind;
        // The file name keeps its capital, as in IM-Fun-Pic, while panelIcon compares lower-case
        // kinds. The cast to unsigned char is needed because tolower is undefined for negative
        // values, which a plain char may hold.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        png(images, std::string("IM-Fun-") + kind, 56, 56,
            [lower](cairo_t* cr) { panelIcon(cr, lower); });
    }
    questionChatPictures(images);
    processPictures(images);
    communityPictures(images);
    noticePictures(images);
    png(images, "Sip-Make-CallRed", 17, 17, [](cairo_t* cr) { phone(cr, hex(0xFF3B30)); });
    png(images, "IM-exp-loading", 60, 60, [](cairo_t* cr) {
        roundedRect(cr, 1, 1, 58, 58, 10);
        setColour(cr, hex(0xEFEFF4));
        cairo_fill(cr);
        for (int i = 0; i < 3; ++i) {
            setColour(cr, hex(0xB0B0B8));
            cairo_arc(cr, 18 + 12 * i, 30, 3.5, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    });

    // Document icons of the file rows, by type.
    for (const auto& [name, label, band] :
         {std::tuple<const char*, const char*, unsigned>{"file_zip", "ZIP", 0x8E6C3A},
          {"file_img", "IMG", 0x2E9E5B}, {"file_txt", "TXT", 0x7D7D84},
          {"file_doc", "DOC", 0x2B5797}, {"file_xls", "XLS", 0x1E7145},
          {"file_ppt", "PPT", 0xD24726}, {"ic_default_picture", "FILE", 0x9B9BA1}}) {
        // The seven file types share one drawing and differ in label and band colour.
        // "ic_default_picture" is the entry with the four-letter label, which documentIcon sets in
        // the smaller size.
        png(images, name, 68, 75, [label = label, band = band](cairo_t* cr) {
            documentIcon(cr, label, hex(band));
        });
    }
    // The animated-expression panel: the update cell and the separator line.
    png(images, "room_set_add", 50, 50, [](cairo_t* cr) {
        roundedRect(cr, 3, 3, 44, 44, 6);
        setColour(cr, hex(0xB0B0B8));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        cairo_move_to(cr, 25, 14);
        cairo_line_to(cr, 25, 36);
        cairo_move_to(cr, 14, 25);
        cairo_line_to(cr, 36, 25);
        cairo_stroke(cr);
    });
    // Its twin that takes members out of a room.
    png(images, "room_set_reduce", 50, 50, [](cairo_t* cr) {
        // Tile and horizontal bar repeat the add cell's numbers, so the two cells line up side by
        // side; leaving out the upright bar turns the plus into a minus.
        roundedRect(cr, 3, 3, 44, 44, 6);
        setColour(cr, hex(0xB0B0B8));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        cairo_move_to(cr, 14, 25);
        cairo_line_to(cr, 36, 25);
        cairo_stroke(cr);
    });
    png(images, "IM-Exp-Line", 3, 4, [](cairo_t* cr) {
        // One point of line at the top of a 4-point picture; the three points below it stay
        // transparent.
        setColour(cr, hex(0xCFCFD4));
        cairo_rectangle(cr, 0, 0, 3, 1);
        cairo_fill(cr);
    });
    // The function panel's item that opens it: a face with motion marks.
    png(images, "IM-Fun-Exp", 56, 56, [](cairo_t* cr) {
        setColour(cr, hex(0x7D7D84));
        cairo_set_line_width(cr, 2.2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        // The face is centred at (26, 30), left of and below the middle of the tile, which leaves
        // the upper right for the three motion marks.
        cairo_arc(cr, 26, 30, 13, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_arc(cr, 21.5, 27, 1.8, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_arc(cr, 30.5, 27, 1.8, 0, 2 * M_PI);
        cairo_fill(cr);
        // The mouth is the lower part of a circle, from 27 to 153 degrees, as angles grow
        // clockwise with y pointing down.
        cairo_arc(cr, 26, 31, 6, 0.15 * M_PI, 0.85 * M_PI);
        cairo_stroke(cr);
        for (const auto& [x0, y0, x1, y1] :
             {std::array<double, 4>{41, 14, 45, 10}, {43, 21, 48, 20}, {36, 11, 37, 6}}) {
            cairo_move_to(cr, x0, y0);
            cairo_line_to(cr, x1, y1);
            cairo_stroke(cr);
        }
    });

    // Emoticons: one picture per name of the markup parser's dictionary.
    const char* glyphs[] = {"棒", "胜", "OK", "掌", "学", "强", "威", "谢", "笑", "见", "?", "汗", "等"};
    // Runs parallel to the glyphs: the same index gives the sign on the picture and the
    // description in the list. The loop's 13 is a fixed count, so an addition means changing both
    // tables and the loop.
    const char* names[] = {"真棒", "胜利", "OK", "鼓掌", "学习", "强", "威武",
                           "感谢", "微笑", "再见", "疑问", "流汗", "请稍候"};
    foundation::Json exp = foundation::Json::array();
    for (int i = 0; i < 13; ++i) {
        // The literal "0" before the two digits makes a three-digit number, td_phr_001 to
        // td_phr_013. The same name goes to the picture and to its list entry, without the
        // "@2x.png" that png adds.
        const std::string name = "td_phr_0" + twoDigits(i + 1);
        const std::string glyph = glyphs[i];
        png(images, name, 32, 32, [glyph](cairo_t* cr) { emoticon(cr, glyph); });
        exp.push_back({{"name", name}, {"desc", names[i]}});
    }
    png(images, "TDDelExpIcon", 40, 28, [](cairo_t* cr) {
        // The outline is a box with a point at its left, as on a backspace key. It is stroked
        // before the cross is added, so the two remain separate paths with the same pen.
        cairo_move_to(cr, 4, 14);
        cairo_line_to(cr, 13, 5);
        cairo_line_to(cr, 36, 5);
        cairo_line_to(cr, 36, 23);
        cairo_line_to(cr, 13, 23);
        cairo_close_path(cr);
        setColour(cr, kGrey);
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
        cairo_move_to(cr, 19, 10);
        cairo_line_to(cr, 27, 18);
        cairo_move_to(cr, 27, 10);
        cairo_line_to(cr, 19, 18);
        cairo_stroke(cr);
    });
    png(images, "TDSendExpIcon", 40, 28, [](cairo_t* cr) {
        roundedRect(cr, 1, 3, 38, 22, 5);
        setColour(cr, kBlue);
        cairo_fill(cr);
        centredText(cr, "发送", 11, false, hex(0xFFFFFF), 20, 14);
    });

    // Phrases: a button picture (99:48) per phrase and the animation it sends.
    foundation::Json phrlogo = foundation::Json::array();
    foundation::Json phr = foundation::Json::array();
    for (int i = 0; i < static_cast<int>(std::size(kPhrases)); ++i) {
        // A reference into the constant table, which lives as long as the program, so the painters
        // below may capture it by reference.
        const Phrase& p = kPhrases[i];
        const std::string logo = "td_phrlogo_" + twoDigits(i + 1);
        png(images, logo, 99, 48, [&p](cairo_t* cr) { phraseCard(cr, p, 99, 48, 0, 0); });
        const std::string animation = "td_phrase_" + twoDigits(i + 1) + ".gif";
        std::vector<Painter> frames;
        for (int f = 0; f < 4; ++f) {
            // Over the four frames the lift is 0, 2, 4, 2 and the glow 0, 1, 0.6, 1. Frame 0 thus
            // has no dots and equals a still card, and the return to it after frame 3 continues
            // the movement without a jump.
            const double lift = (f == 1 || f == 3) ? 2 : (f == 2 ? 4 : 0);
            const double glow = f % 2 ? 1 : 0.3 * f;
            frames.push_back([&p, lift, glow](cairo_t* cr) { phraseCard(cr, p, 124, 60, lift, glow); });
        }
        // Four frames of 18 hundredths make a round of 0.72 seconds. The animation name already
        // ends in ".gif" and goes into the list in that form, while the logo is listed without an
        // extension.
        gif(images, animation, 124, 60, frames, 18);
        // Both lists grow in the same pass, so entry i of one belongs to entry i of the other: the
        // button picture and the animation of the same phrase, with the same description.
        phrlogo.push_back({{"name", logo}, {"desc", p.text}});
        phr.push_back({{"name", animation}, {"desc", p.text}});
    }

    // The input bar.
    png(images, "IM-Input-BG", 27, 44, [](cairo_t* cr) {
        setColour(cr, hex(0xF5F5F7));
        cairo_paint(cr);
        setColour(cr, hex(0xCFCFD4));
        // The separator is half a point high, one pixel at 2x, and lies on top of the background
        // that cairo_paint has laid over the whole picture.
        cairo_rectangle(cr, 0, 0, 27, 0.5);
        cairo_fill(cr);
    });
    for (const auto& [name, border] :
         {std::pair<const char*, Rgba>{"IM-Input-FG", hex(0xC7C7CC)},
          std::pair<const char*, Rgba>{"IM-Input-FG-Press", kBlue}}) {
        png(images, name, 27, 44, [border = border](cairo_t* cr) {
            // Only the frame is stroked and its inside stays transparent, so the bar's background
            // shows through. The pressed version changes the colour and keeps the geometry.
            roundedRect(cr, 0.75, 5.75, 25.5, 32.5, 6);
            setColour(cr, border);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        });
    }
    for (bool pressed : {false, true}) {
        const std::string suffix = pressed ? "_pressed" : "";
        png(images, "IM-Btn-R-New" + suffix, 35, 35, [pressed](cairo_t* cr) {
            // With top 8.5 and scale 1 the microphone ends at y = 24.5, inside the ring of radius
            // 15.5 around (17.5, 17.5). The inner lambda captures nothing, as it draws on the
            // context handed to it.
            roundButton(cr, pressed, [](cairo_t* c) { microphone(c, 17.5, 8.5, 1, hex(0x7D7D84), false); });
        });
        png(images, "IM-Btn-T" + suffix, 35, 35, [pressed](cairo_t* cr) {
            roundButton(cr, pressed, [](cairo_t* c) {
                setColour(c, hex(0x7D7D84));
                cairo_set_line_width(c, 1.2);
                roundedRect(c, 8.5, 11.5, 18, 12, 2);
                cairo_stroke(c);
                // Eight keys of 2 by 2 points, four to a row and two rows, start at x = 10.5 and y
                // = 13.5. The longer bar below them, from x = 13 to 22, is the space key; all of
                // it lies within the outline stroked before.
                for (int row = 0; row < 2; ++row)
                    for (int col = 0; col < 4; ++col) {
                        cairo_rectangle(c, 10.5 + col * 4, 13.5 + row * 3.5, 2, 2);
                        cairo_fill(c);
                    }
                cairo_rectangle(c, 13, 20.5, 9, 1.5);
                cairo_fill(c);
            });
        });
    }
    png(images, "td_Emotion", 35, 35, [](cairo_t* cr) {
        // Passing false gives the resting ring. The icon sets a 1.3 pen for the mouth, the same
        // width roundButton leaves behind, and the eyes are small filled discs.
        roundButton(cr, false, [](cairo_t* c) {
            setColour(c, hex(0x7D7D84));
            cairo_set_line_width(c, 1.3);
            cairo_arc(c, 14, 14.5, 1.3, 0, 2 * M_PI);
            cairo_fill(c);
            cairo_arc(c, 21, 14.5, 1.3, 0, 2 * M_PI);
            cairo_fill(c);
            cairo_arc(c, 17.5, 18, 5.5, 0.15 * M_PI, 0.85 * M_PI);
            cairo_stroke(c);
        });
    });
    // Background and microphone are separate pictures of the same 150 by 130 size, so that laid
    // over each other at one origin they line up. The microphone spans y = 30 to 78 and leaves the
    // lower part of the panel free.
    png(images, "IM-Mic_BG", 150, 130, [](cairo_t* cr) {
        roundedRect(cr, 0, 0, 150, 130, 12);
        setColour(cr, hex(0x000000, 0.6));
        cairo_fill(cr);
    });
    png(images, "IM-Mic_FG", 150, 130, [](cairo_t* cr) {
        microphone(cr, 75, 30, 3, hex(0xFFFFFF), false);
    });
    // Makes IM-Play-R1 to R3 and IM-Play-L1 to L3. The number is handed to voiceWave as its arc
    // count, so going from 1 to 3 makes the wave grow.
    for (bool own : {true, false})
        for (int step = 1; step <= 3; ++step)
            png(images, std::string(own ? "IM-Play-R" : "IM-Play-L") + std::to_string(step), 20, 20,
                [own, step](cairo_t* cr) { voiceWave(cr, own, step); });
    png(images, "IM-NoPlay", 10, 10, [](cairo_t* cr) {
        cairo_arc(cr, 5, 5, 4, 0, 2 * M_PI);
        setColour(cr, hex(0xFF3B30));
        cairo_fill(cr);
    });
    // The sounds go beside the images folder, not into it. Adding the returned count is what lets
    // a failed sound affect the exit status, since writeSounds does not touch the global count.
    failures += writeSounds(fs::path(argv[1]) / "sounds");
    // The back button sits on the green navigation bar: a white chevron,
    // dimmed while pressed.
    for (const auto& [name, alpha] : {std::pair<const char*, double>{"RPW_back", 1.0},
                                      std::pair<const char*, double>{"RPW_back_press", 0.5}}) {
        png(images, name, 20, 20, [alpha = alpha](cairo_t* cr) {
            // The pressed picture is the same chevron at half alpha, so the bar's colour shows
            // through it.
            setColour(cr, hex(0xFFFFFF, alpha));
            cairo_set_line_width(cr, 2.4);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_move_to(cr, 13, 3);
            cairo_line_to(cr, 6, 10);
            cairo_line_to(cr, 13, 17);
            cairo_stroke(cr);
        });
    }
    png(images, "public_menu_line", 1, 30, [](cairo_t* cr) {
        setColour(cr, hex(0xCFCFD4));
        cairo_paint(cr);
    });

    chatPicturePictures(images);
    medalPictures(images);
    askPictures(images);
    projectPictures(images);
    detailPictures(images);
    // Locations: the map's pin, and the map thumbnail of a location row (a
    // piece of street grid with the pin in the middle).
    png(images, "located", 28, 40, [](cairo_t* cr) {
        // Starts at the tip (14, 39), climbs to (3, 14), follows the half circle of radius 11 over
        // the head to (25, 14) and comes back down. The tip is at the bottom centre of the
        // picture, one point above its edge.
        cairo_move_to(cr, 14, 39);
        cairo_curve_to(cr, 6, 27, 3, 21, 3, 14);
        cairo_arc(cr, 14, 14, 11, M_PI, 2 * M_PI);
        cairo_curve_to(cr, 25, 21, 22, 27, 14, 39);
        cairo_close_path(cr);
        setColour(cr, hex(0xE63C32));
        cairo_fill(cr);
        cairo_arc(cr, 14, 14, 4.5, 0, 2 * M_PI);
        setColour(cr, hex(0xFFFFFF));
        cairo_fill(cr);
    });
    png(images, "map_located", 130, 100, [](cairo_t* cr) {
        setColour(cr, hex(0xF2EFE9));
        cairo_paint(cr);
        setColour(cr, hex(0xC8E4BE));
        roundedRect(cr, 74, 8, 40, 26, 3);
        cairo_fill(cr);
        setColour(cr, hex(0xAAD3F0));
        cairo_rectangle(cr, 0, 70, 130, 9);
        cairo_fill(cr);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        // The streets are drawn twice, first 8 wide in a darker tone and then 5 wide in white,
        // which leaves an edge of 1.5 points on both sides. Finishing the dark pass for the whole
        // grid before the white one keeps the edges from crossing the junctions.
        for (double width : {8.0, 5.0}) {
            setColour(cr, width > 6 ? hex(0xDEDAD2) : hex(0xFFFFFF));
            cairo_set_line_width(cr, width);
            for (double x : {22.0, 64.0, 120.0}) {
                cairo_move_to(cr, x, 0);
                cairo_line_to(cr, x, 100);
            }
            for (double y : {44.0, 92.0}) {
                cairo_move_to(cr, 0, y);
                cairo_line_to(cr, 130, y);
            }
            cairo_stroke(cr);
        }
        // The pin's tip is at (65, 50), the exact centre of the 130 by 100 thumbnail. It comes
        // last, so it lies over streets, park and water.
        cairo_move_to(cr, 65, 50);
        cairo_curve_to(cr, 59, 41, 57, 37, 57, 32);
        cairo_arc(cr, 65, 32, 8, M_PI, 2 * M_PI);
        cairo_curve_to(cr, 73, 37, 71, 41, 65, 50);
        cairo_close_path(cr);
        setColour(cr, hex(0xE63C32));
        cairo_fill(cr);
        cairo_arc(cr, 65, 32, 3, 0, 2 * M_PI);
        setColour(cr, hex(0xFFFFFF));
        cairo_fill(cr);
    });
    // Videos: the play mark over a preview, and the "+" panel's video item.
    png(images, "TDVideoPlay", 44, 44, [](cairo_t* cr) {
        cairo_arc(cr, 22, 22, 20, 0, 2 * M_PI);
        setColour(cr, hex(0x000000, 0.45));
        // The path is kept for the white ring. The source then stays white, and the triangle
        // filled afterwards needs no colour of its own.
        cairo_fill_preserve(cr);
        setColour(cr, hex(0xFFFFFF));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        // The corners average to (22, 22), the disc's centre, so the triangle looks balanced even
        // though its box sits right of the middle.
        cairo_move_to(cr, 17, 13);
        cairo_line_to(cr, 32, 22);
        cairo_line_to(cr, 17, 31);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    png(images, "IM-Fun-Video", 56, 56, [](cairo_t* cr) {
        setColour(cr, hex(0x7D7D84));
        cairo_set_line_width(cr, 2.2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        roundedRect(cr, 11, 18, 24, 20, 3);
        cairo_stroke(cr);
        cairo_move_to(cr, 35, 25);
        cairo_line_to(cr, 45, 19);
        cairo_line_to(cr, 45, 37);
        cairo_line_to(cr, 35, 31);
        cairo_close_path(cr);
        cairo_stroke(cr);
    });

    // A room's video conference: the camera before two heads.
    png(images, "IM-Fun-VideoConf", 56, 56, [](cairo_t* cr) {
        setColour(cr, hex(0x7D7D84));
        cairo_set_line_width(cr, 2.2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        roundedRect(cr, 9, 22, 22, 17, 3);
        cairo_stroke(cr);
        cairo_move_to(cr, 31, 28);
        cairo_line_to(cr, 39, 23);
        cairo_line_to(cr, 39, 38);
        cairo_line_to(cr, 31, 33);
        cairo_close_path(cr);
        cairo_stroke(cr);
        for (const double x : {36.0, 45.0}) {
            cairo_arc(cr, x, 11, 3.2, 0, 2 * M_PI);
            cairo_fill(cr);
            // The shoulders are half discs with a flat lower edge at y = 20 and their top at 15,
            // just below the heads, which end at 14.2. Both figures are made by the same loop, 9
            // points apart.
            cairo_arc(cr, x, 20, 5, M_PI, 2 * M_PI);
            cairo_fill(cr);
        }
    });

    // The reward picture: a gold star, the slider's track, its filled part
    // in the award red and the knob.
    png(images, "TDRewardStar", 30, 30, [](cairo_t* cr) {
        for (int i = 0; i < 10; ++i) {
            // Outer corners at radius 14 and inner ones at 6, around a centre half a point below
            // the middle of the 30-point box; the top point therefore lies at y = 1.5.
            const double r = i % 2 == 0 ? 14 : 6;
            const double a = -M_PI / 2 + i * M_PI / 5;
            if (i == 0)
                cairo_move_to(cr, 15 + r * std::cos(a), 15.5 + r * std::sin(a));
            else
                cairo_line_to(cr, 15 + r * std::cos(a), 15.5 + r * std::sin(a));
        }
        cairo_close_path(cr);
        setColour(cr, hex(0xF5B82E));
        cairo_fill(cr);
    });
    png(images, "TDRewardSliderBg", 40, 12, [](cairo_t* cr) {
        roundedRect(cr, 0, 2, 40, 8, 4);
        setColour(cr, hex(0xE1E1E1));
        cairo_fill(cr);
    });
    png(images, "TDRewardSliderFg", 40, 12, [](cairo_t* cr) {
        // The same shape as the background track, so that the filled part covers it exactly when
        // laid on top; the colour is the one difference.
        roundedRect(cr, 0, 2, 40, 8, 4);
        setColour(cr, hex(0xC8604D));
        cairo_fill(cr);
    });
    png(images, "TDRewardSliderTool", 28, 28, [](cairo_t* cr) {
        cairo_arc(cr, 14, 14, 12, 0, 2 * M_PI);
        setColour(cr, hex(0xFFFFFF));
        // The path stays for the red ring. With radius 12 and a 2-point line the knob reaches 13
        // points from its centre and leaves one point free on a 28-point picture.
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2);
        setColour(cr, hex(0xC8604D));
        cairo_stroke(cr);
    });

    // The share panel's targets: a tile in the target's colour with its sign.
    for (const auto& [name, sign, colour] :
         {std::tuple<const char*, const char*, unsigned>{"FM_wechat_icon", "微", 0x2DC100},
          {"FM_tencent_icon", "腾", 0x1D8FE1}, {"FM_sina_icon", "浪", 0xE6162D},
          {"FM_kerul_hy_icon", "友", 0x44BE8C}, {"FM_kerul_rmq_icon", "圈", 0x3A9E78},
          {"FM_sms_icon", "信", 0x34C759}, {"FM_email_icon", "@", 0x2F80ED}}) {
        png(images, name, 30, 30, [sign = sign, colour = colour](cairo_t* cr) {
            roundedRect(cr, 1, 1, 28, 28, 6);
            setColour(cr, hex(colour));
            cairo_fill(cr);
            centredText(cr, sign, 16, true, hex(0xFFFFFF), 15, 15);
        });
    }

    // The business forms' section headers: a white down chevron in a ring.
    png(images, "ic_go_bottom", 24, 24, [](cairo_t* cr) {
        setColour(cr, hex(0xFFFFFF));
        cairo_set_line_width(cr, 1.6);
        cairo_arc(cr, 12, 12, 9, 0, 2 * M_PI);
        cairo_stroke(cr);
        // The ring above uses a 1.6 pen and the chevron a heavier one. The ring has to be stroked
        // before the width changes, because cairo applies the width in force at the time of the
        // stroke.
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, 7.5, 10);
        cairo_line_to(cr, 12, 14.5);
        cairo_line_to(cr, 16.5, 10);
        cairo_stroke(cr);
    });
    projectRoomPictures(images);
    circleBusinessPictures(images);

    // Built near the end because the three lists are filled by the loops above. It holds bare
    // names, so a picture that could not be written is still listed; the failure shows in the exit
    // status.
    const foundation::Json info = {{"exp", exp}, {"phrlogo", phrlogo}, {"phr", phr}};
    // The result object lives just for this statement, long enough to report its message. The
    // write error is counted like the others, so the last line turns it into exit status 1.
    if (auto written = foundation::PropertyList::writeFile(images / "TDExpInfo.plist", info);
        !written.isOk()) {
        std::cerr << "artgen: " << written.message() << "\n";
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
