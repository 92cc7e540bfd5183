/*
 * Completes a partly filled context with the app's own services and screens, and gives the screens
 * short ways to prompt the user. resolved() works on a copy and fills a member only when it is
 * empty, so whatever a caller has set stays in force. The prompt helpers do nothing when no
 * prompts are set. alertFailure() turns a failed call into one text and sends it down the same
 * path as a plain alert.
 */
#include "community/CommunityContext.h"

#include "app/MySingleton.h"
#include "app/services/UserPrompts.h"
#include "community/detail/TDSQuareDetailViewController.h"
#include "community/forum/TDAddQuestionViewController.h"
#include "community/forum/TalkListScreen.h"
#include "net/AFNetworkManager.h"
#include "net/JsonRpcMethods.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"

namespace community {

CommunityContext CommunityContext::resolved() const {
    CommunityContext c = *this;
    // The app comes first because the defaults and the prompts below are read through it.
    if (!c.app)
        c.app = &MySingleton::instance();
    if (!c.server)
        c.server = CommunityServer::jsonRpc();
    if (!c.defaults)
        c.defaults = &c.app->userDefaults();
    if (!c.prompts)
        c.prompts = c.app->userPrompts();
    if (!c.center)
        c.center = &foundation::NotificationCenter::defaultCenter();
    // This factory and the ones below take the context as an argument and capture nothing, so a
    // stored function never points back at the local copy `c`.
    if (!c.makeSquareDetail)
        c.makeSquareDetail = [](const CommunityContext& context, const std::string& questionId) {
            auto detail = std::make_shared<TDSQuareDetailViewController>(context);
            detail->setQuestionId(questionId);
            return std::static_pointer_cast<ui::ViewController>(detail);
        };
    if (!c.makeForumTab)
        c.makeForumTab = [](const CommunityContext& context) -> std::shared_ptr<ui::ViewController> {
            return std::make_shared<TDChatViewController>(context);
        };
    if (!c.makeNewPost)
        c.makeNewPost = [](const CommunityContext& context) -> std::shared_ptr<ui::ViewController> {
            return std::make_shared<TDAddQuestionViewController>(context);
        };
    // The list ends through either queue callback, so `listDone` is copied into both; success
    // reaches it as an ok status, failure as the error.
    if (!c.upload)
        c.upload = [](const foundation::Json& objects, UploadedFile fileDone,
                      std::function<void(const foundation::Status&)> listDone) {
            net::AFNetworkManager::UploadCallbacks callbacks;
            callbacks.objSuccess = std::move(fileDone);
            callbacks.queueSuccess = [listDone] { listDone(foundation::Status::ok()); };
            callbacks.queueFailure = [listDone](const foundation::Status& error) { listDone(error); };
            net::AFNetworkManager::sharedUploadManager().setUploadObjs(objects, std::move(callbacks));
        };
    // The address is looked up at each call, not once when the context is resolved.
    if (!c.fileDownloadBase)
        c.fileDownloadBase = [] { return JsonRpcMethods::instance().addresses().fileDownload(); };
    if (!c.makeMyPosts)
        c.makeMyPosts = [](const CommunityContext& context) -> std::shared_ptr<ui::ViewController> {
            return std::make_shared<TDMyChatViewController>(context);
        };
    return c;
}

std::string CommunityContext::mobile() const { return app ? app->getUserMobile() : std::string(); }

void CommunityContext::alert(const std::string& message) const { alert("温馨提示", message); }

// The title goes through the localized strings here, but the message is shown as given, so a
// caller localizes it first.
void CommunityContext::alert(const std::string& title, const std::string& message) const {
    if (prompts)
        prompts->showAlert({foundation::localizedString(title), message,
                            foundation::localizedString("确定"), {}, 0},
                           nullptr);
}

void CommunityContext::toast(const std::string& text) const {
    if (prompts)
        prompts->showHint(text);
}

void CommunityContext::waitingStart(const std::string& text) const {
    if (prompts)
        prompts->appWaitingStart(text);
}

void CommunityContext::waitingEnd() const {
    if (prompts)
        prompts->appWaitingEnd();
}

void CommunityContext::alertFailure(const foundation::Json& reply,
                                    const foundation::Status& error) const {
    const net::ReplyVerdict verdict = net::checkReply(reply, error);
    const std::string busy = foundation::localizedString(net::kServerBusyText);
    // Called for a reply the screen could not use: never an empty alert.
    alert(verdict.ok() ? busy
                       : verdict.message(foundation::localizedString(net::kNetworkFailureText), busy));
}

}  // namespace community
