#pragma once
// What the submitter of a short process does to it from its chat and its
// status screen: withdraw it, close it with a rating, urge its handler. The
// object holds the process record, talks to the server, shows the waiting
// view, the alerts and the confirmations, and reports a finished action to
// its creator: kind 1 withdrawn, 2 closed, 3 urged.
//
// Mended against the phone's way: a withdrawal cannot be undone, so it asks
// first, with a field for an optional reason, instead of going out at once
// with an empty one.
//
// Main thread only; a request in flight keeps the object alive.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/AlertView.h"

class KRAlbumActionSheet;
class MySingleton;

namespace ui {
class ActionSheet;
class View;
}  // namespace ui

namespace processes {

class ProcessServer;

inline constexpr const char* kRetreatConfirmation =
    "撤单后流程将不再处理，且不能恢复。确定撤单吗？（可填写撤单原因）";

class TDShortProIMProcess : public std::enable_shared_from_this<TDShortProIMProcess>,
                            public ui::AlertViewDelegate {
  public:
    using Json = foundation::Json;
    enum Kind { kRetreated = 1, kClosed = 2, kUrged = 3 };

    // `sheetHost`: where the rating sheet shows; `placeholderHandler`: the
    // deployment's handler id that stands for none.
    TDShortProIMProcess(MySingleton& app, std::shared_ptr<ProcessServer> server,
                        std::function<ui::View*()> sheetHost, std::string placeholderHandler = "");

    Json proInfo = Json::object();
    std::function<void(int kind, const Json& reply)> handleMethodResult;

    // Asks first; "确定" sends the withdrawal with the reason typed.
    void RetreatShortProAction();
    void RetreatShortProByContent(const std::string& reason);
    void endShortProAction();
    void queryEndCaseRateList(const std::string& id, const std::string& createTime);
    void endShortProActionSheet(const Json& evaluations);
    void EndShortProReq(const std::string& level, const std::string& score);
    void alertShortProAction();

    const Json& resultDic() const { return resultDic_; }
    const std::vector<std::string>& rateIdArr() const { return rateIdArr_; }
    const std::string& ruleScore() const { return ruleScore_; }
    // The open rating sheet and withdrawal question, while they are up.
    std::shared_ptr<ui::ActionSheet> currentSheet() const;
    std::shared_ptr<ui::AlertView> retreatAlert() const { return retreatAlert_; }

    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;

  private:
    std::string field(const char* key) const;
    void waitingStart(const std::string& text);
    void waitingEnd();
    void hint(const std::string& message);
    void alert(const std::string& message, bool twoButtons = false);
    void toastLater(const std::string& text);
    void later(std::function<void()> block);

    MySingleton& app_;
    std::shared_ptr<ProcessServer> server_;
    std::function<ui::View*()> sheetHost_;
    std::string placeholderHandler_;
    Json resultDic_ = Json::object();
    std::vector<std::string> rateIdArr_;
    std::string ruleScore_;
    std::shared_ptr<KRAlbumActionSheet> sheet_;
    std::shared_ptr<ui::AlertView> retreatAlert_;
};

}  // namespace processes
