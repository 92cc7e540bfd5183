#include "platform/ui/TextMeasurer.h"

#include <atomic>
#include <mutex>

#include "platform/ui/FixedMetricsTextMeasurer.h"

namespace ui {

namespace {

std::mutex gMutex;
std::atomic<std::uint64_t> gGeneration{1};

// Never destroyed: the messaging engine's thread may still measure a row
// while the process exits, after its static objects are gone.
std::shared_ptr<TextMeasurer>& slot() {
    static auto* current =
        new std::shared_ptr<TextMeasurer>(std::make_shared<FixedMetricsTextMeasurer>());
    return *current;
}

}  // namespace

Size TextMeasurer::size(std::string_view text, const Font& font, double maxWidth,
                        int maxLines) const {
    TextAttributes a;
    a.font = font;
    return layout(AttributedString(text, a), maxWidth, maxLines).size;
}

TextMeasurer& TextMeasurer::current() {
    // The measurer is swapped only at start-up and between tests; the
    // reference stays valid while the shared pointer in the slot holds it.
    std::lock_guard lock(gMutex);
    return *slot();
}

std::uint64_t TextMeasurer::generation() {
    return gGeneration.load(std::memory_order_acquire);
}

std::shared_ptr<TextMeasurer> TextMeasurer::currentShared() {
    std::lock_guard lock(gMutex);
    return slot();
}

void TextMeasurer::setCurrent(std::shared_ptr<TextMeasurer> measurer) {
    if (!measurer)
        measurer = std::make_shared<FixedMetricsTextMeasurer>();
    std::lock_guard lock(gMutex);
    slot() = std::move(measurer);
    gGeneration.fetch_add(1, std::memory_order_acq_rel);
}

ScopedTextMeasurer::ScopedTextMeasurer(std::shared_ptr<TextMeasurer> measurer)
    : previous_(TextMeasurer::currentShared()) {
    TextMeasurer::setCurrent(std::move(measurer));
}

ScopedTextMeasurer::~ScopedTextMeasurer() {
    TextMeasurer::setCurrent(std::move(previous_));
}

}  // namespace ui
