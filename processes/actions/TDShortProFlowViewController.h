#pragma once
// A short process's trail ("流程轨迹"): one row per step the server lists
// (creation, hand-over, completion, closing, withdrawal, urge, return,
// circulation, reopening, take-back), the first row marked, drawn with the
// trail row of the questions.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/TableView.h"
#include "questions/chat/TDQuestionFlowViewController.h"
#include "platform/ui/ViewController.h"

class MySingleton;

namespace processes {

class ProcessServer;

// One step as its row shows it.
struct ShortProFlowStep {
    // A piece of the sentence: a person's name, or the operation's words.
    struct Piece {
        std::string text;
        bool isName = false;
    };
    std::vector<Piece> pieces;
    std::string statusLabel;  // the sentence: the names and the operation
    std::string desc;         // "<word>意见:<reason>", or " " without a reason
    std::string bigtime;      // "yyyy/MM/dd"
    std::string smalltime;    // the time as sent
};

// Reads a `FLOWLOCUS` entry; members absent or of another type count as
// empty. A time without its blank gives empty date and time labels.
ShortProFlowStep shortProFlowStep(const foundation::Json& entry);

class TDShortProFlowViewController : public ui::ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
  public:
    TDShortProFlowViewController(MySingleton& app, std::shared_ptr<ProcessServer> server);

    std::string sid;

    void viewDidLoad() override;
    void backAction();

    struct Row {
        ShortProFlowStep step;
        double cellHeight = 0;
        questions::TrailRowLayout layout;
    };
    const std::vector<Row>& flowList() const { return flowList_; }
    ui::TableView* flowTableView() const { return table_.get(); }

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    void failed(const std::string& message);

    MySingleton& app_;
    std::shared_ptr<ProcessServer> server_;
    std::shared_ptr<ui::TableView> table_;
    std::vector<Row> flowList_;
};

}  // namespace processes
