#pragma once
// The business screens as the running app opens them: the new opportunity
// form (presented, from the found page and the home launcher), the business
// list with the forms of both services behind its rows, their rooms, and
// the leader's invitations.

#include <memory>
#include <string>

#include "chat/parts/IMListViewController.h"
#include "platform/ui/ViewController.h"

class MySingleton;

namespace shell {

// "提商机": the second service's new form, presented as the root of a navigation.
std::shared_ptr<ui::ViewController> makeNewBusiness(MySingleton& app);
// "商机单", pushed on the found page's navigation.
std::shared_ptr<ui::ViewController> makeBusinessList(MySingleton& app,
                                                     IMListViewController::Dependencies lists);
// "邀请审核", the leader's invitations: pushed from the found page, or
// (`modal`) the root of a presented navigation for the invitation notice.
std::shared_ptr<ui::ViewController> makeInviteList(MySingleton& app, bool modal);
// "商机详情", a circle's business order, pushed from the question lists.
std::shared_ptr<ui::ViewController> makeCircleBusinessDetail(MySingleton& app,
                                                             const std::string& questionId);

}  // namespace shell
