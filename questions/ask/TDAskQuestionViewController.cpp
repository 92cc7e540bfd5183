/*
 * Runs the ask form in two modes, a plain question and a short process, which differ in texts,
 * tabs, submission and the way out. initWithView lays out the text, the tabs and the cells that
 * share one panel area; buildForm later collects their contents. A submission runs from
 * commitQueAction through the confirmation to publishQuestion and comes back in submitted, which
 * closes the form on success. submitting_ bars a second submission while one is out, and the
 * shared flag waitShown_ tells whether its waiting view is still up. Callbacks that may outlive
 * the form hold it weakly.
 */
#include "questions/ask/TDAskQuestionViewController.h"

#include "app/MySingleton.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "questions/ask/AskPrompts.h"
#include "questions/ask/TDAudioView.h"
#include "questions/lists/QuestionRoomOpening.h"
#include "ui/controls/NavigationBarStyle.h"

namespace questions {

using foundation::Json;

namespace {

// From the top: text 0 to 200, a gap of 10, tabs 210 to 250, the panel area 250 to 360, another
// gap of 10 and the urgent panel 370 to 420, within the root's 504.
constexpr double kTextHeight = 200;
constexpr double kTabHeight = 40;
constexpr double kPanelHeight = 110;
constexpr double kUrgentHeight = 50;
const ui::Color kSelectedTab = ui::Color::rgb255(19, 171, 118);
const ui::Color kOtherTab = ui::Color(0.4, 0.4, 0.4, 1);
const ui::Color kLine = ui::Color::rgb255(224, 224, 224);

AskPicture inMemory(media::Image image) {
    AskPicture picture;
    picture.image = std::move(image);
    return picture;
}

}  // namespace

// Fills in the parts the caller left out, so the rest of the class can use app, center and server
// without a null check. The submitter has no default here, and publishQuestion checks for it.
TDAskQuestionViewController::TDAskQuestionViewController(AskQuestionContext context)
    : context_(std::move(context)) {
    // The form lies below the bar, which would otherwise cover its text.
    setExtendsUnderTopBar(false);
    if (!context_.app)
        context_.app = &MySingleton::instance();
    if (!context_.center)
        context_.center = &foundation::NotificationCenter::defaultCenter();
    if (!context_.server)
        context_.server = AskServer::jsonRpc();
    if (isShortPro())
        texts_ = &kShortProTexts;
}

// Covers a form that goes without closeForm. After closeForm this is a second call, which finds
// the timer already reset.
TDAskQuestionViewController::~TDAskQuestionViewController() {
    if (urgentView_)
        urgentView_->freeUrgentView();
}

void TDAskQuestionViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 504});
    root->setBackgroundColor(ui::Color::rgb255(242, 242, 242));
    setView(root);
}

void TDAskQuestionViewController::viewDidLoad() {
    foundation::UserDefaults& defaults = context_.app->userDefaults();
    // Both values are overwritten with empty text for each loaded form, so nothing kept from
    // earlier carries over.
    defaults.set(kCanOpenSystemIdKey, std::string());
    defaults.set(kCanOpenPhoneNoKey, std::string());
    initWithView();
    // Asked in both modes: the words are the server's, for the user.
    chooseShowAlert();
}

void TDAskQuestionViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Short-process mode takes its title from node_name at each appearance; the other mode sets a
    // fixed title once, in initWithView.
    if (isShortPro())
        setTitle(foundation::jsonMemberString(context_.shortProInfo, "node_name").value_or(""));
}

void TDAskQuestionViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    context_.center->removeObserver(this);
}

// The order matters in two places: the panel area must exist before the cells are put into it, and
// selectTab comes last because it uses the three cells without a null check.
void TDAskQuestionViewController::initWithView() {
    if (!isShortPro())
        setTitle(foundation::localizedString(texts_->title));
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    auto weak = ui::alive(this);
    // The buttons made below belong to this form's views. Actions holding the form strongly would
    // form a cycle and keep it alive, so each one locks the weak reference when it runs.
    auto self = [weak] { return weak.lock(); };
    navstyle::setLeftBarButtonItem(
        navigationItem(), "RPW_back.png", "RPW_back_press.png",
        [self] {
            if (auto s = self())
                s->backAction();
        },
        20, 20);

    const double W = view()->bounds().width();
    // The table has no rows and serves as the scrolling frame of the text view, which is its
    // header. Dragging it closes the keyboard.
    tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, W, kTextHeight});
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    tableView_->setBackgroundColor(ui::Color::white());
    textView_ = std::make_shared<ui::TextView>(ui::Rect{0, 0, W, kTextHeight});
    textView_->setFont(ui::Font::system(16));
    textView_->setPlaceholder(foundation::localizedString(texts_->placeholder));
    textView_->setPlaceholderColor(ui::Color::lightGray());
    tableView_->setTableHeaderView(textView_);
    view()->addSubview(tableView_);

    auto rightBtn = std::make_shared<ui::Button>(ui::Rect{0, 0, 50, 30});
    rightBtn->setTitle(foundation::localizedString("提交"));
    rightBtn->titleLabel()->setFont(ui::Font::system(16));
    rightBtn->setTitleColor(ui::Color::rgb255(48, 196, 144));
    rightBtn->addAction(ui::ControlEvent::TouchUpInside, [self](ui::Control&) {
        if (auto s = self())
            s->commitQueAction();
    });
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(rightBtn));

    // The tabs over the one panel area.
    static const char* const kTabTitles[kTabCount] = {"图片/视频", "语音", "扫码", "期望时间"};
    // The date tab only in short-process mode.
    const int tabCount = isShortPro() ? kTabCount : kTabCount - 1;
    const double tabsTop = kTextHeight + 10;
    auto tabs = std::make_shared<ui::View>(ui::Rect{0, tabsTop, W, kTabHeight});
    tabs->setBackgroundColor(ui::Color::white());
    for (int i = 0; i < tabCount; ++i) {
        // W is a double, so the division keeps its fraction: at a width of 320, three tabs are
        // about 106.67 wide and four are 80.
        const ui::Rect frame{i * W / tabCount, 0, W / tabCount, kTabHeight};
        tabLabels_[i] = std::make_shared<ui::Label>(frame);
        tabLabels_[i]->setText(foundation::localizedString(kTabTitles[i]));
        tabLabels_[i]->setFont(ui::Font::system(15));
        tabLabels_[i]->setTextAlignment(ui::TextAlignment::Center);
        tabs->addSubview(tabLabels_[i]);
        // The button has the label's frame and is added after it, so it lies on top and takes the
        // touch.
        auto tap = std::make_shared<ui::Button>(frame);
        tap->addAction(ui::ControlEvent::TouchUpInside, [self, i](ui::Control&) {
            if (auto s = self())
                s->selectTab(static_cast<Tab>(i));
        });
        tabs->addSubview(tap);
    }
    auto line = std::make_shared<ui::View>(ui::Rect{0, kTabHeight - 1, W, 1});
    line->setBackgroundColor(kLine);
    tabs->addSubview(line);
    view()->addSubview(tabs);

    showContentView_ =
        std::make_shared<ui::View>(ui::Rect{0, tabsTop + kTabHeight, W, kPanelHeight});
    showContentView_->setBackgroundColor(ui::Color::white());
    view()->addSubview(showContentView_);

    urgentContentView_ = std::make_shared<ui::View>(
        ui::Rect{0, showContentView_->frame().maxY() + 10, W, kUrgentHeight});
    view()->addSubview(urgentContentView_);
    // The panel sends its own request from here. In short-process mode urgentView_ stays null, and
    // buildForm then reports the question as not urgent.
    if (!isShortPro()) {
        urgentView_ = std::make_shared<TDAskQueUrgentView>(context_.server);
        urgentView_->initWithBySupView(*urgentContentView_, this);
    }

    // The three cells lie in the same view; selectTab decides which one shows. Hidden cells keep
    // their contents, and buildForm reads them whichever tab is open.
    imageCell_ = std::make_shared<TDAskQueImageCell>();
    imageCell_->setNeedUserEdit(true);
    imageCell_->initWithQueImageCellBySupView(*showContentView_, this, context_.center);
    TDRecord::Parts recorder;
    recorder.app = context_.app;
    recorder.center = context_.center;
    recorder.alert = context_.recorderAlert;
    recorder.overlayFloor = tabsTop;
    audioCell_ = std::make_shared<TDAskQueAudioCell>(recorder);
    audioCell_->initWithQueAudioCellBySupView(*showContentView_, this);
    scanCell_ = std::make_shared<TDAskQueScanCell>();
    scanCell_->initWithQueScanCellBySupView(*showContentView_, this);
    if (isShortPro()) {
        // Systems before 7 get the wheel drawn here.
        timeLineView_ = TDAskTimeLineViewSuper::makeForSystem(context_.app->isIos7SystemVersion());
        // The default days are set before the view is built.
        timeLineView_->setDefault_time_line(
            TDAskTimeLineViewSuper::defaultDaysOf(context_.shortProInfo));
        timeLineView_->initWithQueImageCellBySupView(*showContentView_);
        timeLineView_->hiddenTimeLineView();
    }
    selectTab(kPicturesTab);
}

void TDAskQuestionViewController::selectTab(Tab tab) {
    // Without the date view this tab has nothing to show, so the call changes neither the
    // selection nor the visible cell.
    if (tab == kTimeLineTab && !timeLineView_)
        return;
    selected_ = tab;
    if (timeLineView_) {
        if (tab == kTimeLineTab)
            timeLineView_->showTimeLineView();
        else
            timeLineView_->hiddenTimeLineView();
    }
    imageCell_->setHidden(tab != kPicturesTab);
    audioCell_->setHidden(tab != kVoiceTab);
    scanCell_->setHidden(tab != kScanTab);
    for (int i = 0; i < kTabCount; ++i) {
        // The label of the date tab is null outside short-process mode.
        if (tabLabels_[i])
            tabLabels_[i]->setTextColor(i == tab ? kSelectedTab : kOtherTab);
    }
}

void TDAskQuestionViewController::chooseShowAlert() {
    auto weak = ui::alive(this);
    context_.server->weekFirstQuestion(
        context_.app->getUserMobile(), [weak](const Json& reply, const foundation::Status& error) {
            auto s = weak.lock();
            if (!s)
                return;
            const net::ReplyVerdict verdict = net::checkReply(reply, error);
            if (!verdict.ok()) {
                s->showAlertViewByTitle(
                    foundation::localizedString("温馨提示"),
                    verdict.message(foundation::localizedString(net::kNetworkFailureText),
                                    foundation::localizedString(net::kServerBusyText)));
                return;
            }
            // The tip shows unless the server says this is not the week's
            // first question, and only with words: a tip that is no text
            // (or none) shows no empty alert.
            const auto tips = foundation::jsonMemberString(reply, "tips");
            const auto flag = foundation::jsonMemberString(reply, "flag");
            // A missing flag counts as "0", so a reply with a tip and no flag shows the tip; a
            // flag of "1" keeps it back.
            if (flag.value_or("0") == "0" && tips && !tips->empty())
                s->showAlertViewByTitle(foundation::localizedString("提示"), *tips);
        });
}

void TDAskQuestionViewController::showAlertViewByTitle(const std::string& title,
                                                       const std::string& message) {
    AlertRequest alert;
    alert.title = title;
    alert.message = message;
    alert.cancelButton = foundation::localizedString("确定");
    // Without user prompts the message is dropped. The null handler means that nothing follows
    // from closing the alert.
    if (auto prompts = context_.app->userPrompts())
        prompts->showAlert(alert, nullptr);
}

// Takes what the cells hold at the moment of the call. hasInput calls this as well, so the getters
// must hand out lists of their own: the pictures are moved out of what they return.
AskForm TDAskQuestionViewController::buildForm() const {
    AskForm form;
    form.description = textView_->text();
    for (media::Image& picture : imageCell_->getSelectImageList())
        form.pictures.push_back(inMemory(std::move(picture)));
    form.videos = imageCell_->getSelectVideoLocalURLList();
    form.voiceClips = audioCell_->getAskQueAudioFilePathList();
    form.scanTexts = scanCell_->getScanTextList();
    for (media::Image& picture : scanCell_->getScanImageList())
        form.scanPictures.push_back(inMemory(std::move(picture)));
    form.urgent = urgentView_ && urgentView_->getUrgentStatus() == "Y";
    return form;
}

// Checks and asks; the sending is in publishQuestion. Nothing is marked as submitted yet, so a
// cancelled confirmation leaves the form ready for another try.
void TDAskQuestionViewController::commitQueAction() {
    if (submitting_)
        return;
    if (textView_->text().empty()) {
        showAskHint(*context_.app, foundation::localizedString(texts_->emptyText));
        return;
    }
    textView_->resignFirstResponder();
    auto weak = ui::alive(this);
    askToConfirm(*context_.app, "", foundation::localizedString(texts_->confirmation),
                 foundation::localizedString("取消"), foundation::localizedString("确定"),
                 [weak](int index) {
                     auto s = weak.lock();
                     // Index 1 is the second button, the confirming one.
                     if (s && index == 1)
                         s->publishQuestion();
                 });
}

void TDAskQuestionViewController::publishQuestion() {
    // Checked again because the confirmation answers later: of two prompts opened by quick taps,
    // the second to be confirmed stops here.
    if (submitting_)
        return;
    if (!context_.submitter) {
        showAskHint(*context_.app,
                    foundation::localizedString("问题提交失败，请稍后再试，或联系系统管理人员。"));
        return;
    }
    // Set after the check for a submitter, so that a form without one is not locked.
    submitting_ = true;
    context_.center->post(kModifyIsStopMusicNotice);
    auto prompts = context_.app->userPrompts();
    if (prompts)
        prompts->appWaitingStart(foundation::localizedString("请稍后..."));
    // One flag per submission, shared by the answer, the delayed check and the form. Whichever
    // ends the waiting view sets it to false, so the view is ended once per submission.
    auto waitShown = std::make_shared<bool>(true);
    waitShown_ = waitShown;
    auto weak = ui::alive(this);
    // Holds the prompts itself rather than reaching them through the form, which may be gone when
    // the answer comes.
    auto done = [weak, prompts, waitShown](const AskOutcome& outcome) {
        // The waiting view is the window's: it goes even when the form went.
        if (prompts && *waitShown)
            prompts->appWaitingEnd();
        *waitShown = false;
        if (auto s = weak.lock())
            s->submitted(outcome);
    };
    // Does nothing if the answer came first, since the flag is then false. The pointer comparison
    // ties the check to the current submission, so a delay left from an earlier one cannot end a
    // later wait.
    foundation::DispatchQueue::main()->asyncAfter(kSubmitPatience, [weak, waitShown] {
        auto s = weak.lock();
        if (s && *waitShown && s->waitShown_ == waitShown)
            s->submissionTakesLong();
    });
    if (isShortPro()) {
        ShortProFields fields;
        fields.spId = foundation::jsonMemberTextOr(context_.shortProInfo, "node_id", "");
        fields.needDoneDate = timeLineView_ ? timeLineView_->timeLineValue() : std::string();
        // done is moved away here, so the return below is needed to keep it from being used again
        // for a question.
        context_.submitter->submitShortProcess(buildForm(), fields, std::move(done));
        return;
    }
    context_.submitter->submitQuestion(buildForm(), std::move(done));
}

void TDAskQuestionViewController::submissionTakesLong() {
    *waitShown_ = false;
    // submitting_ stays true here. A late answer still reaches submitted and closes the form if it
    // is open, but finds the flag false and does not end the waiting view again.
    if (auto prompts = context_.app->userPrompts())
        prompts->appWaitingEnd();
    // The request is still out: the form takes no second submission, since
    // the first may yet make the question on the server.
    showAskHint(*context_.app,
                foundation::localizedString(isShortPro()
                                                ? "服务器长时间没有回应，流程可能已经提交，请稍后在流程列表中查看。"
                                                : "服务器长时间没有回应，问题可能已经提交，请稍后在问题列表中查看。"));
}

// Clears the submission state before looking at the outcome, so that after a failure the form
// keeps its contents and can be sent again. A failure without a message shows no hint.
void TDAskQuestionViewController::submitted(const AskOutcome& outcome) {
    submitting_ = false;
    waitShown_.reset();
    if (!outcome.ok) {
        if (!outcome.message.empty())
            showAskHint(*context_.app, outcome.message);
        return;
    }
    if (isShortPro()) {
        context_.center->post(kModifyIsStopMusicNotice);
        // The submission is over at this point, so nothing of it still reads the temporary files.
        context_.app->removeAllFolderFileAtPath(context_.app->getTDTmpFileDocument());
        // Copied out of the context, because the form may be gone by the time the dismissal runs
        // the callback.
        auto show = context_.showProcesses;
        closeForm([show] {
            if (show)
                show();
        });
        return;
    }
    if (outcome.roomId.empty()) {
        // Submitted, but without a room the app could open: the question
        // lists show it.
        closeForm(nullptr);
        return;
    }
    // Worked out before closing, while the app pointer in the context is certain to be there; the
    // callback then needs nothing from the form.
    const IMChatOpening chat = askedQuestionChatOpening(*context_.app, outcome);
    auto open = context_.openChat;
    closeForm([open, chat] {
        if (open)
            open(chat);
    });
}

// Ends editing and the countdown, then takes away the navigation controller, or the form itself
// when it has none. If that was presented, then runs as the completion of the dismissal; otherwise
// nothing is dismissed and then runs at once. An empty then is allowed.
void TDAskQuestionViewController::closeForm(std::function<void()> then) {
    textView_->resignFirstResponder();
    if (urgentView_)
        urgentView_->freeUrgentView();
    ui::ViewController* presented = navigationController();
    if (!presented)
        presented = this;
    if (presented->presentingViewController())
        presented->dismissViewController(true, std::move(then));
    else if (then)
        then();
}

// Text made of blanks does not count as input, and neither does the urgent choice or the date:
// changing those alone lets the user leave without a question.
bool TDAskQuestionViewController::hasInput() const {
    const AskForm form = buildForm();
    return !foundation::trimmed(form.description).empty() || !form.pictures.empty() ||
           !form.videos.empty() || !form.voiceClips.empty() || !form.scanTexts.empty() ||
           !form.scanPictures.empty();
}

// Three cases: with the waiting view up, the tap is ignored; with input and no submission out, the
// user is asked first; otherwise the form closes. After a wait was given up, submitting_ is still
// true, so the form closes without asking.
void TDAskQuestionViewController::backAction() {
    // While the waiting view is up it covers the form; once the wait was
    // given up the form may be left.
    if (submitting_ && waitShown_ && *waitShown_)
        return;
    // What was written, picked or recorded is gone once the form closes:
    // the user says so first.
    if (!submitting_ && hasInput()) {
        auto weak = ui::alive(this);
        askToConfirm(*context_.app, "",
                     foundation::localizedString("退出后已填写的内容将不会保存，确定退出吗？"),
                     foundation::localizedString("取消"), foundation::localizedString("退出"),
                     [weak](int index) {
                         if (auto self = weak.lock(); self && index == 1)
                             self->leaveForm();
                     });
        return;
    }
    leaveForm();
}

// The notice goes out before the files are removed, so its observers hear of the leaving first.
void TDAskQuestionViewController::leaveForm() {
    context_.center->post(kModifyIsStopMusicNotice);
    // The recordings, pictures and exports of this form go with it, unless
    // a submission still reads them.
    if (!submitting_)
        context_.app->removeAllFolderFileAtPath(context_.app->getTDTmpFileDocument());
    auto* nav = navigationController();
    // With the form as the sole controller on the stack there is nothing to pop back to, so it
    // closes like a question form.
    if (isShortPro() && nav && nav->viewControllers().size() > 1) {
        // Pushed by the catalogue: back to it.
        textView_->resignFirstResponder();
        nav->popViewController(true);
        return;
    }
    closeForm(nullptr);
}

void TDAskQuestionViewController::performSubViewsActionByInfo(const Json& info) {
    // Other action types are ignored. With this one, a value other than "YES", or none, brings the
    // bars back.
    if (foundation::jsonMemberTextOr(info, "actionType", "") == "HiddenStatusBar")
        hiddenStatusBar(foundation::jsonMemberTextOr(info, "value", "") == "YES");
}

void TDAskQuestionViewController::hiddenStatusBar(bool hidden) {
    isHiddenStatusBar_ = hidden;
    ui::Screen::main().setStatusBarHidden(hidden);
    // The second argument is the animation: the navigation bar vanishes at once and comes back
    // animated.
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(hidden, !hidden);
}

int TDAskQuestionViewController::numberOfRows(ui::TableView&, int) {
    return 0;
}

std::shared_ptr<ui::TableViewCell> TDAskQuestionViewController::cellForRow(ui::TableView&,
                                                                           const ui::IndexPath&) {
    // With no rows in the table, no cell is asked for.
    return nullptr;
}

void TDAskQuestionViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    textView_->resignFirstResponder();
}

}  // namespace questions
