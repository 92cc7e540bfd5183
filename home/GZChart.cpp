/*
 * Draws column and grid charts from the texts a data source hands over. GZChart asks the source
 * for values, ranges, colours and labels, then passes them to a GZBarChart or a GZLineChart
 * depending on its style. Both turn values into a vertical range through yRange and share one
 * geometry: the plot starts 20 below the top and ends 40 above the bottom. The range has to be
 * chosen before the values are set, and the column texts before the columns are stroked, because
 * each step uses numbers the previous one stored. Value texts and rate texts appear later from
 * main-queue timers, and a tap on a column leaves as a notification.
 */
#include "home/GZChart.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GestureRecognizer.h"

namespace home {

using ui::Color;
using ui::Point;
using ui::Rect;

namespace {

constexpr double kPi = 3.141592653589793;
// Column j carries the tag 1000 + j, and tapAt subtracts the base again to get the column index.
constexpr int kBarTagBase = 1000;
const Color kLineRed = Color::rgb255(245, 94, 78);
const Color kGridColor{0, 0, 0, 0.1};
const Color kDefaultBar = Color::rgb255(77, 186, 122);

// The one way a value text becomes a number here, so the range, the columns, the line and the
// maximum and minimum marks all read a text alike.
double valueOf(const std::string& text) {
    return numberOf(foundation::Json(text));
}

// At most twelve columns share the width; none is narrower than 30.
double columnWidth(double width, std::size_t count) {
    // A count of 0 or 1 divides by 1, so an empty chart never divides by zero. In a width of 290,
    // seven columns get about 41.4 each, while twelve would get 24.2 and are raised to 30, which
    // makes the row wider than the view.
    const double d = count >= 12 ? 12 : count < 2 ? 1 : static_cast<double>(count);
    return std::max(width / d, 30.0);
}

// The y range over every value of every series (step 3 of the chart rules).
std::pair<double, double> yRange(const std::vector<std::vector<std::string>>& series,
                                 const std::optional<ValueRange>& choose) {
    // Starting from 0 means negative values never move the range. Fractions are cut off before
    // comparing, and the top is at least 5: values "3.9" and "2" give a largest of 3 and a range
    // of 0 to 5.
    double largest = 0;
    for (const auto& values : series)
        for (const std::string& v : values)
            largest = std::max(largest, std::trunc(valueOf(v)));
    double max = std::max(largest, 5.0);
    double min = 0;
    // A chosen range replaces the computed one entirely, whatever the values are. One with equal
    // ends is ignored, as it would leave a span of zero to divide by.
    if (choose && choose->max != choose->min) {
        max = choose->max;
        min = choose->min;
    }
    // The maximum comes first in the pair; callers unpack it in that order.
    return {max, min};
}

// A column text turned 45 degrees up to the right, centred on the slant
// through (x, bottom - 15), where a column's text stands. It keeps to the
// band between the plot (which ends 40 above the chart's bottom) and the
// chart's bottom, and right of the scroll area's start: the text slides up
// along its own slant as far as it must (so neighbours, on parallel slants
// a column apart, never meet), and a text too long for the band ends in an
// ellipsis. The label is as large as its text, so its frame is what it
// paints.
void placeColumnText(ui::Label& label, double x, double bottom, double maxWidth) {
    constexpr double kBand = 40;
    const double root2 = std::sqrt(2.0);
    const ui::Size text = label.sizeThatFits({1e6, 1e6});
    const double thick = std::ceil(text.height);
    const double y = bottom - 15;
    // The half side of the square a turned text of length t takes: (t + thick) / (2 root 2).
    // It must stay inside the band and leave the start free.
    const double halfRoom = std::min(kBand / 2, (kBand - 15 + x) / 2);
    // With x = 15 and a thickness of 11, halfRoom is 20, so the text may be floor(56.57 - 11) = 45
    // long. The max keeps the length from going negative when the band is thinner than the text.
    const double room = std::max(0.0, std::floor(2 * root2 * halfRoom - thick));
    const double length = std::min({std::ceil(text.width), room, maxWidth});
    // Continuing with a text 40 wide: half is 51 / 2.83 = 18.03, and the slide is 18.03 - 15 =
    // 3.03. The centre moves from x = 15 to 18.03 and rises as much, so the turned square touches
    // the start and the bottom exactly.
    const double half = (length + thick) / (2 * root2);
    // From its place, up the slant: clear of the chart's bottom and of the start.
    const double slide = std::max({0.0, half - (bottom - y), half - x});
    label.setTransform(ui::AffineTransform::identity());
    // Length and thickness are measured along the unturned text, so the size is set under the
    // identity and the turn comes last. The reset also lets a label be placed a second time.
    label.setBounds({0, 0, length, thick});
    label.setCenter({x + slide, y - slide});
    label.setTransform(ui::AffineTransform::rotation(-kPi / 4));
}

// Takes fractional seconds, such as 2.1, and casts them to the clock's own unit. The block runs
// long after the caller has returned, so it must hold copies or weak references and no references
// to locals.
void afterOnMain(double seconds, std::function<void()> block) {
    foundation::DispatchQueue::main()->asyncAfter(
        std::chrono::duration_cast<foundation::Clock::Duration>(
            std::chrono::duration<double>(seconds)),
        std::move(block));
}

}  // namespace

std::shared_ptr<ui::Label> makeGZChartLabel(const Rect& frame, const std::string& text) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setNumberOfLines(1);
    label->setFont(ui::Font::boldSystem(9));
    label->setTextColor(Color::rgb255(45, 45, 45));
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(ui::TextAlignment::Center);
    // tapAt passes over views with interaction off, so this is what lets a text stop a touch from
    // reaching the column beneath it.
    label->setUserInteractionEnabled(true);
    label->setText(text);
    return label;
}

// ----- GZBar -----

GZBar::GZBar(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    setBackgroundColor(Color::white());
}

// Fills the lower part of the bar up to the given share of its height, then schedules the value
// text. barColor and valueStr are read during this call, so they must be set first.
void GZBar::setGrade(double grade) {
    const double h = bounds().height();
    // Anything under half a point high gets neither fill nor text: at a height of 240, a grade of
    // 0.002 gives 0.48 and is dropped. Negative grades fail the same test; NaN passes every
    // comparison, hence the explicit finite check.
    if (grade == 0 || grade * h < 0.5 || !std::isfinite(grade))
        return;
    grade_ = grade;
    chartLine_ = std::make_shared<ui::ShapeView>(Rect{0, 0, bounds().width(), h});
    // y grows downwards, so the rectangle starts at the unfilled share: with a height of 240 and a
    // grade of 0.25 it begins at 180 and is 60 high.
    chartLine_->path.addRect({0, (1 - grade) * h, bounds().width(), grade * h});
    chartLine_->strokeColor = barColor;
    chartLine_->fillColor = barColor;
    chartLine_->stroke = ui::StrokeStyle{1, ui::LineCap::Square};
    chartLine_->setUserInteractionEnabled(false);
    addSubview(chartLine_);
    chartLine_->slideFillUp(h, 1.5);

    // The timer holds the bar weakly, so a waiting text does not keep a discarded bar alive. The 2
    // seconds let the 1.5-second slide finish before the text fades in just above the fill.
    auto weak = ui::alive(this);
    const double top = (1 - grade) * h - 10;
    afterOnMain(2.0, [weak, top, text = valueStr] {
        auto bar = weak.lock();
        if (!bar || !bar->superview())
            return;
        auto label = makeGZChartLabel({0, top, bar->bounds().width(), 10}, text);
        label->setAlpha(0);
        bar->addSubview(label);
        ui::Animator::animate(1.0, [label] { label->setAlpha(1); });
    });
}

// ----- GZBarChart -----

GZBarChart::GZBarChart(const Rect& frame, GZChart* owner) : View(frame), owner_(owner) {
    setBackgroundColor(Color::white());
    // The leftmost 30 points stay outside the scroll view, so the y texts stand still while the
    // columns scroll.
    scroll_ = std::make_shared<ui::ScrollView>(Rect{30, 0, frame.width() - 30, frame.height()});
    scroll_->setTag(888);
    scroll_->setBackgroundColor(Color::clear());
    addSubview(scroll_);
    auto* self = this;
    // The location is taken in the scroll view's coordinates, the same ones the column frames use,
    // so tapAt finds the right column after scrolling.
    auto tap = std::make_shared<ui::TapGestureRecognizer>([self](ui::GestureRecognizer& g) {
        self->tapAt(g.locationInView(self->scroll_.get()));
    });
    scroll_->addGestureRecognizer(tap);
}

// Computes the range at once, so a chosen range must already be set. strokeChart reads the
// resulting maximum and minimum.
void GZBarChart::setYValues(std::vector<std::vector<std::string>> values) {
    yValues_ = std::move(values);
    setYLabels();
}

void GZBarChart::setYLabels() {
    auto [max, min] = yRange(yValues_, chooseRange_);
    yValueMax_ = static_cast<float>(max);
    yValueMin_ = static_cast<float>(min);
    // The plot height: the full height less 20 above and 40 below. Every drawing method here
    // repeats this figure, so they must change together.
    const double p = bounds().height() - 60;
    // Five texts from the bottom up, at even quarters of the range and rounded to whole numbers: a
    // range of 0 to 100 reads 0, 25, 50, 75, 100.
    for (int i = 0; i <= 4; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f",
                      static_cast<double>((yValueMax_ - yValueMin_) * i / 4 + yValueMin_));
        auto label = makeGZChartLabel({0, p - i * p / 4 + 5, 30, 20}, text);
        addSubview(label);
        yLabels_.push_back(label);
    }
}

// Fixes the column width that strokeChart and strokeChartLine rely on, then lays out the slanted
// texts and the vertical grid.
void GZBarChart::setXLabels(std::vector<std::string> labels) {
    xLabels_ = std::move(labels);
    const double width = scroll_->bounds().width();
    const double h = bounds().height();
    xLabelWidth_ = columnWidth(width, xLabels_.size());
    const double w = xLabelWidth_;
    for (std::size_t i = 0; i < xLabels_.size(); ++i) {
        // Its place: the middle of a frame (w + 18) by 20 at (i·w − w/4 − 6, h − 25).
        auto label = makeGZChartLabel({i * w - w / 4 - 6, h - 25, w + 18, 20}, xLabels_[i]);
        // The centre of the frame above: i·w - w/4 - 6 plus half of w + 18 is i·w + w/4 + 3, and h
        // - 25 plus 10 is h - 15.
        placeColumnText(*label, i * w + w / 4 + 3, h, w + 18);
        scroll_->addSubview(label);
        xLabelViews_.push_back(label);
    }
    // The vertical grid, one line more than columns.
    auto grid = std::make_shared<ui::ShapeView>(
        Rect{0, 0, std::max(width, (xLabels_.size() + 1) * w + 1), h});
    for (std::size_t i = 0; i <= xLabels_.size(); ++i) {
        grid->path.moveTo({i * w, 20});
        grid->path.lineTo({i * w, h - 40});
    }
    grid->strokeColor = kGridColor;
    // Without this the grid, which spans the whole plot, could catch taps in tapAt.
    grid->setUserInteractionEnabled(false);
    scroll_->addSubview(grid);
    // Scrolling is needed only when the columns overflow: twelve columns of 30 need 360 in a width
    // of 290, so the content becomes 370 wide.
    if (width < xLabels_.size() * w)
        scroll_->setContentSize({xLabels_.size() * w + 10, h});
}

void GZBarChart::strokeChart() {
    const double w = xLabelWidth_;
    const double p = bounds().height() - 60;
    for (std::size_t i = 0; i < yValues_.size(); ++i) {
        if (i == 2)
            return;  // at most two series show, and then no line
        const bool single = yValues_.size() == 1;
        // Shares of the column width. A lone series fills 0.1 to 0.9; of two, the first fills 0.05
        // to 0.5 and the second, shifted by 0.47, 0.52 to 0.97, so they never overlap.
        const double o = single ? 0.1 : 0.05;
        const double f = single ? 0.8 : 0.45;
        for (std::size_t j = 0; j < yValues_[i].size(); ++j) {
            auto bar = std::make_shared<GZBar>(Rect{w * (j + o) + i * w * 0.47, 20, w * f, p});
            bar->barColor = i < colors_.size() ? colors_[i] : kDefaultBar;
            // Both series use the same tag for the same column, so a tap tells the column but not
            // the series.
            bar->setTag(kBarTagBase + static_cast<int>(j));
            bar->valueStr = yValues_[i][j];
            const float span = yValueMax_ - yValueMin_;
            const float grade =
                span != 0 ? (static_cast<float>(valueOf(yValues_[i][j])) - yValueMin_) / span : 0;
            scroll_->addSubview(bar);
            bar->setGrade(grade);
        }
    }
    strokeChartLine();
}

void GZBarChart::strokeChartLine() {
    const double w = xLabelWidth_;
    const double p = bounds().height() - 60;
    // Series and rates are paired by index, so a series without a list of rates gets no line.
    for (std::size_t i = 0; i < yValues_.size() && i < yPercentValues_.size(); ++i) {
        const auto& values = yValues_[i];
        const auto& rates = yPercentValues_[i];
        if (values.empty() || rates.empty())
            return;
        std::size_t maxIndex = 0, minIndex = 0;
        for (std::size_t k = 0; k < values.size(); ++k) {
            // Comparing with "or equal" lets the later of tied values win: for 3, 7, 7 the maximum
            // is index 2.
            if (valueOf(values[k]) >= valueOf(values[maxIndex]))
                maxIndex = k;
            if (valueOf(values[k]) <= valueOf(values[minIndex]))
                minIndex = k;
        }
        const bool markMaxMin = i < showMaxMin_.size() && valueOf(showMaxMin_[i]) >= 1;
        const std::size_t count = std::min(values.size(), rates.size());
        const double span = yValueMax_ - yValueMin_;
        std::vector<Point> points;
        for (std::size_t k = 0; k < count; ++k) {
            const double r = valueOf(rates[k]);
            // A rate is a share of the range's top. At a height of 300 (p = 240) and a range of 0
            // to 100, a rate of 0.4 stands for 40 and lands at 21 + 240 - 96 = 165; the first
            // point sits one higher.
            const double y = (k == 0 ? 20 : 21) + p -
                             (span != 0 ? p * (yValueMax_ * r - yValueMin_) / span : 0);
            points.push_back({w * (k + 0.5), y});
        }
        // line_ keeps just the latest series' line; earlier ones live on as subviews of the scroll
        // view.
        line_ = std::make_shared<ui::ShapeView>(
            Rect{0, 0, std::max(scroll_->bounds().width(), count * w + 10), bounds().height()});
        line_->setUserInteractionEnabled(false);
        line_->strokeColor = kLineRed;
        line_->stroke = ui::StrokeStyle{2, ui::LineCap::Round, ui::LineJoin::Round};
        line_->path.moveTo(points[0]);
        for (std::size_t k = 1; k < points.size(); ++k) {
            line_->path.lineTo(points[k]);
            // Moving to the point just reached makes every stretch a subpath of its own, so the
            // round caps, not the join, shape the corners.
            line_->path.moveTo(points[k]);
        }
        line_->setStrokeEnd(0);
        scroll_->addSubview(line_);
        // The line takes 0.3 seconds per point, 2.1 for seven, and the rate texts wait for the
        // same time so they appear once it is complete.
        const double duration = 0.3 * static_cast<double>(count);
        line_->setStrokeEnd(1, true, duration);
        for (std::size_t k = 0; k < points.size(); ++k) {
            const bool plain = !(markMaxMin && (k == maxIndex || k == minIndex));
            auto marker = std::make_shared<ui::View>(
                Rect{points[k].x - 4, points[k].y - 4, 8, 8});
            marker->setCornerRadius(4);
            marker->setClipsToBounds(true);
            marker->setBorderWidth(2);
            marker->setBorderColor(kLineRed);
            marker->setBackgroundColor(plain ? Color::white()
                                             : (i < colors_.size() ? colors_[i] : kDefaultBar));
            scroll_->addSubview(marker);
        }
        auto weak = ui::alive(this);
        // Cut to the number of points so both lists can be walked with one index, and copied
        // because the block outlives this call.
        std::vector<std::string> rateTexts(rates.begin(), rates.begin() + count);
        afterOnMain(duration, [weak, points, rateTexts] {
            auto strong = weak.lock();
            if (!strong || !strong->superview())
                return;
            for (std::size_t k = 0; k < points.size(); ++k) {
                auto label = std::make_shared<ui::Label>(
                    Rect{points[k].x - 15, points[k].y - 20, 30, 20});
                label->setFont(ui::Font::boldSystem(7));
                label->setTextColor(Color::rgb255(255, 59, 48));
                label->setTextAlignment(ui::TextAlignment::Center);
                label->setText(fractionText(foundation::Json(valueOf(rateTexts[k]))));
                strong->scroll_->addSubview(label);
                strong->percentLabels_.push_back(label);
            }
        });
    }
}

// The pointers are borrowed from the scroll view, which owns the bars. They come in the order
// added: the first series' columns, then the second's.
std::vector<GZBar*> GZBarChart::bars() const {
    std::vector<GZBar*> out;
    for (const auto& sub : scroll_->subviews())
        if (auto* bar = dynamic_cast<GZBar*>(sub.get()))
            out.push_back(bar);
    return out;
}

// Stays empty until the line's timer has fired, since the labels are created there.
std::vector<std::string> GZBarChart::percentTexts() const {
    std::vector<std::string> out;
    for (const auto& label : percentLabels_)
        out.push_back(label->text());
    return out;
}

// Takes a point in the scroll view's coordinates and returns true only if a notification was
// posted. A bar's frame spans the full plot height, so a tap above its fill counts too; a tap
// between columns does not.
bool GZBarChart::tapAt(Point point) {
    // The topmost view under the point decides: a bar's own value text, a
    // marker or a column text takes the touch and posts nothing.
    const auto& subs = scroll_->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        View* v = it->get();
        if (!v->isUserInteractionEnabled() || v->isHidden() || !v->frame().contains(point))
            continue;
        auto* bar = dynamic_cast<GZBar*>(v);
        if (!bar)
            return false;
        for (const auto& inner : bar->subviews()) {
            if (dynamic_cast<ui::Label*>(inner.get()) &&
                inner->frame().contains(bar->convertPointFrom(point, scroll_.get())))
                return false;
        }
        // The column index travels as text: tag 1003 is posted as "3".
        owner_->center().post(kNoticeWithSelectBarChart,
                              std::to_string(bar->tag() - kBarTagBase), nullptr, owner_);
        return true;
    }
    return false;
}

// ----- GZLineChart -----

GZLineChart::GZLineChart(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::clear());
    setClipsToBounds(true);
}

void GZLineChart::setYValues(const std::vector<std::vector<std::string>>& values) {
    auto [max, min] = yRange(values, chooseRange_);
    yValueMax_ = max;
    yValueMin_ = min;
    setNeedsDisplay();
}

// The texts themselves are not used; the call only asks for a redraw.
void GZLineChart::setXLabels(const std::vector<std::string>&) {
    setNeedsDisplay();
}

void GZLineChart::draw(ui::GraphicsContext& context, const Rect& rect) {
    View::draw(context, rect);
    const double h = bounds().height();
    const double p = h - 60;
    // Lines count from the top, unlike the y texts: at a height of 300 they lie at 20, 80, 140,
    // 200 and 260. An index beyond the list of flags draws nothing.
    for (int i = 0; i <= 4; ++i) {
        if (i < static_cast<int>(showHorizonLine_.size()) && showHorizonLine_[i])
            context.strokeLine({30, 20 + i * p / 4}, {bounds().width(), 20 + i * p / 4},
                               kGridColor, 1);
    }
    context.strokeLine({30, 20}, {30, h - 40}, kGridColor, 1);
}

// ----- GZChart -----

GZChart::GZChart(const Rect& frame, GZChartDataSource* source, int style,
                 foundation::NotificationCenter* center)
    : View(frame),
      source_(source),
      style_(style),
      center_(center ? center : &foundation::NotificationCenter::defaultCenter()) {
    setBackgroundColor(Color::clear());
}

// The chart must already be owned by a shared_ptr, since shared_from_this fails otherwise. Its
// content is built before it joins the view.
void GZChart::showInView(ui::View& view) {
    setUpChart();
    view.addSubview(shared_from_this());
}

void GZChart::setUpChart() {
    if (!source_)
        return;
    const Rect own{0, 0, bounds().width(), bounds().height()};
    const auto values = source_->GZChart_yValueArray(*this);
    if (style_ == kBar) {
        if (!bar_) {
            bar_ = std::make_shared<GZBarChart>(own, this);
            addSubview(bar_);
        }
        // The range goes in before setYValues below, which computes the scale from it.
        if (auto range = source_->GZChartChooseRangeInLineChart(*this))
            bar_->setChooseRange(*range);
        if (auto colors = source_->GZChart_ColorArray(*this))
            bar_->setColors(*colors);
        std::vector<std::string> flags;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (auto show = source_->GZChart_ShowMaxMinAtIndex(*this, static_cast<int>(i)))
                flags.push_back(*show ? "1" : "0");
        if (!flags.empty())
            bar_->setShowMaxMinArray(flags);
        // This order matters: values fix the scale, column texts fix the column width, and rates
        // must be present before strokeChart, which draws from all three.
        bar_->setYValues(values);
        bar_->setXLabels(source_->GZChart_xLableArray(*this));
        bar_->setYPercentValues(source_->GZChart_yPercentValueArray(*this));
        bar_->strokeChart();
    } else if (style_ == kLine) {
        setUserInteractionEnabled(false);  // taps reach the bars below
        if (!line_) {
            line_ = std::make_shared<GZLineChart>(own);
            addSubview(line_);
        }
        if (auto range = source_->GZChartChooseRangeInLineChart(*this))
            line_->setChooseRange(*range);
        std::vector<bool> show;
        // One question per horizontal line; no answer counts as hidden.
        for (int i = 0; i <= 4; ++i)
            show.push_back(source_->GZChart_ShowHorizonLineAtIndex(*this, i).value_or(false));
        line_->setShowHorizonLine(show);
        line_->setYValues(values);
        line_->setXLabels(source_->GZChart_xLableArray(*this));
    }
}

}  // namespace home
