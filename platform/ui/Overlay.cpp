#include "platform/ui/Overlay.h"

#include <unordered_map>

#include "platform/ui/View.h"

namespace ui {
namespace {

// Kept beside the views rather than in each of them: only the layout check
// reads it. An entry whose view has gone is dropped when the address comes
// back or the table is next pruned. A view that declares in its own
// constructor is not shared yet: its entry takes the view's handle when it
// is first read.
struct Entry {
    std::weak_ptr<const View> view;
    bool pending = false;
    Overlay overlay;
};

std::unordered_map<const View*, Entry>& table() {
    static std::unordered_map<const View*, Entry> entries;
    return entries;
}

void declare(const View& view, Overlay overlay) {
    auto& entries = table();
    if (entries.size() >= 256 && entries.size() % 256 == 0) {
        std::erase_if(entries,
                      [](const auto& e) { return !e.second.pending && e.second.view.expired(); });
    }
    auto self = view.weak_from_this();
    const bool pending = self.expired();
    entries[&view] = {std::move(self), pending, std::move(overlay)};
}

}  // namespace

void setOverlays(const View& view, const std::shared_ptr<const View>& over, OverlayPlace place) {
    declare(view, {over, false, place});
}

void setOverlaysAnything(const View& view) {
    declare(view, {{}, true, OverlayPlace::Anywhere});
}

void setContentMovesThrough(const View& view) {
    Overlay overlay;
    overlay.contentMovesThrough = true;
    declare(view, std::move(overlay));
}

const Overlay* overlayOf(const View& view) {
    auto& entries = table();
    const auto it = entries.find(&view);
    if (it == entries.end())
        return nullptr;
    if (it->second.pending && !view.weak_from_this().expired()) {
        it->second.view = view.weak_from_this();
        it->second.pending = false;
    }
    if (it->second.view.lock().get() != &view) {
        entries.erase(it);
        return nullptr;
    }
    return &it->second.overlay;
}

}  // namespace ui
