#include "platform/ui/LayerValues.h"

#include <map>
#include <vector>

namespace ui {

namespace {

struct Entry {
    std::weak_ptr<View> view;
    const View* address = nullptr;
    std::map<std::string, std::string> values;
};

// Views belong to the main thread, and so does this table. Entries of views
// that went are dropped as the table is used.
std::vector<Entry>& table() {
    static std::vector<Entry> entries;
    std::erase_if(entries, [](const Entry& e) { return e.view.expired(); });
    return entries;
}

Entry* find(const View& view) {
    for (Entry& e : table())
        if (e.address == &view)
            return &e;
    return nullptr;
}

}  // namespace

void setLayerValue(const std::shared_ptr<View>& view, const std::string& key, std::string value) {
    if (!view)
        return;
    Entry* entry = find(*view);
    if (!entry) {
        table().push_back({view, view.get(), {}});
        entry = &table().back();
    }
    entry->values[key] = std::move(value);
}

std::optional<std::string> layerValue(const View& view, const std::string& key) {
    const Entry* entry = find(view);
    if (!entry)
        return std::nullopt;
    auto it = entry->values.find(key);
    return it == entry->values.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void removeLayerValue(const View& view, const std::string& key) {
    if (Entry* entry = find(view))
        entry->values.erase(key);
}

}  // namespace ui
