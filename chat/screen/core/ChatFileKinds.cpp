#include "chat/screen/core/ChatFileKinds.h"

#include "chat/screen/cells/IMExpCell.h"
#include "chat/screen/cells/IMFileCell.h"

namespace chatcore {

double fileRowHeight(const MessageInfo&, const ChatRowMetrics&) { return 158; }

double ownDocumentRowHeight(const MessageInfo& row, const ChatRowMetrics& metrics) {
    return metrics.statusHeight(row) + 105 + ChatRowMetrics::dateAdjustment(row);
}

double expressionRowHeight(const MessageInfo& row, const ChatRowMetrics& metrics) {
    // Question expressions are never scaled.
    const bool question = row.mStyle == std::optional<std::string>("1001");
    const double side = question ? IMExpCell::getEXP_H()
                                 : IMExpCell::realHeightFor(row.mBigImageOrRecordURL.value_or(""));
    return metrics.statusHeight(row) + side + 40 + ChatRowMetrics::dateAdjustment(row) +
           metrics.senderLine(row);
}

void addFileAndExpressionKinds(ChatCellFactory& factory, const ChatCellLayOut& layOut) {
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
    auto expression = [] { return std::make_shared<IMExpCell>(); };
    factory.add("8", "", kind("IMFileCell", &fileRowHeight, file));
    factory.add("1001", "8", kind("IMFileCell", &fileRowHeight, file));
    factory.add("11", "", kind("IMFileCell", &ownDocumentRowHeight, file));
    factory.add("6", "", kind("IMExpCell", &expressionRowHeight, expression));
    factory.add("1001", "2", kind("IMExpCell", &expressionRowHeight, expression));
}

}  // namespace chatcore
