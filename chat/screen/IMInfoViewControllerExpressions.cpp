// The chat screen's animated expressions: the panel opened from the
// function panel's item, and the expressions picked in it sent as
// expression messages.

#include "app/MySingleton.h"
#include "chat/screen/IMInfoViewController.h"
#include "chat/screen/core/AppIMExpressionServices.h"
#include "platform/ui/View.h"

void IMInfoViewController::onClickShowExp() {
    if (!core_ || !core_->functionPanel())
        return;
    // One panel per screen: its selected category stays while the screen lives.
    if (!imExpressionView_) {
        if (!deps_.expressionServices)
            deps_.expressionServices = std::make_shared<chatcore::AppIMExpressionServices>(app_);
        imExpressionView_ = std::make_shared<IMExpressionView>(core_->functionPanel()->bounds(),
                                                               deps_.expressionServices);
        imExpressionView_->awakeFromNib();
        imExpressionView_->setDelegate_IM(this);
    }
    core_->coverFunctionPanel(imExpressionView_);
}

void IMInfoViewController::sendIMExpWithName(const std::string& name, const std::string& desc) {
    if (!core_)
        return;
    const auto result = core_->sender().sendPhrase(name, desc);
    if (result.outcome != chatcore::ChatSender::Outcome::Sent)
        chatShowAlert(chatcore::ChatSender::alertText(result.outcome));
}
