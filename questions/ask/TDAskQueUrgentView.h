#pragma once
// The urgent panel of the ask screen. It asks the server whether the user
// may mark a question urgent now: if so the toggle works ("Y"/"N" for the
// question); if not, a countdown shows the seconds still to wait and the
// toggle comes to life when it reaches 0. A tap on the countdown opens the
// urging list. A failed or refused request leaves the toggle off.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "questions/ask/AskServer.h"

namespace questions {

class TDAskQueUrgentView : public ui::View {
  public:
    static constexpr const char* kChosenIcon = "TDAskUrgentStatus.png";
    static constexpr const char* kAllowedIcon = "TDAskAuthorizeUrgent.png";

    explicit TDAskQueUrgentView(std::shared_ptr<AskServer> server);
    ~TDAskQueUrgentView() override;

    // Fills `supView`, toggle off and countdown hidden, and asks the server.
    void initWithBySupView(ui::View& supView, ui::ViewController* topVC);
    // "Y" or "N" ("N" when the user made no choice).
    std::string getUrgentStatus() const { return urgentStatus_.value_or("N"); }
    // Leaves the area and stops the countdown.
    void freeUrgentView();

    void loadUrgentStatus();
    void urgentInfoArrived(const foundation::Json& reply, const foundation::Status& error);
    void updateUrgentViewByStatus(const std::string& isUrgent);
    void startUrgentTimer();
    void stopUrgentTimer();
    void handleUrgentTime();
    void tapUrgentBtnAction();
    void tapTimerViewAction();

    // s seconds as the countdown shows them: "07", "05:07", "01:00:05".
    static std::string clockText(std::int64_t seconds);

    ui::Button* tapUrgentBtn() const { return tapUrgentBtn_.get(); }
    ui::View* timerView() const { return timerView_.get(); }
    ui::Label* timerLabel() const { return timerLabel_.get(); }
    ui::ImageView* logoImageView() const { return logoImageView_.get(); }
    const std::optional<std::int64_t>& timeLeft() const { return timeLeft_; }
    // The urging records (objects only) and the rule, as the list shows them.
    const foundation::Json& urgentPersons() const { return urgentPersons_; }
    const std::string& urgentRule() const { return urgentRule_; }
    bool isCountingDown() const { return urgentTimer_ != nullptr; }

  private:
    void setIcon(const char* name);

    std::shared_ptr<AskServer> server_;
    std::weak_ptr<ui::ViewController> topVC_;
    std::shared_ptr<ui::Button> tapUrgentBtn_;
    std::shared_ptr<ui::View> timerView_;
    std::shared_ptr<ui::Label> timerLabel_;
    std::shared_ptr<ui::ImageView> logoImageView_;
    std::optional<std::string> urgentStatus_;
    std::optional<std::int64_t> timeLeft_;
    foundation::Json urgentPersons_ = foundation::Json::array();
    std::string urgentRule_;
    std::shared_ptr<foundation::Timer> urgentTimer_;
};

}  // namespace questions
