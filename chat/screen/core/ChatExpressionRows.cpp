/*
 * Computes the heights of animated-expression rows and answers their cells' requests through the
 * app object and the message store. The two height rules differ only in that the question form
 * never shrinks a GIF.
 */
#include "chat/screen/core/ChatExpressionRows.h"

#include "app/MySingleton.h"
#include "chat/parts/TextValue.h"
#include "store/messages/IMDBAction.h"

namespace chatcore {

using chatparts::textOf;

double expressionRowHeight(const MessageInfo& row, const ChatRowMetrics& m) {
    // Only the picture side is scaled, not the 40 points added below: at 0.8, a side of 100
    // contributes 80 + 40 = 120.
    double side = IMExpCell::getEXP_H();
    if (IMExpCell::isGifName(textOf(row.mBigImageOrRecordURL)))
        side *= IMExpCell::getEXPPercent();
    return m.statusHeight(row) + side + 40 + ChatRowMetrics::dateAdjustment(row) +
           m.senderLine(row);
}

double questionExpressionRowHeight(const MessageInfo& row, const ChatRowMetrics& m) {
    return m.statusHeight(row) + IMExpCell::getEXP_H() + 40 + ChatRowMetrics::dateAdjustment(row) +
           m.senderLine(row);
}

std::string AppIMExpCellServices::expressionPath(const std::string& name) {
    return app_.getExpressionPathByName(name);
}

void AppIMExpCellServices::requestExpressionPackage(const std::string& messageId,
                                                    const std::string& name) {
    app_.updateExprfilePassive(messageId, name);
}

void AppIMExpCellServices::expressionPlayed(const std::string& messageId) {
    // "NO" in the small picture column is the played mark. Without a store the mark is skipped and
    // the expression still counts as unplayed.
    if (auto db = store_ ? store_() : nullptr)
        db->changeSmallPicURL(std::string("NO"), messageId);
}

}  // namespace chatcore
