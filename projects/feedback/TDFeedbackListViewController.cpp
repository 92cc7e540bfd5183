/*
 * Runs a screen that lists one month's feedback under a month bar, with a box for writing feedback
 * and a score entry on the rows. The text of timeLabel_ is the month itself: getFeedbackList sends
 * it, and a reply is shown only while the label still matches. A reply fills dataAry_ and
 * gradeAry_ in step, the table draws from both, and the row controls come back to the handlers
 * through their tags. selectTextNum_ tells the keyboard handlers which row, if any, to lift.
 * Server callbacks hold the screen weakly and the app by pointer, so prompts still work once the
 * screen is gone.
 */
#include "projects/feedback/TDFeedbackListViewController.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "projects/ProjectTexts.h"
#include "projects/feedback/FeedbackRules.h"
#include "projects/feedback/TDFeedbackCell.h"
#include "ui/controls/NavigationBarStyle.h"
#include "ui/controls/TDYearAndMonth.h"

namespace projects {

using foundation::Json;
using ui::Color;
using ui::Rect;

namespace {

constexpr double kBarHeight = 44;
constexpr double kInputHeight = 150;
const Color kGreen = Color::rgb255(52, 200, 148);

// Empty text counts as blank too, since all_of over nothing is true. Only the space character
// counts: two spaces are blank, a lone line break is not.
bool onlyBlanks(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

}  // namespace

TDFeedbackListViewController::TDFeedbackListViewController(ProjectContext context, std::string itemId)
    : context_(context.resolved()), itemId_(std::move(itemId)) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

// Drops whatever is still registered under this screen, in case it is destroyed without a
// viewWillDisappear.
TDFeedbackListViewController::~TDFeedbackListViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// There is no label before viewDidLoad, so the static empty string gives the returned reference
// something lasting to point at.
const std::string& TDFeedbackListViewController::month() const {
    static const std::string kNone;
    return timeLabel_ ? timeLabel_->text() : kNone;
}

void TDFeedbackListViewController::viewDidLoad() {
    setTitle(foundation::localizedString("月度反馈"));
    const double w = view()->bounds().width();
    view()->setBackgroundColor(Color::rgb255(239, 239, 239));
    // The buttons belong to the screen's own views, so an action holding the screen strongly would
    // keep both alive for good. act binds a member function to a weak handle, and a tap after the
    // screen is gone does nothing.
    auto weak = ui::alive(this);
    auto act = [weak](auto method) {
        return [weak, method](ui::Control&) {
            if (auto s = weak.lock())
                ((*s).*method)();
        };
    };

    topView_ = std::make_shared<ui::View>(Rect{0, 0, w, kBarHeight});
    topView_->setBackgroundColor(Color::white());
    view()->addSubview(topView_);
    timeLabel_ = std::make_shared<ui::Label>(Rect{(w - 100) / 2, 10, 100, 24});
    timeLabel_->setFont(ui::Font::boldSystem(17));
    timeLabel_->setTextAlignment(ui::TextAlignment::Center);
    // This text is more than display: it is the "month" value sent to the server and the input of
    // stepMonth and the picker, so a change of format here reaches all of them.
    timeLabel_->setText(foundation::formatDate(foundation::Date::now(), "yyyy.MM"));
    topView_->addSubview(timeLabel_);
    // An untitled button with the label's own frame, added after it, takes the taps that open the
    // picker.
    auto timeButton = std::make_shared<ui::Button>(timeLabel_->frame());
    timeButton->addAction(ui::ControlEvent::TouchUpInside, act(&TDFeedbackListViewController::chooseTime));
    topView_->addSubview(timeButton);
    leftBtn_ = std::make_shared<ui::Button>(Rect{0, 7, 44, 30});
    leftBtn_->setTitle("<");
    leftBtn_->setTitleColor(kGreen);
    leftBtn_->addAction(ui::ControlEvent::TouchUpInside, act(&TDFeedbackListViewController::getTopMonthData));
    rightBtn_ = std::make_shared<ui::Button>(Rect{0, 7, 44, 30});
    rightBtn_->setTitle(">");
    rightBtn_->setTitleColor(kGreen);
    rightBtn_->addAction(ui::ControlEvent::TouchUpInside, act(&TDFeedbackListViewController::getBottomMonthData));
    topView_->addSubview(leftBtn_);
    topView_->addSubview(rightBtn_);

    inputView_ = std::make_shared<ui::View>(Rect{0, kBarHeight + 5, w, kInputHeight});
    inputView_->setBackgroundColor(Color::white());
    // Stays hidden until placeInput runs, after a list reply or when an amend starts.
    inputView_->setHidden(true);
    view()->addSubview(inputView_);
    contentTextV_ = std::make_shared<ui::TextView>(Rect{10, 10, w - 20, 90});
    contentTextV_->setFont(ui::Font::system(15));
    contentTextV_->setBorderWidth(1);
    contentTextV_->setBorderColor(Color::rgb255(220, 220, 220));
    contentTextV_->setCornerRadius(5);
    contentTextV_->setDelegate(this);
    inputView_->addSubview(contentTextV_);
    backLabel_ = std::make_shared<ui::Label>(Rect{16, 16, w - 32, 20});
    backLabel_->setFont(ui::Font::system(15));
    backLabel_->setTextColor(Color::lightGray());
    backLabel_->setText("请输入本月的工作反馈");
    // The placeholder lies over the text view, so it must let touches through or a tap on it would
    // not start editing.
    backLabel_->setUserInteractionEnabled(false);
    inputView_->addSubview(backLabel_);
    nowTimeLabel_ = std::make_shared<ui::Label>(Rect{10, 110, 150, 30});
    nowTimeLabel_->setFont(ui::Font::system(14));
    nowTimeLabel_->setTextColor(Color::rgb255(153, 153, 153));
    // Shown to the writer only; submitFeedback sends no date.
    nowTimeLabel_->setText(foundation::formatDate(foundation::Date::now(), "yyyy-MM-dd"));
    inputView_->addSubview(nowTimeLabel_);
    auto submit = std::make_shared<ui::Button>(Rect{w - 90, 110, 80, 30});
    submit->setTitle("提交");
    submit->setTitleColor(Color::white());
    submit->setBackgroundColor(kGreen);
    submit->setCornerRadius(5);
    submit->addAction(ui::ControlEvent::TouchUpInside, act(&TDFeedbackListViewController::submitFeedback));
    inputView_->addSubview(submit);

    // Starts right below the month bar, as if there were no input box; placeInput moves it when
    // the box is shown.
    table_ = std::make_shared<ui::TableView>(Rect{0, kBarHeight, w, view()->bounds().height() - kBarHeight});
    table_->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    table_->setBackgroundColor(Color::rgb255(239, 239, 239));
    table_->setTableFooterView(std::make_shared<ui::View>());
    table_->setDataSource(this);
    table_->setDelegate(this);
    view()->addSubview(table_);
}

void TDFeedbackListViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    installBackButton(*this);
    // The arrows flank the month, centred on the screen.
    const double s = view()->bounds().width();
    const double w = timeLabel_->frame().width();
    // With a 320 wide view, a 100 wide label and 44 wide arrows, the left arrow starts at 110 - 44
    // = 66 and the right one at 210, touching the label on both sides.
    leftBtn_->setFrame({(s - w) / 2 - leftBtn_->frame().width(), 7, leftBtn_->frame().width(), 30});
    rightBtn_->setFrame({(s + w) / 2, 7, rightBtn_->frame().width(), 30});
    // Loaded once and kept for later appearances. It is added after the table, so it lies over it
    // when it slides in. chooseTime uses picker_ unchecked and so relies on this having run.
    if (!picker_) {
        picker_ = TDYearAndMonth::loadFromLayout();
        view()->addSubview(picker_);
    }
    // Parked one full height down, just below the visible area, where chooseTime's animation
    // starts.
    picker_->setFrame({0, view()->bounds().height(), view()->bounds().width(), view()->bounds().height()});
    // The keyboard posts on the default centre.
    auto& keyboard = foundation::NotificationCenter::defaultCenter();
    auto weak = ui::alive(this);
    // Removing first keeps one observer per notification even if this method runs twice without a
    // viewWillDisappear in between.
    keyboard.removeObserver(this, ui::kKeyboardWillShowNotification);
    keyboard.removeObserver(this, ui::kKeyboardWillHideNotification);
    keyboard.addObserver(this, ui::kKeyboardWillShowNotification, [weak](const foundation::Notification& n) {
        if (auto s = weak.lock())
            s->keyboardWillShow(ui::Keyboard::frameEnd(n).origin.y);
    });
    keyboard.addObserver(this, ui::kKeyboardWillHideNotification, [weak](const foundation::Notification&) {
        if (auto s = weak.lock())
            s->keyboardWillHide();
    });
    // Fetched on every appearance, so the list is brought up to date on coming back from another
    // screen.
    getFeedbackList();
}

// Once this screen is leaving, a keyboard raised elsewhere must not move its table.
void TDFeedbackListViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    auto& keyboard = foundation::NotificationCenter::defaultCenter();
    keyboard.removeObserver(this, ui::kKeyboardWillShowNotification);
    keyboard.removeObserver(this, ui::kKeyboardWillHideNotification);
}

// selectTextNum_ also holds kNoRow and kEditingBox, which are far above a real row count, so the
// one range test rejects them together with a row that a shorter reply has removed.
std::optional<std::size_t> TDFeedbackListViewController::entryRow() const {
    if (selectTextNum_ < 0 || static_cast<std::size_t>(selectTextNum_) >= dataAry_.size())
        return std::nullopt;
    return static_cast<std::size_t>(selectTextNum_);
}

// Lifts the whole table when the row being scored would end up behind the keyboard. It does
// nothing while the feedback box is edited, because entryRow is then empty.
void TDFeedbackListViewController::keyboardWillShow(double keyboardTop) {
    const auto row = entryRow();
    if (!row || !view()->window())
        return;
    // The score being typed stays above the keyboard.
    const ui::Rect rowRect = table_->rectForRow({0, static_cast<int>(*row)});
    // The row's top as it stands on the view: a table at 44, a row at 500 in its content and a
    // scroll of 100 give 444.
    const double rowTop = table_->frame().origin.y + rowRect.origin.y - table_->contentOffset().y;
    // The keyboard's top, converted to this view, less 80 points of room for the row. A keyboard
    // at 400 gives a line of 320, so a row at 444 moves the table up by 124. A second call then
    // finds the row exactly on the line and moves nothing.
    const double line = view()->convertPointFrom({0, keyboardTop}, nullptr).y - 80;
    if (rowTop > line) {
        ui::Rect f = table_->frame();
        f.origin.y += line - rowTop;
        table_->setFrame(f);
    }
}

// placeInput computes the frame afresh rather than adding the shift back, so it is right however
// often the table was lifted.
void TDFeedbackListViewController::keyboardWillHide() {
    if (entryRow())
        placeInput();
}

// The only place that sets the input box's visibility after loading, and the table's top with it.
// In a 600 high view the table starts at 199 with 401 left when the box is shown, and at 44 with
// 556 left when it is not. It also undoes a keyboard lift.
void TDFeedbackListViewController::placeInput() {
    const double h = view()->bounds().height();
    inputView_->setHidden(!isShowInput_);
    const double top = isShowInput_ ? inputView_->frame().maxY() : topView_->frame().maxY();
    // A view lower than the bar and box together gives a height of 0, not a negative one.
    table_->setFrame({0, top, table_->frame().width(), std::max(0.0, h - top)});
}

void TDFeedbackListViewController::getFeedbackList() {
    ProjectPrompts(*context_.app).waitingStart("加载中");
    auto weak = ui::alive(this);
    MySingleton* app = context_.app;
    // A copy taken now, since the label may show another month by the time the reply comes.
    const std::string asked = month();
    context_.server->feedbackList(
        Json{{"pro_circle_id", itemId_}, {"month", asked}},
        [weak, app, asked](const Json& reply, const foundation::Status& error) {
            ProjectPrompts prompts(*app);
            // Ended before the screen is checked, so the waiting notice does not outlive a screen
            // that was left.
            prompts.waitingEnd();
            auto s = weak.lock();
            if (!s)
                return;
            const ReplyCheck check = checkReply(reply, error, "DESC");
            if (!check.ok) {
                prompts.alert(check.failure);
                return;
            }
            // A reply for a month the user has already left shows nothing.
            if (asked != s->month())
                return;
            s->isCanGradeStr_ = memberText(reply, "SCORE_PERMISSI");
            s->isCreater_ = memberText(reply, "IS_CUSMANAGER");
            // The box is offered only for the exact text "0". Each good reply sets this again, so
            // a reload also overrides the box that an amend opened.
            s->isShowInput_ = memberText(reply, "IS_FEEDBAKC") == "0";
            s->placeInput();
            s->dataAry_.clear();
            s->gradeAry_.clear();
            for (const Json& record : foundation::jsonMemberArray(reply, "FEEDBACKLIST")) {
                // A record that is not an object becomes an empty one: the row keeps its place and
                // the write below stays valid.
                Json row = record.is_object() ? record : Json::object();
                // "IsShowAdd" is this screen's own mark on the record, "1" while the row's score
                // entry is open; a reload closes every entry.
                row["IsShowAdd"] = "0";
                // Pushed together with the row, so both vectors keep the same length and index.
                // The typed score starts as the saved grade.
                s->gradeAry_.push_back(memberText(row, "GRADE"));
                s->dataAry_.push_back(std::move(row));
            }
            s->table_->reloadData();
        });
}

// The common path of the arrows and the picker. The label must change first, because
// getFeedbackList reads the month from it. Emptying the table at once keeps the old month's rows
// from standing under the new heading during the request.
void TDFeedbackListViewController::changeMonth(const std::string& month) {
    timeLabel_->setText(month);
    // An amend belongs to its month: a feedback written after this is new.
    feedbackId_.reset();
    selectTextNum_ = kNoRow;
    dataAry_.clear();
    gradeAry_.clear();
    table_->reloadData();
    getFeedbackList();
}

void TDFeedbackListViewController::getTopMonthData() {
    // Editing ends before changeMonth resets selectTextNum_, since keyboardWillHide restores the
    // table only while that names a row.
    view()->endEditing(true);
    if (const auto month = stepMonth(timeLabel_->text(), -1))
        changeMonth(*month);
}

void TDFeedbackListViewController::getBottomMonthData() {
    view()->endEditing(true);
    if (const auto month = stepMonth(timeLabel_->text(), 1))
        changeMonth(*month);
}

void TDFeedbackListViewController::chooseTime() {
    view()->endEditing(true);
    auto weak = ui::alive(this);
    // The picker stores these callbacks and the screen owns the picker, so they hold the screen
    // weakly; a strong hold would be a cycle.
    auto slideOut = [weak] {
        auto s = weak.lock();
        if (!s)
            return;
        ui::Animator::animate(0.5, [s] {
            Rect f = s->picker_->frame();
            f.origin.y = s->view()->bounds().height();
            s->picker_->setFrame(f);
        });
    };
    picker_->setCancelChoose(slideOut);
    picker_->setSelectChoose([weak, slideOut](const std::string& year, const std::string& month) {
        slideOut();
        if (auto s = weak.lock())
            s->pickerChose(year, month);
    });
    // Opens the picker on the month now shown.
    picker_->chooseDate(timeLabel_->text());
    ui::Animator::animate(0.5, [this] {
        Rect f = picker_->frame();
        f.origin.y = 0;
        picker_->setFrame(f);
    });
}

void TDFeedbackListViewController::pickerChose(const std::string& year, const std::string& month) {
    // One month, one text: "2016.3" from the wheels is the shown "2016.03".
    const auto chosen = pickedMonth(year, month);
    // Choosing the month already shown fetches nothing and keeps an amend in progress.
    if (chosen && *chosen != timeLabel_->text())
        changeMonth(*chosen);
}

void TDFeedbackListViewController::updatePlaceholder() {
    backLabel_->setHidden(!onlyBlanks(contentTextV_->text()));
}

// Sets contentStr_ and the placeholder itself, so neither depends on a change callback for text
// set from code.
void TDFeedbackListViewController::setFeedbackText(const std::string& text) {
    contentTextV_->setText(text);
    contentStr_ = text;
    updatePlaceholder();
}

// Marks the feedback box as the editor, so the keyboard handlers leave the table where it is.
void TDFeedbackListViewController::didBeginEditing(ui::TextView&) {
    selectTextNum_ = kEditingBox;
}

void TDFeedbackListViewController::didChange(ui::TextView& view) {
    contentStr_ = view.text();
    updatePlaceholder();
}

// Sends the text as a new feedback, or as an amend when feedbackId_ is set. The box is cleared
// only after the server accepts, so a refused text can be sent again.
void TDFeedbackListViewController::submitFeedback() {
    view()->endEditing(true);
    ProjectPrompts prompts(*context_.app);
    if (contentStr_.empty()) {
        prompts.alert(foundation::localizedString("请输入反馈内容"));
        return;
    }
    // "feedback_id" is left out altogether for a new feedback; its presence is what marks an
    // amend.
    Json request = {{"pro_circle_id", itemId_}, {"context", contentStr_}};
    if (feedbackId_)
        request["feedback_id"] = *feedbackId_;
    prompts.waitingStart("加载中");
    auto weak = ui::alive(this);
    MySingleton* app = context_.app;
    context_.server->addFeedback(request, [weak, app](const Json& reply, const foundation::Status& error) {
        ProjectPrompts prompts(*app);
        if (!prompts.replied(reply, error, "DESC"))
            return;
        prompts.toast("提交成功");
        auto s = weak.lock();
        if (!s)
            return;
        // The amend is done: the next submission is a new feedback.
        s->feedbackId_.reset();
        s->setFeedbackText("");
        // Fetches the list again to show the result, and lets the reply decide whether the box
        // stays.
        s->getFeedbackList();
    });
}

// Turns a tag back into a row: with kGradeTag 56700, tag 56703 is row 3. A tag below the offset or
// past the list gives nothing, which covers a control left over from a longer list.
std::optional<std::size_t> TDFeedbackListViewController::rowOf(int tag, int offset) const {
    const int row = tag - offset;
    if (row < 0 || static_cast<std::size_t>(row) >= dataAry_.size())
        return std::nullopt;
    return static_cast<std::size_t>(row);
}

// Loads the row's text into the box and keeps its id for submitFeedback.
void TDFeedbackListViewController::amentFeedbackContent(int tag) {
    const auto row = rowOf(tag, TDFeedbackCell::kAmendTag);
    if (!row)
        return;
    setFeedbackText(memberWords(dataAry_[*row], "FEEDBACK_INFO"));
    feedbackId_ = memberText(dataAry_[*row], "FEEDBACK_ID");
    // Opens the box even if the last reply had hidden it because the month's feedback was already
    // written.
    isShowInput_ = true;
    placeInput();
}

// Keeps one score entry open at a time. With row 2 open and row 5 asked for, row 2 gets "0" and is
// redrawn, then selectTextNum_ becomes 5. Asking for the open row again redraws nothing. The text
// typed in row 2 stays in gradeAry_.
void TDFeedbackListViewController::closeOtherEntry(std::size_t row) {
    if (selectTextNum_ >= 0 && static_cast<std::size_t>(selectTextNum_) < dataAry_.size() &&
        static_cast<std::size_t>(selectTextNum_) != row) {
        const auto other = static_cast<std::size_t>(selectTextNum_);
        dataAry_[other]["IsShowAdd"] = "0";
        redrawRow(other);
    }
    selectTextNum_ = static_cast<long>(row);
}

void TDFeedbackListViewController::redrawRow(std::size_t row) {
    table_->reloadRows({ui::IndexPath{0, static_cast<int>(row)}});
}

// The mark is set before the redraw, because the cell is drawn from the record. The cell is looked
// up after it, since the redraw may put another cell in place, and that one must get the focus.
void TDFeedbackListViewController::showMarkView(int tag) {
    const auto row = rowOf(tag, TDFeedbackCell::kGradeTag);
    if (!row)
        return;
    closeOtherEntry(*row);
    dataAry_[*row]["IsShowAdd"] = "1";
    redrawRow(*row);
    if (auto* cell = dynamic_cast<TDFeedbackCell*>(table_->cellForRow({0, static_cast<int>(*row)})))
        cell->textMark()->becomeFirstResponder();
}

// Reached by tapping the score box directly, or through the focus that showMarkView gives. The
// buttons are switched on the live cell instead of redrawing the row, which could replace the
// field being typed in.
void TDFeedbackListViewController::textFieldDidBeginEditing(int tag) {
    const auto row = rowOf(tag, TDFeedbackCell::kScoreTag);
    if (!row || *row >= gradeAry_.size())
        return;
    closeOtherEntry(*row);
    dataAry_[*row]["IsShowAdd"] = "1";
    if (auto* cell = dynamic_cast<TDFeedbackCell*>(table_->cellForRow({0, static_cast<int>(*row)}))) {
        cell->addBtn()->setHidden(false);
        cell->clickBtn()->setHidden(true);
    }
}

// The typed text goes to gradeAry_ alone. "GRADE" in the record stays the saved value, so
// addGradeForFeedback can compare the two, and a redrawn cell still shows what was typed.
void TDFeedbackListViewController::textFieldDidChange(int tag, const std::string& text) {
    const auto row = rowOf(tag, TDFeedbackCell::kScoreTag);
    if (row && *row < gradeAry_.size())
        gradeAry_[*row] = text;
}

void TDFeedbackListViewController::addGradeForFeedback(int tag) {
    const auto row = rowOf(tag, TDFeedbackCell::kSubmitTag);
    if (!row || *row >= gradeAry_.size())
        return;
    ProjectPrompts prompts(*context_.app);
    // Gets the typed score and the saved one. A refusal is shown and nothing is sent; otherwise
    // check.score, not the raw text, is what is sent and stored.
    const ScoreCheck check = checkScore(gradeAry_[*row], memberText(dataAry_[*row], "GRADE"));
    if (!check.refusal.empty()) {
        prompts.alert(foundation::localizedString(check.refusal));
        return;
    }
    // Set before editing ends, so that keyboardWillHide finds a row and puts the table back.
    selectTextNum_ = static_cast<long>(*row);
    view()->endEditing(true);
    prompts.waitingStart("加载中");
    const std::string score = check.score;
    const std::string id = memberText(dataAry_[*row], "FEEDBACK_ID");
    context_.server->addGrade(Json{{"feedback_id", id}, {"score", score}},
                              [app = context_.app, screen = ui::alive(this), score, id](
                                  const Json& reply, const foundation::Status& error) {
                                  ProjectPrompts prompts(*app);
                                  prompts.waitingEnd();
                                  const ReplyCheck check = checkReply(reply, error, "DESC");
                                  // With the screen gone, the user still learns the outcome; there
                                  // is just no row left to update.
                                  auto self = screen.lock();
                                  if (!self) {
                                      if (check.ok)
                                          prompts.toast("评价成功");
                                      else
                                          prompts.alert(check.failure);
                                      return;
                                  }
                                  // The list may have changed under the request: find its row again.
                                  std::optional<std::size_t> row;
                                  // Goes by id, not by the old index. After a change of month the
                                  // id is normally absent, so row stays empty and only the prompt
                                  // is shown.
                                  for (std::size_t i = 0; i < self->dataAry_.size(); ++i)
                                      if (memberText(self->dataAry_[i], "FEEDBACK_ID") == id)
                                          row = i;
                                  if (check.ok) {
                                      prompts.toast("评价成功");
                                      if (row) {
                                          // Mirrors the accepted grade locally instead of fetching
                                          // the list again. Both vectors take the score, so the
                                          // saved and the typed value agree.
                                          Json& r = self->dataAry_[*row];
                                          r["GRADE"] = score;
                                          r["COM_STATUS"] = "1";
                                          r["IsShowAdd"] = "0";
                                          self->gradeAry_[*row] = score;
                                      }
                                  }
                                  // Also redrawn after a failure, where the typed score and the
                                  // open entry are kept for another try.
                                  if (row)
                                      self->redrawRow(*row);
                                  if (!check.ok)
                                      prompts.alert(check.failure);
                              });
}

int TDFeedbackListViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(dataAry_.size());
}

// Follows the length of the text, so the height must come from the same member that the row shows.
// An unknown row takes no space.
double TDFeedbackListViewController::heightForRow(ui::TableView& table, const ui::IndexPath& path) {
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= dataAry_.size())
        return 0;
    return feedbackRowHeight(memberWords(dataAry_[static_cast<std::size_t>(path.row)], "FEEDBACK_INFO"),
                             table.bounds().width());
}

std::shared_ptr<ui::TableViewCell> TDFeedbackListViewController::cellForRow(ui::TableView& table,
                                                                           const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<TDFeedbackCell>(table.dequeueReusableCell(TDFeedbackCell::getIdentifier()));
    if (!cell)
        cell = std::make_shared<TDFeedbackCell>();
    // A row that is no longer in the list gets a cell without data or handlers instead of a read
    // past the end.
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= dataAry_.size())
        return cell;
    const auto row = static_cast<std::size_t>(path.row);
    cell->setFrame({0, 0, table.bounds().width(), heightForRow(table, path)});
    // The rights and the frame are set before setProjectForCell, so they are in place when the
    // cell draws.
    cell->isCanGradeStr = isCanGradeStr_;
    cell->isCreater = isCreater_;
    // Draws with the typed score, not the saved one, so scrolling a row out and back does not lose
    // the input.
    cell->setProjectForCell(dataAry_[row], path.row, row < gradeAry_.size() ? gradeAry_[row] : "", *context_.app);
    auto weak = ui::alive(this);
    auto on = [weak](ui::Control& control, std::uint32_t events, auto method) {
        // A reused cell still carries the actions of its earlier row; without this, one tap would
        // run the handler twice.
        control.removeActions(events);
        control.addAction(events, [weak, method](ui::Control& sender) {
            if (auto s = weak.lock())
                ((*s).*method)(sender.tag());
        });
    };
    on(*cell->clickBtn(), ui::ControlEvent::TouchUpInside, &TDFeedbackListViewController::showMarkView);
    on(*cell->amentBtn(), ui::ControlEvent::TouchUpInside, &TDFeedbackListViewController::amentFeedbackContent);
    on(*cell->addBtn(), ui::ControlEvent::TouchUpInside, &TDFeedbackListViewController::addGradeForFeedback);
    on(*cell->textMark(), ui::ControlEvent::EditingDidBegin, &TDFeedbackListViewController::textFieldDidBeginEditing);
    cell->textMark()->removeActions(ui::ControlEvent::EditingChanged);
    // Wired apart from the others because this handler also needs the text. The cast holds because
    // the action is added only to textMark.
    cell->textMark()->addAction(ui::ControlEvent::EditingChanged, [weak](ui::Control& sender) {
        if (auto s = weak.lock())
            s->textFieldDidChange(sender.tag(), static_cast<ui::TextField&>(sender).text());
    });
    return cell;
}

}  // namespace projects
