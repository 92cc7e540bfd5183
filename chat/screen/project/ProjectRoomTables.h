#pragma once
// The project room's tables, pure data over a row or the room's project
// state: which cell draws a project-flow row (style "1006") and how high it
// is, which items the function panel holds, whether the input shows, and
// the one mapping from a project step (live notice or stored row) to the
// room's project state.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/messages/MessageInfo.h"

namespace chatcore {
struct ChatRowMetrics;
}

namespace projectroom {

// Project-flow rows by cell.
enum class ProjectRowKind {
    kTaskStage,   // subtype "6", whatever its state: TDNPTaskCell
    kRoomNotice,  // the notice states: drawn as a room notice
    kFlow,        // "7": FlowBusinessCell (a request to close)
    kAssignTask,  // "9": AssignTaskCell
    kProgress,    // "progress": BusinessProgressCell
    kFallback,    // any other state
};

ProjectRowKind projectRowKind(std::string_view subtype, std::string_view state);
// What the cell factory tells project-flow rows apart by: "6" rows by their
// subtype, the notices as one, the others by their state.
std::string projectRowVariant(const MessageInfo& row);
// The variants under which a kind's rows are registered ("stage" for the
// task stages, "notice" for the room notices; the state for the others).
inline constexpr std::string_view kStageVariant = "stage";
inline constexpr std::string_view kNoticeVariant = "notice";
// The states drawn as room notices.
const std::vector<std::string>& projectNoticeStates();

// Heights of the project-flow rows.
inline constexpr double kTaskStageHeight = 140;  // 160 under a date line
inline constexpr double kFlowCellHeight = 120;
inline constexpr double kAssignTaskCellHeight = 120;
inline constexpr double kBusinessProgressCellHeight = 150;
double projectRowHeight(ProjectRowKind kind, const MessageInfo& row,
                        const chatcore::ChatRowMetrics& metrics);

// Project states of the room.
inline constexpr std::string_view kProjectClosed = "3";    // the rating is due
inline constexpr std::string_view kProjectFinished = "4";  // no more input

// The room's project state after a project step: a closing notice (subtype
// "1": state "1" closed, "2" finished) as it comes live, or the stored
// business row's state ("7" closed, "8" finished). A task stage (subtype
// "6") numbers its stages in the state and never changes the project.
std::optional<std::string> projectStateAfter(std::string_view subtype, std::string_view state);

enum class ProjectPanelItem { kPictureOrVideo, kScanCode, kLocation, kEvaluation };

// The function panel's items: none once the project is finished; the
// evaluation too for the creator while the rating is offered.
std::vector<ProjectPanelItem> projectPanelItems(std::string_view projectState, bool ratingOffered,
                                                bool isCreator);
// The input bar shows until the project is finished.
inline bool projectInputShows(std::string_view projectState) {
    return projectState != kProjectFinished;
}
// The rating is offered while the project is closed.
inline bool projectRatingOffered(std::string_view projectState) {
    return projectState == kProjectClosed;
}

}  // namespace projectroom
