#pragma once
// "任务详情" of an ordinary task: its description, deadline, receivers and
// state, and the next step the signed-in user may take: a receiver receives
// the task and reports it done, the creator accepts it or rejects it with a
// reason typed in the reason panel. The server keeps the state; the screen
// loads it again after every step and on every task notice of its circle.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "projects/ProjectContext.h"
#include "projects/tasks/TDTextInputView.h"

namespace projects {

// The two buttons for a user in a task status.
struct TaskButtons {
    bool agreeShown = false;
    std::string agreeTitle;
    int agreeTag = 0;  // 0: the button sends nothing
    bool agreeEnabled = false;
    bool refuseShown = false;
};
inline constexpr int kReceiveTag = 10000;
inline constexpr int kReportDoneTag = 10001;
inline constexpr int kAcceptTag = 10002;
inline constexpr int kRejectTag = 20001;
inline constexpr int kReasonPanelTag = 345000;

// Nothing for a status outside "0" to "3": the buttons keep what they showed.
std::optional<TaskButtons> taskButtons(bool creator, bool receiver, std::string_view status);
// The operation a button's tag sends ("1", "2", "3"), or "".
std::string taskOperationForTag(int tag);
// The toast after a successful operation.
std::string taskOperationToast(std::string_view operCode);

class TDTaskDetailViewController : public ui::ViewController, public TDTextInputDelegate {
  public:
    TDTaskDetailViewController(ProjectContext context, std::string taskId, std::string itemId);
    ~TDTaskDetailViewController() override;

    const std::string& taskId() const { return taskId_; }
    const std::string& itemId() const { return itemId_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void loadDetail();
    void clickDownToAgree(const ui::Button& button);
    void clickDownToRefuse(const ui::Button& button);
    void handleTask(const std::string& operCode, const std::optional<std::string>& reason);
    void applyForToEndItem(const foundation::Json& userInfo);

    void completedToClickWithTag(int tag, const std::string& content, bool isDefaultContent) override;

    ui::ScrollView* mainScrollView() const { return scroll_.get(); }
    ui::View* infoView() const { return infoView_.get(); }
    ui::View* bottomView() const { return bottomView_.get(); }
    ui::Label* descLabel() const { return descLabel_.get(); }
    ui::Label* timeLabel() const { return timeLabel_.get(); }
    ui::Label* numPersonlabel() const { return numPersonlabel_.get(); }
    ui::ScrollView* personScrollView() const { return personScrollView_.get(); }
    ui::Label* statusLabel() const { return statusLabel_.get(); }
    ui::Button* agreeBtn() const { return agreeBtn_.get(); }
    ui::Button* refuseBtn() const { return refuseBtn_.get(); }
    TDTextInputView* inputView() const { return inputView_.get(); }

  private:
    void fill(const foundation::Json& reply);
    void layoutBlocks(double descHeight);

    ProjectContext context_;
    std::string taskId_;
    std::string itemId_;
    std::string statusType_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<ui::View> infoView_;
    std::shared_ptr<ui::View> topView_;
    std::shared_ptr<ui::View> bottomView_;
    std::shared_ptr<ui::Label> descLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> numPersonlabel_;
    std::shared_ptr<ui::ScrollView> personScrollView_;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<ui::Button> agreeBtn_;
    std::shared_ptr<ui::Button> refuseBtn_;
    std::shared_ptr<TDTextInputView> inputView_;
};

}  // namespace projects
