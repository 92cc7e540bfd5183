#pragma once
// The second notice detail: the publish time in a band at the top, the title
// with the issuing department, the issuing person and the read count under
// it, the text in a scrolling area and a strip of the notice's pictures, each
// opening full screen. It asks for the notice every time it is shown (also
// when a full-screen picture closes). The older notice list hands its rows
// over to it, pushed (type "1": back pops); presented (any other type) back
// tells the app that read states changed and closes it. A notice handed over
// as unread gets its read record sent once its detail is here.

#include <memory>
#include <string>
#include <vector>

#include "notices/NoticeContext.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace notices {

class TDNoticeDetailVController : public ui::ViewController {
  public:
    static constexpr int kPictureTagBase = 121212;

    explicit TDNoticeDetailVController(NoticeContext context = {});

    // {ID, readStatus ("0" unread)}, set by the creator.
    void setNoticeInfo(foundation::Json info) { noticeInfo_ = std::move(info); }
    const foundation::Json& noticeInfo() const { return noticeInfo_; }
    void setType(std::string type) { type_ = std::move(type); }
    const std::string& type() const { return type_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    void updateFrameForOne();
    void loadNoticeDetail();
    void loadDataForView(const foundation::Json& reply);
    void updateAnotherFrameForView();
    // The size of `text` in the system font of `fontSize` within `size`.
    static ui::Size getSizeForView(const std::string& text, ui::Size size, double fontSize);
    void pushToBigImageView(int tag);
    void changeReadStatus();
    void backFirstPageAction();

    const std::vector<std::string>& smallAry() const { return smallAry_; }
    const std::vector<std::string>& bigAry() const { return bigAry_; }

    ui::View* contentView() const { return contentView_.get(); }
    ui::View* timeView() const { return timeView_.get(); }
    ui::Label* timeLabel() const { return timeLabel_.get(); }
    ui::View* titleView() const { return titleView_.get(); }
    ui::Label* titleLabel() const { return titleLabel_.get(); }
    ui::View* lineView() const { return lineView_.get(); }
    ui::ImageView* departImage() const { return departImage_.get(); }
    ui::Label* departLabel() const { return departLabel_.get(); }
    ui::ImageView* personImage() const { return personImage_.get(); }
    ui::Label* personLabel() const { return personLabel_.get(); }
    ui::ImageView* countImage() const { return countImage_.get(); }
    ui::Label* countLabel() const { return countLabel_.get(); }
    ui::ScrollView* contectScrollView() const { return contectScrollView_.get(); }
    ui::Label* contentLabel() const { return contentLabel_.get(); }
    ui::View* iconView() const { return iconView_.get(); }

  private:
    void alert(const foundation::Json& reply, const foundation::Status& error);

    NoticeContext context_;
    foundation::Json noticeInfo_ = foundation::Json::object();
    std::string type_;
    std::vector<std::string> smallAry_, bigAry_;
    bool readRecordSent_ = false;

    std::shared_ptr<ui::View> contentView_, timeView_, titleView_, lineView_, iconView_;
    std::shared_ptr<ui::Label> timeLabel_, titleLabel_, departLabel_, personLabel_, countLabel_,
        contentLabel_;
    std::shared_ptr<ui::ImageView> departImage_, personImage_, countImage_;
    std::shared_ptr<ui::ScrollView> contectScrollView_;
    std::vector<std::shared_ptr<ui::View>> pictures_;
};

}  // namespace notices
