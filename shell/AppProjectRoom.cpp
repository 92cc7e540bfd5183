#include "shell/AppProjectRoom.h"

#include "app/MySingleton.h"
#include "chat/screen/IMInfoViewController.h"
#include "net/JsonRpcMethods.h"
#include "shell/AppProcessScreens.h"

namespace shell {

ProjectRoomLinks projectRoomLinks() {
    auto standIn = [](const char* className, const char* title) {
        return [className, title](const std::string&) { return placeholderScreen(className, title, false); };
    };
    ProjectRoomLinks links;
    links.makeTaskList = standIn("TDTaskListViewController", "任务列表");
    links.makeItemDetail = standIn("TDItemDetailViewController", "项目详情");
    links.makeTaskDetail = standIn("TDNPTaskDetailViewController", "任务详情");
    links.makeBusinessTaskDetail = standIn("TDBusinessTaskDetailViewController", "任务详情");
    links.makeMonthlyFeedback = standIn("TDMonthlyFeedbackViewController", "月度反馈");
    return links;
}

std::shared_ptr<ui::ViewController> makeProjectRoom(MySingleton& app,
                                                    ICTIMViewController::Opening opening) {
    ICTIMViewController::Dependencies deps;
    deps.app = &app;
    deps.queryRoomMembers = IMInfoViewController::roomMemberQuery();
    deps.syncRoomHistory = IMInfoViewController::roomHistorySync();
    deps.endItem = [](const foundation::Json& body, auto reply) {
        foundation::Json request = body;
        JsonRpcMethods::instance().TDEndItem(request, std::move(reply));
    };
    deps.links = projectRoomLinks();
    return std::make_shared<ICTIMViewController>(std::move(opening), std::move(deps));
}

}  // namespace shell
