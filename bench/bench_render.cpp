// A screen of a 50-row table: laid out, drawn, and drawn to PNG, each against
// a bare cairo and pango baseline doing the same work without views. Each app
// benchmark times its baseline for the same number of iterations after its
// own loop and reports `ratio` = baseline time / app time (1.0: as fast as the baseline).
//
// - layout: reloadData (every row's height measured from its text) and the
//   layout of the cells on screen, cold (nothing measured before) and on a
//   reload (layouts kept by the measurer), against measuring the 50 texts
//   with bare pango layouts;
// - draw: the screen drawn (table, cells, labels, pictures) against the
//   visible rows drawn by hand with cairo and pango;
// - PNG: the same drawing encoded as PNG, against cairo's own PNG writer;
// - rounded shapes: what a project room's first frame draws with round
//   corners (a round status button with its border and icon, a card with
//   its border, four avatars in round clips, an input field) through the
//   drawing context, against cairo drawing the same paths itself.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"
#include "platform/render/CairoGraphicsContext.h"
#include "platform/render/ShapeMasks.h"
#include "platform/render/PangoFonts.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace {

constexpr int kRows = 50;
constexpr double kWidth = 320;
constexpr double kHeight = 568;
// Pixels per point: the 320 x 568 screen becomes 640 x 1136 pixels.
constexpr double kScale = 2;
// The wrap width for both the table's labels and the bare pango layouts, so both sides break the
// same texts at the same width.
constexpr double kTextWidth = 250;
constexpr double kPadding = 10;

// Times n calls outside the library's own loop, so a baseline run through it adds nothing to the
// benchmark's reported time. Callers pass state.iterations() after timedLoop has finished, when
// that count is final.
template <typename F>
double secondsFor(benchmark::IterationCount n, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < n; ++i) {
        f();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the benchmark's measured loop and also returns its wall time, which the library does not
// hand back to the running function. Whatever the caller sets up before the call stays out of it.
template <typename F>
double timedLoop(benchmark::State& state, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        f();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both totals must cover the same number of iterations, since one count divides both. With 1000
// iterations, 2 s for the app and 1 s for the baseline give 2000 us, 1000 us and a ratio of 0.5.
void report(benchmark::State& state, double appSeconds, double baselineSeconds) {
    const double ops = static_cast<double>(state.iterations());
    state.counters["app_us"] = appSeconds * 1e6 / ops;
    state.counters["baseline_us"] = baselineSeconds * 1e6 / ops;
    state.counters["ratio"] = appSeconds > 0 ? baselineSeconds / appSeconds : 0;
}

// The leading number makes all 50 texts distinct although only five samples repeat, so no row can
// profit from another's measured text. Row 7 takes sample 7 % 5 = 2 and starts with "8. ".
std::string rowText(int row) {
    static const char* const kSamples[] = {
        "好的，明天上午十点在三楼会议室讨论项目进度。",
        "Contract draft attached, please review section 4 before Friday.",
        "收到",
        "客户反馈：新版本的审批流程比以前快多了，希望下个月能推广到其他部门使用。",
        "Meeting moved to 3 pm 会议改到下午三点",
    };
    return std::to_string(row + 1) + ". " + kSamples[row % 5];
}

// The size has to match the 15 that BarePango sets, or the two sides would measure and draw
// different text.
ui::Font rowFont() {
    return ui::Font::system(15);
}

// The list every benchmark shows: row heights from the measured text.
class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
  public:
    int numberOfRows(ui::TableView&, int) override { return kRows; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override {
        // A label is built only when no cell can be reused. A reused cell still shows an earlier
        // row, so text and frame are set on both paths.
        auto cell = table.dequeueReusableCell("row");
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "row");
            auto label = std::make_shared<ui::Label>();
            label->setTag(1);
            label->setFont(rowFont());
            label->setNumberOfLines(0);
            cell->addSubview(label);
        }
        // The unchecked cast relies on tag 1 being given to nothing but the label added above.
        auto* label = static_cast<ui::Label*>(cell->viewWithTag(1));
        const std::string text = rowText(path.row);
        label->setText(text);
        label->setFrame({kPadding, kPadding, kTextWidth, textHeight(text)});
        return cell;
    }
    // Uses the same textHeight as the label's frame in cellForRow, so the label fits with 10
    // points above and below: a text measured at 17.2 gives a label of 18 and a row of 38.
    double heightForRow(ui::TableView&, const ui::IndexPath& path) override {
        return textHeight(rowText(path.row)) + 2 * kPadding;
    }
    // Asks whichever measurer is current, so TableScreen has to install its own before the table
    // asks for heights. Rounding up to whole points keeps the last line from being cut.
    static double textHeight(const std::string& text) {
        return std::ceil(ui::TextMeasurer::current().size(text, rowFont(), kTextWidth).height);
    }
};

struct TableScreen {
    TableScreen() {
        // Size and scale belong to the shared screen, not to this object, so each benchmark sets
        // them again through this constructor.
        ui::Screen::main().setSize({kWidth, kHeight});
        ui::Screen::main().setScale(kScale);
        auto made = render::PangoTextMeasurer::create();
        if (!made) {
            throw std::runtime_error(made.status().message());
        }
        measurer = *made;
        // Must come before reloadData, whose row heights go through the current measurer.
        ui::TextMeasurer::setCurrent(measurer);
        window = std::make_shared<ui::Window>(ui::Rect{0, 0, kWidth, kHeight});
        window->setBackgroundColor(ui::Color::white());
        table = std::make_shared<ui::TableView>(ui::Rect{0, 0, kWidth, kHeight});
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        window->addSubview(table);
        window->makeKeyAndVisible();
        // The first load and layout happen here, untimed. The reload benchmark therefore finds its
        // texts already measured, and the draw benchmarks start from a finished layout.
        table->reloadData();
        window->layoutIfNeeded();
    }
    // The body runs before the members are destroyed, so the shared application is reset while the
    // window, the table and its data source still exist.
    ~TableScreen() { ui::Application::shared().reset(); }

    std::shared_ptr<render::PangoTextMeasurer> measurer;
    // Declared before the table, and so destroyed after it, because the table is given pointers to
    // this object.
    Rows rows;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TableView> table;
};

// --- Baselines: the same work with bare cairo and pango ---

struct BarePango {
    BarePango() {
        // The same shared fonts that the drawing context is given in RoundedFrame; the layouts
        // below use their context under their lock.
        fonts = render::PangoFonts::shared();
        font = pango_font_description_new();
        pango_font_description_set_family(font, render::kFontFamily);
        // Pango takes sizes in units of 1/PANGO_SCALE, hence the factor; the absolute size is not
        // converted from typographic points by the font resolution.
        pango_font_description_set_absolute_size(font, 15 * PANGO_SCALE);
    }
    ~BarePango() { pango_font_description_free(font); }

    // The caller must hold the fonts' lock, as the context is shared, and owns the returned
    // layout, which it has to release with g_object_unref.
    PangoLayout* layout(PangoContext* context, const std::string& text) const {
        PangoLayout* l = pango_layout_new(context);
        pango_layout_set_font_description(l, font);
        pango_layout_set_width(l, static_cast<int>(kTextWidth * PANGO_SCALE));
        // Breaks between words, and inside a word only when it does not fit on a line by itself.
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        // The length is in bytes, not characters, which matters for the Chinese samples.
        pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
        return l;
    }
    double height(const std::string& text) const {
        auto lock = fonts->lock();
        PangoLayout* l = layout(fonts->context(), text);
        int w = 0, h = 0;
        pango_layout_get_size(l, &w, &h);
        g_object_unref(l);
        // Converts pango units back to points and rounds up as Rows::textHeight does.
        return std::ceil(static_cast<double>(h) / PANGO_SCALE);
    }
    // Keeps no layout between rows or calls, so each pass measures all 50 texts from scratch and
    // takes the lock once per row.
    void measureAll() const {
        for (int row = 0; row < kRows; ++row) {
            benchmark::DoNotOptimize(height(rowText(row)));
        }
    }
    // The rows that fit on the screen: white, text, separator.
    void drawScreen(cairo_t* cr) const {
        // Held for the whole screen, since both layout and drawing use the shared context. The
        // loop calls layout directly because height would take the lock again.
        auto lock = fonts->lock();
        cairo_save(cr);
        cairo_scale(cr, kScale, kScale);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        double y = 0;
        // Ends at the first row that starts at or below the screen's bottom edge; a row that is
        // only partly visible is still drawn.
        for (int row = 0; row < kRows && y < kHeight; ++row) {
            const std::string text = rowText(row);
            PangoLayout* l = layout(fonts->context(), text);
            int w = 0, h = 0;
            pango_layout_get_size(l, &w, &h);
            const double rowHeight = std::ceil(static_cast<double>(h) / PANGO_SCALE) + 2 * kPadding;
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_move_to(cr, kPadding, y + kPadding);
            pango_cairo_show_layout(cr, l);
            g_object_unref(l);
            cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
            // Half a point is one pixel at 2x. The line starts at 15 and is 305 wide, so it ends
            // at the right edge, inside the row's own height.
            cairo_rectangle(cr, 15, y + rowHeight - 0.5, kWidth - 15, 0.5);
            cairo_fill(cr);
            y += rowHeight;
        }
        cairo_restore(cr);
    }

    std::shared_ptr<render::PangoFonts> fonts;
    PangoFontDescription* font;
};

// Cairo calls this repeatedly with pieces of the PNG; closure is the string that png() passes in.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct BareSurface {
    BareSurface()
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth * kScale),
                                             static_cast<int>(kHeight * kScale))) {}
    ~BareSurface() { cairo_surface_destroy(surface); }
    // The surface lives as long as the object, so the baseline pays for its allocation once,
    // outside the timing. The flush completes pending drawing before the pixels are read.
    void draw(const BarePango& pango) {
        cairo_t* cr = cairo_create(surface);
        pango.drawScreen(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    std::string png() {
        std::string out;
        cairo_surface_write_to_png_stream(surface, appendBytes, &out);
        return out;
    }
    cairo_surface_t* surface;
};

// Cold: every text measured afresh, as for a list shown the first time.
void BM_TableLayout50Cold(benchmark::State& state) {
    TableScreen screen;
    BarePango bare;
    const double app = timedLoop(state, [&] {
        // Sits inside the timed loop, so the cost of dropping the kept layouts counts as app time.
        screen.measurer->clearCache();
        screen.table->reloadData();
        screen.window->layoutIfNeeded();
        benchmark::DoNotOptimize(screen.table->contentSize());
    });
    // The baseline only measures texts, while the app loop also configures and lays out cells; the
    // ratio includes that extra work.
    const double baseline = secondsFor(state.iterations(), [&] { bare.measureAll(); });
    report(state, app, baseline);
}
BENCHMARK(BM_TableLayout50Cold)->Unit(benchmark::kMicrosecond);

// Warm: a reload of the same rows, their layouts kept by the measurer.
void BM_TableLayout50Reload(benchmark::State& state) {
    TableScreen screen;
    BarePango bare;
    const double app = timedLoop(state, [&] {
        screen.table->reloadData();
        screen.window->layoutIfNeeded();
        benchmark::DoNotOptimize(screen.table->contentSize());
    });
    // The bare side still measures every text afresh here, so the ratio can rise above 1 through
    // the layouts the app has kept.
    const double baseline = secondsFor(state.iterations(), [&] { bare.measureAll(); });
    report(state, app, baseline);
}
BENCHMARK(BM_TableLayout50Reload)->Unit(benchmark::kMicrosecond);

void BM_TableScreenDraw(benchmark::State& state) {
    TableScreen screen;
    BarePango bare;
    BareSurface surface;
    const double app = timedLoop(state, [&] {
        // Takes no arguments: it draws the shared screen's state that TableScreen set up. Nothing
        // is reloaded between iterations.
        auto image = render::renderScreen();
        benchmark::DoNotOptimize(image.isOk());
    });
    const double baseline = secondsFor(state.iterations(), [&] { surface.draw(bare); });
    report(state, app, baseline);
}
BENCHMARK(BM_TableScreenDraw)->Unit(benchmark::kMillisecond);

void BM_TableScreenToPng(benchmark::State& state) {
    TableScreen screen;
    BarePango bare;
    BareSurface surface;
    std::size_t bytes = 0;
    const double app = timedLoop(state, [&] {
        auto image = render::renderScreen();
        auto png = media::pngRepresentation(*image);
        // Keeps the size of the last app PNG for the png_kb counter; the baseline's size is not
        // reported.
        bytes = png->size();
    });
    const double baseline = secondsFor(state.iterations(), [&] {
        surface.draw(bare);
        benchmark::DoNotOptimize(surface.png().size());
    });
    report(state, app, baseline);
    state.counters["png_kb"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_TableScreenToPng)->Unit(benchmark::kMillisecond);

// The rounded shapes of one frame, in points at 2x: fills with their
// borders, and pictures in round clips.
struct RoundedFrame {
    struct Shape {
        ui::Rect rect;
        double radius;
        ui::Color fill;
        double border;  // 0: none
    };
    struct Clipped {
        ui::Rect clip;
        double radius;
        ui::Rect picture;
    };
    const ui::Color green = ui::Color::rgb255(34, 172, 56);
    // A radius of half the side makes the 40 x 40 squares circles, and 1.5 on the 3 point high bar
    // gives it fully round ends.
    const std::vector<Shape> shapes = {
        {{20, 84, 40, 40}, 20, ui::Color::rgb255(255, 255, 255, 0.92), 1},
        {{20, 84, 40, 40}, 20, green, 0},
        {{10, 79, 300, 100}, 5, ui::Color::white(), 1},
        {{22, 156, 270, 3}, 1.5, green, 0},
        {{44, 528, 192, 36}, 5, ui::Color::white(), 0},
    };
    // The first picture is 30 wide in a 40 wide clip, so it leaves 5 points free on each side. The
    // others fill their clips, and tops such as 436.1 land off the pixel grid, at 872.2 in pixels.
    const std::vector<Clipped> clipped = {
        {{20, 84, 40, 40}, 20, {25, 84, 30, 40}},  {{265, 436.1, 45, 45}, 4, {265, 436.1, 45, 45}},
        {{10, 299.9, 45, 45}, 4, {10, 299.9, 45, 45}}, {{10, 183.8, 45, 45}, 4, {10, 183.8, 45, 45}},
        {{265, 65.9, 45, 45}, 4, {265, 65.9, 45, 45}},
    };
    // 90 pixels at scale 2 make 45 points, so the four avatars are drawn at their natural size and
    // only the 30 x 40 picture is scaled.
    media::Image picture{media::Bitmap(90, 90, media::argb(255, 90, 140, 200)), kScale};
    // Both drawing methods paint over this one surface without clearing it, so neither side's time
    // includes allocating or wiping it.
    cairo_surface_t* target = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth * kScale), static_cast<int>(kHeight * kScale));

    ~RoundedFrame() { cairo_surface_destroy(target); }

    // Returns a new cairo context, scaled to points, that the caller must destroy.
    cairo_t* canvas() {
        cairo_t* cr = cairo_create(target);
        cairo_scale(cr, kScale, kScale);
        return cr;
    }

    void drawWithContext() {
        cairo_t* cr = canvas();
        {
            // The inner scope ends the drawing context before the cairo context it draws on is
            // destroyed.
            render::CairoGraphicsContext g(cr, render::PangoFonts::shared());
            for (const Shape& s : shapes) {
                g.fillRect(s.rect, s.fill, s.radius);
                if (s.border > 0) {
                    // A stroke is centred on its path, so the path moves in by half the line width
                    // to keep the border inside the shape. A border of 1 on radius 20 is stroked
                    // 0.5 further in with radius 19.5.
                    const double half = s.border / 2;
                    g.strokeRect(s.rect.insetBy(half, half), green, s.border, s.radius - half);
                }
            }
            for (const Clipped& c : clipped) {
                // A clip can only be narrowed, so each one needs its own save and restore;
                // otherwise the next, separate clip would leave nothing to draw on.
                g.save();
                g.clipToRect(c.clip, c.radius);
                g.drawImage(picture, c.picture);
                g.restore();
            }
        }
        cairo_destroy(cr);
    }

    void drawWithCairo() {
        cairo_t* cr = canvas();
        for (const Shape& s : shapes) {
            // The path comes from the renderer's own helper, so both sides fill the same outline.
            render::roundedRectPath(cr, s.rect, s.radius);
            cairo_set_source_rgba(cr, s.fill.r, s.fill.g, s.fill.b, s.fill.a);
            cairo_fill(cr);
            if (s.border > 0) {
                const double half = s.border / 2;
                render::roundedRectPath(cr, s.rect.insetBy(half, half), s.radius - half);
                cairo_set_source_rgba(cr, green.r, green.g, green.b, green.a);
                cairo_set_line_width(cr, s.border);
                cairo_stroke(cr);
            }
        }
        const media::Bitmap& bitmap = picture.bitmap();
        // Wraps the bitmap's pixels without copying them, so the picture must outlive this
        // surface. The const_cast serves cairo's signature; the surface is only read from. The
        // stride is 90 * 4 = 360 bytes.
        cairo_surface_t* source = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(bitmap.pixels.data())),
            CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height, bitmap.width * 4);
        for (const Clipped& c : clipped) {
            cairo_save(cr);
            render::roundedRectPath(cr, c.clip, c.radius);
            cairo_clip(cr);
            cairo_rectangle(cr, c.picture.x(), c.picture.y(), c.picture.width(),
                            c.picture.height());
            // Clips intersect, so what remains is the part of the picture's rectangle inside the
            // round shape.
            cairo_clip(cr);
            cairo_translate(cr, c.picture.x(), c.picture.y());
            // Maps source pixels to points after the origin has moved to the picture's corner. An
            // avatar gets 45 / 90 = 0.5, which cancels the canvas scale of 2; the first picture
            // gets 30 / 90 across and 40 / 90 down.
            cairo_scale(cr, c.picture.width() / bitmap.width, c.picture.height() / bitmap.height);
            cairo_set_source_surface(cr, source, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_surface_destroy(source);
        cairo_destroy(cr);
    }
};

void BM_RoundedShapesFrame(benchmark::State& state) {
    RoundedFrame frame;
    const double app = timedLoop(state, [&] { frame.drawWithContext(); });
    const double baseline = secondsFor(state.iterations(), [&] { frame.drawWithCairo(); });
    report(state, app, baseline);
}
BENCHMARK(BM_RoundedShapesFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
