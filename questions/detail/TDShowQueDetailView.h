#pragma once
// One question in a panel that slides down over a screen: who asked it
// (avatar, name, department) and when, its text, then its pictures and its
// voice clips in the question detail's own rows. The question comes from
// the user's kept copy or, the first time, from the server (spinner; after
// a failure a hint, and a tap on it asks again). The content takes at most
// two thirds of the screen and scrolls; a tap below it closes the panel.
// The question trail drops it from its title.

#include <functional>
#include <memory>
#include <string>

#include "chat/screen/QueDetailRows.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Alive.h"
#include "platform/ui/View.h"

class MySingleton;
class QuestionDetailSource;

namespace ui {
class ActivityIndicatorView;
class ImageView;
class Label;
class ScrollView;
class ViewController;
}  // namespace ui

namespace questions {

class TDShowQueDetailView : public ui::View {
  public:
    static constexpr double kSlideInDuration = 0.5;
    static constexpr double kSlideOutDuration = 1.0;
    static constexpr double kGap = 15;
    static constexpr double kHeadHeight = 60;
    static constexpr double kMaxTextHeight = 1000;

    // `source` null: the user's kept questions and the server; `rows`
    // empty: the detail's rows over the app's file server and clip cache.
    explicit TDShowQueDetailView(MySingleton& app,
                                 std::shared_ptr<QuestionDetailSource> source = nullptr,
                                 chatscreen::QueDetailRowMaker rows = {});
    ~TDShowQueDetailView() override;

    // Covers `topVC`'s view, hidden above it, starts loading the question
    // and puts the panel on that view. `topVC` also presents the viewers.
    void initWithQueDetailViewByQueId(const std::string& questionId, ui::ViewController& topVC);
    // Slides down when hidden, up when shown.
    void showOrHiddenQueDetailView();
    // Puts a shown panel back above the screen at once.
    void hiddenQueDetailView();
    // Stops the clips and takes the panel off the screen.
    void removeQueDetailView();
    // Loads the question (kept copy, else the server) and shows it.
    void getQuesiontInfoById(const std::string& questionId);
    bool isShowingQueDetail() const { return frame().origin.y >= 0; }

    // Runs when a tap below the content closes the panel.
    std::function<void()> handleHiddenViewEvent;

    void tapGesViewAction();
    void tapLoadingViewAction();

    // Head, text and the two rows, as laid out for the current question.
    double caclcuelContentViewHeight() const;

    const std::string& questionId() const { return questionId_; }
    const foundation::Json& queInfo() const { return queInfo_; }
    ui::ScrollView* scrollView() const { return scrollView_.get(); }
    ui::View* headView() const { return headView_.get(); }
    ui::ImageView* avatarImageView() const { return avatarImageView_.get(); }
    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::Label* deptLabel() const { return deptLabel_.get(); }
    ui::Label* timesLabel() const { return timesLabel_.get(); }
    ui::Label* questionContentLabel() const { return questionContentLabel_.get(); }
    chatscreen::QueAttachmentRow* imagesView() const { return imagesView_.get(); }
    chatscreen::QueVoiceRow* voicesView() const { return voicesView_.get(); }
    ui::View* gesView() const { return gesView_.get(); }
    ui::View* loadingView() const { return loadingView_.get(); }
    ui::Label* loadingViewHintLabel() const { return hintLabel_.get(); }
    ui::ActivityIndicatorView* activityView() const { return activityView_.get(); }

  private:
    void showContentToView();
    double textHeight() const;
    // The record's `images` as the attachment row reads pictures.
    foundation::Json pictureList() const;

    MySingleton& app_;
    std::shared_ptr<QuestionDetailSource> source_;
    std::weak_ptr<ui::ViewController> topVC_;
    ui::View* host_ = nullptr;
    std::string questionId_;
    foundation::Json queInfo_ = foundation::Json::object();

    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::View> headView_;
    std::shared_ptr<ui::ImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> deptLabel_;
    std::shared_ptr<ui::Label> timesLabel_;
    std::shared_ptr<ui::Label> questionContentLabel_;
    std::shared_ptr<chatscreen::QueAttachmentRow> imagesView_;
    std::shared_ptr<chatscreen::QueVoiceRow> voicesView_;
    std::shared_ptr<ui::View> gesView_;
    std::shared_ptr<ui::View> loadingView_;
    std::shared_ptr<ui::Label> hintLabel_;
    std::shared_ptr<ui::ActivityIndicatorView> activityView_;
    ui::Lifetime lifetime_;  // last: it ends first
};

}  // namespace questions
