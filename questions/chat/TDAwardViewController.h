#pragma once
// The award screen: after a question was closed its asker rewards the expert
// who applied for closing with one of up to three amounts from the reward
// balance. One reward per question: a reward that went through is
// remembered (RewardedQuestions) and neither this screen nor the prompt
// offers it again; a second tap while one is on its way sends nothing.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class MySingleton;

namespace ui {
class Button;
class ImageView;
class Label;
class NavigationBar;
}  // namespace ui

namespace questions {

class QuestionChatServer;

// The questions the signed-in user has rewarded, kept in the user defaults.
class RewardedQuestions {
  public:
    explicit RewardedQuestions(MySingleton& app) : app_(app) {}
    bool contains(const std::string& questionId) const;
    void add(const std::string& questionId);

  private:
    std::string key() const;
    MySingleton& app_;
};

class TDAwardView : public ui::View {
  public:
    static constexpr int kAmountTagBase = 1000;

    TDAwardView(const ui::Rect& frame, const std::string& haveMoney, const std::string& personPhone,
                const std::vector<std::string>& chooseArray, MySingleton& app);

    // The chosen amount, without " 元".
    std::function<void(const std::string&)> handleAwardBtnEvent;
    // The expert's avatar was tapped.
    std::function<void()> handleIconTapEvent;
    ui::ImageView* iconImageView() const { return iconImageView_.get(); }

    ui::Button* awqrdBtn() const { return awqrdBtn_.get(); }
    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::Label* selectLabel() const { return selectLabel_; }
    // The balance line, when the balance is below the first amount.
    ui::Label* balanceLine() const { return balanceLine_.get(); }
    // The amount labels, at most three.
    const std::vector<std::shared_ptr<ui::Label>>& amountLabels() const { return amountLabels_; }
    // Whether a label takes taps (an amount the balance covers).
    bool isTappable(const ui::Label& label) const;

    void tapEvent(ui::Label& label);
    void clickAwardBtn();
    void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

  private:
    void createAwardNumLab();

    MySingleton& app_;
    std::string receivePhone_;
    std::string haveMoney_;
    std::vector<std::string> momeyArray_;
    std::shared_ptr<ui::ImageView> iconImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Button> awqrdBtn_;
    std::shared_ptr<ui::Label> balanceLine_;
    std::vector<std::shared_ptr<ui::Label>> amountLabels_;
    std::vector<bool> tappable_;
    ui::Label* selectLabel_ = nullptr;
};

class TDAwardViewController : public ui::ViewController {
  public:
    TDAwardViewController(MySingleton& app, std::shared_ptr<QuestionChatServer> server);

    std::string receiverPhone;
    std::string haveMoney;
    std::string awardQuestionId;
    std::vector<std::string> chooseMoneyArray;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    TDAwardView* awardView();
    void awardExpertWithMoney(const std::string& money);
    void gobackAction();

  private:
    MySingleton& app_;
    std::shared_ptr<QuestionChatServer> server_;
    std::shared_ptr<TDAwardView> awardView_;
    bool sending_ = false;
    // The bar as the screen below had it.
    struct BarLook;
    std::shared_ptr<BarLook> previousBar_;
};

}  // namespace questions
