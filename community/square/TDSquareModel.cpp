/*
 * Fetches the square's question rows page by page into one vector and sends the two e-coin
 * requests. The list methods all go through load, which sets the page number, sends the request
 * and lets apply merge the reply before the caller's block runs. One page number and one row
 * vector serve all three kinds of list, so a change of kind has to begin with a refresh. The
 * pending request holds the model through shared_from_this, so a shared_ptr must own it.
 */
#include "community/square/TDSquareModel.h"

#include <algorithm>

#include "platform/foundation/JsonText.h"

namespace community {

using foundation::Json;
using foundation::Status;

TDSquareModel::TDSquareModel(std::shared_ptr<CommunityServer> server, std::string mobile)
    : server_(std::move(server)), mobile_(std::move(mobile)) {}

// Reading changes state: once 1 is stored here, a "more" without a refresh asks for page 2 instead
// of 1.
std::int64_t TDSquareModel::squarePage() {
    if (page_ == 0)
        page_ = 1;
    return page_;
}

void TDSquareModel::refreshSquareLatestTrendsDataAndJsonCallback(Done done) {
    load(List::kLatest, false, {}, std::move(done));
}
void TDSquareModel::getMoreSquareLatestTrendsDataAndJsonCallback(Done done) {
    load(List::kLatest, true, {}, std::move(done));
}
void TDSquareModel::refreshSquareHotestDiscussDataAndJsonCallback(Done done) {
    load(List::kHottest, false, {}, std::move(done));
}
void TDSquareModel::getMoreSquareHotestDiscussAndJsonCallback(Done done) {
    load(List::kHottest, true, {}, std::move(done));
}
void TDSquareModel::refreshSquareSearchListBySearchMess(const std::string& text, Done done) {
    load(List::kSearch, false, text, std::move(done));
}
void TDSquareModel::getMoreSquareSearchListBySearchMess(const std::string& text, Done done) {
    load(List::kSearch, true, text, std::move(done));
}

void TDSquareModel::load(List list, bool more, const std::string& text, Done done) {
    // A "more" before any refresh asks for page 1.
    page_ = more ? page_ + 1 : 1;
    Json fields = {{"start", std::to_string(page_)},
                   {"row", std::to_string(kPageSize)},
                   {"phone_no", mobile_}};
    if (list == List::kSearch) {
        if (!text.empty())
            fields["ques_desc"] = text;
    } else {
        fields["type"] = list == List::kLatest ? "0" : "1";
    }
    server_->call(net::RestOp::kSquareMessList, fields,
                  [self = shared_from_this(), more, done = std::move(done)](const Json& reply,
                                                                             const Status& error) {
                      self->apply(more, reply, error);
                      if (done)
                          done(error);
                  });
}

// Runs before the caller's block, so the block already sees the new rows and page. A reply that
// fails the check leaves both as they are.
void TDSquareModel::apply(bool more, const Json& reply, const Status& error) {
    // A failed "more" keeps the number it asked for: the next asks for the
    // page after it.
    if (!isForumSuccess(reply, error))
        return;
    const Json& list = foundation::jsonMemberArray(reply, "que_list");
    if (!more) {
        // A refresh replaces the rows even when the reply brings none.
        rows_.clear();
    } else if (list.empty()) {
        // Undoes the step load took: a "more" for page 3 that finds nothing returns to 2, and the
        // next asks for 3 again. The guard keeps the number from falling below 1.
        if (page_ > 1)
            --page_;
        return;
    }
    for (const Json& row : list) {
        if (row.is_object())
            rows_.push_back(row);
    }
}

void TDSquareModel::updateSquareAessArrByInteger(std::int64_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size())
        return;
    std::vector<Json> copy = rows_;
    copy[static_cast<std::size_t>(index)]["READ_RECODE"] = "1";
    rows_ = std::move(copy);
}

bool TDSquareModel::markReadByQuestionId(const std::string& questionId) {
    bool found = false;
    // By index, because each match replaces the vector's storage and would leave an iterator
    // dangling. The loop goes on after a match, as a question can sit in several rows.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (foundation::jsonMemberText(rows_[i], "QUESTION_ID") == questionId) {
            updateSquareAessArrByInteger(static_cast<std::int64_t>(i));
            found = true;
        }
    }
    return found;
}

void TDSquareModel::checkECoinAndJsonCallbcak(CommunityServer::Reply reply) {
    server_->call(net::RestOp::kECoinCheck, {{"phone_no", mobile_}}, std::move(reply));
}

bool isPlainCost(const std::string& cost) {
    // An empty text needs its own test, since all_of accepts it. "05" passes; "-5", "000" and
    // "1234567" do not.
    return !cost.empty() && cost.size() <= 6 &&
           std::all_of(cost.begin(), cost.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           cost.find_first_not_of('0') != std::string::npos;
}

void TDSquareModel::updateECoinByCostInfo(const Json& costInfo, CommunityServer::Reply reply) {
    const std::string cost = foundation::jsonMemberTextOr(costInfo, "READ_COST");
    const std::string question = foundation::jsonMemberTextOr(costInfo, "QUESTION_ID");
    // This check also guarantees a non-zero digit, without which the substr below would throw. A
    // refusal answers before the method returns.
    if (!isPlainCost(cost) || question.empty()) {
        if (reply)
            reply(Json(), Status::error("阅读费用有误"));
        return;
    }
    // Without leading zeros: "05" is charged as -5.
    const std::string amount = cost.substr(cost.find_first_not_of('0'));
    server_->call(net::RestOp::kECoinUpdate,
                  {{"type", "8"}, {"num", "-" + amount}, {"theme_id", question}, {"phone_no", mobile_}},
                  std::move(reply));
}

}  // namespace community
