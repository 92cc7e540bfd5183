#pragma once
// An opportunity's flow track ("流程轨迹"): one row per operation the server
// lists, newest first, each a sentence from the operation's template with
// the names it carries, a transfer's reason and the date and time; the first
// row is the current step. Drawn with the trail row of the questions.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "questions/chat/TDQuestionFlowViewController.h"

class MySingleton;

namespace business {

class BusinessServer;

// One operation as its row shows it.
struct BusinessTrackRow {
    std::string content;                // the sentence; empty for an unknown code
    std::optional<std::string> reason;  // "转派理由：…" of a transfer
    std::string bigTime;                // "yyyy/MM/dd", empty without a full time
    std::string smallTime;              // "HH:mm:ss"
};

// Reads a `TRACE_LIST` entry; members absent or of another type count as absent.
BusinessTrackRow businessTrackRow(const foundation::Json& entry);

class TDBusHistoryViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
  public:
    TDBusHistoryViewController(MySingleton& app, std::shared_ptr<BusinessServer> server);

    std::string businessId;

    void viewDidLoad() override;
    void popToPushView();

    const std::vector<BusinessTrackRow>& dataAry() const { return dataAry_; }
    ui::TableView* listTableView() const { return table_.get(); }

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    void getBusinessHistory();
    void getNewData(const foundation::Json& trace);
    questions::TrailRowLayout layoutOf(const BusinessTrackRow& row, double width) const;

    MySingleton& app_;
    std::shared_ptr<BusinessServer> server_;
    std::shared_ptr<ui::TableView> table_;
    std::vector<BusinessTrackRow> dataAry_;
};

}  // namespace business
