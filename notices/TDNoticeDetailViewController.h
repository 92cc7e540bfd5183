#pragma once
// One notice in full: its publish time, title, issuing department and person,
// how many have read it of how many it went to, the text and a strip of
// pictures that open in the full-screen browser. Entered from the notice
// list (entry type "1", pushed: back pops) or from the home ticker and the
// new-notice notification (any other type, presented: back tells the app
// that read states changed and closes). A notice handed over as unread gets
// its read record sent once.

#include <memory>
#include <string>
#include <vector>

#include "notices/NoticeContext.h"
#include "platform/foundation/Json.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace notices {

class TDNoticeDetailViewController : public ui::ViewController {
  public:
    static constexpr int kPictureTagBase = 10000;

    // `noticeInfo`: {ID, readStatus ("0" unread)}; `type`: the entry type.
    TDNoticeDetailViewController(foundation::Json noticeInfo, std::string type,
                                 NoticeContext context = {});

    void viewDidLoad() override;

    void loadNoticeDetail();
    // Sends the read record when the notice came as unread; once.
    void changeReadStatus();
    void reloadDetailNotice();
    void showPhotoGraph(int index);
    void backFirstPageAction();

    const foundation::Json& noticeInfo() const { return noticeInfo_; }
    const std::string& type() const { return type_; }
    const foundation::Json& noticeDetailInfo() const { return noticeDetailInfo_; }
    const std::vector<std::string>& smallImageArray() const { return smallImageArray_; }
    const std::vector<std::string>& bigImageArray() const { return bigImageArray_; }
    bool readRecordSent() const { return readRecordSent_; }

    ui::ScrollView* noticeDetailScrollView();
    ui::Label* issueTimeLb();
    ui::View* titleView();
    ui::Label* titleLb();
    ui::Label* issueDeptLb();
    ui::Label* issuePersonLb();
    ui::Label* readNumLb();
    ui::View* noticeDetailView();
    ui::Label* noticeDetailLb();
    ui::View* attachmentView();
    ui::ImageView* attachmentImageView1();

  private:
    void initView();

    NoticeContext context_;
    foundation::Json noticeInfo_;
    std::string type_;
    foundation::Json noticeDetailInfo_ = foundation::Json::object();
    std::vector<std::string> smallImageArray_, bigImageArray_;
    bool readRecordSent_ = false;
    bool built_ = false;

    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<ui::Label> issueTimeLb_, titleLb_, issueDeptLb_, issuePersonLb_, readNumLb_,
        noticeDetailLb_;
    std::shared_ptr<ui::View> titleView_, noticeDetailView_, attachmentView_;
    std::shared_ptr<ui::ImageView> attachmentImageView1_;
    std::vector<std::shared_ptr<ui::ImageView>> pictureViews_;
};

}  // namespace notices
