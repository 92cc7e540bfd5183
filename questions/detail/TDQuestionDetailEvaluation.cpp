// The detail's rating: the levels, the causes of the chosen level, the
// dissatisfaction panel, then either the closing with the rating or, for a
// closed question that may be rated again, the second rating; after closing
// a question the expert asked to close, the reward prompt.

#include "app/MySingleton.h"
#include "chat/parts/TextValue.h"
#include "messaging/questions/QuestionMessages.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/Alive.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animator.h"
#include "platform/ui/NavigationController.h"
#include "questions/chat/QuestionChatActions.h"
#include "questions/chat/QuestionChatServer.h"
#include "questions/chat/QuestionStatus.h"
#include "questions/chat/TDAwardViewController.h"
#include "questions/chat/UnSatisfiedView.h"
#include "questions/detail/TDQuestionDetailViewController.h"
#include "questions/lists/QuestionListServer.h"
#include "ui/controls/KRAlbumActionSheet.h"

namespace questions {

using foundation::Json;
using foundation::jsonMemberText;
using foundation::jsonMemberTextOr;

namespace {

struct FailureTexts {
    const char* network;
    const char* server;
    const char* refused;
};

// True for `status` "0"; otherwise the fitting alert is shown.
bool judge(MySingleton& app, const Json& reply, const foundation::Status& error,
           const FailureTexts& texts) {
    auto prompts = app.userPrompts();
    auto show = [&](const std::string& message) {
        if (prompts)
            prompts->showAlert({"温馨提示", message, std::nullopt, {"确定"}, 0}, nullptr);
    };
    // A reply no one can read is the server's failure, not the network's.
    if (!error.isOk()) {
        show(net::isNetworkFailure(error) ? texts.network : texts.server);
        return false;
    }
    const auto status = jsonMemberText(reply, "status");
    if (!status) {
        show(texts.server);
        return false;
    }
    if (*status == "0")
        return true;
    const auto desc = foundation::jsonMemberString(reply, "desc");
    show(desc && !desc->empty() ? *desc : std::string(texts.refused));
    return false;
}

}  // namespace

void TDQuestionDetailViewController::queryEndCaseRateList(const std::string& questionId) {
    waitingStart("正在处理");
    MySingleton* services = &app();
    context_.chatServer->queryEvaluationInfo(
        {{"question_id", questionId}, {"evaluationType", "question"}},
        [screen = ui::alive(this), services](const Json& reply, const foundation::Status& error) {
            if (auto prompts = services->userPrompts())
                prompts->appWaitingEnd();
            static const FailureTexts texts{
                "查询评价失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。",
                "查询评价失败，服务器异常。请稍后再试，或联系系统管理人员。",
                "查询评价失败，服务器或网络异常。请稍后再试，或联系系统管理人员。"};
            if (!judge(*services, reply, error, texts))
                return;
            if (auto self = screen.lock())
                self->showRateActionSheet(foundation::jsonMemberArray(reply, "evaluations"),
                                          jsonMemberTextOr(reply, "rule_score", ""));
        });
}

void TDQuestionDetailViewController::showRateActionSheet(const Json& evaluations,
                                                         const std::string& ruleScore) {
    auto sheet = std::make_shared<ui::ActionSheet>("");
    const std::vector<std::string> levels = fillRatingSheet(*sheet, evaluations);
    tdActionSheet_ = std::make_shared<KRAlbumActionSheet>();
    tdActionSheet_->setActionSheet(sheet);
    tdActionSheet_->setHandleSelectEvent(ui::whileAlive(this, [levels, ruleScore](TDQuestionDetailViewController& self,
                                                                                  int index) {
        if (index < 0 || index >= static_cast<int>(levels.size()))
            return;
        auto keep = std::move(self.tdActionSheet_);  // this block belongs to it
        self.getRestartGradeCauseOptions(levels[std::size_t(index)], ruleScore);
    }));
    tdActionSheet_->showInView(view());
}

void TDQuestionDetailViewController::getRestartGradeCauseOptions(const std::string& level,
                                                                 const std::string& ruleScore) {
    waitingStart("正在加载数据");
    MySingleton* services = &app();
    context_.chatServer->restartGradeCauseOptions(
        app().getUserMobile(), level,
        [screen = ui::alive(this), services, level, ruleScore](const Json& reply, const foundation::Status& error) {
            auto prompts = services->userPrompts();
            if (prompts)
                prompts->appWaitingEnd();
            auto show = [&](const char* message) {
                if (prompts)
                    prompts->showAlert({"温馨提示", message, std::nullopt, {"确定"}, 0}, nullptr);
            };
            if (!error.isOk()) {
                show("获取选项失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。");
                return;
            }
            // Whatever the status, a list of causes opens the panel.
            const Json& causes = foundation::jsonMember(reply, "cause_option");
            if (!causes.is_array()) {
                show("获取选项失败，服务器异常。请稍后再试，或联系系统管理人员。");
                return;
            }
            auto self = screen.lock();
            if (!self)
                return;
            self->gradeCauseOptions_ = causes;
            self->showReasonWhileEvaluationLevel(level, ruleScore);
        });
}

void TDQuestionDetailViewController::showReasonWhileEvaluationLevel(const std::string& level,
                                                                    const std::string& ruleScore) {
    const double w = view()->bounds().width();
    const double h = view()->bounds().height();
    auto panel = std::make_shared<UnSatisfiedView>(gradeCauseOptions_, level, ui::Rect{0, 0, w, h});
    panel->setFrame({0, w, w, h});
    view()->addSubview(panel);
    unSatisfiedView_ = panel;
    ui::Animator::animate(0.3, 0, ui::Animator::Curve::EaseOut,
                          [panel, w, h] { panel->setFrame({0, 0, w, h}); });
    panel->handleHiddenViewEvent = ui::whileAlive(
        this, [level, ruleScore](TDQuestionDetailViewController& self, std::string solved, std::string content,
                                 std::string option) {
            // The answers are this block's own copies: the panel goes now.
            auto keep = self.unSatisfiedView_;  // this block belongs to it
            self.removeUnSatisfiedView(false);
            if (jsonMemberTextOr(self.queStatusInfo_, "question_hasRcpj") == "1")
                self.evaluationTwiceWithType(level, solved, content, option);
            else
                self.submitEndRateType(level, solved, ruleScore, content, option);
        });
}

void TDQuestionDetailViewController::submitEndRateType(const std::string& level,
                                                       const std::string& solved,
                                                       const std::string& ruleScore,
                                                       const std::string& content,
                                                       const std::string& option) {
    const std::string owner = questionMember("create_phone_no");
    std::string expert = jsonMemberTextOr(queStatusInfo_, "handler_phone");
    if (expert.empty() || expert == messaging::questions::kLocationFiller)
        expert = "0";
    const Json params = {{"question_id", questionMember("question_id")},
                         {"question_operation", std::string(kOperationClose)},
                         {"question_owner_id", owner},
                         {"estimate_level", level},
                         {"estimator", owner},
                         {"type", "1"},
                         {"score", ruleScore},
                         {"expert", expert},
                         {"solve_type", solved},
                         {"cause_content", content},
                         {"cause_option", option}};
    waitingStart("正在处理");
    MySingleton* services = &app();
    context_.server->handleQuestion(params, [screen = ui::alive(this), services](const Json& reply,
                                                                                const foundation::Status& error) {
        if (auto prompts = services->userPrompts())
            prompts->appWaitingEnd();
        static const FailureTexts texts{
            "问题结案失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。",
            "问题结案失败，服务器异常。请稍后再试，或联系系统管理人员。",
            "问题结案失败，服务器或网络异常。请稍后再试，或联系系统管理人员。"};
        if (!judge(*services, reply, error, texts))
            return;
        auto self = screen.lock();
        if (!self)
            return;
        self->resetSelfMsgUnLook();
        if (jsonMemberTextOr(self->queStatusInfo_, "question_status") == "6")
            self->searchIsAbleAward();
        self->reloadQuestionDetailData();
    });
}

void TDQuestionDetailViewController::evaluationTwiceWithType(const std::string& level,
                                                             const std::string& solved,
                                                             const std::string& content,
                                                             const std::string& option) {
    (void)solved;  // the second rating carries no solved flag
    const Json params = {{"optype", "1"},
                         {"qid", questionMember("question_id")},
                         {"point", level},
                         {"expert", jsonMemberTextOr(queStatusInfo_, "handler_phone")},
                         {"cause_content", content},
                         {"cause_option", option}};
    waitingStart("正在处理");
    MySingleton* services = &app();
    context_.chatServer->evaluationTwice(params, [screen = ui::alive(this), services](
                                                     const Json& reply, const foundation::Status& error) {
        if (auto prompts = services->userPrompts())
            prompts->appWaitingEnd();
        static const FailureTexts texts{"评价失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。",
                                        "评价失败，服务器异常。请稍后再试，或联系系统管理人员。",
                                        "评价失败，服务器或网络异常。请稍后再试，或联系系统管理人员。"};
        if (!judge(*services, reply, error, texts))
            return;
        if (auto self = screen.lock()) {
            self->resetSelfMsgUnLook();
            self->reloadQuestionDetailData();
        }
    });
}

void TDQuestionDetailViewController::searchIsAbleAward() {
    waitingStart("请稍候...");
    const std::string questionId = jsonMemberTextOr(queStatusInfo_, "question_id");
    const std::string receiver = jsonMemberTextOr(queStatusInfo_, "applyclose_expert");
    auto weak = ui::alive(this);
    MySingleton* services = &app();
    auto server = context_.chatServer;
    server->queryRewardTotal([weak, services, server, questionId, receiver](
                                 const Json& reply, const foundation::Status& error) {
        auto prompts = services->userPrompts();
        if (prompts)
            prompts->appWaitingEnd();
        if (!error.isOk() || jsonMemberText(reply, "STATUS") != "0" || !prompts)
            return;
        const std::string total = jsonMemberTextOr(reply, "TOTAL", "");
        std::vector<std::string> amounts;
        for (const auto& item : foundation::jsonMemberArray(reply, "REWARD_OPTIONS"))
            if (auto value = jsonMemberText(item, "OPTION_VALUE"))
                amounts.push_back(*value);
        if (amounts.empty() || chatparts::integerValue(std::string_view(total)) <= 0 || receiver.empty())
            return;
        prompts->showAlert({"", "您有打赏金额，可打赏专家", "不了", {"去打赏"}, 0},
                           [weak, services, server, questionId, receiver, total, amounts](int index) {
                               auto screen = weak.lock();
                               auto* nav = screen ? screen->navigationController() : nullptr;
                               if (index != 1 || !nav)
                                   return;
                               auto award = std::make_shared<TDAwardViewController>(*services, server);
                               award->awardQuestionId = questionId;
                               award->receiverPhone = receiver;
                               award->haveMoney = total;
                               award->chooseMoneyArray = amounts;
                               nav->pushViewController(award, true);
                           });
    });
}

}  // namespace questions
