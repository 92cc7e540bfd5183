/*
 * Two read-only text screens built on the same full-screen text view. The expert screen shows text
 * it was given, while the department screen shows the department's name at once and replaces it
 * when a fetched description arrives. Both create the text view in loadView, which has to run
 * before viewDidLoad fills it.
 */
#include "experts/DescriptionViewControllers.h"

#include "experts/BackButton.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"

namespace experts {

using foundation::Json;

namespace {

// Installs the root view on the screen and returns the text view inside it. The flexible width and
// height keep the 10-point margin when the root is resized.
std::shared_ptr<ui::TextView> textScreen(ui::ViewController& screen) {
    auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
    root->setBackgroundColor(ui::Color::white());
    auto text = std::make_shared<ui::TextView>(root->bounds().insetBy(10, 10));
    text->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    text->setEditable(false);
    text->setFont(ui::Font::system(16));
    root->addSubview(text);
    screen.setView(root);
    return text;
}

}  // namespace

ExpertDesViewController::ExpertDesViewController(std::optional<std::string> title,
                                                 std::optional<std::string> text)
    : expTitle_(std::move(title)), exp_Des_(std::move(text)) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

void ExpertDesViewController::loadView() { textView_ = textScreen(*this); }

void ExpertDesViewController::viewDidLoad() {
    installBackButton(*this);
    // Only a missing title gets the default; an empty one is shown as it is. The text below falls
    // back when missing or empty.
    setTitle(expTitle_ ? *expTitle_ : foundation::localizedString("专家介绍"));
    textView_->setText(exp_Des_ && !exp_Des_->empty() ? *exp_Des_
                                                       : foundation::localizedString("暂无专家信息"));
}

TDDeptDescViewController::TDDeptDescViewController(std::shared_ptr<DeptDescHost> host, std::string deptId,
                                                   std::optional<std::string> titleStr)
    : host_(std::move(host)), deptId_(std::move(deptId)), titleStr_(std::move(titleStr)) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

void TDDeptDescViewController::loadView() { textView_ = textScreen(*this); }

void TDDeptDescViewController::viewDidLoad() {
    installBackButton(*this);
    if (titleStr_)
        setTitle(*titleStr_);
    // Stays on screen if the fetch fails or brings an empty description.
    textView_->setText(host_->departmentName(deptId_));
    host_->showWaiting(foundation::localizedString("请稍候..."));
    // The block holds the host strongly but the screen weakly: popping the screen does not keep it
    // alive, yet the waiting sign is still taken down. The text view is touched only after the
    // weak pointer locks.
    host_->fetchDescription(deptId_, [host = host_, screen = ui::alive(this)](
                                         const Json& reply, const foundation::Status& error) {
        host->endWaiting();
        // A reply without a status (or with one of the wrong type) is the
        // server's fault, never the network's, and never shows its "desc".
        const net::ReplyVerdict verdict = net::checkReply(reply, error);
        if (verdict.ok()) {
            // A missing `d_desc` counts as empty, which is no error: the name stays and no alert
            // appears.
            const std::string desc = foundation::jsonMemberString(reply, "d_desc").value_or("");
            if (auto self = screen.lock(); self && !desc.empty())
                self->textView_->setText(desc);
            return;
        }
        const std::string message = verdict.message(net::kNetworkFailureText, net::kServerBusyText);
        // The alert shows even when the screen has gone.
        host->alert(foundation::localizedString("温馨提示"), foundation::localizedString(message),
                    foundation::localizedString("确认"));
    });
}

}  // namespace experts
