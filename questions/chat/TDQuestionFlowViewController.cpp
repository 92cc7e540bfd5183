/*
 * Turns a question's handling steps into table rows, and holds what other trails reuse: screen
 * setup, reply check, row geometry and the cell. Loading the view builds the table and then sends
 * the query; an accepted reply becomes steps, each stored with a layout worked out once, which the
 * table later reads for heights and cells. A title view on the bar drops the question's details
 * over the trail. It is put on the bar when the screen appears and taken off when it disappears,
 * so those two steps must stay paired.
 */
#include "questions/chat/TDQuestionFlowViewController.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/JsonText.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "questions/chat/QuestionChatServer.h"
#include "questions/detail/TDShowQueDetailView.h"
#include "ui/controls/NavigationBarStyle.h"

namespace questions {

namespace {

constexpr const char* kCellId = "flowCell";
constexpr double kTextRightMargin = 8;

ui::Image picture(const std::string& name) {
    return media::ImageResources::shared().imageNamed(name);
}

std::string member(const foundation::Json& entry, std::string_view name) {
    return foundation::jsonMemberTextOr(entry, name, "");
}

// "a下的b" when both have a length, else the two put together.
std::string under(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() ? a + "下的" + b : a + b;
}

// Takes a level from 0 to 1 and scales it to the 0 to 255 range, so 0.6 gives 153 for each
// channel.
ui::Color grey(double level) {
    return ui::Color::rgb255(level * 255, level * 255, level * 255);
}

// Measures in the system font at 16, the font the cell gives its sentence and advice labels.
// Changing one without the other makes the row heights wrong for the text shown.
double textHeight(const std::string& text, double width) {
    return ui::TextMeasurer::current().size(text, ui::Font::system(16), width).height;
}

// The sentence's room is two lines' worth at least; the opinion follows it.
constexpr TrailRowMetrics kQuestionTrailRow{32, TDQuestionFlowCell::kAdviseY, 0, 5, 0};

}  // namespace

// Builds the sentence in two parts: the name the row begins with, and the status that follows it
// directly. A shorter word for the same step is kept beside them to introduce the reason.
QuestionFlowStep questionFlowStep(const foundation::Json& entry) {
    QuestionFlowStep step;
    const std::string code = member(entry, "OPR_TYPE");
    const std::string performer = foundation::jsonMemberStringOr(entry, "QUESTION_DISPATHER_NAME");
    const auto toName = foundation::jsonMemberString(entry, "QUESTION_TO_NAME");
    // A named person goes before a department; the two handover codes below use this.
    const std::string receiver = toName ? *toName : foundation::jsonMemberStringOr(entry, "QUESTION_TO_DEPT_NAME");
    step.firstShowName = performer;
    std::string word;
    if (code == "0") {
        // With department "甲部" and owner "乙" this gives "甲部下的乙创建". The whole phrase also serves as
        // the word before the reason.
        step.statusLabel = under(foundation::jsonMemberStringOr(entry, "QUESTION_OWNER_DEPT"), foundation::jsonMemberStringOr(entry, "QUESTION_OWNER_NAME")) + "创建";
        word = step.statusLabel;
    } else if (code == "1") {
        std::string to;
        if (toName) {
            to = under(foundation::jsonMemberStringOr(entry, "QUESTION_TO_DEPT"), *toName);
        } else {
            const std::string dept = foundation::jsonMemberStringOr(entry, "QUESTION_TO_DEPT_NAME");
            const std::string group = foundation::jsonMemberStringOr(entry, "QUESTION_TO_GROUP_NAME");
            // A group named like its department is written once: "甲部" twice gives "转派至甲部", not
            // "转派至甲部下的甲部".
            to = dept == group ? dept : under(dept, group);
        }
        step.statusLabel = "转派至" + to;
        word = "转派";
    } else if (code == "12") {
        // The one code where the row begins with the receiver: the performer moves into the
        // sentence, as in "乙" followed by "从甲处交接取单".
        step.firstShowName = receiver;
        step.statusLabel = "从" + performer + "处交接取单";
        word = "交接取单";
    } else if (code == "13") {
        step.statusLabel = "交接转单至" + receiver;
        word = "交接转单";
    } else {
        // Steps that name no target, so the word is the whole status. A code not listed leaves it
        // empty: the row then shows just the performer, and a reason starts with "意见:".
        static const std::pair<const char*, const char*> kWords[] = {
            {"2", "标记"}, {"3", "取单"}, {"4", "转单"}, {"5", "催单"}, {"6", "办结"},
            {"7", "结案"}, {"8", "重开"}, {"9", "撤单"}, {"10", "退单"}, {"11", "传阅"},
            {"14", "取回"}};
        for (const auto& [c, w] : kWords)
            if (code == c)
                word = w;
        step.statusLabel = word;
    }
    const auto reason = foundation::jsonMemberString(entry, "REASON");
    // For code "3" and reason "x" this is "取单意见:x". Without a reason it is a blank, not an empty
    // string, so the advice label still has a text to measure and show.
    step.desc = reason ? word + "意见:" + *reason : std::string(" ");
    // "yyyy-MM-dd HH:mm:ss"; without the blank both labels stay empty.
    const std::string when = member(entry, "SWITCH_DATA");
    if (const auto blank = when.find(' '); blank != std::string::npos) {
        step.bigtime = when.substr(0, blank);
        for (char& c : step.bigtime)
            if (c == '-')
                c = '/';
        // At most 8 characters, so "09:08:07.0" becomes "09:08:07". A blank at the end of the text
        // gives an empty time, since substr accepts a start equal to the length.
        step.smalltime = when.substr(blank + 1, 8);
    }
    return step;
}

// --- Every trail ---

std::shared_ptr<ui::TableView> setUpTrailScreen(ui::ViewController& screen,
                                                ui::TableViewDataSource* source,
                                                ui::TableViewDelegate* delegate,
                                                std::function<void()> back) {
    screen.setTitle("流程轨迹");
    if (auto* nav = screen.navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    // The callers' `back` captures the screen as a plain pointer, so the button asks this handle
    // first and does nothing once the screen has gone.
    auto weak = ui::alive(&screen);
    navstyle::setLeftBarButtonItem(
        screen.navigationItem(), "RPW_back.png", "RPW_back_press.png",
        [weak, back = std::move(back)] {
            if (!!weak.isAlive())
                back();
        },
        20, 20);
    screen.view()->setBackgroundColor(ui::Color::white());
    // Takes the view's bounds as they are at this moment. Source and delegate are passed as plain
    // pointers, which hands over no ownership; both trail screens pass themselves and hold the
    // returned table.
    auto table = std::make_shared<ui::TableView>(screen.view()->bounds());
    table->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    table->setDataSource(source);
    table->setDelegate(delegate);
    screen.view()->addSubview(table);
    return table;
}

void showTrailAlert(MySingleton& app, const std::string& message) {
    // Without a prompt service the message is dropped silently.
    if (auto prompts = app.userPrompts())
        prompts->showAlert({"温馨提示", message, std::nullopt, {"确定"}, 0}, nullptr);
}

// Judges transport error and reply together and picks the text from that verdict. On false the
// alert has already been asked for, so a caller just returns and adds no message of its own.
bool acceptTrailReply(MySingleton& app, const foundation::Json& reply,
                      const foundation::Status& error, const TrailFailureTexts& texts) {
    const net::ReplyVerdict verdict = net::checkReply(reply, error);
    if (!verdict.ok())
        showTrailAlert(app, verdict.message(texts.network, texts.server, texts.refused));
    return verdict.ok();
}

// Works down from the top of the row. With the question trail's metrics, a sentence and an advice
// each 19 high give a name height of 32, the advice at 42 and a row of 42 + 19 + 5 = 66. A
// sentence 57 high moves the advice to 10 + 57 = 67 and the row to 67 + 19 + 5 = 91.
TrailRowLayout trailRowLayout(const std::string& sentence, const std::optional<std::string>& advise,
                              double width, const TrailRowMetrics& metrics) {
    TrailRowLayout layout;
    const double sentenceHeight = textHeight(sentence, width);
    layout.nameHeight = std::max(metrics.minNameHeight, sentenceHeight);
    // Uses the measured height, not the widened one, so the least advice position must itself
    // clear the least name height. The question trail's numbers do: 10 + 32 is exactly 42.
    layout.adviseY = std::max(metrics.minAdviseY, TDQuestionFlowCell::kNameY + sentenceHeight);
    double bottom = TDQuestionFlowCell::kNameY + layout.nameHeight;
    // With an advice, the row's end is counted from the advice alone; without one, from the name,
    // and the advice height stays 0.
    if (advise) {
        layout.adviseHeight = std::max(metrics.minAdviseHeight, textHeight(*advise, width));
        bottom = layout.adviseY + layout.adviseHeight;
    }
    layout.rowHeight = std::max(metrics.minRow, bottom + metrics.bottom);
    return layout;
}

// --- TDQuestionFlowCell ---

TDQuestionFlowCell::TDQuestionFlowCell(std::string reuseIdentifier)
    : ui::TableViewCell(Style::Default, std::move(reuseIdentifier)) {
    setSelectionStyle(SelectionStyle::None);
    auto* content = contentView();
    bigTime_ = std::make_shared<ui::Label>(ui::Rect{4, 10, 66, 18});
    bigTime_->setFont(ui::Font::system(12));
    bigTime_->setTextAlignment(ui::TextAlignment::Right);
    content->addSubview(bigTime_);
    smallTime_ = std::make_shared<ui::Label>(ui::Rect{4, 28, 66, 16});
    smallTime_->setFont(ui::Font::system(11));
    smallTime_->setTextAlignment(ui::TextAlignment::Right);
    content->addSubview(smallTime_);
    // Made 1000 high so that it runs through rows of different heights without being resized for
    // each.
    line_ = std::make_shared<ui::View>(ui::Rect{80, 0, 1, 1000});
    line_->setBackgroundColor(ui::Color::rgb255(220, 220, 220));
    content->addSubview(line_);
    // Added after the line so that it is drawn over it, and centred on it: 75 + 11 / 2 and 80 + 1
    // / 2 are both 80.5.
    quan_ = std::make_shared<ui::ImageView>(ui::Rect{75, 14, 11, 11});
    content->addSubview(quan_);
    arrow_ = std::make_shared<ui::ImageView>(ui::Rect{75, 2, 11, 10});
    content->addSubview(arrow_);
    // Width and height here are only starting values; placeTexts replaces them for each row. The
    // same goes for the advice label below.
    nameLabel_ = std::make_shared<ui::Label>(ui::Rect{kTextX, kNameY, 200, 32});
    nameLabel_->setFont(ui::Font::system(16));
    nameLabel_->setNumberOfLines(0);
    content->addSubview(nameLabel_);
    clAdvise_ = std::make_shared<ui::Label>(ui::Rect{kTextX, kAdviseY, 200, 20});
    clAdvise_->setFont(ui::Font::system(16));
    clAdvise_->setNumberOfLines(0);
    content->addSubview(clAdvise_);
}

// Expects a layout computed for this same width and for the texts the labels hold; it measures
// nothing itself.
void TDQuestionFlowCell::placeTexts(const TrailRowLayout& layout, double width) {
    nameLabel_->setNumberOfLines(0);
    nameLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    nameLabel_->setFrame({kTextX, kNameY, width, layout.nameHeight});
    clAdvise_->setNumberOfLines(0);
    clAdvise_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    clAdvise_->setFrame({kTextX, layout.adviseY, width, layout.adviseHeight});
}

// Sets both states in full because cells are reused: a cell that was the first row may come back
// as a later one and must lose its arrow, red dot and red text. The arrow's picture may stay, as
// the arrow is hidden then.
void TDQuestionFlowCell::markFirst(bool first) {
    nameLabel_->setTextColor(first ? ui::Color::red() : grey(0.4));
    arrow_->setHidden(!first);
    if (first)
        arrow_->setImage(picture("flow_upArrow"));
    quan_->setImage(picture(first ? "flow_Red_dot" : "flow_Grey_dot"));
    const ui::Color time = grey(first ? 0.204 : 0.6);
    bigTime_->setTextColor(time);
    smallTime_->setTextColor(time);
}

// --- TDQuestionFlowViewController ---

TDQuestionFlowViewController::TDQuestionFlowViewController(MySingleton& app,
                                                           std::shared_ptr<QuestionChatServer> server)
    : app_(app), server_(std::move(server)) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

TDQuestionFlowViewController::~TDQuestionFlowViewController() {
    // The detail view exists only once the title has been tapped.
    if (queDetailView_)
        queDetailView_->removeQueDetailView();
}

void TDQuestionFlowViewController::viewDidLoad() {
    // The table must exist before the query is sent, because the reply handler reads its width and
    // reloads it.
    table_ = setUpTrailScreen(*this, this, this, [this] { backAction(); });
    loadQuestionFlowData();
}

void TDQuestionFlowViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Made on the first appearance and kept for later ones. It cannot be made in the constructor,
    // since shared_from_this needs a shared_ptr that already owns the screen.
    if (!barTitleView_) {
        barTitleView_ = std::make_shared<BarTitleView>(shared_from_this());
        barTitleView_->setDelegate(this);
        // Read once, when the title view is made, so the question id has to be set before the
        // screen first appears.
        barTitleView_->setIsTapEnabled(!questionId.empty());
    }
    // The bar's own title would lie under the tappable one.
    navigationItem().setTitle("");
    barTitleView_->setTitleString(title(), false);
    barTitleView_->addToNavigationController();
}

void TDQuestionFlowViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (barTitleView_)
        barTitleView_->removeFromNavigationController();
    // Hidden but not dropped, so a later tap uses the same detail view again.
    if (queDetailView_)
        queDetailView_->hiddenQueDetailView();
}

void TDQuestionFlowViewController::barbtnAction() {
    if (questionId.empty())
        return;
    // Built on the first tap from the id, source and row maker as they are then; changing those
    // members later does not reach a detail view already made.
    if (!queDetailView_) {
        queDetailView_ = std::make_shared<TDShowQueDetailView>(app_, questionDetails, questionRows);
        queDetailView_->initWithQueDetailViewByQueId(questionId, *this);
        // A weak pointer, so the detail view's handler does not keep the title view alive and does
        // nothing once it has gone.
        std::weak_ptr<BarTitleView> title = barTitleView_;
        queDetailView_->handleHiddenViewEvent = [title] {
            if (auto t = title.lock())
                t->rotationAction();
        };
    }
    queDetailView_->showOrHiddenQueDetailView();
    if (barTitleView_)
        barTitleView_->rotationAction();
}

void TDQuestionFlowViewController::loadQuestionFlowData() {
    server_->queryFlowLocus(questionId, [app = &app_, screen = ui::alive(this)](
                                            const foundation::Json& reply, const foundation::Status& error) {
        static const TrailFailureTexts texts{
            "查询流程轨迹失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。",
            "查询流程轨迹失败，服务器异常。请稍后再试，或联系系统管理人员。",
            "查询流程轨迹失败，服务器或网络异常。请稍后再试，或联系系统管理人员。"};
        // Runs before the screen is locked: a failure is reported even if the user has already
        // left, while rows are added only to a living screen. The app is a plain pointer and must
        // outlive the request.
        if (!acceptTrailReply(*app, reply, error, texts))
            return;
        auto self = screen.lock();
        if (!self)
            return;
        // For a table 320 wide this is 320 - 92 - 8 = 220. The layouts are stored for this width,
        // and cellForRow uses the same formula when it places the texts.
        const double width = self->table_->bounds().width() - TDQuestionFlowCell::kTextX - kTextRightMargin;
        for (const auto& entry : foundation::jsonMemberArray(reply, "FLOWLOCUS")) {
            Row row;
            row.step = questionFlowStep(entry);
            // Must be the same string cellForRow puts in the label, name and status with nothing
            // between them, or the stored height would not fit the text.
            row.layout = trailRowLayout(row.step.firstShowName + row.step.statusLabel,
                                        row.step.desc, width, kQuestionTrailRow);
            row.statusHeight = row.layout.nameHeight;
            // Holds the advice's height, not the whole row's; the table takes the row height from
            // the layout.
            row.cellHeight = row.layout.adviseHeight;
            // Keeps the server's order, and so decides which step becomes the marked first row.
            self->flowList_.push_back(std::move(row));
        }
        self->table_->reloadData();
    });
}

void TDQuestionFlowViewController::backAction() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

int TDQuestionFlowViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(flowList_.size());
}

std::shared_ptr<ui::TableViewCell> TDQuestionFlowViewController::cellForRow(ui::TableView& table,
                                                                           const ui::IndexPath& path) {
    // The cast gives null for no cell or for one of another class, and a new cell is made then.
    auto cell = std::dynamic_pointer_cast<TDQuestionFlowCell>(table.dequeueReusableCell(kCellId));
    if (!cell)
        cell = std::make_shared<TDQuestionFlowCell>(kCellId);
    const Row& row = flowList_.at(static_cast<std::size_t>(path.row));
    const double width = table.bounds().width() - TDQuestionFlowCell::kTextX - kTextRightMargin;
    cell->nameLabel()->setText(row.step.firstShowName + row.step.statusLabel);
    cell->markFirst(path.row == 0);
    cell->clAdvise()->setText(row.step.desc);
    // Set here because markFirst colours the name, times and marks but leaves the advice alone.
    cell->clAdvise()->setTextColor(ui::Color::rgb255(246, 165, 23));
    cell->placeTexts(row.layout, width);
    cell->bigTime()->setText(row.step.bigtime);
    cell->smallTime()->setText(row.step.smalltime);
    return cell;
}

// Returns the height stored at load, so nothing is measured while scrolling. A row outside the
// list makes `at` throw.
double TDQuestionFlowViewController::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    return flowList_.at(static_cast<std::size_t>(path.row)).layout.rowHeight;
}

}  // namespace questions
