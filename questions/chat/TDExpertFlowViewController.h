#pragma once
// An expert group's trail ("流程轨迹"): the group made, each expert who
// came in, the group ended; the first row marked, in the server's order.
// Rows are the shared trail cell.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

class MySingleton;

namespace questions {

class QuestionChatServer;

// One step of an expert group's trail as its row shows it.
struct ExpertFlowStep {
    std::string name;       // who; "系统" when the entry names no one
    std::string word;       // what happened
    std::string bigtime;    // the date as the server wrote it
    std::string smalltime;  // the time, at most 8 characters
};

// Reads a `FLOWLOCUS` entry {TYPE, NAME, ACCESS_TIME}; a member that is
// missing or of another type gives an empty part ("系统" for the name). A
// time without its blank gives empty labels.
ExpertFlowStep expertFlowStep(const foundation::Json& entry);

class TDExpertFlowViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
  public:
    static constexpr double kRowHeight = 54;

    TDExpertFlowViewController(MySingleton& app, std::shared_ptr<QuestionChatServer> server);

    // The group's room JID.
    std::string groupId;

    void viewDidLoad() override;
    void loadExpertFlowData();
    void backAction();

    const std::vector<ExpertFlowStep>& flowList() const { return flowList_; }
    ui::TableView* flowTableView() const { return table_.get(); }

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    MySingleton& app_;
    std::shared_ptr<QuestionChatServer> server_;
    std::shared_ptr<ui::TableView> table_;
    std::vector<ExpertFlowStep> flowList_;
};

}  // namespace questions
