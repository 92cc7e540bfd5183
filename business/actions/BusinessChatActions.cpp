/*
 * Carries out two chat actions, told apart by their string: "flow" pushes a track screen, and
 * "close" starts a chain from rating sheet to finish request to updated chat. Other strings do
 * nothing. The chain crosses two waits, for the user's choice and for the server's reply, and the
 * host is held over both through ui::Alive, not as a bare reference. The installed hook owns the
 * actions object, which in turn holds the sheet while it is up.
 */
#include "business/actions/BusinessChatActions.h"

#include "app/MySingleton.h"
#include "business/BusinessServer.h"
#include "business/TDBusiness.h"
#include "business/track/TDBusHistoryViewController.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/KRAlbumActionSheet.h"

namespace business {

using foundation::Json;
using foundation::localizedString;

BusinessChatActions::BusinessChatActions(BusinessChatDependencies deps) : deps_(std::move(deps)) {
    // Dependencies left null fall back to the app's own, so the methods below use both without
    // checking them.
    if (!deps_.app)
        deps_.app = &MySingleton::instance();
    if (!deps_.server)
        deps_.server = BusinessServer::jsonRpc();
}

void BusinessChatActions::handle(chatcore::ChatWorkItemHost& host, const std::string& action) {
    if (action == "flow") {
        auto track = std::make_shared<TDBusHistoryViewController>(*deps_.app, deps_.server);
        track->businessId = host.workItem().businessId;
        // Without a navigation controller there is nowhere to push, and the track is simply
        // dropped.
        if (auto* nav = host.workItemScreen().navigationController())
            nav->pushViewController(std::move(track), true);
    } else if (action == "close") {
        showActionView(host);
    }
}

void BusinessChatActions::showActionView(chatcore::ChatWorkItemHost& host) {
    auto sheet = std::make_shared<ui::ActionSheet>("");
    const ChoiceList titles = TDBusiness::instance().getStatusAry();
    // Stops one short of the end, because the last title becomes the cancel button. Six titles
    // give rating buttons 0 to 4 and cancel at 5, the order ratingLevelOfButton counts on.
    for (std::size_t i = 0; i + 1 < titles.size(); ++i)
        sheet->addButtonWithTitle(localizedString(titles[i]));
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(localizedString(titles.back())));
    sheet_ = std::make_shared<KRAlbumActionSheet>();
    sheet_->setActionSheet(sheet);
    // Weak, because this object owns sheet_ and sheet_ owns the handler: a strong reference would
    // be a cycle that is never freed.
    auto weak = ui::alive(this);
    // The host is the screen: gone with it.
    ui::Alive<chatcore::ChatWorkItemHost> chat(host.workItemScreen().shared_from_this(), &host);
    sheet_->setHandleSelectEvent(chat.bind([weak](chatcore::ChatWorkItemHost& target, int index) {
        auto self = weak.lock();
        if (!self)
            return;
        // The move also empties sheet_, so currentSheet() returns null from here on, after a
        // cancel too.
        auto keep = std::move(self->sheet_);  // this block belongs to it
        if (auto level = ratingLevelOfButton(index))
            self->endBusinessAction(target, *level);
    }));
    sheet_->showInView(host.workItemScreen().view());
}

void BusinessChatActions::endBusinessAction(chatcore::ChatWorkItemHost& host,
                                            const std::string& level) {
    // The reply handler captures this pointer and not the actions object, so a reply may come
    // after that object is gone.
    MySingleton* app = deps_.app;
    if (auto prompts = app->userPrompts())
        prompts->appWaitingStart(localizedString("加载中..."));
    const chatcore::ChatWorkItem& item = host.workItem();
    ui::Alive<chatcore::ChatWorkItemHost> chat(host.workItemScreen().shared_from_this(), &host);
    deps_.server->call(
        BusinessServer::Call::kApplyFinishOrFinsh,
        Json{{"oper_type", "18"},
             {"com_level", level},
             {"business_id", item.businessId},
             {"sj_type", item.businessType}},
        [app, chat](const Json& reply, const foundation::Status& error) {
            // The waiting view comes down before the outcome is looked at, so failure, success and
            // a vanished chat all end it.
            auto prompts = app->userPrompts();
            if (prompts)
                prompts->appWaitingEnd();
            if (auto failure = businessFailure(reply, error, "desc")) {
                if (prompts)
                    prompts->showAlert({localizedString("温馨提示"), *failure,
                                        localizedString("确定"), {}, 0},
                                       nullptr);
                return;
            }
            if (prompts)
                prompts->showHint(localizedString("评价成功"));
            // The host is the screen: gone with it.
            auto target = chat.lock();
            if (!target)
                return;
            // Both fields are set before workItemChanged(), so the host already finds the new
            // state when it is told.
            target->workItem().isReload = true;
            target->workItem().queState = "18";
            target->workItemChanged();
        });
}

std::shared_ptr<ui::ActionSheet> BusinessChatActions::currentSheet() const {
    return sheet_ ? sheet_->actionSheet() : nullptr;
}

std::shared_ptr<BusinessChatActions> installBusinessChatActions(BusinessChatDependencies deps) {
    auto actions = std::make_shared<BusinessChatActions>(std::move(deps));
    // The captured shared_ptr keeps the actions alive for as long as the hook is set. Assigning
    // replaces the handler that was there.
    chatcore::workItemHooks().business =
        [actions](chatcore::ChatWorkItemHost& host, const std::string& action, const std::string&,
                  const foundation::Json&) { actions->handle(host, action); };
    return actions;
}

}  // namespace business
