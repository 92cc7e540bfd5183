/*
 * Carries out what a question chat's buttons ask for: cancel, close, urge, reopen, rate and show
 * the flow. The hook set by `installQuestionChatActions` passes an action name to
 * `TDQuestionsHandle`, which picks the handler. The four question operations go through `request`,
 * and a success handler may write the new state with `storeOutcome`. Rating a question is a chain:
 * levels, sheet, causes, panel, and then back through `td_endCase`. Replies may come after the
 * chat is gone, so server callbacks hold this object strongly and the chat weakly.
 */
#include "questions/chat/QuestionChatActions.h"

#include <charconv>

#include "app/MySingleton.h"
#include "chat/screen/IMInfoFunctionItems.h"
#include "chat/screen/core/ChatCore.h"
#include "messaging/questions/QuestionMessages.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "questions/chat/QuestionChatServer.h"
#include "questions/chat/QuestionStatus.h"
#include "questions/chat/TDAwardViewController.h"
#include "questions/chat/TDExpertFlowViewController.h"
#include "questions/chat/TDQuestionFlowViewController.h"
#include "questions/chat/UnSatisfiedView.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/KRAlbumActionSheet.h"

namespace questions {

using foundation::jsonMemberText;
using foundation::jsonMemberTextOr;

// Each operation keeps one static set of these; the three texts separate no connection, an
// unreadable reply and a server that said no.
struct QuestionChatActions::Texts {
    const char* network;
    const char* server;
    const char* refusal;
    // A refusal shows the reply's `desc` when it has one.
    bool showDesc = true;
    // The alerts offer "取消" besides "确定".
    bool withCancel = false;
};

namespace {

constexpr const char* kWorking = "正在处理中...";

// Reads the leading whole number only: "12.5" gives 12, while empty text, "abc" and a number too
// large all give 0.
long long integerValue(const std::string& text) {
    long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Answered or cancelled: the chat takes nothing more.
bool hasEnded(const std::string& state) {
    // "3" and "5" are the states that closing and cancelling store when the reply names none.
    return state == "3" || state == "5";
}

// No expert: nothing, the empty text or the no-expert word.
bool isNoExpert(const std::string& expert) {
    return expert.empty() || expert == messaging::questions::kLocationFiller;
}

}  // namespace

// A dependency left empty falls back to the app's own. The store is kept as a function and asked
// at each use, and its users check the result for null.
QuestionChatActions::QuestionChatActions(QuestionChatDependencies deps)
    : app_(deps.app ? *deps.app : MySingleton::instance()),
      server_(deps.server ? std::move(deps.server) : makeAppQuestionChatServer()),
      store_(deps.store ? std::move(deps.store)
                        : std::function<std::shared_ptr<IMDBAction>()>([] { return IMDBAction::instance(); })) {}

std::shared_ptr<QuestionChatActions> installQuestionChatActions(QuestionChatDependencies deps) {
    // Must be held by a shared pointer, because the handlers call `shared_from_this`. The hook's
    // copy keeps the object alive after the caller lets go, and a later install replaces it.
    auto actions = std::make_shared<QuestionChatActions>(std::move(deps));
    chatcore::workItemHooks().questions = [actions](chatcore::ChatWorkItemHost& host,
                                                   const std::string& action,
                                                   const std::string& target,
                                                   const foundation::Json& info) {
        actions->TDQuestionsHandle(host, action, target, info);
    };
    return actions;
}

// An action name that matches nothing is ignored, and `td_rate` is accepted but does nothing.
// `info` matters only to closing, reopening and rating.
void QuestionChatActions::TDQuestionsHandle(Host& host, const std::string& action,
                                            const std::string& target, const Json& info) {
    (void)target;  // the chat's own room
    if (action == "td_cancelBusiness")
        ex_handleTDCancelBusiness(host);
    else if (action == "td_endCase")
        ex_handleTDEndCase(host, info);
    else if (action == "td_drive")
        ex_driveTDBusiness(host);
    else if (action == "td_rate")
        return;
    else if (action == "td_ReopenQuestion")
        reopenTDQuestion(host, info);
    else if (action == "td_rateExpert")
        rateTDExpert(host, info);
    else if (action == "td_flow")
        gotoFlow(host);
}

foundation::Json QuestionChatActions::td_QuestionsInfoByType(Host& host, std::string_view code) {
    Json params = {{"question_id", host.workItem().queId},
                   {"question_operation", std::string(code)},
                   {"question_owner_id", app_.getUserMobile()}};
    // Closing also names who rates and who is rated; the expert may be empty here, and
    // `ex_handleTDEndCase` fills that in.
    if (code == kOperationClose) {
        params["estimator"] = app_.getUserMobile();
        params["expert"] = TDGetHandleQuestionExpert(host);
        params["type"] = "1";
    }
    return params;
}

std::string QuestionChatActions::TDGetHandleQuestionExpert(Host& host) {
    const std::string& expert = host.workItem().firstExp;
    // `rfind` from position 0 tests for a prefix: a `firstExp` that begins with the department
    // prefix comes back empty, so callers treat it as no expert.
    return expert.rfind(app_.getDeptIdPrefix(), 0) == 0 ? std::string() : expert;
}

// A button's index must match its place in `levels`, so the sheet has to come in without buttons,
// and entries that may not be clicked are left out of both. With three entries of which the second
// is not clickable, `levels` holds two and the cancel button gets index 2, just past its end.
std::vector<std::string> fillRatingSheet(ui::ActionSheet& sheet, const foundation::Json& evaluations) {
    std::vector<std::string> levels;
    for (const auto& entry : evaluations) {
        if (foundation::jsonMemberInteger(entry, "ISCANCLICK") != 1)
            continue;
        levels.push_back(jsonMemberTextOr(entry, "ESTIMATE_LEVEL", ""));
        sheet.addButtonWithTitle(foundation::jsonMemberString(entry, "EVALUATION_MSG").value_or(""));
    }
    sheet.setCancelButtonIndex(sheet.addButtonWithTitle("取消"));
    return levels;
}

// --- Requests ---

void QuestionChatActions::waitingStart(const std::string& text) {
    if (auto prompts = app_.userPrompts())
        prompts->appWaitingStart(text);
}

void QuestionChatActions::waitingEnd() {
    if (auto prompts = app_.userPrompts())
        prompts->appWaitingEnd();
}

void QuestionChatActions::alert(const std::string& message, std::optional<std::string> title,
                                const std::string& button) {
    if (auto prompts = app_.userPrompts())
        prompts->showAlert({title.value_or(""), message, std::nullopt, {button}, 0}, nullptr);
}

// Sends one operation and sorts the reply: transport or parse error, missing status, refusal, or
// status "0". Only the last calls `success`, and it does so even when the chat is gone, with a
// null host, so that the stored row can still be updated.
void QuestionChatActions::request(Host& host, const Json& params, const Texts& texts,
                                  std::function<void(Host*, const Json&)> success) {
    waitingStart(kWorking);
    auto self = shared_from_this();
    // Tied to the screen's lifetime, so `lock` yields null once the screen is gone; a plain
    // reference would dangle.
    ui::Alive<Host> target(host.workItemScreen().shared_from_this(), &host);
    server_->handleQuestion(params, [self, target, texts, success = std::move(success)](
                                        const Json& reply, const foundation::Status& error) {
        self->waitingEnd();
        auto fail = [&](const std::string& message) {
            auto prompts = self->app_.userPrompts();
            if (!prompts)
                return;
            if (texts.withCancel)
                prompts->showAlert({"温馨提示", message, "取消", {"确定"}, 0}, nullptr);
            else
                prompts->showAlert({"温馨提示", message, std::nullopt, {"确定"}, 0}, nullptr);
        };
        // A reply no one can read is the server's failure, not the network's.
        if (!error.isOk()) {
            fail(net::isNetworkFailure(error) ? texts.network : texts.server);
            return;
        }
        const auto status = jsonMemberText(reply, "status");
        if (!status) {
            fail(texts.server);
            return;
        }
        if (*status == "0") {
            auto living = target.lock();
            success(living.get(), reply);
            return;
        }
        const auto desc = texts.showDesc ? foundation::jsonMemberString(reply, "desc") : std::nullopt;
        // An empty `desc` counts as none, so the user does not get a blank alert.
        fail(desc && !desc->empty() ? *desc : std::string(texts.refusal));
    });
}

// A snapshot taken before the request goes out. It holds both the chat's state and the stored one,
// because `storeOutcome` compares the first while the chat lives and the second when it is gone.
QuestionChatActions::Question QuestionChatActions::questionOf(Host& host) {
    Question question{host.workItem().queId, host.workItem().imJID, host.workItem().queState,
                      std::nullopt};
    if (auto db = store_())
        question.askedStored = db->TDGetQuestionsHandleStatusByJID(question.room, question.id);
    return question;
}

// Returns false and writes nothing when the state changed while the request was out. Asked in "2",
// with a notice that set "3" in the meantime, the reply is dropped; still "2", the reply's state
// is written, or `known` if it has none.
bool QuestionChatActions::storeOutcome(Host* host, const Question& question, const Json& reply,
                                       const std::string& known) {
    auto db = store_();
    // A room notice that came while the request was out has moved the state
    // on: what it set is newer than the reply's.
    const bool movedOn = host ? host->workItem().queState != question.askedState
                              : db && db->TDGetQuestionsHandleStatusByJID(
                                          question.room, question.id) != question.askedStored;
    if (movedOn)
        return false;
    // A reply without its status keeps what the operation is known to have
    // done; an empty state would read as open.
    auto status = jsonMemberText(reply, "question_status");
    const std::string state = status && !status->empty() ? *status : known;
    if (host) {
        // The work item and the core's conversation each hold the state, so both change together.
        host->workItem().queState = state;
        host->workItemCore().conversation().queState = state;
    }
    // Runs without a living chat too, so the stored question does not stay in its old state.
    if (db)
        db->TDUpdateHandleStatusForQuestions(question.id, state, question.room);
    return true;
}

// --- The operations ---

void QuestionChatActions::ex_handleTDCancelBusiness(Host& host) {
    // The false in the texts means the server's `desc` is not shown: a refused cancel uses the
    // fixed words. Its alerts also carry a cancel button.
    static const Texts texts{"问题撤单失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。",
                             "问题撤单失败，服务器异常。请稍后再试，或联系系统管理人员。",
                             "问题撤单失败，服务器或网络异常。请稍后再试，或联系系统管理人员。",
                             false, true};
    auto self = shared_from_this();
    request(host, td_QuestionsInfoByType(host, kOperationCancel), texts,
            [self, question = questionOf(host)](Host* h, const Json& reply) {
                if (auto prompts = self->app_.userPrompts())
                    prompts->showHint("撤单成功");
                // A notice that moved the state on closes the chat only
                // when it says the question ended.
                const bool taken = self->storeOutcome(h, question, reply, "5");
                if (h && (taken || hasEnded(h->workItem().queState)))
                    h->workItemClosed();
            });
}

// Closes the question with the rating gathered by the sheet and the panel. `rate` and `score` go
// out as empty text when absent, whereas absent solve and cause fields are left out.
void QuestionChatActions::ex_handleTDEndCase(Host& host, const Json& rating) {
    static const Texts texts{"问题结案失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。",
                             "问题结案失败，服务器异常。请稍后再试，或联系系统管理人员。",
                             "问题结案失败，服务器或网络异常。请稍后再试，或联系系统管理人员。"};
    Json params = td_QuestionsInfoByType(host, kOperationClose);
    // The server gets "0" for no expert, whether the id was empty, a department or the filler.
    if (isNoExpert(jsonMemberTextOr(params, "expert", "")))
        params["expert"] = "0";
    params["estimate_level"] = jsonMemberTextOr(rating, "rate", "");
    for (const char* key : {"solve_type", "cause_content", "cause_option"})
        if (auto value = jsonMemberText(rating, key))
            params[key] = *value;
    params["score"] = jsonMemberTextOr(rating, "score", "");
    // Names a chat message to take away, but only once the server has accepted the closing, so a
    // failed attempt leaves it in place.
    const auto removed = jsonMemberText(rating, "B_End");
    // The closing notice may come before the reply and move the state on:
    // the state the closing was asked in decides the reward.
    const bool applied = host.workItem().queState == "2";
    auto self = shared_from_this();
    request(host, params, texts, [self, removed, applied, question = questionOf(host)](Host* h, const Json& reply) {
        if (h && removed)
            h->workItemRemoveMessage(*removed);
        // Closed after the expert applied for it: the expert may be rewarded.
        if (h && applied)
            self->searchIsAbleAward(*h);
        const bool taken = self->storeOutcome(h, question, reply, "3");
        if (auto prompts = self->app_.userPrompts())
            prompts->showHint("结案成功");
        // Closing the chat is the last step, because removing the message and starting the reward
        // query need the living chat.
        if (h && (taken || hasEnded(h->workItem().queState)))
            h->workItemClosed();
    });
}

void QuestionChatActions::ex_driveTDBusiness(Host& host) {
    static const Texts texts{"问题催单失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。",
                             "问题催单失败，服务器异常。请稍后再试，或联系系统管理人员。",
                             "问题催单失败，服务器或网络异常。请稍后再试，或联系系统管理人员。"};
    // Refused here without a server call, since there is no one to urge yet.
    if (isNoExpert(TDGetHandleQuestionExpert(host))) {
        alert("当前尚未分配处理人不能催单", "温馨提示", "取消");
        return;
    }
    auto self = shared_from_this();
    request(host, td_QuestionsInfoByType(host, kOperationUrge), texts, [self](Host*, const Json&) {
        if (auto prompts = self->app_.userPrompts())
            prompts->showHint("催单成功");
    });
}

void QuestionChatActions::reopenTDQuestion(Host& host, const Json& info) {
    static const Texts texts{"问题重开失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。",
                             "问题重开失败，服务器异常。请稍后再试，或联系系统管理人员。",
                             "问题重开失败，服务器或网络异常。请稍后再试，或联系系统管理人员。"};
    auto self = shared_from_this();
    // Unlike the other operations this one sends `info` itself as the parameters, so whatever the
    // server needs must already be in it; a value that is no object becomes an empty object.
    request(host, info.is_object() ? info : Json::object(), texts,
            [self, question = questionOf(host)](Host* h, const Json& reply) {
                // The stored row learns the reopening here too, so the question
                // leaves the closed list even before the room's notice comes.
                // Whoever set the state last, the chat offers the actions of
                // the state it now has.
                self->storeOutcome(h, question, reply, "0");
                if (h)
                    h->workItemChanged();
            });
}

// --- The rating ---

void QuestionChatActions::rateTDExpert(Host& host, const Json& info) {
    // Two kinds of chat can be rated: a question's, once it is dispatched, and an expert group's.
    // Any other returns without a word.
    const auto& item = host.workItem();
    if (!item.isShowQuestionMsg) {
        // An expert group's chat rates its expert; no other chat rates.
        if (item.imViewType == IMChatOpening::kExpertGroup)
            queryEndCaseRateList(host, info);
        return;
    }
    if (chatscreen::isAwaitingDispatch(item.queState)) {
        alert("您的问题尚未分配给服务台，如果需要撤消提问，请选择“撤单”操作。");
        return;
    }
    queryEndCaseRateList(host, info);
}

// First step of rating: asks for the levels on offer. Question chats ask by question id and expert
// groups by room id, and the same flag later decides in `showRateActionSheet` where the choice
// goes.
void QuestionChatActions::queryEndCaseRateList(Host& host, const Json& info) {
    waitingStart("正在处理");
    auto self = shared_from_this();
    ui::Alive<Host> target(host.workItemScreen().shared_from_this(), &host);
    const auto& item = host.workItem();
    const Json query = item.isShowQuestionMsg
                           ? Json{{"question_id", item.queId}, {"evaluationType", "question"}}
                           : Json{{"group_id", item.imJID}, {"evaluationType", "expert"}};
    server_->queryEvaluationInfo(query, [self, target, info](const Json& reply,
                                                            const foundation::Status& error) {
        self->waitingEnd();
        if (!error.isOk()) {
            self->alert("查询评价失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。");
            return;
        }
        const auto status = jsonMemberText(reply, "status");
        if (!status) {
            self->alert("查询评价失败，服务器异常。请稍后再试，或联系系统管理人员。");
            return;
        }
        if (*status != "0") {
            const auto desc = foundation::jsonMemberString(reply, "desc");
            self->alert(desc && !desc->empty()
                            ? *desc
                            : "查询评价失败，服务器或网络异常。请稍后再试，或联系系统管理人员。");
            return;
        }
        if (auto living = target.lock())
            self->showRateActionSheet(*living, foundation::jsonMemberArray(reply, "evaluations"),
                                      jsonMemberTextOr(reply, "rule_score", ""), info);
    });
}

// `levels` runs beside the buttons, so the index chosen gives the level. An expert group's rating
// is sent at once; a question's goes on to the causes first.
void QuestionChatActions::showRateActionSheet(Host& host, const Json& evaluations,
                                              const std::string& ruleScore, const Json& info) {
    auto sheet = std::make_shared<ui::ActionSheet>("");
    const std::vector<std::string> levels = fillRatingSheet(*sheet, evaluations);
    // The sheet is held by this object: its block holds it weakly.
    auto weak = ui::alive(this);
    ui::Alive<Host> chat(host.workItemScreen().shared_from_this(), &host);
    showSheet(host, sheet, chat.bind([weak, levels, ruleScore, info](Host& target, int index) {
        auto self = weak.lock();
        // The cancel button's index equals `levels.size()`, so this check also ends a cancelled
        // sheet.
        if (!self || index < 0 || index >= static_cast<int>(levels.size()))
            return;
        // Keeps the sheet alive until the block returns, while the member is already empty and
        // free for the next sheet.
        auto keep = std::move(self->tdActionSheet_);  // this block belongs to it
        const std::string level = levels[static_cast<std::size_t>(index)];
        if (!target.workItem().isShowQuestionMsg) {
            self->rateExpert(target, level, ruleScore);
            return;
        }
        Json rating = Json::object();
        if (auto cell = jsonMemberText(info, "B_End"))
            rating["B_End"] = *cell;
        rating["rate"] = level;
        rating["score"] = ruleScore;
        self->getRestartGradeCauseOptions(target, rating);
    }));
}

// Fetches the causes for the chosen level and passes `info` on unchanged, so level, score and
// `B_End` arrive at the panel step.
void QuestionChatActions::getRestartGradeCauseOptions(Host& host, const Json& info) {
    waitingStart("正在加载数据");
    auto self = shared_from_this();
    ui::Alive<Host> target(host.workItemScreen().shared_from_this(), &host);
    server_->restartGradeCauseOptions(
        app_.getUserMobile(), jsonMemberTextOr(info, "rate", ""),
        [self, target, info](const Json& reply, const foundation::Status& error) {
            self->waitingEnd();
            if (!error.isOk()) {
                self->alert("获取选项失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。");
                return;
            }
            // Whatever the status, a list of causes opens the panel; a
            // `cause_option` that is no list is none.
            const Json& causes = foundation::jsonMember(reply, "cause_option");
            if (!causes.is_array()) {
                self->alert("获取选项失败，服务器异常。请稍后再试，或联系系统管理人员。");
                return;
            }
            if (auto living = target.lock())
                self->showReasonWhileEvaluationLow(*living, info, causes);
        });
}

// Shows the panel over the chat's whole view and waits for its answer; the closing is sent from
// the handler, not from here.
void QuestionChatActions::showReasonWhileEvaluationLow(Host& host, const Json& info,
                                                       const Json& causes) {
    auto* root = host.workItemScreen().view();
    const double w = root->bounds().width();
    const double h = root->bounds().height();
    auto panel = std::make_shared<UnSatisfiedView>(causes, jsonMemberTextOr(info, "rate", ""),
                                                   ui::Rect{0, 0, w, h});
    panel->setFrame({0, w, w, h});
    root->addSubview(panel);
    host.setWorkItemPanel(panel);
    ui::Animator::animate(0.3, 0, ui::Animator::Curve::EaseOut,
                          [panel, w, h] { panel->setFrame({0, 0, w, h}); });
    auto self = shared_from_this();
    auto screen = host.workItemScreen().shared_from_this();
    // The handler is stored in the panel itself, so a strong pointer here would form a cycle and
    // the panel would never be freed.
    std::weak_ptr<UnSatisfiedView> weakPanel = panel;
    panel->handleHiddenViewEvent = ui::Alive<Host>(screen, &host).bind(
        [self, info, weakPanel](Host& target, std::string solved, std::string comment, std::string cause) {
            // Everything the closing needs is read before the panel goes.
            Json rating = info;
            rating["solve_type"] = std::move(solved);
            rating["cause_content"] = std::move(comment);
            rating["cause_option"] = std::move(cause);
            if (auto living = weakPanel.lock())
                living->removeFromSuperview();
            target.setWorkItemPanel(nullptr);
            // Re-enters the dispatcher as if the chat had asked to close, now with a rating that
            // holds the level, score and causes.
            self->TDQuestionsHandle(target, "td_endCase", target.workItem().imJID, rating);
        });
}

// The expert group's rating is its end: once the server took it, the chat
// closes as a question's does.
void QuestionChatActions::rateExpert(Host& host, const std::string& level,
                                     const std::string& ruleScore) {
    // Copied, because the reply uses the room after the chat may be gone.
    const std::string room = host.workItem().imJID;
    Json rating = {{"type", "2"}, {"estimate_level", level}, {"group_id", room}, {"score", ruleScore}};
    // A room whose members are not known yet rates no one in particular.
    const std::string expert = jsonMemberTextOr(host.currentExpertAccInfo(), "mobile", "");
    if (!expert.empty())
        rating["expert"] = expert;
    waitingStart(kWorking);
    auto self = shared_from_this();
    ui::Alive<Host> target(host.workItemScreen().shared_from_this(), &host);
    server_->rateExpert(rating, [self, target, room, expert](const Json& reply,
                                                             const foundation::Status& error) {
        self->waitingEnd();
        if (!error.isOk()) {
            self->alert("找专家结案失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。", std::nullopt);
            return;
        }
        if (!reply.is_object() || reply.empty()) {
            self->alert("找专家结案失败，服务器或网络异常。请稍后再试，或联系系统管理人员", std::nullopt);
            return;
        }
        // A missing status is an empty optional, which never equals "0", so it fails here too.
        if (jsonMemberText(reply, "status") != "0") {
            self->alert("找专家结案失败，服务器异常。请稍后再试，或联系系统管理人员。", std::nullopt);
            return;
        }
        // Goes out without a callback: the closing does not wait for it. `expert` may be empty
        // here, though the rating itself leaves the key out in that case.
        self->server_->expertRateEnd({{"group_id", room}, {"expert", expert}});
        if (auto prompts = self->app_.userPrompts())
            prompts->showHint("结案成功");
        if (auto living = target.lock()) {
            living->workItem().isRateExpert = false;
            living->workItemClosed();
        }
    });
}

// --- After a closing ---

void QuestionChatActions::searchIsAbleAward(Host& host) {
    // Copied, because the chat may be closed while the reward query is still out.
    const std::string questionId = host.workItem().queId;
    // One reward per question.
    if (RewardedQuestions(app_).contains(questionId))
        return;
    // The expert who applied for closing; a row without one (or with no
    // expert in it) names the handler.
    std::string receiver = jsonMemberTextOr(host.workItem().listQueInfo, "applyclose_expert", "");
    if (isNoExpert(receiver))
        receiver = TDGetHandleQuestionExpert(host);
    // `firstExp` may itself be the filler; cleared, it is caught by the `receiver.empty()` test in
    // the reply.
    if (isNoExpert(receiver))
        receiver.clear();
    waitingStart("请稍候...");
    auto self = shared_from_this();
    ui::Alive<ui::ViewController> screen(host.workItemScreen().shared_from_this());
    server_->queryRewardTotal([self, screen, questionId, receiver](const Json& reply,
                                                                  const foundation::Status& error) {
        self->waitingEnd();
        // Failures stay silent, since the closing shows its own messages and the reward is an
        // extra. This reply spells its keys in capitals.
        if (!error.isOk() || jsonMemberText(reply, "STATUS") != "0")
            return;
        const std::string total = jsonMemberTextOr(reply, "TOTAL", "");
        std::vector<std::string> amounts;
        for (const auto& option : foundation::jsonMemberArray(reply, "REWARD_OPTIONS"))
            if (auto value = jsonMemberText(option, "OPTION_VALUE"))
                amounts.push_back(*value);
        // An offer needs an amount to choose, at least one whole unit left and someone to receive
        // it: a total of "0.5" reads as 0 and ends here.
        if (amounts.empty() || integerValue(total) <= 0 || receiver.empty())
            return;
        auto prompts = self->app_.userPrompts();
        if (!prompts || !screen)
            return;
        prompts->showAlert({"", "您有打赏金额，可打赏专家", "不了", {"去打赏"}, 0},
                           [self, screen, questionId, receiver, total, amounts](int index) {
                               // Locked again, since the chat may have closed while the alert was
                               // up; index 1 is the offer button, and the cancel button does
                               // nothing.
                               auto living = screen.lock();
                               auto* nav = living ? living->navigationController() : nullptr;
                               if (index != 1 || !nav)
                                   return;
                               auto award = std::make_shared<TDAwardViewController>(self->app_, self->server_);
                               award->awardQuestionId = questionId;
                               award->receiverPhone = receiver;
                               award->haveMoney = total;
                               award->chooseMoneyArray = amounts;
                               nav->pushViewController(award, true);
                           });
    });
}

void QuestionChatActions::gotoFlow(Host& host) {
    // Without a navigation controller there is nowhere to push, so nothing happens. Question chats
    // open the flow by question id, expert groups by room, and other chats open none.
    auto* nav = host.workItemScreen().navigationController();
    if (!nav)
        return;
    if (!host.workItem().isShowQuestionMsg) {
        if (host.workItem().imViewType != IMChatOpening::kExpertGroup)
            return;
        auto flow = std::make_shared<TDExpertFlowViewController>(app_, server_);
        flow->groupId = host.workItem().imJID;
        nav->pushViewController(flow, true);
        return;
    }
    const auto& row = host.workItem().listQueInfo;
    auto flow = std::make_shared<TDQuestionFlowViewController>(app_, server_);
    flow->questionId = host.workItem().queId;
    // An asker "A" with serial "7" gives "A[7]"; with both missing the title is "[]".
    flow->questionTitle =
        jsonMemberTextOr(row, "asker", "") + "[" + jsonMemberTextOr(row, "serial_no", "") + "]";
    nav->pushViewController(flow, true);
}

// --- Sheets ---

void QuestionChatActions::showSheet(Host& host, std::shared_ptr<ui::ActionSheet> sheet,
                                    std::function<void(int)> chosen) {
    // One sheet at a time: a new one replaces the one held.
    tdActionSheet_ = std::make_shared<KRAlbumActionSheet>();
    // The choice handler is set before the sheet is shown, so no tap can come in without one.
    tdActionSheet_->setActionSheet(std::move(sheet));
    tdActionSheet_->setHandleSelectEvent(std::move(chosen));
    tdActionSheet_->showInView(host.workItemScreen().view());
}

// Null before the first sheet and again once a level is picked; a cancelled sheet stays held.
std::shared_ptr<ui::ActionSheet> QuestionChatActions::currentSheet() const {
    return tdActionSheet_ ? tdActionSheet_->actionSheet() : nullptr;
}

}  // namespace questions
