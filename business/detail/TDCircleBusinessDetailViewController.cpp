/*
 * Fetches one business order and hands the reply to a detail view that draws it. Each appearance
 * sends a request for questionId_, so the id must be set before the screen is shown. A successful
 * reply goes through setBusinessDetailViewByInfo, which builds the view the first time and refills
 * the same one afterwards; a failed reply ends in an alert and leaves what was shown before. The
 * constructor fills in the services the caller left out.
 */
#include "business/detail/TDCircleBusinessDetailViewController.h"

#include "app/MySingleton.h"
#include "business/BusinessRooms.h"
#include "business/BusinessServer.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "questions/detail/TDQuestionDetailViewController.h"

namespace business {

using foundation::Json;

TDCircleBusinessDetailViewController::TDCircleBusinessDetailViewController(
    CircleBusinessDetailContext context)
    : context_(std::move(context)) {
    // The app is settled first because the default clip cache below is built from it.
    if (!context_.app)
        context_.app = &MySingleton::instance();
    if (!context_.server)
        context_.server = BusinessServer::jsonRpc();
    auto& services = context_.services;
    if (!services.voices)
        services.voices = questions::makeAppVoiceClipCache(*context_.app);
    if (services.downloadBase.empty())
        services.downloadBase = JsonRpcMethods::instance().addresses().fileDownload();
    if (!services.firstFrame) {
        services.firstFrame = [](const std::string& url, std::function<void(const ui::Image&)> done) {
            MySingleton::instance().getVideoThumbImageByUrl(url, std::move(done));
        };
    }
    if (!services.topViewController) {
        // Looked up at each call, since the screen is in no navigation controller yet while it is
        // being constructed.
        services.topViewController = [this]() -> ui::ViewController* {
            auto* nav = navigationController();
            return nav ? static_cast<ui::ViewController*>(nav) : this;
        };
    }
    setTitle("商机详情");
    setExtendsUnderTopBar(false);
}

void TDCircleBusinessDetailViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::white());
    setUpBackButton(*this, [this] { backToPushView(); });
}

void TDCircleBusinessDetailViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    initBusinessData();
}

void TDCircleBusinessDetailViewController::initBusinessData() {
    MySingleton* app = context_.app;
    if (auto prompts = app->userPrompts())
        prompts->appWaitingStart(foundation::localizedString("请稍候..."));
    // The reply may come after the screen has gone. The app is captured on its own, so the wait
    // still ends and a failure is still told then; only the filling needs the screen.
    auto weak = ui::alive(this);
    context_.server->call(
        BusinessServer::Call::kBusinessMessage, Json{{"question_id", questionId_}},
        [weak, app](const Json& reply, const foundation::Status& error) {
            if (auto prompts = app->userPrompts())
                prompts->appWaitingEnd();
            if (auto failure = businessFailure(reply, error)) {
                showBusinessAlert(*app, *failure);
                return;
            }
            if (auto self = weak.lock())
                self->setBusinessDetailViewByInfo(reply);
        });
}

void TDCircleBusinessDetailViewController::setBusinessDetailViewByInfo(const Json& reply) {
    setTitle(foundation::jsonMemberString(reply, "NAME_BUSINESS_NO").value_or(""));
    // Built on the first good reply, so detailView() stays null until then. Later replies refill
    // this view and keep its place in the hierarchy.
    if (!detailView_) {
        const ui::Rect bounds = view()->bounds();
        detailView_ = std::make_shared<CircleBusinessDetailView>(
            ui::Rect{0, 0, bounds.width(), bounds.height()}, context_.services);
        detailView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    }
    detailView_->setBusinessDetail(reply);
    if (!detailView_->superview())
        view()->addSubview(detailView_);
}

void TDCircleBusinessDetailViewController::backToPushView() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

}  // namespace business
