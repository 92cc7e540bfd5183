/*
 * Runs the three actions on one process record: withdrawal, closing with a rating, and urging.
 * Withdrawal goes from a dialog to a request, closing from a query for the levels to a sheet and
 * then a request, and urging straight to its request. Each request shows the waiting notice until
 * its reply comes. Success is reported through handleMethodResult and followed by a short hint;
 * failure shows an alert and reports nothing. The object must be owned by a shared_ptr, since the
 * steps pass on shared_from_this().
 */
#include "processes/actions/TDShortProIMProcess.h"

#include <chrono>

#include "app/MySingleton.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Alive.h"
#include "platform/ui/TextField.h"
#include "processes/ProcessServer.h"
#include "ui/controls/KRAlbumActionSheet.h"

namespace processes {

using foundation::Json;
using foundation::jsonMemberText;
using foundation::jsonMemberTextOr;
using foundation::localizedString;

TDShortProIMProcess::TDShortProIMProcess(MySingleton& app, std::shared_ptr<ProcessServer> server,
                                         std::function<ui::View*()> sheetHost,
                                         std::string placeholderHandler)
    : app_(app),
      server_(std::move(server)),
      sheetHost_(std::move(sheetHost)),
      placeholderHandler_(std::move(placeholderHandler)) {}

std::string TDShortProIMProcess::field(const char* key) const {
    return jsonMemberTextOr(proInfo, key, "");
}

void TDShortProIMProcess::waitingStart(const std::string& text) {
    if (auto prompts = app_.userPrompts())
        prompts->appWaitingStart(localizedString(text));
}

// Each reply handler calls this first, before it looks at the outcome, so the notice does not stay
// up after a failure.
void TDShortProIMProcess::waitingEnd() {
    if (auto prompts = app_.userPrompts())
        prompts->appWaitingEnd();
}

// An alert without a title. The message is shown as given, so callers translate their own texts
// and pass the server's unchanged.
void TDShortProIMProcess::hint(const std::string& message) {
    AlertRequest request;
    request.message = message;
    request.cancelButton = localizedString("确定");
    if (auto prompts = app_.userPrompts())
        prompts->showAlert(request, nullptr);
}

// No callback is passed on, so with two buttons either one merely dismisses the alert.
void TDShortProIMProcess::alert(const std::string& message, bool twoButtons) {
    AlertRequest request;
    request.title = localizedString("温馨提示");
    request.message = message;
    if (twoButtons) {
        request.cancelButton = localizedString("取消");
        request.otherButtons = {localizedString("确定")};
    } else {
        request.cancelButton = localizedString("确定");
    }
    if (auto prompts = app_.userPrompts())
        prompts->showAlert(request, nullptr);
}

// The block runs on the main queue 100 ms later, after the click handler that queued it has
// returned and its dialog or sheet could close.
void TDShortProIMProcess::later(std::function<void()> block) {
    foundation::DispatchQueue::main()->asyncAfter(std::chrono::milliseconds(100), std::move(block));
}

// Captures the app and the text but not the process, so the hint appears even if the process is
// gone by then. The app has to outlive the delay.
void TDShortProIMProcess::toastLater(const std::string& text) {
    MySingleton* app = &app_;
    const std::string shown = localizedString(text);
    later([app, shown] {
        if (auto prompts = app->userPrompts())
            prompts->showHint(shown);
    });
}

// ----- Withdrawal -----

void TDShortProIMProcess::RetreatShortProAction() {
    // Kept in a member so that the click handler can tell this dialog from another one; starting
    // again replaces it.
    retreatAlert_ = std::make_shared<ui::AlertView>(
        localizedString("撤单"), localizedString(kRetreatConfirmation),
        std::static_pointer_cast<ui::AlertViewDelegate>(shared_from_this()), localizedString("取消"),
        std::vector<std::string>{localizedString("确定")});
    retreatAlert_->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
    if (auto* field = retreatAlert_->textFieldAtIndex(0))
        field->setPlaceholder(localizedString("撤单原因（选填）"));
    retreatAlert_->show();
}

void TDShortProIMProcess::clickedButtonAtIndex(ui::AlertView& shown, int index) {
    // A click from a dialog that has since been replaced must not send a withdrawal.
    if (&shown != retreatAlert_.get())
        return;
    // Clears the member for the next attempt, while the local reference keeps the dialog alive for
    // the reads below.
    auto keep = std::move(retreatAlert_);
    if (index != shown.firstOtherButtonIndex())
        return;
    const auto* field = shown.textFieldAtIndex(0);
    // Copied now, because the dialog and its text field may be gone when the delayed block runs.
    const std::string reason = field ? field->text() : std::string();
    auto self = shared_from_this();
    later([self, reason] { self->RetreatShortProByContent(reason); });
}

void TDShortProIMProcess::RetreatShortProByContent(const std::string& reason) {
    waitingStart("请稍后...");
    auto self = shared_from_this();
    // The strong reference keeps the process alive until the reply, even if its owner has moved on
    // to another action.
    server_->retreat(field("sid"), reason, [self](const Json& reply, const foundation::Status& error) {
        self->waitingEnd();
        const net::ReplyVerdict verdict = net::checkReply(reply, error);
        if (!error.isOk()) {
            self->hint(localizedString(verdict.message(
                "短流程撤单失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。",
                "短流程撤单失败，服务器异常。请稍后再试，或联系系统管理人员。")));
            return;
        }
        // Stored before the result is reported, for refusals as well as successes; a transport
        // error returns above and leaves the former reply in place.
        self->resultDic_ = reply.is_object() ? reply : Json::object();
        if (verdict.ok()) {
            if (self->handleMethodResult)
                self->handleMethodResult(kRetreated, reply);
            self->toastLater("撤单成功");
            return;
        }
        // Transport errors have already returned, so their text is left blank. A desc from the
        // server, such as "流程已结案", comes before the fallback.
        self->hint(verdict.message(
            "", localizedString("短流程撤单失败，服务器或网络异常。请稍后再试，或联系系统管理人员。")));
    });
}

// ----- Closing with a rating -----

void TDShortProIMProcess::endShortProAction() {
    queryEndCaseRateList(field("sid"), "");
}

// First half of closing: nothing is closed until the user picks one of the levels returned here.
void TDShortProIMProcess::queryEndCaseRateList(const std::string& id, const std::string& createTime) {
    waitingStart("正在处理");
    auto self = shared_from_this();
    // The rule is asked for by the process's own id, not its type.
    server_->evaluationLevels(
        Json{{"sp_code", id}, {"evaluationType", "flow"}, {"create_date", createTime}},
        [self](const Json& reply, const foundation::Status& error) {
            self->waitingEnd();
            const net::ReplyVerdict verdict = net::checkReply(reply, error);
            if (!verdict.ok()) {
                self->alert(verdict.message(
                    localizedString("查询评价失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。"),
                    localizedString("查询评价失败，服务器异常。请稍后再试，或联系系统管理人员。"),
                    localizedString("查询评价失败，服务器或网络异常。请稍后再试，或联系系统管理人员。")));
                return;
            }
            // Kept until a level is picked, since the closing request has to send it along with
            // the level.
            self->ruleScore_ = jsonMemberTextOr(reply, "rule_score", "");
            self->endShortProActionSheet(foundation::jsonMemberArray(reply, "evaluations"));
        });
}

// rateIdArr_ runs parallel to the level buttons. If the first of three levels is not choosable,
// the other two become buttons 0 and 1 with their ids at 0 and 1, and cancel is button 2.
void TDShortProIMProcess::endShortProActionSheet(const Json& evaluations) {
    auto sheet = std::make_shared<ui::ActionSheet>("");
    rateIdArr_.clear();
    if (evaluations.is_array()) {
        for (const Json& entry : evaluations) {
            // Skipped before both the id and the button are added, which keeps the two lists
            // aligned. A missing flag counts as not choosable.
            if (foundation::jsonMemberInteger(entry, "ISCANCLICK").value_or(0) != 1)
                continue;
            rateIdArr_.push_back(jsonMemberTextOr(entry, "ESTIMATE_LEVEL", ""));
            // Reads text values alone, unlike the id above: a numeric title such as 15 gives an
            // empty button title.
            sheet->addButtonWithTitle(foundation::jsonMemberString(entry, "EVALUATION_MSG").value_or(""));
        }
    }
    // Added last, so its index equals the number of ids and falls outside the range check on
    // selection.
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(localizedString("取消")));
    sheet_ = std::make_shared<KRAlbumActionSheet>();
    sheet_->setActionSheet(sheet);
    // The process owns the sheet and the sheet owns this block; a strong reference here would form
    // a cycle.
    auto weak = ui::alive(this);
    sheet_->setHandleSelectEvent([weak](int index) {
        auto self = weak.lock();
        if (!self)
            return;
        // Releasing the sheet at once would destroy the block while it runs, so the local variable
        // holds it until the return.
        auto keep = std::move(self->sheet_);  // this block belongs to it
        // Covers the cancel button, for example index 2 with two levels, and a negative index.
        if (index < 0 || index >= static_cast<int>(self->rateIdArr_.size()))
            return;
        // Copied because a new query could refill the ids and the score before the delayed request
        // starts.
        const std::string level = self->rateIdArr_[static_cast<std::size_t>(index)];
        const std::string score = self->ruleScore_;
        self->later([self, level, score] { self->EndShortProReq(level, score); });
    });
    // Looked up only now, as the screen may have closed while the levels were loading; the sheet
    // then shows without a host view.
    ui::View* host = sheetHost_ ? sheetHost_() : nullptr;
    if (host)
        sheet_->showInView(host);
    else
        sheet_->show();
}

std::shared_ptr<ui::ActionSheet> TDShortProIMProcess::currentSheet() const {
    return sheet_ ? sheet_->actionSheet() : nullptr;
}

// Second half of closing. The current handler's id is read from the record and sent with the
// chosen level and the rule's score.
void TDShortProIMProcess::EndShortProReq(const std::string& level, const std::string& score) {
    waitingStart("请稍后...");
    auto self = shared_from_this();
    server_->endProcess(field("sid"), level, field("current_handler_id"), score,
                        [self](const Json& reply, const foundation::Status& error) {
                            self->waitingEnd();
                            const net::ReplyVerdict verdict = net::checkReply(reply, error);
                            if (verdict.ok()) {
                                // The owner hears of the closing before the delayed hint appears,
                                // so the chat is already updated by then.
                                if (self->handleMethodResult)
                                    self->handleMethodResult(kClosed, reply);
                                self->toastLater("结案成功");
                                return;
                            }
                            self->hint(verdict.message(
                                localizedString("短流程结案失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。"),
                                localizedString("短流程结案失败，服务器异常。请稍后再试，或联系系统管理人员。"),
                                localizedString("短流程结案失败，服务器或网络异常。请稍后再试，或联系系统管理人员。")));
                        });
}

// ----- Urging -----

void TDShortProIMProcess::alertShortProAction() {
    const std::string handler = field("current_handler_id");
    // The placeholder is compared only when one is configured. With "NOBODY" set, both an empty id
    // and "NOBODY" stop here, before the waiting notice starts.
    if (handler.empty() || (!placeholderHandler_.empty() && handler == placeholderHandler_)) {
        AlertRequest request;
        request.title = localizedString("温馨提示");
        request.message = localizedString("当前尚未分配处理人不能催单");
        request.cancelButton = localizedString("取消");
        if (auto prompts = app_.userPrompts())
            prompts->showAlert(request, nullptr);
        return;
    }
    waitingStart("正在处理中...");
    auto self = shared_from_this();
    // Sends the user's own mobile number as the one who urges, next to the process id.
    server_->urge(field("sid"), app_.getUserMobile(),
                  [self](const Json& reply, const foundation::Status& error) {
                      self->waitingEnd();
                      const net::ReplyVerdict verdict = net::checkReply(reply, error);
                      if (verdict.ok()) {
                          // The owner gets the urge's own kind, so it can tell it from the two
                          // actions that end the process.
                          if (self->handleMethodResult)
                              self->handleMethodResult(kUrged, reply);
                          self->toastLater("催单成功");
                          return;
                      }
                      self->alert(verdict.message(
                                      localizedString("短流程催单失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。"),
                                      localizedString("短流程催单失败，服务器异常。请稍后再试，或联系系统管理人员。"),
                                      localizedString("短流程催单失败，服务器或网络异常。请稍后再试，或联系系统管理人员。")),
                                  true);
                  });
}

}  // namespace processes
