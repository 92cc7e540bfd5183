#pragma once
// "任务详情" of a business task (one business stage of a project): the
// stage, when it was finished, its handlers and its attachments. It only
// reads. An attachment is fetched into the app's own folder under a safe
// name and then offered to the other apps.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "projects/ProjectContext.h"

namespace projects {

// One attachment row: its name and a button over it.
class TDNPFileView : public ui::View {
  public:
    explicit TDNPFileView(const ui::Rect& frame);
    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::Button* clickBtn() const { return clickBtn_.get(); }

  private:
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Button> clickBtn_;
};

class TDNPTaskDetailViewController : public ui::ViewController {
  public:
    static constexpr int kFileTagOffset = 234100;
    static constexpr double kFileRowHeight = 40;

    // `itemStatus`: the stage "1" to "7" when the opener knows it (the
    // room's stage row), else "".
    TDNPTaskDetailViewController(ProjectContext context, std::string taskId, std::string itemStatus);

    const std::string& taskId() const { return taskId_; }
    const std::string& itemStatus() const { return itemStatus_; }
    const std::vector<foundation::Json>& fileAry() const { return fileAry_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void loadDetail();
    void openFileWithUrl(int tag);

    // Where attachment `index` is kept once fetched; nothing for a name
    // that cannot be a file name.
    std::optional<std::string> localFileFor(std::size_t index) const;

    ui::ScrollView* mainScrollView() const { return scroll_.get(); }
    ui::Label* statusLabel() const { return statusLabel_.get(); }
    ui::Label* timeLabel() const { return timeLabel_.get(); }
    ui::Label* numberLabel() const { return numberLabel_.get(); }
    ui::ScrollView* personScrollView() const { return personScrollView_.get(); }
    ui::View* fileView() const { return fileView_.get(); }

  private:
    void fill(const foundation::Json& reply);
    void offer(const std::string& path);

    ProjectContext context_;
    std::string taskId_;
    std::string itemStatus_;
    std::vector<foundation::Json> fileAry_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> numberLabel_;
    std::shared_ptr<ui::ScrollView> personScrollView_;
    std::shared_ptr<ui::View> fileView_;
};

}  // namespace projects
