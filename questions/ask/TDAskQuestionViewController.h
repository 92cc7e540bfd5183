#pragma once

#include <chrono>
// The ask-question screen: a description and optional attachments in three
// panels (pictures and videos, voice clips, scanned codes), the urgent
// panel, and "提交", which asks for confirmation and hands the form to the
// submitter. While the submitter works the waiting view covers the screen;
// on success the screen closes and the question's chat opens, on failure
// the user reads why and the form keeps everything for another try.
//
// In short-process mode (`comeFrom` "ShortPro", pushed by the catalogue)
// the form submits a process of the catalogue node `shortProInfo`: its
// title is the node's name, a fourth tab holds the day by which it should
// be done, there is no urgent panel, and a success closes the catalogue and
// shows the process list.

#include <functional>
#include <memory>
#include <string>

#include "chat/parts/IMChatOpening.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "questions/AskSubmission.h"
#include "questions/ask/AskPanelHost.h"
#include "questions/ask/AskServer.h"
#include "questions/ask/TDAskQueAudioCell.h"
#include "questions/ask/TDAskQueImageCell.h"
#include "questions/ask/TDAskQueScanCell.h"
#include "questions/ask/TDAskQueUrgentView.h"
#include "questions/ask/TDAskTimeLineViewSuper.h"

class MySingleton;

namespace questions {

// The portal hands a question over through these defaults keys; the form
// clears them when it loads, so the home tab opens it once.
inline constexpr const char* kCanOpenSystemIdKey = "can_open_systemid";
inline constexpr const char* kCanOpenPhoneNoKey = "can_open_phoneno";

struct AskModeTexts {
    const char* title;
    const char* placeholder;
    const char* confirmation;
    const char* emptyText;
};
inline constexpr AskModeTexts kQuestionTexts = {
    "提问题", "您可以通过文字、语音、图片等方式提交问题。", "确定要提交该问题?",
    "问题提交失败，内容描述不能为空。"};
inline constexpr AskModeTexts kShortProTexts = {
    "", "请输入需求详情：", "确定要提交该流程?", "短流程提交失败，内容描述不能为空。"};
inline constexpr const char* kShortProComeFrom = "ShortPro";

struct AskQuestionContext {
    MySingleton* app = nullptr;  // default MySingleton::instance()
    foundation::NotificationCenter* center = nullptr;  // default the default centre
    std::shared_ptr<AskServer> server;  // default AskServer::jsonRpc()
    // Turns the confirmed form into a question; without one the form stays
    // and the user is told the question could not be sent.
    std::shared_ptr<AskSubmitting> submitter;
    // Opens the new question's chat once the form has closed.
    std::function<void(const IMChatOpening& chat)> openChat;
    // The press-to-talk recorder's alert, tests; default the hint alert.
    std::function<void(const std::string& message)> recorderAlert;
    // "ShortPro": the short-process form of the catalogue node `shortProInfo`
    // (`node_id`, `node_name`, `default_time_line`).
    std::string comeFrom;
    foundation::Json shortProInfo = foundation::Json::object();
    // After a process was submitted and the form closed: show the process list.
    std::function<void()> showProcesses;
};

class TDAskQuestionViewController : public ui::ViewController,
                                    public AskPanelHost,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate {
  public:
    enum Tab { kPicturesTab, kVoiceTab, kScanTab, kTimeLineTab };
    static constexpr int kTabCount = 4;

    explicit TDAskQuestionViewController(AskQuestionContext context = {});
    ~TDAskQuestionViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return isHiddenStatusBar_; }

    void selectTab(Tab tab);
    void selectImageAction() { selectTab(kPicturesTab); }
    void selectAudioAction() { selectTab(kVoiceTab); }
    void selectScanAction() { selectTab(kScanTab); }
    void selectTimeLineAction() { selectTab(kTimeLineTab); }
    bool isShortPro() const { return context_.comeFrom == kShortProComeFrom; }
    // "提交": checks the text and asks for confirmation.
    void commitQueAction();
    // The confirmed form goes to the submitter.
    void publishQuestion();
    void backAction();
    void performSubViewsActionByInfo(const foundation::Json& info) override;
    void hiddenStatusBar(bool hidden);
    void showAlertViewByTitle(const std::string& title, const std::string& message);
    // The form as it stands.
    AskForm buildForm() const;

    ui::TextView* textView() const { return textView_.get(); }
    TDAskQueImageCell* askQueImageCell() const { return imageCell_.get(); }
    TDAskQueAudioCell* askQueAudioCell() const { return audioCell_.get(); }
    TDAskQueScanCell* askQueScanCell() const { return scanCell_.get(); }
    TDAskQueUrgentView* urgentView() const { return urgentView_.get(); }
    TDAskTimeLineViewSuper* timeLineView() const { return timeLineView_.get(); }
    ui::Label* tabLabel(Tab tab) const { return tabLabels_[tab].get(); }
    Tab selectedTab() const { return selected_; }
    bool isSubmitting() const { return submitting_; }
    // How long the form waits for the server before it lets the user go.
    static constexpr std::chrono::seconds kSubmitPatience{30};
    bool isHiddenStatusBar() const { return isHiddenStatusBar_; }

    // No rows: the text is the table's header, so the form scrolls as one.
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;

  private:
    void initWithView();
    void chooseShowAlert();
    void submitted(const AskOutcome& outcome);
    // The server has not answered in time: the waiting view goes, the user
    // learns that the submission may still land, and may leave the form.
    void submissionTakesLong();
    void closeForm(std::function<void()> then);
    // Something written, picked, recorded or scanned that leaving would lose.
    bool hasInput() const;
    void leaveForm();

    AskQuestionContext context_;
    const AskModeTexts* texts_ = &kQuestionTexts;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::View> showContentView_;
    std::shared_ptr<ui::View> urgentContentView_;
    std::shared_ptr<ui::Label> tabLabels_[kTabCount];
    std::shared_ptr<TDAskQueImageCell> imageCell_;
    std::shared_ptr<TDAskQueAudioCell> audioCell_;
    std::shared_ptr<TDAskQueScanCell> scanCell_;
    std::shared_ptr<TDAskQueUrgentView> urgentView_;
    std::shared_ptr<TDAskTimeLineViewSuper> timeLineView_;
    Tab selected_ = kPicturesTab;
    bool isHiddenStatusBar_ = false;
    bool submitting_ = false;
    // The window's waiting view of the running submission is up.
    std::shared_ptr<bool> waitShown_;
};

}  // namespace questions
