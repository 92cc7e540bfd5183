#pragma once
// A question's trail ("流程轨迹"): one row per handling step, newest as the
// server orders them, the first row marked. The row cell is shared by every
// trail of the app.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/screen/QueDetailRows.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/BarTitleView.h"

class MySingleton;
class QuestionDetailSource;

namespace ui {
class ImageView;
class Label;
}  // namespace ui

namespace questions {

class QuestionChatServer;
class TDShowQueDetailView;

// One step of a question's trail as its row shows it.
struct QuestionFlowStep {
    std::string firstShowName;  // who the row begins with
    std::string statusLabel;    // the step sentence after the name
    std::string desc;           // the opinion line (" " without an opinion)
    std::string bigtime;        // the date, "yyyy/MM/dd"
    std::string smalltime;      // the time, at most 8 characters
};

// Reads a `FLOWLOCUS` entry; a member that is missing or of another type
// gives an empty part. A time without its blank gives empty labels.
QuestionFlowStep questionFlowStep(const foundation::Json& entry);

// What every trail screen shares: the title "流程轨迹", the app's bar, the
// back button calling `back` while the screen lives, and a plain table over
// the view, returned.
std::shared_ptr<ui::TableView> setUpTrailScreen(ui::ViewController& screen,
                                                ui::TableViewDataSource* source,
                                                ui::TableViewDelegate* delegate,
                                                std::function<void()> back);
// A failed load: "温馨提示" with the message and "确定"; the trail stays empty.
void showTrailAlert(MySingleton& app, const std::string& message);

// What a trail says when its load fails: the transport failed, no reply
// came, or the server refused without a `desc` of its own.
struct TrailFailureTexts {
    const char* network;
    const char* server;
    const char* refused;
};
// True for a reply with status "0"; otherwise the matching alert is shown.
bool acceptTrailReply(MySingleton& app, const foundation::Json& reply,
                      const foundation::Status& error, const TrailFailureTexts& texts);

// Where a trail row's texts go. The sentence (who did what, to whom) wraps
// from the top and the advice (an opinion or a reason) wraps under it; the
// row is as tall as both need, so no name, target or reason is cut.
struct TrailRowMetrics {
    double minNameHeight = 24;
    // Where the advice starts at the earliest, and its least height.
    double minAdviseY = 36;
    double minAdviseHeight = 0;
    // Under the last text, and the row's least height.
    double bottom = 6;
    double minRow = 0;
};
struct TrailRowLayout {
    double nameHeight = 0;
    double adviseY = 0;
    double adviseHeight = 0;
    double rowHeight = 0;
};
// `advise` nothing: the row has no advice line.
TrailRowLayout trailRowLayout(const std::string& sentence, const std::optional<std::string>& advise,
                              double width, const TrailRowMetrics& metrics);

class TDQuestionFlowCell : public ui::TableViewCell {
  public:
    explicit TDQuestionFlowCell(std::string reuseIdentifier);

    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::ImageView* quan() const { return quan_.get(); }
    ui::ImageView* arrow() const { return arrow_.get(); }
    ui::Label* clAdvise() const { return clAdvise_.get(); }
    ui::Label* bigTime() const { return bigTime_.get(); }
    ui::Label* smallTime() const { return smallTime_.get(); }
    ui::View* line() const { return line_.get(); }

    // The first row is red with the arrow and the red dot; the others grey.
    void markFirst(bool first);
    // Puts the sentence and the advice where `layout` says, `width` wide.
    void placeTexts(const TrailRowLayout& layout, double width);

    // The layout resource's places.
    static constexpr double kTextX = 92;
    static constexpr double kNameY = 10;
    static constexpr double kAdviseY = 42;

  private:
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::ImageView> quan_;
    std::shared_ptr<ui::ImageView> arrow_;
    std::shared_ptr<ui::Label> clAdvise_;
    std::shared_ptr<ui::Label> bigTime_;
    std::shared_ptr<ui::Label> smallTime_;
    std::shared_ptr<ui::View> line_;
};

// The title drops the question itself over the trail (and takes it up again).
class TDQuestionFlowViewController : public ui::ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public BarTitleViewDelegate {
  public:
    TDQuestionFlowViewController(MySingleton& app, std::shared_ptr<QuestionChatServer> server);
    ~TDQuestionFlowViewController() override;

    std::string questionId;
    // The asker and serial number ("%@[%@]"); kept, the title is always "流程轨迹".
    std::string questionTitle;

    // Where the dropped question comes from; null: the user's kept
    // questions and the server. Empty rows: the app's.
    std::shared_ptr<QuestionDetailSource> questionDetails;
    chatscreen::QueDetailRowMaker questionRows;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void loadQuestionFlowData();
    void backAction();
    // The title's tap: the question drops down or goes up.
    void barbtnAction() override;
    BarTitleView* barTitleView() const { return barTitleView_.get(); }
    TDShowQueDetailView* queDetailView() const { return queDetailView_.get(); }

    struct Row {
        QuestionFlowStep step;
        double statusHeight = 0;
        double cellHeight = 0;
        TrailRowLayout layout;
    };
    const std::vector<Row>& flowList() const { return flowList_; }
    ui::TableView* flowTableView() const { return table_.get(); }

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    MySingleton& app_;
    std::shared_ptr<QuestionChatServer> server_;
    std::shared_ptr<ui::TableView> table_;
    std::vector<Row> flowList_;
    std::shared_ptr<BarTitleView> barTitleView_;
    std::shared_ptr<TDShowQueDetailView> queDetailView_;
};

}  // namespace questions
