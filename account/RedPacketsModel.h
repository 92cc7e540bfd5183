#pragma once
// What the red-packet screen shows and decides, apart from its views: the
// packets of the pages loaded so far, the paging, the totals and the claim of
// the packet open in the overlay. Money is kept in integer fen; the server
// speaks decimal yuan ("1.50").

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace account {

// "12", "1.5", "0.05" or a JSON number → fen; anything else → none.
std::optional<std::int64_t> fenOfYuan(const foundation::Json& money);
// 150 → "1.50".
std::string yuanText(std::int64_t fen);
// A field of a packet or reply as text (numbers as written); "" when absent.
std::string packetText(const foundation::Json& object, const char* key);

class RedPacketsModel {
  public:
    static constexpr int kPageSize = 20;
    enum class Mode { Refresh, LoadMore };
    // A packet's claim key: its QUESTION_ID and TYPE.
    using Key = std::pair<std::string, std::string>;

    // The page a load in `mode` asks for, and marks the load running; none
    // when nothing may start (a load runs, or no more pages).
    std::optional<std::int64_t> beginLoad(Mode mode);
    // The list reply of a load in `mode`: empty on success, else the message
    // to show. Loading ends either way; a failure changes nothing else.
    std::string finishLoad(Mode mode, const foundation::Json& reply,
                           const foundation::Status& error);

    // Opens the packet of `row`: the claim to send when it is not taken yet.
    std::optional<Key> open(std::size_t row);
    // The claim's reply. True when the packet was credited now (the overlay
    // was already closed), so the caller reloads the list.
    bool claimAnswered(const Key& key, const foundation::Json& reply,
                       const foundation::Status& error);
    // Closes the overlay. True when the opened packet was credited (its
    // claim succeeded), so the caller reloads the list.
    bool close();

    const foundation::Json& packets() const { return packets_; }
    std::int64_t currentPage() const { return currentPage_; }
    bool haveMoreData() const { return haveMoreData_; }
    bool isLoading() const { return isLoading_; }
    std::int64_t totalGift() const { return totalGift_; }
    std::int64_t totalFen() const { return totalFen_; }
    std::int64_t distributeFen() const { return distributeFen_; }

    static bool isTaken(const foundation::Json& packet);

  private:
    enum class Claim { None, Pending, Succeeded, Failed };
    bool credit(const Key& key);

    foundation::Json packets_ = foundation::Json::array();
    std::int64_t currentPage_ = 1;
    bool haveMoreData_ = false;
    bool isLoading_ = false;
    std::int64_t totalGift_ = 0;
    std::int64_t totalFen_ = 0;
    std::int64_t distributeFen_ = 0;
    std::optional<Key> opened_;
    Claim claim_ = Claim::None;
};

}  // namespace account
