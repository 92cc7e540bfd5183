/*
 * Builds the evaluation panel in its constructor and keeps three answers up to date until they are
 * submitted: the solved flag, the chosen cause and the comment. Button tags carry the meaning: a
 * press reaches changeSolveState or changeSelected, which read the tag and keep one button of
 * their group selected. judgeQuestion then reads the comment and passes all three to
 * handleHiddenViewEvent, which the creator sets after construction. Editing the comment moves the
 * scroll area up from scrollRest_, and a touch on the panel brings it back there.
 */
#include "questions/chat/UnSatisfiedView.h"

#include <algorithm>
#include <charconv>

#include "platform/foundation/JsonText.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace questions {

namespace {

const ui::Color kGrey = ui::Color::rgb255(241, 241, 241);
const ui::Color kGreen = ui::Color::rgb255(50, 201, 149);
const ui::Color kBorder = ui::Color::rgb255(192, 192, 192);

ui::Image picture(const std::string& name) {
    return media::ImageResources::shared().imageNamed(name);
}

// The integer value of a text, 0 when it is none (as the level is read).
long long integerValue(const std::string& text) {
    // Stays 0 when from_chars finds no number or one out of range, since it then leaves the value
    // untouched.
    long long value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars skips no leading space itself. Only blanks are passed over here, so a tab in
    // front still gives 0.
    while (begin != end && *begin == ' ')
        ++begin;
    // Reads the leading digits and ignores the rest: "4" and "4.5" both give 4, "abc" gives 0.
    std::from_chars(begin, end, value);
    return value;
}

}  // namespace

// Both rectangles are in the button's own coordinates.
CauseButton::CauseButton(const ui::Rect& frame, const ui::Rect& imgRect, const ui::Rect& titleRect)
    : ui::Button(frame), imgRect_(imgRect), titleRect_(titleRect) {}

// The base class lays out first and the fixed frames are set after it; the other way round its
// placement could replace them.
void CauseButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    imageView()->setFrame(imgRect_);
    titleLabel()->setFrame(titleRect_);
}

// The one table of which option values have a button. Value 9, for example, gives column 1 with
// judge_quickly_empty.png and judge_quickly_select.png.
UnSatisfiedView::CausePlace UnSatisfiedView::placeOfCause(long long v) {
    auto place = [](int column, const char* kind) {
        return CausePlace{column, std::string("judge_") + kind + "_empty.png",
                          std::string("judge_") + kind + "_select.png"};
    };
    switch (v) {
        case 2:
        case 5:
            return place(0, "ungood");
        case 8:
        case 11:
        case 14:
            return place(0, "good");
        case 3:
        case 6:
            return place(1, "slowly");
        case 9:
        case 12:
        case 15:
            return place(1, "quickly");
        case 16:
        case 17:
            return place(2, "unprofessional");
        case 18:
        case 19:
        case 20:
            return place(2, "professional");
        // Values such as 1, 4, 7, 10, 13 or 21 keep column -1, which addCauseBtn takes as no
        // button.
        default:
            return {};
    }
}

// The order of building matters: unit_ comes before the frames that use it, mainContentView_
// before the buttons added to it, and both choice buttons before the level selects one.
UnSatisfiedView::UnSatisfiedView(const foundation::Json& causes, const std::string& gradeType,
                                 std::optional<ui::Rect> frame)
    : ui::View(frame ? *frame : ui::Screen::main().bounds()), gradeType_(gradeType) {
    const double w = bounds().width();
    const double h = bounds().height();
    const bool shortScreen = h < 568;
    // Three columns with gaps of 10 around them fill the white box of w - 40: at a width of 320
    // each is 80 wide, and 3 * 80 + 4 * 10 = 280.
    unit_ = (w - 80) / 3;
    setAlpha(1);

    backgroundView_ = std::make_shared<ui::View>(ui::Rect{0, 0, w, h});
    backgroundView_->setBackgroundColor(kGrey);
    addSubview(backgroundView_);

    titleLbMessView_ = std::make_shared<ui::View>(ui::Rect{0, 0, w, 90});
    titleLbMessView_->setBackgroundColor(kGrey);
    auto headline = std::make_shared<ui::Label>(ui::Rect{0, 5, w, 40});
    headline->setText("感谢您对我们的评价");
    headline->setFont(ui::Font::system(24));
    headline->setTextColor(kGreen);
    headline->setTextAlignment(ui::TextAlignment::Center);
    titleLbMessView_->addSubview(headline);
    auto subline = std::make_shared<ui::Label>(ui::Rect{0, 50, w, 30});
    subline->setText("为提高我们的服务质量，请对本次服务做出评价");
    subline->setFont(ui::Font::system(15));
    subline->setTextColor(ui::Color::lightGray());
    subline->setTextAlignment(ui::TextAlignment::Center);
    titleLbMessView_->addSubview(subline);
    backgroundView_->addSubview(titleLbMessView_);

    // Remembered as the resting place: editing measures its lift from here, and a touch on the
    // panel returns to it.
    scrollRest_ = ui::Rect{10, 90, w - 20, h - 90};
    scrollView_ = std::make_shared<ui::ScrollView>(scrollRest_);
    scrollView_->setBackgroundColor(kGrey);
    // 216 more than it shows, so the comment box can rise above the keyboard.
    scrollView_->setContentSize({w - 20, h - 90 + 216});
    scrollView_->setBounces(false);
    // Off until editing begins, as the extra content height is only room to move into.
    scrollView_->setScrollEnabled(false);
    backgroundView_->addSubview(scrollView_);

    // The cause buttons start at 50 and are unit_ + 40 tall, so they end exactly at this box's
    // lower edge.
    mainContentView_ = std::make_shared<ui::View>(ui::Rect{10, 0, w - 40, unit_ + 90});
    mainContentView_->setBackgroundColor(ui::Color::white());
    scrollView_->addSubview(mainContentView_);
    const double half = (w - 50) / 2;
    solveBtn_ = choiceButton({0, 0, half, 40}, "问题已解决", kSolvedTag);
    unSolveBtn_ = choiceButton({half + 10, 0, half, 40}, "问题未解决", kUnsolvedTag);

    // Starts 20 / 3, about 7 points, below the white box, because (w - 60) / 3 is that much more
    // than unit_. The height ends with the submit button: 100 + 40 on a short screen, 120 + 40
    // otherwise.
    evalutionView_ = std::make_shared<ui::View>(
        ui::Rect{0, (w - 60) / 3 + 90, w - 20, shortScreen ? 140.0 : 160.0});
    scrollView_->addSubview(evalutionView_);
    textView_ = std::make_shared<ui::TextView>(
        shortScreen ? ui::Rect{10, 5, w - 40, 90} : ui::Rect{10, 10, w - 40, 100});
    textView_->setFont(ui::Font::system(16));
    textView_->setBorderWidth(1);
    textView_->setBorderColor(kBorder);
    textView_->setCornerRadius(5);
    // Sends the editing callbacks below to this panel.
    textView_->setDelegate(this);
    evalutionView_->addSubview(textView_);
    placeHolderLb_ = std::make_shared<ui::Label>(ui::Rect{3, 3, 200, 30});
    placeHolderLb_->setText("其他意见或建议...");
    placeHolderLb_->setFont(ui::Font::system(16));
    placeHolderLb_->setTextColor(ui::Color::lightGray());
    // Inside the text view, so it moves with the box.
    textView_->addSubview(placeHolderLb_);
    judgeBtn_ = std::make_shared<ui::Button>(
        shortScreen ? ui::Rect{10, 100, w - 40, 40} : ui::Rect{10, 120, w - 40, 40});
    judgeBtn_->setBackgroundColor(kGreen);
    judgeBtn_->setCornerRadius(5);
    judgeBtn_->setTitle("提交");
    judgeBtn_->setTitleColor(ui::Color::white());
    judgeBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { judgeQuestion(); });
    evalutionView_->addSubview(judgeBtn_);

    // A level below 3 (or none) starts as unsolved.
    if (integerValue(gradeType_) < 3) {
        // The button and the flag are set together, as changeSolveState does, so they agree from
        // the start. Level "2" gives "0", "3" gives "1", and a text without a number reads as 0
        // and so as unsolved.
        unSolveBtn_->setSelected(true);
        isQuestionSolved_ = "0";
    } else {
        solveBtn_->setSelected(true);
        isQuestionSolved_ = "1";
    }
    if (causes.is_array())
        for (const auto& option : causes)
            addCauseBtn(option);
}

std::shared_ptr<CauseButton> UnSatisfiedView::choiceButton(const ui::Rect& frame,
                                                           const std::string& title, int tag) {
    auto button = std::make_shared<CauseButton>(frame, ui::Rect{10, 10, 20, 20},
                                                ui::Rect{40, 0, frame.width() - 40, 40});
    // changeSolveState tells the two buttons apart by this tag.
    button->setTag(tag);
    button->setImage(picture("empty.png"));
    button->setImage(picture("select.png"), ui::ControlState::Selected);
    button->setTitle(title);
    button->setTitleColor(ui::Color::black());
    button->setTitleColor(kGreen, ui::ControlState::Selected);
    // The cast holds because the action is added to a CauseButton, which is a Button.
    button->addAction(ui::ControlEvent::TouchUpInside,
                      [this](ui::Control& c) { changeSolveState(static_cast<ui::Button&>(c)); });
    mainContentView_->addSubview(button);
    return button;
}

void UnSatisfiedView::addCauseBtn(const foundation::Json& option) {
    // A value that is no whole number, or a name that is no text, is no option.
    const auto value = foundation::jsonMemberInteger(option, "OPTION_VALUE");
    if (!value)
        return;
    const CausePlace place = placeOfCause(*value);
    if (place.column < 0)
        return;
    // With unit_ 80 the columns stand at 10, 100 and 190. Options of the same column get the same
    // frame, so a list shows them apart only with one option per column.
    const double x = 10 + place.column * (unit_ + 10);
    auto button = std::make_shared<CauseButton>(ui::Rect{x, 50, unit_, unit_ + 40},
                                                ui::Rect{0, 0, unit_, unit_},
                                                ui::Rect{0, unit_, unit_, 40});
    // Value 5 becomes tag 10005. The offset keeps cause tags away from 0, which means no choice,
    // and from the two solve tags. The cast loses nothing, since placeOfCause has let through only
    // 2 to 20.
    button->setTag(static_cast<int>(*value) + kCauseTagBase);
    button->setTitle(foundation::jsonMemberString(option, "OPTION_NAME").value_or(""));
    button->setTitleColor(ui::Color::black());
    button->setTitleColor(kGreen, ui::ControlState::Selected);
    button->titleLabel()->setTextAlignment(ui::TextAlignment::Center);
    button->setImage(picture(place.picture));
    button->setImage(picture(place.selectedPicture), ui::ControlState::Selected);
    button->addAction(ui::ControlEvent::TouchUpInside,
                      [this](ui::Control& c) { changeSelected(static_cast<ui::Button&>(c)); });
    mainContentView_->addSubview(button);
    // Kept so that changeSelected can find the button to clear.
    causeButtons_.push_back(button);
}

// Takes the offset off again: tag 10005 gives "5".
std::string UnSatisfiedView::selectedCause() const {
    return selectCause_ == 0 ? std::string() : std::to_string(selectCause_ - kCauseTagBase);
}

// Pressing the chosen button changes nothing, so one of the two stays chosen.
void UnSatisfiedView::changeSolveState(ui::Button& button) {
    if (button.isSelected())
        return;
    const bool solved = button.tag() == kSolvedTag;
    (solved ? unSolveBtn_ : solveBtn_)->setSelected(false);
    isQuestionSolved_ = solved ? "1" : "0";
    button.setSelected(true);
}

// A chosen cause can be replaced but not taken back, because a second press returns at once.
void UnSatisfiedView::changeSelected(ui::Button& button) {
    if (button.isSelected())
        return;
    button.setSelected(true);
    // Finds the former choice by its tag. Two options with the same value share a tag, so the
    // pressed button is left out by address; otherwise it would be cleared right after being
    // selected.
    if (selectCause_ != 0)
        for (const auto& other : causeButtons_)
            if (other->tag() == selectCause_ && other.get() != &button)
                other->setSelected(false);
    // Set last, because the loop above still needs the former tag.
    selectCause_ = button.tag();
}

void UnSatisfiedView::judgeQuestion() {
    // The comment is read here, at submission, and not followed while the user types.
    unSatisfiedMess_ = textView_->text();
    if (!handleHiddenViewEvent)
        return;
    // The handler may remove the panel: it gets its own copies of what the
    // panel holds, and the panel is not touched after it.
    auto handler = handleHiddenViewEvent;
    handler(isQuestionSolved_, unSatisfiedMess_, selectedCause());
}

bool UnSatisfiedView::shouldBeginEditing(ui::TextView&) { return true; }

void UnSatisfiedView::didBeginEditing(ui::TextView&) {
    placeHolderLb_->setHidden(true);
    scrollView_->setScrollEnabled(true);
    // The box rises only as far as the keyboard needs (not at all beside a
    // physical one): first over the headline, whose room the choices take,
    // then, only where that is not enough, by scrolling; so the choices
    // and the causes stay in sight above the box while the user types.
    double needed = 0;
    // Outside a window there is nothing to measure against, so needed stays 0 and the area goes to
    // its resting place.
    if (ui::Window* window = this->window()) {
        const double keyboardTop = window->bounds().height() - ui::Keyboard::shared().height();
        const ui::Rect box = textView_->convertRect(textView_->bounds(), nullptr);
        // The box is measured where it stands now, so the present scroll offset and lift are added
        // back to give the need from rest. With the keyboard at 380 and the box ending at 400,
        // needed is 21; already lifted by 21 it ends at 379 and the sum is 21 again.
        needed = box.maxY() + 1 - keyboardTop + scrollView_->contentOffset().y +
                 (scrollRest_.y() - scrollView_->frame().y());
    }
    needed = std::max(0.0, needed);
    // The lift is at most the headline's 90 points. A need of 150 becomes a lift of 90 and a
    // scroll of 60.
    const double lift = std::min(needed, scrollRest_.y());
    // The upper bound keeps the box's top in sight: it lies more than 100 points below unit_ in
    // the content, past the furthest scroll of unit_ + 85.
    const double y = std::clamp(needed - lift, 0.0, unit_ + 85);
    // The height grows by the lift, so the lower edge stays where it was.
    const ui::Rect frame{scrollRest_.x(), scrollRest_.y() - lift, scrollRest_.width(),
                         scrollRest_.height() + lift};
    // The headline steps aside for the choices rather than lie half under them.
    titleLbMessView_->setHidden(lift > 0);
    // The animation holds its own pointer and copied values, so it does not need the panel to live
    // on.
    auto scroll = scrollView_;
    ui::Animator::animate(0.3, 0, ui::Animator::Curve::EaseOut, [scroll, frame, y] {
        scroll->setFrame(frame);
        scroll->setContentOffset({0, y});
    });
}

void UnSatisfiedView::didEndEditing(ui::TextView& view) {
    placeHolderLb_->setHidden(!view.text().empty());
}

// A touch that reaches the panel ends the editing and undoes what didBeginEditing did: headline,
// frame, offset and scrolling.
void UnSatisfiedView::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
    (void)touches;
    (void)event;
    textView_->resignFirstResponder();
    titleLbMessView_->setHidden(false);
    auto scroll = scrollView_;
    // A copy, so that the closure does not reach back into the panel.
    const ui::Rect rest = scrollRest_;
    ui::Animator::animate(0.3, 0, ui::Animator::Curve::EaseOut, [scroll, rest] {
        scroll->setFrame(rest);
        scroll->setContentOffset({0, 0});
    });
    scrollView_->setScrollEnabled(false);
}

}  // namespace questions
