#pragma once
// The animated-expression panel: the downloadable expression packs, one tab
// per category in the lower bar, the selected category's expressions four to
// a row above it and, after them, the update cell that asks the server for
// the current package and rebuilds the panel 7 seconds later.
//
// The categories come from the packs' description "exprfile.txt" in the
// expression folder: one JSON object per line with "image" and
// "selected_image" (the tab pictures) and "list" ({"name", "desc"} per
// expression). A category is listed only when both tab pictures are on the
// phone, an expression only when its picture is. The file comes from the
// server: its size, its categories and their entries are bounded.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace ui {
class ActivityIndicatorView;
class ImageView;
class Label;
}  // namespace ui

// Receives the expressions picked in the panel.
class IMInfoViewSendExpDelegate {
  public:
    virtual ~IMInfoViewSendExpDelegate() = default;
    virtual void sendIMExpWithName(const std::string& name, const std::string& desc) = 0;
};

// What the panel needs of the app.
class IMExpressionServices {
  public:
    virtual ~IMExpressionServices() = default;
    // The file among the resources or in the expression folder; "NO_Path"
    // when neither holds it (or the name is no plain file name).
    virtual std::string expressionPath(const std::string& name) = 0;
    // The expression folder's description; nothing when it cannot be read.
    virtual std::optional<std::string> descriptionText() = 0;
    // The file's picture; a GIF's first frame as a still picture.
    virtual ui::Image stillPicture(const std::string& path) = 0;
    // Asks the server for the current package (the selected category's "image").
    virtual void updateExprfileDriving(const std::string& name) = 0;
};

// The categories of a description that the panel lists.
struct ExpressionCategories {
    std::vector<foundation::Json> categories;
    // The first line's "image" when that line was listed.
    std::optional<std::string> firstImage;
};

inline constexpr std::size_t kMaxExpressionCategories = 16;
inline constexpr std::size_t kMaxExpressionsPerCategory = 256;
inline constexpr std::size_t kMaxExpressionDescriptionBytes = 1024 * 1024;

// Lines of `text` that are JSON objects whose two tab pictures `exists`.
ExpressionCategories readExpressionCategories(std::string_view text,
                                              const std::function<bool(const std::string&)>& exists);

// One cell of the panel: the picture and its caption.
class ExpressionView : public ui::View {
  public:
    static constexpr double kWidth = 80;
    static constexpr double kHeight = 70;

    ExpressionView();

    // The picture's file name, or kUpdateName for the update cell.
    const std::string& expName() const { return expName_; }
    void setExpName(std::string name) { expName_ = std::move(name); }
    ui::ImageView* expImageView() const { return image_.get(); }
    ui::Label* expLabel() const { return label_.get(); }

  private:
    std::string expName_;
    std::shared_ptr<ui::ImageView> image_;
    std::shared_ptr<ui::Label> label_;
};

class IMExpressionView : public ui::View, public ui::ScrollViewDelegate {
  public:
    static constexpr const char* kUpdateName = "onClick_Update_Gif";
    static constexpr const char* kUpdatePicture = "room_set_add.png";
    static constexpr const char* kDescriptionName = "exprfile.txt";
    static constexpr int kUpdateWaitSeconds = 7;
    static constexpr double kTabWidth = 50;
    static constexpr double kBarHeight = 40;
    // The i-th tab's picture view has tag i + kTabPictureTagBase + 1.
    static constexpr int kTabPictureTagBase = 100;

    IMExpressionView(const ui::Rect& frame, std::shared_ptr<IMExpressionServices> services);
    ~IMExpressionView() override;

    // Builds the panel: the two areas, the categories and the first one's cells.
    void awakeFromNib();
    void initScrollView();
    void getDataSource();
    void createTopScrollView(int tag);
    void initBottomScrollView(int tag);

    // Taps, at a point of the upper area's content and of the lower bar's.
    void handleSelectExpEvent(ui::Point inTopArea);
    void handleSelectSortEvent(ui::Point inBottomBar);
    // Start and end of an update.
    void onClickUpdateGif();
    void DelayUpdateing();

    void scrollViewDidScroll(ui::ScrollView& scrollView) override { (void)scrollView; }

    // Not owned: the screen that owns the panel.
    IMInfoViewSendExpDelegate* Delegate_IM() const { return delegate_; }
    void setDelegate_IM(IMInfoViewSendExpDelegate* delegate) { delegate_ = delegate; }

    const std::vector<foundation::Json>& expArray() const { return expArray_; }
    int curSelectTag() const { return curSelectTag_; }
    bool isUpdateing() const { return isUpdateing_; }
    bool isHasExprFile() const { return isHasExprFile_; }
    const std::string& updateImageName() const { return updateImageName_; }
    ui::ScrollView* topScrollView() const { return top_.get(); }
    ui::ScrollView* bottomScrollView() const { return bottom_.get(); }
    ui::ImageView* lineImageView() const { return line_.get(); }
    ui::Label* updateLabel() const { return updateLabel_.get(); }
    ui::ActivityIndicatorView* updateActivity() const { return updateActivity_.get(); }
    // The cells of the upper area, in tag order (the update cell last).
    std::vector<ExpressionView*> expressionCells() const;

  private:
    // The picture of a listed file ("" or a missing file: none).
    ui::Image pictureNamed(const std::string& name);
    void setTab(int tag, bool selected);
    std::shared_ptr<ExpressionView> makeCell(int tag, const ui::Rect& frame, const std::string& name,
                                             const std::string& caption, ui::Image picture);

    std::shared_ptr<IMExpressionServices> services_;
    IMInfoViewSendExpDelegate* delegate_ = nullptr;
    std::vector<foundation::Json> expArray_;
    int curSelectTag_ = 1;
    bool isUpdateing_ = false;
    bool isHasExprFile_ = false;
    bool tapsAdded_ = false;
    std::string updateImageName_;
    std::shared_ptr<ui::ScrollView> top_;
    std::shared_ptr<ui::ScrollView> bottom_;
    std::shared_ptr<ui::ImageView> line_;
    std::shared_ptr<ui::Label> updateLabel_;
    std::shared_ptr<ui::ActivityIndicatorView> updateActivity_;
};
