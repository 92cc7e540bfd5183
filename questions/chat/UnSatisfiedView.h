#pragma once
// The evaluation panel of a closing: solved or not, one of the server's
// causes and a free comment. It reports the three answers to its handler
// and leaves removing itself to its creator (who slides it in and out).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace ui {
class Label;
class ScrollView;
}  // namespace ui

namespace questions {

// A button whose picture and title sit in two fixed rectangles.
class CauseButton : public ui::Button {
  public:
    CauseButton(const ui::Rect& frame, const ui::Rect& imgRect, const ui::Rect& titleRect);
    void layoutSubviews() override;

  private:
    ui::Rect imgRect_;
    ui::Rect titleRect_;
};

class UnSatisfiedView : public ui::View, public ui::TextViewDelegate {
  public:
    static constexpr int kSolvedTag = 1001;
    static constexpr int kUnsolvedTag = 1002;
    static constexpr int kCauseTagBase = 10000;

    // Where a cause button stands: its column (0 to 2) and pictures; no
    // column for values without a button.
    struct CausePlace {
        int column = -1;
        std::string picture;          // not selected
        std::string selectedPicture;  // selected
    };
    static CausePlace placeOfCause(long long optionValue);

    // The cause options ({OPTION_VALUE, OPTION_NAME}) and the rating level;
    // sized to the screen (or `frame`) with every part built and the first
    // choice made.
    UnSatisfiedView(const foundation::Json& causes, const std::string& gradeType,
                    std::optional<ui::Rect> frame = std::nullopt);

    // (solved flag "1"/"0", comment, cause value or ""). The handler gets
    // copies: it usually removes the panel, and with it the panel's fields.
    std::function<void(std::string solved, std::string comment, std::string cause)>
        handleHiddenViewEvent;

    const std::string& isQuestionSolved() const { return isQuestionSolved_; }
    // The chosen cause's value, or "".
    std::string selectedCause() const;
    ui::Button* solveBtn() const { return solveBtn_.get(); }
    ui::Button* unSolveBtn() const { return unSolveBtn_.get(); }
    ui::Button* judgeBtn() const { return judgeBtn_.get(); }
    ui::TextView* textView() const { return textView_.get(); }
    ui::Label* placeHolderLb() const { return placeHolderLb_.get(); }
    ui::ScrollView* scrollView() const { return scrollView_.get(); }
    // The cause buttons, in the order of the options that have one.
    const std::vector<std::shared_ptr<CauseButton>>& causeButtons() const { return causeButtons_; }

    void changeSolveState(ui::Button& button);
    void changeSelected(ui::Button& button);
    void judgeQuestion();

    bool shouldBeginEditing(ui::TextView& view) override;
    void didBeginEditing(ui::TextView& view) override;
    void didEndEditing(ui::TextView& view) override;
    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;

  private:
    void addCauseBtn(const foundation::Json& option);
    std::shared_ptr<CauseButton> choiceButton(const ui::Rect& frame, const std::string& title, int tag);

    std::string gradeType_;
    std::string isQuestionSolved_ = "0";
    std::string unSatisfiedMess_;
    int selectCause_ = 0;  // the chosen cause's tag; 0: none
    double unit_ = 0;      // a cause column's width
    std::shared_ptr<ui::View> backgroundView_;
    std::shared_ptr<ui::View> titleLbMessView_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    // Where the choices' scroll area rests, under the headline.
    ui::Rect scrollRest_;
    std::shared_ptr<ui::View> mainContentView_;
    std::shared_ptr<CauseButton> solveBtn_;
    std::shared_ptr<CauseButton> unSolveBtn_;
    std::vector<std::shared_ptr<CauseButton>> causeButtons_;
    std::shared_ptr<ui::View> evalutionView_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::Label> placeHolderLb_;
    std::shared_ptr<ui::Button> judgeBtn_;
};

}  // namespace questions
