#include "notices/NoticeContext.h"

#include "app/MySingleton.h"
#include "net/AFNetworkManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"

namespace notices {

NoticeContext NoticeContext::resolved() const {
    NoticeContext out = *this;
    if (!out.app)
        out.app = &MySingleton::instance();
    if (!out.server)
        out.server = NoticeServer::jsonRpc();
    if (!out.center)
        out.center = &foundation::NotificationCenter::defaultCenter();
    if (!out.alert) {
        out.alert = [](const std::string& message, const std::string& button) {
            std::make_shared<ui::AlertView>("温馨提示", message,
                                            std::weak_ptr<ui::AlertViewDelegate>{}, button)
                ->show();
        };
    }
    if (!out.download) {
        out.download = [](const std::string& url, const std::string& folder,
                          const std::string& name, std::function<void(bool)> done) {
            net::AFNetworkManager::DownloadCallbacks callbacks;
            callbacks.success = [done](const http::Response&) { done(true); };
            callbacks.failure = [done](const foundation::Status&) { done(false); };
            net::AFNetworkManager::sharedDownloadManager().setDownloadWithURL(url, folder, name,
                                                                              std::move(callbacks));
        };
    }
    if (!out.opener)
        out.opener = out.app->documentOpener();
    if (out.noticeFolder.empty())
        out.noticeFolder = out.app->getTDNoticeLocalFileDocument();
    return out;
}

void leaveNoticeDetail(ui::ViewController& detail, const std::string& type,
                       foundation::NotificationCenter& center) {
    if (type == "1") {
        if (auto* nav = detail.navigationController())
            nav->popViewController(true);
        return;
    }
    center.post(kNewNoticeMessage);
    if (auto* nav = detail.navigationController())
        nav->dismissViewController(true);
    else
        detail.dismissViewController(true);
}

}  // namespace notices
