#pragma once
// One question of the square: the question (with the chosen answer inside
// it for a featured question), its answers below with their praise, the
// user's own answers with a delete button, and for ordinary questions the bar
// to answer, named or anonymous. A tap on an answer opens its comments. Every
// appearance reloads the question and the first page of answers.
//
// Replies act on the records they were sent for, found by id when they
// arrive, never on the row a tap had: rows move while requests are on their
// way.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "community/PraiseTaps.h"
#include "community/detail/CommentListScreen.h"
#include "platform/foundation/Json.h"

namespace community {

class TDSQuareDetailViewController : public CommentListScreen {
  public:
    static constexpr int kDeleteTagBase = 10000;
    static constexpr int kPraiseTagBase = 56000;

    explicit TDSQuareDetailViewController(CommunityContext context = {});
    ~TDSQuareDetailViewController() override;

    void setQuestionId(std::string id) { questionId_ = std::move(id); }
    const std::string& questionId() const { return questionId_; }
    const std::vector<foundation::Json>& questionAry() const { return questionAry_; }
    const std::vector<foundation::Json>& answerAry() const { return answerAry_; }
    int startNum() const { return startNum_; }
    bool isFeatured() const;
    ui::TableView* tableDetailView() const { return table_.get(); }

    void getQuestionsDetailList();
    // Page 1 replacing the answers, or the next page appended.
    void getCommentList(bool reload);
    void pullToRefresh();
    // By the answer's id.
    void suportToAnswerList(const std::string& answerId);
    void deleteAnswerList(const std::string& answerId);
    void pushToAnswerDetailView(const std::string& answerId);
    void AddAnswerForQuestion(const std::string& text, const std::string& anonymity);
    void backFirstView();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  protected:
    void pulledDown() override { pullToRefresh(); }
    void loadMore() override;
    void send(const std::string& text, const std::string& anonymity) override {
        AddAnswerForQuestion(text, anonymity);
    }
    void goBack() override { backFirstView(); }

  private:
    std::shared_ptr<TDSQuareDetailViewController> self();
    void applyPage(bool reload, const foundation::Json& reply, const foundation::Status& error);
    // The record of an answer by id: the featured one or one below; null if gone.
    foundation::Json* answerById(const std::string& id);
    void layoutForKind();

    std::string questionId_;
    std::vector<foundation::Json> questionAry_;
    std::vector<foundation::Json> answerAry_;
    // Answers whose praise is on its way.
    PraiseTaps praising_;
    int startNum_ = 1;
};

}  // namespace community
