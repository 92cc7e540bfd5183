#pragma once
// Two read-only text screens: an expert's introduction (or a medal's
// description) handed over by its opener, and a department's or subject's
// description, which shows the directory's name at once and the server's
// description when it comes.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

namespace experts {

class ExpertDesViewController : public ui::ViewController {
  public:
    ExpertDesViewController(std::optional<std::string> title, std::optional<std::string> text);
    void loadView() override;
    void viewDidLoad() override;
    ui::TextView* ExpDesTextView() const { return textView_.get(); }

  private:
    std::optional<std::string> expTitle_;
    std::optional<std::string> exp_Des_;
    std::shared_ptr<ui::TextView> textView_;
};

class DeptDescHost {
  public:
    using Reply = std::function<void(const foundation::Json&, const foundation::Status&)>;
    virtual ~DeptDescHost() = default;
    virtual std::string departmentName(const std::string& id) = 0;  // "" when unknown
    virtual void fetchDescription(const std::string& id, Reply reply) = 0;  // qryDescByGroupId
    virtual void showWaiting(const std::string& text) = 0;
    virtual void endWaiting() = 0;
    virtual void alert(const std::string& title, const std::string& message,
                       const std::string& button) = 0;
};

// The screen shares its host with the reply it waits for: the waiting view
// must end and a failure be said even when the screen has gone meanwhile.
class TDDeptDescViewController : public ui::ViewController {
  public:
    TDDeptDescViewController(std::shared_ptr<DeptDescHost> host, std::string deptId,
                             std::optional<std::string> titleStr);
    void loadView() override;
    void viewDidLoad() override;
    ui::TextView* tvDeptInfo() const { return textView_.get(); }

  private:
    std::shared_ptr<DeptDescHost> host_;
    std::string deptId_;
    std::optional<std::string> titleStr_;
    std::shared_ptr<ui::TextView> textView_;
};

}  // namespace experts
