#include "platform/render/PangoTextMeasurer.h"

#include "platform/render/PangoText.h"

namespace render {

PangoTextMeasurer::PangoTextMeasurer(std::shared_ptr<PangoFonts> fonts)
    : fonts_(std::move(fonts)) {}

foundation::Result<std::shared_ptr<PangoTextMeasurer>> PangoTextMeasurer::create() {
    auto fonts = PangoFonts::shared();
    if (!fonts) {
        return foundation::Status::error(std::string("cannot load the font ") + kDefaultFontFile);
    }
    return std::make_shared<PangoTextMeasurer>(std::move(fonts));
}

namespace {

std::size_t hashOf(const ui::AttributedString& text, double maxWidth, int maxLines) {
    std::size_t h = std::hash<std::u16string_view>()(text.utf16());
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(std::hash<double>()(maxWidth));
    mix(std::hash<int>()(maxLines));
    for (const auto& run : text.runs()) {
        mix(run.range.length);
        if (run.attributes->font) {
            mix(std::hash<double>()(run.attributes->font->pointSize));
        }
    }
    return h;
}

}  // namespace

ui::TextLayout PangoTextMeasurer::layout(const ui::AttributedString& text, double maxWidth,
                                         int maxLines) const {
    return shaped(text, maxWidth, maxLines)->layout();
}

std::shared_ptr<const PangoText> PangoTextMeasurer::shaped(const ui::AttributedString& text,
                                                           double maxWidth, int maxLines) const {
    const std::size_t hash = hashOf(text, maxWidth, maxLines);
    {
        std::lock_guard lock(cacheMutex_);
        auto [from, to] = byHash_.equal_range(hash);
        for (auto it = from; it != to; ++it) {
            const Entry& e = *it->second;
            if (e.maxWidth == maxWidth && e.maxLines == maxLines && e.text == text) {
                recent_.splice(recent_.begin(), recent_, it->second);
                return e.shaped;
            }
        }
    }
    std::shared_ptr<const PangoText> made;
    {
        auto lock = fonts_->lock();
        // Pango's objects go with the fonts locked, whoever lets go last.
        made = std::shared_ptr<const PangoText>(
            new PangoText(fonts_->context(), text, maxWidth, maxLines),
            [fonts = fonts_](const PangoText* gone) {
                auto lock = fonts->lock();
                delete gone;
            });
    }
    std::list<Entry> evicted;
    std::lock_guard lock(cacheMutex_);
    recent_.push_front({text, maxWidth, maxLines, hash, made});
    byHash_.emplace(hash, recent_.begin());
    if (recent_.size() > kCacheCapacity) {
        const auto last = std::prev(recent_.end());
        auto [from, to] = byHash_.equal_range(last->hash);
        for (auto it = from; it != to; ++it) {
            if (it->second == last) {
                byHash_.erase(it);
                break;
            }
        }
        // Destroyed after the cache's lock is let go (it takes the fonts').
        evicted.splice(evicted.begin(), recent_, last);
    }
    return made;
}

void PangoTextMeasurer::clearCache() {
    std::list<Entry> gone;
    std::lock_guard lock(cacheMutex_);
    metrics_.clear();
    byHash_.clear();
    gone.swap(recent_);
}

ui::FontMetrics PangoTextMeasurer::metrics(const ui::Font& font) const {
    FontKey key{font.name, font.pointSize, font.bold, font.italic};
    {
        std::lock_guard lock(cacheMutex_);
        if (auto found = metrics_.find(key); found != metrics_.end())
            return found->second;
    }
    ui::FontMetrics made;
    {
        auto lock = fonts_->lock();
        made = PangoText::metrics(fonts_->context(), font);
    }
    std::lock_guard lock(cacheMutex_);
    if (metrics_.size() >= kMetricsCapacity)
        metrics_.clear();
    metrics_.emplace(std::move(key), made);
    return made;
}

foundation::Status installPangoTextMeasurer() {
    auto measurer = PangoTextMeasurer::create();
    if (!measurer) {
        return measurer.status();
    }
    ui::TextMeasurer::setCurrent(*measurer);
    return foundation::Status::ok();
}

}  // namespace render
