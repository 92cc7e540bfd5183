/*
 * Wires the project room to the app: room syncs, the end-item request, the task-stage row, the
 * stage strip and the screens its buttons open. makeProjectRoom gathers these as dependencies and
 * takes the button routes from projectRoomLinks, whose makers each build a new project context
 * when called. The makers hold the app by reference, so it must outlive the room and what it
 * opens.
 */
#include "shell/AppProjectRoom.h"

#include "app/MySingleton.h"
#include "chat/screen/IMInfoViewController.h"
#include "chat/screen/project/BusinessProgressCell.h"
#include "net/JsonRpcMethods.h"
#include "projects/cells/TDNPTaskCell.h"
#include "projects/detail/TDItemDetailViewController.h"
#include "projects/detail/TDStatusView.h"
#include "projects/feedback/TDFeedbackListViewController.h"
#include "projects/tasks/TDNPTaskDetailViewController.h"
#include "projects/tasks/TDTaskListViewController.h"
#include "shell/AppExpertScreens.h"
#include "shell/AppProcessScreens.h"

namespace shell {

namespace {

// Made anew for each screen, so no two project screens share a context object.
projects::ProjectContext projectContext(MySingleton& app) {
    projects::ProjectContext context;
    context.app = &app;
    context.makePersonCard = [&app](const std::string& mobile) {
        return makePersonCard(app, mobile);
    };
    // A project drawn without the stage strip shows the room's five-step line.
    context.makeProgressLine = [](const ui::Rect& frame, const std::string& status) {
        return std::make_shared<BusinessOdrerProgressLineView>(frame, status);
    };
    return context;
}

}  // namespace

ProjectRoomLinks projectRoomLinks(MySingleton& app) {
    ProjectRoomLinks links;
    links.makeTaskList = [&app](const std::string& circle) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<projects::TDTaskListViewController>(projectContext(app), circle);
    };
    links.makeItemDetail = [&app](const std::string& circle) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<projects::TDItemDetailViewController>(projectContext(app), circle);
    };
    // The room's task-stage rows are business tasks, named with the stage
    // the row says.
    links.makeTaskDetail = [&app](const std::string& task,
                                  const std::string& stage) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<projects::TDNPTaskDetailViewController>(projectContext(app), task, stage);
    };
    // Opens the same screen as the task-stage row, but with an empty stage, since this entry knows
    // only the task.
    links.makeBusinessTaskDetail = [&app](const std::string& task) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<projects::TDNPTaskDetailViewController>(projectContext(app), task,
                                                                         std::string());
    };
    links.makeMonthlyFeedback = [&app](const std::string& circle) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<projects::TDFeedbackListViewController>(projectContext(app), circle);
    };
    return links;
}

std::shared_ptr<ui::ViewController> makeProjectRoom(MySingleton& app,
                                                    ICTIMViewController::Opening opening) {
    // Tested before anything is built and before the opening is moved away below; callers get null
    // for an opening without a room.
    if (!opening.opensRoom())
        return nullptr;
    ICTIMViewController::Dependencies deps;
    deps.app = &app;
    deps.queryRoomMembers = IMInfoViewController::roomMemberQuery();
    deps.syncRoomHistory = IMInfoViewController::roomHistorySync();
    // The request is a copy of the room's body, so nothing done to it on the way reaches the
    // room's own.
    deps.endItem = [](const foundation::Json& body, auto reply) {
        foundation::Json request = body;
        JsonRpcMethods::instance().TDEndItem(request, std::move(reply));
    };
    deps.links = projectRoomLinks(app);
    // openTask belongs to this one row and is moved along with it.
    deps.taskStageCell = [](const MessageInfo& row, std::function<void()> openTask)
        -> std::shared_ptr<ui::TableViewCell> {
        return projects::TDNPTaskCell::roomRow(row, std::move(openTask));
    };
    deps.stageStrip = [](const ui::Rect& frame) -> std::shared_ptr<ProjectStageStrip> {
        return std::make_shared<projects::TDStatusView>(frame);
    };
    // Both are moved last, when nothing here reads them any more.
    return std::make_shared<ICTIMViewController>(std::move(opening), std::move(deps));
}

}  // namespace shell
