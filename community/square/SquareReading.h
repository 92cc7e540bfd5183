#pragma once
// Paid reading of the square's featured questions, as a square list drives
// it: a tap on a featured question not read yet shows the notice panel with
// its cost; "确定" checks the e-coin balance and charges the reading once;
// then the question's detail opens. The rows paid for during this visit to
// the community module are kept whole under `PrecectCostIndex`, as the list
// held them; every square list marks read the rows equal to one of them when
// it comes on screen, and opens a question paid for without asking again
// (the module removes the key when it is left; by then the server's own list
// says they were read).
//
// A charge whose outcome is unknown (the request failed on its way, or the
// reply made no sense) is not taken for a failure: the question is read
// again, and if the server says it was paid for, it opens as paid. Only one
// charge is on its way at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "community/CommunityServer.h"
#include "community/square/TDSquareModel.h"
#include "platform/foundation/Json.h"

namespace foundation {
class UserDefaults;
}

namespace community {

inline constexpr const char* kPaidReadingsKey = "PrecectCostIndex";

// The ids of the questions paid for during this visit.
std::vector<std::string> paidQuestionIds(const foundation::UserDefaults& defaults);
// Keeps the row of a question paid for, as the list holds it.
void addPaidQuestion(foundation::UserDefaults& defaults, const foundation::Json& row);
void forgetPaidQuestions(foundation::UserDefaults& defaults);

// What the list shows and opens for the sequence.
class SquareReadingHost {
  public:
    virtual ~SquareReadingHost() = default;
    // The notice panel "此篇为精选知识，查看需减扣<cost>积分".
    virtual void showPaidPanel(const std::string& cost) = 0;
    virtual void removePaidPanel() = 0;
    virtual void waitingStart() = 0;
    virtual void waitingEnd() = 0;
    // "温馨提示" / message / "确定".
    virtual void alert(const std::string& message) = 0;
    virtual void toast(const std::string& text) = 0;
    virtual void openDetail(const std::string& questionId) = 0;
};

class SquareReading : public std::enable_shared_from_this<SquareReading> {
  public:
    // The host outlives the sequence's replies or is reached weakly by them.
    SquareReading(std::shared_ptr<TDSquareModel> model, std::shared_ptr<CommunityServer> server,
                  foundation::UserDefaults& defaults, std::weak_ptr<SquareReadingHost> host);

    // A tap on row `index` of the model.
    void selectRow(std::size_t index);
    // The panel's buttons.
    void clickCancel();
    void clickBeSure();
    // The list is about to come on screen: rows paid for are marked read.
    void markPaidRows();

    // The question being paid for, empty when none.
    const std::string& pendingQuestion() const { return pendingQuestion_; }
    bool isCharging() const { return charging_; }

  private:
    void charge();
    void charged(const foundation::Json& reply, const foundation::Status& error);
    void confirmFromServer();
    void paid();
    void failed(bool toast, const std::string& message);

    std::shared_ptr<TDSquareModel> model_;
    std::shared_ptr<CommunityServer> server_;
    foundation::UserDefaults& defaults_;
    std::weak_ptr<SquareReadingHost> host_;
    std::string pendingQuestion_;
    std::string pendingCost_;
    std::size_t pendingRow_ = 0;
    bool charging_ = false;
};

}  // namespace community
