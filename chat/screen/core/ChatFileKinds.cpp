#include "chat/screen/core/ChatFileKinds.h"

#include <algorithm>

#include "chat/screen/cells/IMFileCell.h"

namespace chatcore {

double fileRowHeight(const MessageInfo&, const ChatRowMetrics&) { return 158; }

double ownDocumentRowHeight(const MessageInfo& row, const ChatRowMetrics& metrics) {
    // The file cell draws these rows: at least its bubble and the 10-point
    // gap under it, or the row's bottom hides under the next row or the
    // input bar.
    const double fits = IMFileCell::kRowHeight + 10;
    return std::max(metrics.statusHeight(row) + 105, fits) + ChatRowMetrics::dateAdjustment(row);
}

void addFileKinds(ChatCellFactory& factory, const ChatCellLayOut& layOut) {
    auto kind = [&layOut](const char* name, auto height, auto make) {
        ChatRowKind k;
        k.name = name;
        k.height = height;
        k.build = [layOut, make](const MessageInfo& row, int) -> std::shared_ptr<ui::TableViewCell> {
            return layOut(make(), row);
        };
        return k;
    };
    auto file = [] { return std::make_shared<IMFileCell>(); };
    factory.add("8", "", kind("IMFileCell", &fileRowHeight, file));
    factory.add("1001", "8", kind("IMFileCell", &fileRowHeight, file));
    factory.add("11", "", kind("IMFileCell", &ownDocumentRowHeight, file));
}

}  // namespace chatcore
