/*
 * Fills five slots with voice clips from a JSON list. A clip whose file is already in the cache is
 * shown at once; otherwise a placeholder holds the slot while the file is fetched, and the
 * callback swaps it for the clip. Each filling begins by removing the previous one and raising a
 * counter, which lets a late download recognise that its slot now belongs to another filling.
 */
#include "questions/detail/QueDetailVoiceCellView.h"

#include "media/VoiceClipCache.h"
#include "platform/ui/Alive.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/ImageView.h"
#include "questions/ask/AskSlots.h"
#include "questions/ask/TDAudioView.h"

namespace questions {

QueDetailVoiceCellView::QueDetailVoiceCellView(std::shared_ptr<media::VoiceClipCache> cache,
                                               foundation::NotificationCenter* center)
    : chatscreen::QueVoiceRow(ui::Rect{0, 0, 320, kHeight}), cache_(std::move(cache)), center_(center) {
    for (int i = 0; i < kSlots; ++i) {
        auto slot = std::make_shared<ui::View>();
        slot->setTag(i + 1);
        slots_.push_back(slot);
        addSubview(slot);
    }
    // Sized once and then indexed by slot; a null entry means that the slot has no clip or no
    // placeholder.
    clips_.resize(kSlots);
    placeholders_.resize(kSlots);
    layoutSubviews();
}

QueDetailVoiceCellView::~QueDetailVoiceCellView() { removeDetailVoiceSubViews(); }

void QueDetailVoiceCellView::layoutSubviews() {
    ui::View::layoutSubviews();
    // At width 320 each slot is (320 - 60) / 5 = 52 wide, so the slots start at 10, 72, 134, 196
    // and 258.
    const double width = (bounds().width() - 10.0 * (kSlots + 1)) / kSlots;
    for (int i = 0; i < kSlots; ++i)
        slots_[static_cast<std::size_t>(i)]->setFrame({10 + i * (width + 10), 10, width, kHeight - 20});
}

// Relative to the slot, so that a clip or placeholder covers it fully. Unlike the accessors below,
// at() throws for a slot out of range.
ui::Rect QueDetailVoiceCellView::markerFrame(int slot) const {
    const auto& view = slots_.at(static_cast<std::size_t>(slot));
    return {0, 0, view->bounds().width(), view->bounds().height()};
}

ui::View* QueDetailVoiceCellView::slotView(int slot) const {
    return slot >= 0 && slot < kSlots ? slots_[static_cast<std::size_t>(slot)].get() : nullptr;
}

TDAudioView* QueDetailVoiceCellView::clipAt(int slot) const {
    return slot >= 0 && slot < kSlots ? clips_[static_cast<std::size_t>(slot)].get() : nullptr;
}

bool QueDetailVoiceCellView::isWaitingAt(int slot) const {
    return slot >= 0 && slot < kSlots && placeholders_[static_cast<std::size_t>(slot)] != nullptr;
}

void QueDetailVoiceCellView::removeDetailVoiceSubViews() {
    // Downloads under way keep the old number and so cannot put a clip into the cleared slots.
    ++filling_;
    for (auto& clip : clips_) {
        if (clip)
            clip->removeAudioView();
        clip.reset();
    }
    for (auto& placeholder : placeholders_) {
        if (placeholder)
            placeholder->removeFromSuperview();
        placeholder.reset();
    }
}

// Expects a slot from 0 to 4 without a clip; initWithVoiceList ensures this by clearing first.
void QueDetailVoiceCellView::putClip(int slot, const std::string& path) {
    const auto index = static_cast<std::size_t>(slot);
    if (placeholders_[index]) {
        placeholders_[index]->removeFromSuperview();
        placeholders_[index].reset();
    }
    auto clip = std::make_shared<TDAudioView>(center_);
    clip->initWithAudioViewByFilePath(path);
    clip->setTag(slot + 1);
    clip->setFrame(markerFrame(slot));
    slots_[index]->addSubview(clip);
    clips_[index] = clip;
}

void QueDetailVoiceCellView::initWithVoiceList(const foundation::Json& voices) {
    // A second filling replaces the first instead of stacking clips over it.
    removeDetailVoiceSubViews();
    if (!voices.is_array() || !cache_)
        return;
    // Read after the removal above, which has just raised it; an earlier value would make every
    // download of this filling look stale.
    const int filling = filling_;
    for (int i = 0; i < kSlots && i < static_cast<int>(voices.size()); ++i) {
        const std::string address =
            foundation::jsonMemberTextOr(voices[static_cast<std::size_t>(i)], "ATTACHMENT_URL");
        // The slot stays blank and later voices keep their own positions.
        if (address.empty())
            continue;
        if (auto file = cache_->localFile(address)) {
            putClip(i, file->string());
            continue;
        }
        auto placeholder = std::make_shared<ui::ImageView>(markerFrame(i));
        placeholder->setImage(askPicture(kPlaceholderPicture));
        placeholder->setBackgroundColor(ui::Color::clear());
        slots_[static_cast<std::size_t>(i)]->addSubview(placeholder);
        // Recorded before the fetch starts, so that putClip finds the placeholder to remove
        // however soon the file arrives.
        placeholders_[static_cast<std::size_t>(i)] = placeholder;
        cache_->fetch(address, ui::whileAlive(this, [filling, i](QueDetailVoiceCellView& self,
                                                                 std::optional<std::filesystem::path> file) {
            // A failed download leaves the placeholder; the next filling tries again.
            if (self.filling_ != filling || !file)
                return;
            self.putClip(i, file->string());
        }));
    }
}

}  // namespace questions
