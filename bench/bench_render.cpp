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
// - PNG: the same drawing encoded as PNG, against cairo's own PNG writer.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/media/ImageCodec.h"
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
constexpr double kScale = 2;
constexpr double kTextWidth = 250;
constexpr double kPadding = 10;

template <typename F>
double secondsFor(benchmark::IterationCount n, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < n; ++i) {
        f();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename F>
double timedLoop(benchmark::State& state, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        f();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, double appSeconds, double baselineSeconds) {
    const double ops = static_cast<double>(state.iterations());
    state.counters["app_us"] = appSeconds * 1e6 / ops;
    state.counters["baseline_us"] = baselineSeconds * 1e6 / ops;
    state.counters["ratio"] = appSeconds > 0 ? baselineSeconds / appSeconds : 0;
}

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

ui::Font rowFont() {
    return ui::Font::system(15);
}

// The list every benchmark shows: row heights from the measured text.
class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
  public:
    int numberOfRows(ui::TableView&, int) override { return kRows; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override {
        auto cell = table.dequeueReusableCell("row");
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "row");
            auto label = std::make_shared<ui::Label>();
            label->setTag(1);
            label->setFont(rowFont());
            label->setNumberOfLines(0);
            cell->addSubview(label);
        }
        auto* label = static_cast<ui::Label*>(cell->viewWithTag(1));
        const std::string text = rowText(path.row);
        label->setText(text);
        label->setFrame({kPadding, kPadding, kTextWidth, textHeight(text)});
        return cell;
    }
    double heightForRow(ui::TableView&, const ui::IndexPath& path) override {
        return textHeight(rowText(path.row)) + 2 * kPadding;
    }
    static double textHeight(const std::string& text) {
        return std::ceil(ui::TextMeasurer::current().size(text, rowFont(), kTextWidth).height);
    }
};

struct TableScreen {
    TableScreen() {
        ui::Screen::main().setSize({kWidth, kHeight});
        ui::Screen::main().setScale(kScale);
        auto made = render::PangoTextMeasurer::create();
        if (!made) {
            throw std::runtime_error(made.status().message());
        }
        measurer = *made;
        ui::TextMeasurer::setCurrent(measurer);
        window = std::make_shared<ui::Window>(ui::Rect{0, 0, kWidth, kHeight});
        window->setBackgroundColor(ui::Color::white());
        table = std::make_shared<ui::TableView>(ui::Rect{0, 0, kWidth, kHeight});
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        window->addSubview(table);
        window->makeKeyAndVisible();
        table->reloadData();
        window->layoutIfNeeded();
    }
    ~TableScreen() { ui::Application::shared().reset(); }

    std::shared_ptr<render::PangoTextMeasurer> measurer;
    Rows rows;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TableView> table;
};

// --- Baselines: the same work with bare cairo and pango ---

struct BarePango {
    BarePango() {
        fonts = render::PangoFonts::shared();
        font = pango_font_description_new();
        pango_font_description_set_family(font, render::kFontFamily);
        pango_font_description_set_absolute_size(font, 15 * PANGO_SCALE);
    }
    ~BarePango() { pango_font_description_free(font); }

    PangoLayout* layout(PangoContext* context, const std::string& text) const {
        PangoLayout* l = pango_layout_new(context);
        pango_layout_set_font_description(l, font);
        pango_layout_set_width(l, static_cast<int>(kTextWidth * PANGO_SCALE));
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
        return l;
    }
    double height(const std::string& text) const {
        auto lock = fonts->lock();
        PangoLayout* l = layout(fonts->context(), text);
        int w = 0, h = 0;
        pango_layout_get_size(l, &w, &h);
        g_object_unref(l);
        return std::ceil(static_cast<double>(h) / PANGO_SCALE);
    }
    void measureAll() const {
        for (int row = 0; row < kRows; ++row) {
            benchmark::DoNotOptimize(height(rowText(row)));
        }
    }
    // The rows that fit on the screen: white, text, separator.
    void drawScreen(cairo_t* cr) const {
        auto lock = fonts->lock();
        cairo_save(cr);
        cairo_scale(cr, kScale, kScale);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        double y = 0;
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
            cairo_rectangle(cr, 15, y + rowHeight - 0.5, kWidth - 15, 0.5);
            cairo_fill(cr);
            y += rowHeight;
        }
        cairo_restore(cr);
    }

    std::shared_ptr<render::PangoFonts> fonts;
    PangoFontDescription* font;
};

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct BareSurface {
    BareSurface()
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth * kScale),
                                             static_cast<int>(kHeight * kScale))) {}
    ~BareSurface() { cairo_surface_destroy(surface); }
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
        screen.measurer->clearCache();
        screen.table->reloadData();
        screen.window->layoutIfNeeded();
        benchmark::DoNotOptimize(screen.table->contentSize());
    });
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
    const double baseline = secondsFor(state.iterations(), [&] { bare.measureAll(); });
    report(state, app, baseline);
}
BENCHMARK(BM_TableLayout50Reload)->Unit(benchmark::kMicrosecond);

void BM_TableScreenDraw(benchmark::State& state) {
    TableScreen screen;
    BarePango bare;
    BareSurface surface;
    const double app = timedLoop(state, [&] {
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

}  // namespace

BENCHMARK_MAIN();
