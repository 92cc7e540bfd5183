#pragma once
// The questions tab: the conversation list in question mode, titled "问题".
// Its bar leads to the user's own question lists ("我的问题", right) and
// to the user's expert groups ("专家群", left).

#include <memory>

#include "chat/parts/IMListViewController.h"
#include "questions/lists/TDQueAndShortContentView.h"

namespace questions {

class TDQuestionListViewController;
class TDExpertListViewController;

class TDQuestionViewController : public IMListViewController {
  public:
    explicit TDQuestionViewController(IMListViewController::Dependencies dependencies = {},
                                      ListPageContext lists = {});

    void showQuestionList();
    void showExpertGroups();

  protected:
    void initWithView() override;

  private:
    ListPageContext lists_;
};

}  // namespace questions
