/*
 * Decides how a project-flow row is drawn, how high it is and what it does to the room's project
 * state. Subtype and state are first sorted into a kind, from which the variant and the height
 * follow. The state mapping reads the same two fields separately, and its result is what the panel
 * items depend on.
 */
#include "chat/screen/project/ProjectRoomTables.h"

#include <algorithm>

#include "chat/screen/core/ChatCellFactory.h"

namespace projectroom {

const std::vector<std::string>& projectNoticeStates() {
    static const std::vector<std::string> states = {"0",  "2",  "3",  "4",  "8",
                                                    "10", "11", "12", "13", "14"};
    return states;
}

ProjectRowKind projectRowKind(std::string_view subtype, std::string_view state) {
    // Tested before any state, because a stage's number can equal a flow state: subtype "6" with
    // state "7" is a task stage, not a close request.
    if (subtype == "6")
        return ProjectRowKind::kTaskStage;
    if (state == "7")
        return ProjectRowKind::kFlow;
    if (state == "9")
        return ProjectRowKind::kAssignTask;
    if (state == "progress")
        return ProjectRowKind::kProgress;
    // The server's word that the project was closed: a notice like its end.
    if (subtype == "1" && state == "1")
        return ProjectRowKind::kRoomNotice;
    // State "1" is not in this list, so without subtype "1" it ends as a fallback.
    const auto& notices = projectNoticeStates();
    if (std::find(notices.begin(), notices.end(), state) != notices.end())
        return ProjectRowKind::kRoomNotice;
    return ProjectRowKind::kFallback;
}

std::string projectRowVariant(const MessageInfo& row) {
    const std::string subtype = row.mQueSubtype.value_or("");
    const std::string state = row.mQueState.value_or("");
    switch (projectRowKind(subtype, state)) {
        case ProjectRowKind::kTaskStage:
            return std::string(kStageVariant);
        case ProjectRowKind::kRoomNotice:
            return std::string(kNoticeVariant);
        // The raw state is the variant, for fallback rows too: an unlisted "17" gives "17", and a
        // row without a state gives an empty string.
        default:
            return state;
    }
}

double projectRowHeight(ProjectRowKind kind, const MessageInfo& row,
                        const chatcore::ChatRowMetrics& metrics) {
    using chatcore::ChatRowMetrics;
    const double around = ChatRowMetrics::dateAdjustment(row) + metrics.senderLine(row);
    switch (kind) {
        case ProjectRowKind::kTaskStage:
            // Task stages leave out the shared extras: a date line adds a flat 20 and a sender
            // line adds nothing.
            return row.isShowMsgDate ? kTaskStageHeight + 20 : kTaskStageHeight;
        case ProjectRowKind::kFlow:
            // 120 for the cell plus 25 makes 145 before any date or sender line.
            return kFlowCellHeight + 25 + around;
        case ProjectRowKind::kAssignTask:
            return kAssignTaskCellHeight + 25 + around;
        case ProjectRowKind::kProgress:
            return kBusinessProgressCellHeight + around;
        case ProjectRowKind::kRoomNotice:
        case ProjectRowKind::kFallback:
            // Notices and fallback rows leave the switch to be measured from their content below.
            break;
    }
    // Measured without a status line unless the row carries its height.
    return chatcore::ChatCellFactory::processNoticeHeight(row, metrics) + metrics.senderLine(row);
}

std::optional<std::string> projectStateAfter(std::string_view subtype, std::string_view state) {
    // Must come first, or a stage numbered "7" or "8" would close or finish the project.
    if (subtype == "6")
        return std::nullopt;
    if ((subtype == "1" && state == "1") || state == "7")
        return std::string(kProjectClosed);
    // State "2" finishes the project only with subtype "1", while "8" does so with any subtype but
    // "6".
    if ((subtype == "1" && state == "2") || state == "8")
        return std::string(kProjectFinished);
    // No value means the step leaves the project state as it was, not that the state is cleared.
    return std::nullopt;
}

std::vector<ProjectPanelItem> projectPanelItems(std::string_view projectState, bool ratingOffered,
                                                bool isCreator) {
    if (!projectInputShows(projectState))
        return {};
    std::vector<ProjectPanelItem> items = {ProjectPanelItem::kPictureOrVideo,
                                           ProjectPanelItem::kScanCode,
                                           ProjectPanelItem::kLocation};
    // Both conditions are needed, and the evaluation goes last, so the first three items keep
    // their positions either way.
    if (ratingOffered && isCreator)
        items.push_back(ProjectPanelItem::kEvaluation);
    return items;
}

}  // namespace projectroom
