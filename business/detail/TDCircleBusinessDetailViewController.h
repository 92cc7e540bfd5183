#pragma once
// "商机详情": a business order directed to a project circle, as the question
// lists open it. Loads the order each time the screen comes into view and
// shows it in a CircleBusinessDetailView.

#include <functional>
#include <memory>
#include <string>

#include "business/detail/CircleBusinessDetailView.h"
#include "platform/ui/ViewController.h"

class MySingleton;

namespace business {

class BusinessServer;

struct CircleBusinessDetailContext {
    MySingleton* app = nullptr;                // default the shared one
    std::shared_ptr<BusinessServer> server;    // default the app's client
    // Default: the app's one voice-clip cache, the file server's download
    // path, the app's first frames, this screen as the presenter.
    CircleBusinessDetailView::Services services;
};

class TDCircleBusinessDetailViewController : public ui::ViewController {
  public:
    explicit TDCircleBusinessDetailViewController(CircleBusinessDetailContext context = {});

    void setQuestionId(std::string questionId) { questionId_ = std::move(questionId); }
    const std::string& questionId() const { return questionId_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void initBusinessData();
    void setBusinessDetailViewByInfo(const foundation::Json& reply);
    void backToPushView();

    // Null until the first order came.
    CircleBusinessDetailView* detailView() const { return detailView_.get(); }

  private:
    CircleBusinessDetailContext context_;
    std::string questionId_;
    std::shared_ptr<CircleBusinessDetailView> detailView_;
};

}  // namespace business
