#pragma once
// The rows of one square list (latest trends, hottest discussions or a
// search), fetched ten a page from the forum, and the two e-coin calls behind
// paid reading. It shows nothing; every result goes back through the
// caller's block, called once per call after the reply has been applied.
//
// Unlike the rows it is given, the page number is kept honest: a "more" that
// fails or finds nothing steps back, so the next one asks for the same page
// again instead of skipping one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "community/CommunityServer.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace community {

class TDSquareModel : public std::enable_shared_from_this<TDSquareModel> {
  public:
    static constexpr int kPageSize = 10;
    enum class List { kLatest, kHottest, kSearch };
    using Done = std::function<void(const foundation::Status& error)>;

    // `mobile`: the user's, sent as `phone_no`. Make it with std::make_shared:
    // a reply that arrives after the list has gone is still applied to it.
    TDSquareModel(std::shared_ptr<CommunityServer> server, std::string mobile);

    // The page last asked for; 0 reads (and stores) as 1.
    std::int64_t squarePage();
    std::vector<foundation::Json>& squareMessArr() { return rows_; }

    void refreshSquareLatestTrendsDataAndJsonCallback(Done done);
    void getMoreSquareLatestTrendsDataAndJsonCallback(Done done);
    void refreshSquareHotestDiscussDataAndJsonCallback(Done done);
    void getMoreSquareHotestDiscussAndJsonCallback(Done done);
    // An empty text sends no `ques_desc`.
    void refreshSquareSearchListBySearchMess(const std::string& text, Done done);
    void getMoreSquareSearchListBySearchMess(const std::string& text, Done done);
    // The refresh or the "more" of one kind of list.
    void load(List list, bool more, const std::string& text, Done done);

    // Row `index` marked read (`READ_RECODE` "1"), on a copy of the rows.
    void updateSquareAessArrByInteger(std::int64_t index);
    // Every row of the question marked read; whether there was one.
    bool markReadByQuestionId(const std::string& questionId);

    // The balance (`dorvi_count`).
    void checkECoinAndJsonCallbcak(CommunityServer::Reply reply);
    // Charges the reading cost of `costInfo` (`READ_COST`, `QUESTION_ID`).
    // Only a plain positive whole number is sent, as its negative; any other
    // cost is answered with an error and nothing is sent.
    void updateECoinByCostInfo(const foundation::Json& costInfo, CommunityServer::Reply reply);

  private:
    void apply(bool more, const foundation::Json& reply, const foundation::Status& error);

    std::shared_ptr<CommunityServer> server_;
    std::string mobile_;
    std::int64_t page_ = 0;
    std::vector<foundation::Json> rows_;
};

// A cost the charge accepts: decimal digits only, at most six, above zero.
bool isPlainCost(const std::string& cost);

}  // namespace community
