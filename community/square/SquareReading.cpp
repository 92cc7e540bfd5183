/*
 * Carries a tap on a list row through to the question's detail, by way of a payment when one is
 * due. selectRow() fills the pending fields, clickBeSure() queries the balance and charge() sends
 * the cost; each started payment ends in paid() or failed(), which lower charging_ and clear the
 * pending question. While charging_ is up, new taps and confirmations are ignored, so the pending
 * fields stay fixed for the replies. Reply handlers hold the sequence strongly and the host
 * weakly, so the object must be owned by a shared_ptr.
 */
#include "community/square/SquareReading.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"

namespace community {

using foundation::Json;
using foundation::Status;

// A question kept twice, as two differing rows, gives its id twice, which does no harm to a
// lookup.
std::vector<std::string> paidQuestionIds(const foundation::UserDefaults& defaults) {
    std::vector<std::string> ids;
    for (const Json& entry : defaults.array(kPaidReadingsKey)) {
        // Ids; a whole question record, as earlier versions kept, by its id.
        auto id = entry.is_object() ? foundation::jsonMemberText(entry, "QUESTION_ID")
                                    : foundation::jsonText(entry);
        if (id && !id->empty())
            ids.push_back(*id);
    }
    return ids;
}

// Duplicates are judged by the whole row: the same question with another member changed is added
// as a second entry.
void addPaidQuestion(foundation::UserDefaults& defaults, const Json& row) {
    Json rows = Json::array();
    for (const Json& entry : defaults.array(kPaidReadingsKey))
        rows.push_back(entry);
    if (std::find(rows.begin(), rows.end(), row) == rows.end())
        rows.push_back(row);
    (void)defaults.set(kPaidReadingsKey, rows);
    (void)defaults.synchronize();
}

void forgetPaidQuestions(foundation::UserDefaults& defaults) {
    defaults.remove(kPaidReadingsKey);
    (void)defaults.synchronize();
}

// The defaults are held by reference and must outlive the sequence, which a reply on its way can
// keep alive after its owner lets go.
SquareReading::SquareReading(std::shared_ptr<TDSquareModel> model,
                             std::shared_ptr<CommunityServer> server,
                             foundation::UserDefaults& defaults,
                             std::weak_ptr<SquareReadingHost> host)
    : model_(std::move(model)), server_(std::move(server)), defaults_(defaults),
      host_(std::move(host)) {}

// Payment is asked for only when TYPE is "2", READ_RECODE is exactly "0" and the id isn't among
// those paid. A row without READ_RECODE therefore opens at once.
void SquareReading::selectRow(std::size_t index) {
    const auto& rows = model_->squareMessArr();
    if (index >= rows.size() || charging_)
        return;
    const Json& row = rows[index];
    const std::string id = foundation::jsonMemberTextOr(row, "QUESTION_ID");
    const auto paid = paidQuestionIds(defaults_);
    const bool unread = foundation::jsonMemberText(row, "TYPE") == "2" &&
                        foundation::jsonMemberText(row, "READ_RECODE") == "0" &&
                        std::find(paid.begin(), paid.end(), id) == paid.end();
    auto host = host_.lock();
    if (!host)
        return;
    if (!unread) {
        host->openDetail(id);
        return;
    }
    const std::string cost = foundation::jsonMemberTextOr(row, "READ_COST");
    // Checked here because clickBeSure() later hands the cost to std::stoll, which throws on text
    // that isn't a number and would read "5.5" as 5.
    if (!isPlainCost(cost)) {
        host->alert(foundation::localizedString("阅读费用有误"));
        return;
    }
    pendingQuestion_ = id;
    pendingCost_ = cost;
    pendingRow_ = index;
    host->showPaidPanel(cost);
}

// During a charge the id is kept, since the replies still need it.
void SquareReading::clickCancel() {
    if (auto host = host_.lock())
        host->removePaidPanel();
    if (!charging_)
        pendingQuestion_.clear();
}

void SquareReading::clickBeSure() {
    auto host = host_.lock();
    if (!host)
        return;
    host->removePaidPanel();
    if (pendingQuestion_.empty() || charging_)
        return;
    // Raised before the request goes out, so a second confirmation can't start another charge.
    charging_ = true;
    host->waitingStart();
    model_->checkECoinAndJsonCallbcak(
        [self = shared_from_this()](const Json& reply, const Status& error) {
            if (!isForumSuccess(reply, error))
                return self->failed(false, "e币查询失败");
            // A missing or unreadable balance counts as 0. A balance equal to the cost is enough:
            // 5 against 5 goes on, 4 is refused.
            const auto balance = foundation::jsonMemberInteger(reply, "dorvi_count").value_or(0);
            if (balance < std::stoll(self->pendingCost_))
                return self->failed(false, "e币余额不足");
            self->charge();
        });
}

void SquareReading::charge() {
    model_->updateECoinByCostInfo(
        {{"READ_COST", pendingCost_}, {"QUESTION_ID", pendingQuestion_}},
        [self = shared_from_this()](const Json& reply, const Status& error) {
            self->charged(reply, error);
        });
}

void SquareReading::charged(const Json& reply, const Status& error) {
    if (isForumSuccess(reply, error))
        return paid();
    // A clear refusal is a failure; a lost or senseless reply may hide a
    // charge that went through.
    if (error.isOk() && foundation::jsonMemberText(reply, "status"))
        return failed(true, "支付失败");
    confirmFromServer();
}

// Only a READ_RECODE of "1" counts as paid; any other answer, a failed query included, ends in
// failed(). No charge is sent again from here.
void SquareReading::confirmFromServer() {
    server_->call(net::RestOp::kSquareQuestionDetail, {{"question_id", pendingQuestion_}},
                  [self = shared_from_this()](const Json& reply, const Status& error) {
                      const Json& question =
                          foundation::jsonElement(foundation::jsonMemberArray(reply, "question"), 0);
                      if (isForumSuccess(reply, error) &&
                          foundation::jsonMemberText(question, "READ_RECODE") == "1")
                          return self->paid();
                      self->failed(true, "支付失败");
                  });
}

void SquareReading::paid() {
    charging_ = false;
    const std::string id = std::exchange(pendingQuestion_, {});
    // The row at the kept place, as the model holds it now (a reload may
    // have moved it: then by its id).
    const auto& rows = model_->squareMessArr();
    const Json* row = nullptr;
    if (pendingRow_ < rows.size() && foundation::jsonMemberTextOr(rows[pendingRow_], "QUESTION_ID") == id)
        row = &rows[pendingRow_];
    for (std::size_t i = 0; !row && i < rows.size(); ++i)
        if (foundation::jsonMemberTextOr(rows[i], "QUESTION_ID") == id)
            row = &rows[i];
    // Must come before the model marks the row read: markPaidRows() compares whole rows, and other
    // lists still hold this one with READ_RECODE "0". If the row has left the model, the id alone
    // is kept.
    addPaidQuestion(defaults_, row ? *row : Json{{"QUESTION_ID", id}});
    model_->markReadByQuestionId(id);
    if (auto host = host_.lock()) {
        host->waitingEnd();
        host->openDetail(id);
    }
}

// Failures before the charge is sent show an alert, later ones a toast.
void SquareReading::failed(bool toast, const std::string& message) {
    charging_ = false;
    pendingQuestion_.clear();
    if (auto host = host_.lock()) {
        host->waitingEnd();
        if (toast)
            host->toast(foundation::localizedString(message));
        else
            host->alert(foundation::localizedString(message));
    }
}

void SquareReading::markPaidRows() {
    for (const Json& paid : defaults_.array(kPaidReadingsKey)) {
        // An id alone, as earlier versions kept.
        if (!paid.is_object()) {
            if (auto id = foundation::jsonText(paid))
                model_->markReadByQuestionId(*id);
            continue;
        }
        // Only rows equal in every member are marked. One that differs, say in a counter, stays
        // unread here, yet selectRow() still opens it free by its id.
        const auto& rows = model_->squareMessArr();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == paid)
                model_->updateSquareAessArrByInteger(static_cast<std::int64_t>(i));
    }
}

}  // namespace community
