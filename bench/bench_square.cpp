// The question square's list against a bare baseline in the same run;
// `ratio` = baseline time / app time (1.0: as fast as the baseline).
//
// - BM_SquarePageOf10: a page of 10 square cards, each with three pictures,
//   two voice clips and a scanned code, asked for (the forum answers at
//   once), laid out and drawn on a screen tall enough to show all ten,
//   against drawing the same texts and tiles with bare pango and cairo.
// - BM_SquareScrollFrame: one frame of scrolling a list of five pages and
//   more of such cards (the footer asks for the next page as the end shows;
//   the visible cards laid out, reused cells redrawn, the window drawn),
//   with its main-thread time in ms; the baseline draws the same window
//   unscrolled.
//
// Pictures come from the app's picture loader as from its memory cache and
// the clips are already downloaded: the first page of each run fills them.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "app/services/UserPrompts.h"
#include "app/testing/AppTestEnvironment.h"
#include "community/CommunityContext.h"
#include "community/square/TDSquareListViewController.h"
#include "community/square/TDSquareMessListCell.h"
#include "media/VoiceClipCache.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageResources.h"
#include "platform/render/PangoFonts.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "questions/ask/TDAudioView.h"
#include "ui/controls/WebImageLoader.h"
#include "bench/Smoke.h"

namespace {

using Clock = std::chrono::steady_clock;
using foundation::Json;

// Prefix of the picture and clip addresses in the cards. MemoryPictures and the download function
// in World answer without contacting it.
constexpr const char* kFiles = "http://127.0.0.1:1/dfs/download/M00/";
constexpr double kWidth = 375;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A 150 x 150 photo-like picture (a gradient, so no drawing takes a
// one-colour shortcut).
ui::Image photo(int seed) {
    // Pixels are 0xAARRGGBB with full alpha. Each colour is masked to 8 bits before its shift, so
    // a large sum wraps instead of spilling into the next channel: at x = 149 with seed 2, red is
    // 447 + 80 = 527, which becomes 15.
    media::Bitmap bitmap(150, 150);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 150; ++x)
            bitmap.at(x, y) = 0xFF000000u | std::uint32_t((x * 3 + seed * 40) & 0xFF) << 16 |
                              std::uint32_t((y * 2 + seed * 20) & 0xFF) << 8 | std::uint32_t((x + y) & 0xFF);
    return ui::Image(std::move(bitmap));
}

// The texts take turns by card number, so neighbouring cards differ in length and height. The
// number must not be negative, as the remainder is used as an index.
std::string text(int i) {
    static const char* const kTexts[] = {
        "园区网络频繁掉线，交换机日志里全是环路告警，怎样快速定位环路？核心交换机和接入交换机都已经开启了生成树。",
        "视频会议终端开机后一直提示注册失败，应该先检查哪些配置？",
        "机房空调告警后温度升得很快，临时应该先关哪些设备，怎样安排巡检？",
    };
    return kTexts[i % 3];
}

// Everything follows from i, which lets BareCards rebuild the same strings without the JSON. Card
// 5, for example, is featured (5 % 4 = 1), costs 5, has the code SN-2026-1005, a read count of 17
// and an answer count of 5, and names no answerer because 5 % 5 is 0.
Json card(int i) {
    Json camera = Json::array(), voices = Json::array(), codes = Json::array();
    for (int p = 0; p < 3; ++p)
        camera.push_back({{"TYPE", "image"}, {"VALUE", std::string(kFiles) + "p" + std::to_string(p) + ".jpg"}});
    for (int v = 0; v < 2; ++v)
        voices.push_back({{"TYPE", "voice"}, {"VALUE", std::string(kFiles) + "v" + std::to_string(v) + ".amr"}});
    codes.push_back({{"TYPE", "text"}, {"VALUE", "SN-2026-" + std::to_string(1000 + i)}});
    const bool featured = i % 4 == 1;
    return {{"QUESTION_ID", "SQ" + std::to_string(i)},
            {"TYPE", featured ? "2" : "1"},
            {"READ_RECODE", "1"},
            {"READ_COST", featured ? "5" : "0"},
            {"READ_COUNT", std::to_string(12 + i)},
            {"ANSWER_COUNT", std::to_string(i % 7)},
            {"ANSWER_MAN", i % 5 ? "王芳" : ""},
            {"EDIT_DATE", "2026-01-06 14:00:00"},
            {"QUES_DESC", text(i)},
            {"camera", camera},
            {"voices", voices},
            {"scanCodes", codes}};
}

// Answers every page at once, ten cards a page.
class InstantForum : public community::CommunityServer {
  public:
    // The reply runs before call returns, so a request made inside a timed section is answered
    // inside it too. Operations other than the list get status "0" and no rows.
    void call(net::RestOp op, const Json& fields, Reply reply) override {
        if (op != net::RestOp::kSquareMessList)
            return reply({{"status", "0"}}, foundation::Status::ok());
        // Pages count from 1: page 1 holds cards 0 to 9, page 3 cards 20 to 29. A missing start,
        // or one atoi reads as 0, counts as page 1. No page is the last, so the list can go on
        // growing.
        const int page = std::max(1, std::atoi(foundation::jsonMemberTextOr(fields, "start", "1").c_str()));
        Json rows = Json::array();
        for (int i = 0; i < 10; ++i)
            rows.push_back(card((page - 1) * 10 + i));
        reply({{"status", "0"}, {"que_list", rows}}, foundation::Status::ok());
    }
};

// The app's memory cache: the picture at once.
class MemoryPictures : public WebImageLoader {
  public:
    // The pictures are built here, once, so that loadImage only hands over a finished one and no
    // drawing of gradients falls into a timed frame.
    MemoryPictures() {
        for (int p = 0; p < 3; ++p)
            pictures_.push_back(photo(p));
    }
    void loadImage(const std::string& url, Completion done) override {
        const auto at = url.rfind('p');
        const int index = at == std::string::npos ? 0 : (url[at + 1] - '0') % 3;
        done(pictures_[static_cast<std::size_t>(index)]);
    }
    const std::vector<ui::Image>& pictures() const { return pictures_; }

  private:
    std::vector<ui::Image> pictures_;
};

// Everything the list needs for one run. The context holds plain pointers into this object, so
// create the list after the World and let it go first; the benchmarks do so by declaring OpenList
// second.
struct World {
    explicit World(double height) : ui(ui::Size{kWidth, height}) {
        env.app().setUserMobile("13800000001");
        media::ImageResources::shared().reset(std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
        // The loader is shared by the whole process, so only one World should exist at a time. The
        // destructor sets it back to null while `pictures` is still alive.
        WebImageLoader::setShared(pictures);
        const auto folder = env.root().path() / "audio";
        std::filesystem::create_directories(folder);
        voices = std::make_shared<media::VoiceClipCache>(
            folder, "VoiceClips.plist", kFiles,
            [](const std::string&, const std::string& into, const std::string& name, std::function<void(bool)> done) {
                // The unnamed stream is destroyed at the end of this statement, so the file is
                // written and closed before done(true) tells the cache that it is there.
                std::ofstream(std::filesystem::path(into) / name, std::ios::binary) << std::string(2048, '\0');
                done(true);
            });
    }
    ~World() { WebImageLoader::setShared(nullptr); }

    // Each call makes a new server but passes on the World's own center, defaults, prompts and
    // clip cache, so contexts from one World share that state.
    community::CommunityContext context() {
        community::CommunityContext c;
        c.app = &env.app();
        c.server = std::make_shared<InstantForum>();
        c.center = &center;
        c.defaults = &env.defaults();
        c.prompts = prompts;
        c.voices = voices;
        c.clipViews.make = [](const std::string& path) -> std::shared_ptr<ui::View> {
            auto clip = std::make_shared<questions::TDAudioView>();
            clip->initWithAudioViewByFilePath(path);
            return clip;
        };
        // The context knows clips only as plain views; the cast finds the audio views that `make`
        // produced and leaves other views untouched.
        c.clipViews.remove = [](ui::View& clip) {
            if (auto* audio = dynamic_cast<questions::TDAudioView*>(&clip))
                audio->removeAudioView();
        };
        return c;
    }

    // Members are destroyed in reverse order, so the center, declared first, outlives everything
    // below that might still be registered with it.
    foundation::NotificationCenter center;
    AppTestEnvironment env;
    // Named like the namespace, which does no harm: before `::` the compiler looks only for
    // namespaces and types, so `ui::ScopedTextMeasurer` below still means the namespace.
    ui::testing::UiTestEnvironment ui;
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    std::shared_ptr<RecordingUserPrompts> prompts = std::make_shared<RecordingUserPrompts>();
    std::shared_ptr<MemoryPictures> pictures = std::make_shared<MemoryPictures>();
    std::shared_ptr<media::VoiceClipCache> voices;
};

// The ten cards' texts, tiles and bars with bare pango and cairo, on a
// surface of the window's size at the screen's scale.
class BareCards {
  public:
    // Copies the pictures into cairo surfaces once, outside the timed drawing. Rows are copied one
    // by one because cairo decides the stride. Cairo requires the flush before its pixels are
    // touched directly and mark_dirty afterwards. It expects premultiplied colour, which for these
    // opaque pictures equals the plain values.
    BareCards(double height, const std::vector<ui::Image>& pictures) : height_(height) {
        for (const ui::Image& p : pictures) {
            const media::Bitmap& b = p.bitmap();
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b.width, b.height);
            cairo_surface_flush(s);
            for (int y = 0; y < b.height; ++y)
                std::copy_n(b.row(y), b.width,
                            reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                             y * cairo_image_surface_get_stride(s)));
            cairo_surface_mark_dirty(s);
            tiles_.push_back(s);
        }
        font_ = pango_font_description_new();
        pango_font_description_set_family(font_, render::kFontFamily);
    }
    ~BareCards() {
        for (auto* s : tiles_)
            cairo_surface_destroy(s);
        pango_font_description_free(font_);
    }

    // Draws cards first to first + count - 1. The lock is held for the whole call because each
    // layout uses the shared Pango context.
    void draw(int first, int count) {
        auto fonts = render::PangoFonts::shared();
        auto lock = fonts->lock();
        // Two pixels per point: 375 by 3300 points becomes 750 by 6600 pixels, and the scale below
        // lets all later coordinates stay in points. The surface is made anew on each call, so its
        // allocation counts as part of the baseline.
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth * 2), int(std::ceil(height_ * 2)));
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, 2, 2);
        cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
        cairo_paint(cr);
        const double width = kWidth - 20;
        double y = 20;
        // Also stops at the first card that would start below the surface, so nothing out of sight
        // is laid out.
        for (int i = first; i < first + count && y < height_; ++i) {
            const std::string title = text(i);
            PangoLayout* t = layout(20, title, width - 20, 3);
            int tw = 0, th = 0;
            pango_layout_get_size(t, &tw, &th);
            // Pango measures in 1/1024 of a unit. A height of 60500 is 59.08, rounded up to 60,
            // which makes the card 90 + 60 + 150 = 300 high. The next one starts 320 further down,
            // so ten such cards end within 3300.
            const double titleH = std::min(std::ceil(double(th) / PANGO_SCALE), 80.0);
            const double h = 90 + titleH + 150;
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, 10, y, width, h);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            show(cr, layout(14, "王芳回答了这个问题", width - 20, 1), 20, y + 10);
            cairo_set_source_rgb(cr, 0, 0, 0);
            // The layout measured above is drawn here and released by show, so `t` must not be
            // used after this line.
            show(cr, t, 20, y + 40);
            double top = y + 40 + titleH + 10;
            // With a width of 375 the gap is 27, which puts the tiles of a row at x = 37, 104 and
            // 171.
            const double gap = (kWidth - 240) / 5;
            for (int row = 0; row < 3; ++row, top += 50) {
                // Three, two and one tiles: the pictures, voice clips and scanned code that card()
                // gives each question.
                for (int k = 0; k < (row == 2 ? 1 : row == 0 ? 3 : 2); ++k) {
                    const double x = 10 + k * 40 + (k + 1) * gap;
                    if (row == 0) {
                        // Save and restore confine the clip and the scaling to this tile; without
                        // them the next tile would be clipped away and drawn at the wrong size.
                        // The scale brings 150 pixels down to 40 points.
                        cairo_save(cr);
                        cairo_rectangle(cr, x, top + 5, 40, 40);
                        cairo_clip(cr);
                        cairo_translate(cr, x, top + 5);
                        cairo_scale(cr, 40.0 / 150, 40.0 / 150);
                        cairo_set_source_surface(cr, tiles_[std::size_t(k % tiles_.size())], 0, 0);
                        cairo_paint(cr);
                        cairo_restore(cr);
                    } else {
                        cairo_set_source_rgb(cr, 0.92, 0.92, 0.93);
                        cairo_rectangle(cr, x, top + 5, 40, 40);
                        cairo_fill(cr);
                        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
                        show(cr, layout(11, row == 2 ? "SN-2026-" + std::to_string(1000 + i) : "▶", 40, 2), x,
                             top + 10);
                    }
                }
            }
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            const double bar = y + h - 40;
            double x = 20;
            // The four entries start at x = 20, 110, 200 and 290; the two counts repeat the
            // formulas in card().
            for (const std::string& s : {std::string("2026-01-06 14:00:00"), " (" + std::to_string(12 + i) + ")",
                                         " (" + std::to_string(i % 7) + ")", std::string(" 回答")}) {
                show(cr, layout(12, s, 110, 1), x, bar + 12);
                x += 90;
            }
            y += h + 20;
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

  private:
    // Returns a new layout that the caller owns and has to pass to show exactly once. Pango copies
    // the font description into the layout, so font_ can be resized for the next text while an
    // earlier layout is still waiting to be drawn. A negative height means a limit in lines, after
    // which the text ends in an ellipsis.
    PangoLayout* layout(double size, const std::string& s, double width, int lines) {
        PangoLayout* l = pango_layout_new(render::PangoFonts::shared()->context());
        pango_font_description_set_absolute_size(font_, size * PANGO_SCALE);
        pango_layout_set_font_description(l, font_);
        pango_layout_set_width(l, int(width * PANGO_SCALE));
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
        pango_layout_set_height(l, -lines);
        pango_layout_set_text(l, s.data(), int(s.size()));
        return l;
    }
    // Releases the layout after drawing it, which lets callers write show(cr, layout(...), ...)
    // without keeping a pointer.
    static void show(cairo_t* cr, PangoLayout* l, double x, double y) {
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, l);
        g_object_unref(l);
    }

    double height_;
    std::vector<cairo_surface_t*> tiles_;
    PangoFontDescription* font_ = nullptr;
};

struct OpenList {
    std::shared_ptr<community::TDSquareListViewController> list;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

// Shows the list, moves the test clock on and lays the window out before returning, which keeps
// the work of opening out of the timed loops.
OpenList openList(World& w) {
    OpenList open;
    open.list = community::TDSquareListViewController::initWithType(0, w.context());
    open.nav = std::make_shared<ui::NavigationController>(open.list);
    open.window = w.ui.showWindow(open.nav);
    w.ui.advance(1);
    open.window->layoutIfNeeded();
    return open;
}

// Lays out first, so the cost of a new offset or of new rows falls into the frame being timed. The
// picture goes to DoNotOptimize so that the drawing cannot be dropped as unused.
void drawWindow(ui::Window& window) {
    window.layoutIfNeeded();
    auto picture = render::renderView(window);
    benchmark::DoNotOptimize(picture);
}

void BM_SquarePageOf10(benchmark::State& state) {
    // Ten cards of about 300 points and the bars above them.
    constexpr double kTall = 3300;
    World w(kTall);
    OpenList open = openList(w);
    // Made before the loop, so copying the tiles is not charged to the baseline.
    BareCards bare(kTall, w.pictures->pictures());
    double app = 0, baseline = 0;
    for (auto _ : state) {
        // App and baseline take turns within each iteration, so a slow spell of the machine
        // touches both sides of the ratio. Only the app's seconds go to SetIterationTime; the
        // reported time therefore excludes the bare drawing.
        auto start = Clock::now();
        open.list->refreshList();
        drawWindow(*open.window);
        const double seconds = since(start);
        state.SetIterationTime(seconds);
        app += seconds;

        start = Clock::now();
        bare.draw(0, 10);
        baseline += since(start);
    }
    // The cards on screen at the end, which shows whether the app really drew the ten that the
    // baseline draws.
    state.counters["cards"] = static_cast<double>(open.list->tableView()->visibleCells().size());
    state.counters["ratio"] = baseline / app;
    // The window goes first, then the clock moves on, so that delayed work can run while the World
    // it may use still exists.
    open.window.reset();
    w.ui.advance(10);
}
BENCHMARK(BM_SquarePageOf10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(30));

void BM_SquareScrollFrame(benchmark::State& state) {
    World w(667);
    OpenList open = openList(w);
    // Four more pages on top of the first, fetched before the timing starts.
    for (int page = 0; page < 4; ++page)
        open.list->loadMore();
    ui::TableView& table = *open.list->tableView();
    open.window->layoutIfNeeded();
    // Zero when the list is shorter than the screen. Read once, so pages the footer adds during
    // the run do not move the turning point.
    const double maxY = std::max(0.0, table.contentSize().height - table.bounds().height());
    std::vector<double> times;
    double y = 0;
    for (auto _ : state) {
        y += 97;  // a brisk flick: a card every few frames
        // Starts again from the top instead of going past the end: with maxY = 250 the offsets
        // would run 97, 194, 0, 97.
        if (y > maxY)
            y = 0;
        const auto start = Clock::now();
        table.setContentOffset({0, y});
        drawWindow(*open.window);
        const double seconds = since(start);
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    const double app = std::accumulate(times.begin(), times.end(), 0.0);
    // Back to the top before the baseline's clock starts. The baseline then draws as many frames
    // as the loop did, so the two totals can be divided directly.
    table.setContentOffset({0, 0});
    const auto b = Clock::now();
    for (std::size_t i = 0; i < times.size(); ++i)
        drawWindow(*open.window);
    const double baseline = since(b);
    std::sort(times.begin(), times.end());
    // All cards loaded by the end, including pages fetched while scrolling, not just those in
    // view.
    state.counters["cards"] = static_cast<double>(open.list->squareMd().squareMessArr().size());
    state.counters["frame_ms"] = app / static_cast<double>(times.size()) * 1000;
    // Needs the sorted times. Multiplying before dividing keeps the integer index right: 300
    // frames give index 285, and a single frame gives 0.
    state.counters["p95_ms"] = times[times.size() * 95 / 100] * 1000;
    state.counters["ratio"] = baseline / app;
    open.window.reset();
    w.ui.advance(10);
}
BENCHMARK(BM_SquareScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(300));

}  // namespace

BENCHMARK_MAIN();
