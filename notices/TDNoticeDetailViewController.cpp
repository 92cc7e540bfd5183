/*
 * Shows one notice in full, fetched from the server by the ID it was handed. Loading the view
 * starts the request, sets up the title and back button, and reports an unread notice as read
 * without waiting for the text. A good reply is kept in noticeDetailInfo_, and reloadDetailNotice
 * then fills the labels and, the first time only, measures the texts and stacks the panels
 * downwards from them. Views are made by their accessors on first use, so calling one can also
 * create and attach the scroll view. The thumbnails, their addresses and the full-size addresses
 * share one index, which a tap passes on to the photo browser.
 */
#include "notices/TDNoticeDetailViewController.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "media/VHPhotoBrowser.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/WebAddress.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "ui/controls/WebImageLoader.h"

namespace notices {

using foundation::Json;
using foundation::jsonMemberTextOr;
using ui::Color;
using ui::Rect;

namespace {

// Shown in each picture tile until its thumbnail arrives, and kept when the address is refused or
// the load yields no image.
constexpr const char* kPlaceholder = "TDAskAddImageDefautl.png";
// Side of a square thumbnail in points; the gaps in the strip are worked out from five of these to
// a row.
constexpr double kPicture = 45;

// The width comes from the screen, not from this view. Frames worked out from it are set once and
// do not follow a later change of size.
double screenWidth() {
    return ui::Screen::main().bounds().size.width;
}

// Common look of the department, person and read count labels. They get their frames and their
// parent in reloadDetailNotice.
std::shared_ptr<ui::Label> infoLabel() {
    auto l = std::make_shared<ui::Label>();
    l->setFont(ui::Font::system(12));
    l->setTextColor(Color::lightGray());
    l->setTextAlignment(ui::TextAlignment::Left);
    return l;
}

std::shared_ptr<ui::ImageView> icon(const char* name, const Rect& frame) {
    auto v = std::make_shared<ui::ImageView>(frame);
    v->setContentMode(ui::ContentMode::ScaleAspectFit);
    v->setImage(media::ImageResources::shared().imageNamed(name));
    return v;
}

// Height the text takes when wrapped at `width`. The size passed in must equal the font size of
// the label that shows the text, or the frame will cut it off or leave a hole.
double textHeight(const std::string& text, double size, double width) {
    return ui::TextMeasurer::current().size(text, ui::Font::system(size), width).height;
}

}  // namespace

// The resolved context has to supply server, app and center, which are used below without a null
// check. Only backButton may be empty, and it is tested before use.
TDNoticeDetailViewController::TDNoticeDetailViewController(Json noticeInfo, std::string type,
                                                           NoticeContext context)
    : context_(context.resolved()), noticeInfo_(std::move(noticeInfo)), type_(std::move(type)) {}

// The read record depends only on the noticeInfo_ handed over, so it goes out even if the detail
// request later fails.
void TDNoticeDetailViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    loadNoticeDetail();
    initView();
    changeReadStatus();
}

void TDNoticeDetailViewController::initView() {
    view()->setBackgroundColor(Color::white());
    setTitle("公告详情");
    // The handler holds the screen weakly, so the button does not keep it alive and a late tap
    // does nothing.
    auto weak = ui::alive(this);
    if (context_.backButton)
        context_.backButton(*this, [weak] {
            if (auto s = weak.lock())
                s->backFirstPageAction();
        });
}

void TDNoticeDetailViewController::loadNoticeDetail() {
    const std::string id = jsonMemberTextOr(noticeInfo_, "ID");
    auto weak = ui::alive(this);
    context_.server->noticeDetail(id, [weak](const Json& reply, const foundation::Status& error) {
        auto s = weak.lock();
        // Status converts to true on success, so !error means the request failed. A failed or
        // refused reply is dropped without a message: the page keeps what it showed before, which
        // is an empty page on the first load.
        if (!s || !error || !reply.is_object() || jsonMemberTextOr(reply, "status") != "0")
            return;
        // Stored before the call below, because reloadDetailNotice takes no argument and reads
        // this member.
        s->noticeDetailInfo_ = reply;
        s->reloadDetailNotice();
    });
}

void TDNoticeDetailViewController::changeReadStatus() {
    if (readRecordSent_ || jsonMemberTextOr(noticeInfo_, "readStatus") != "0")
        return;
    const std::string id = jsonMemberTextOr(noticeInfo_, "ID");
    if (id.empty())
        return;
    // Set before sending, and the reply is ignored, so a second call cannot send a duplicate and a
    // failed send is not repeated by this screen. The returns above leave the flag false.
    readRecordSent_ = true;
    context_.server->insertReadRecord(context_.app->getUserMobile(), id,
                                      [](const Json&, const foundation::Status&) {});
}

// ----- Views, each made on its first read -----

ui::ScrollView* TDNoticeDetailViewController::noticeDetailScrollView() {
    // The time label, title panel and picture strip attach themselves here on their first read, so
    // any of them may be what creates the scroll view.
    if (!scroll_) {
        scroll_ = std::make_shared<ui::ScrollView>(view()->bounds());
        scroll_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                     ui::Autoresizing::FlexibleHeight);
        scroll_->setBounces(false);
        scroll_->setBackgroundColor(Color::rgb255(241, 242, 243));
        view()->addSubview(scroll_);
    }
    return scroll_.get();
}

ui::Label* TDNoticeDetailViewController::issueTimeLb() {
    if (!issueTimeLb_) {
        // Centred by hand: on a 375 point screen x is (375 - 140) / 2 = 117.5.
        issueTimeLb_ = std::make_shared<ui::Label>(Rect{(screenWidth() - 140) / 2, 10, 140, 30});
        issueTimeLb_->setFont(ui::Font::system(12));
        issueTimeLb_->setTextAlignment(ui::TextAlignment::Center);
        issueTimeLb_->setTextColor(Color::white());
        issueTimeLb_->setBackgroundColor(Color::rgb255(203, 204, 205));
        // Half the height of 30, which gives fully round ends; the clipping makes the background
        // follow them.
        issueTimeLb_->setCornerRadius(15);
        issueTimeLb_->setClipsToBounds(true);
        noticeDetailScrollView()->addSubview(issueTimeLb_);
    }
    return issueTimeLb_.get();
}

ui::View* TDNoticeDetailViewController::titleView() {
    if (!titleView_) {
        // The height is provisional. reloadDetailNotice replaces it once the title has been
        // measured.
        titleView_ = std::make_shared<ui::View>(Rect{10, 50, screenWidth() - 20, 70});
        titleView_->setBackgroundColor(Color::white());
        titleView_->setCornerRadius(3);
        titleView_->setClipsToBounds(true);
        noticeDetailScrollView()->addSubview(titleView_);
    }
    return titleView_.get();
}

// Has no frame or parent until reloadDetailNotice places it in the title panel. The font size of
// 18 is repeated there for measuring, so change both together.
ui::Label* TDNoticeDetailViewController::titleLb() {
    if (!titleLb_) {
        titleLb_ = std::make_shared<ui::Label>();
        titleLb_->setFont(ui::Font::system(18));
        titleLb_->setTextAlignment(ui::TextAlignment::Left);
        titleLb_->setNumberOfLines(0);
        titleLb_->setLineBreakMode(ui::LineBreakMode::TruncateMiddle);
    }
    return titleLb_.get();
}

ui::Label* TDNoticeDetailViewController::issueDeptLb() {
    if (!issueDeptLb_)
        issueDeptLb_ = infoLabel();
    return issueDeptLb_.get();
}

ui::Label* TDNoticeDetailViewController::issuePersonLb() {
    if (!issuePersonLb_)
        issuePersonLb_ = infoLabel();
    return issuePersonLb_.get();
}

ui::Label* TDNoticeDetailViewController::readNumLb() {
    if (!readNumLb_)
        readNumLb_ = infoLabel();
    return readNumLb_.get();
}

// Unlike titleView, this does not attach itself; reloadDetailNotice gives it a frame and adds it
// to the scroll view.
ui::View* TDNoticeDetailViewController::noticeDetailView() {
    if (!noticeDetailView_) {
        noticeDetailView_ = std::make_shared<ui::View>();
        noticeDetailView_->setBackgroundColor(Color::white());
        noticeDetailView_->setClipsToBounds(true);
    }
    return noticeDetailView_.get();
}

ui::Label* TDNoticeDetailViewController::noticeDetailLb() {
    if (!noticeDetailLb_) {
        noticeDetailLb_ = std::make_shared<ui::Label>();
        // The same 16 is used to measure the content in reloadDetailNotice; the two must stay
        // equal.
        noticeDetailLb_->setFont(ui::Font::system(16));
        noticeDetailLb_->setTextAlignment(ui::TextAlignment::Left);
        noticeDetailLb_->setNumberOfLines(0);
        noticeDetailLb_->setLineBreakMode(ui::LineBreakMode::WordWrap);
        noticeDetailLb_->setTextColor(Color::darkGray());
        noticeDetailLb_->setBackgroundColor(Color::white());
    }
    return noticeDetailLb_.get();
}

ui::View* TDNoticeDetailViewController::attachmentView() {
    if (!attachmentView_) {
        attachmentView_ = std::make_shared<ui::View>(Rect{10, 0, screenWidth() - 20, 85});
        attachmentView_->setBackgroundColor(Color::rgb255(249, 250, 251));
        attachmentView_->setCornerRadius(3);
        attachmentView_->setClipsToBounds(true);
        // Hidden until a reply shows that there are pictures. The y of 0 is provisional too, since
        // the strip's place depends on the height of the text.
        attachmentView_->setHidden(true);
        noticeDetailScrollView()->addSubview(attachmentView_);
    }
    return attachmentView_.get();
}

ui::ImageView* TDNoticeDetailViewController::attachmentImageView1() {
    if (!attachmentImageView1_) {
        const double gap = (screenWidth() - 20 - 5 * kPicture) / 6;
        attachmentImageView1_ = std::make_shared<ui::ImageView>(Rect{gap, 20, kPicture, kPicture});
        attachmentView()->addSubview(attachmentImageView1_);
    }
    return attachmentImageView1_.get();
}

// ----- Filling the page -----

void TDNoticeDetailViewController::reloadDetailNotice() {
    // The page is built once; a second reply only refreshes the texts.
    const double W = screenWidth();
    const Json& info = noticeDetailInfo_;
    titleLb()->setText(jsonMemberTextOr(info, "TITLE"));
    // Read count first, then the total in brackets, such as "12 (40)"; missing counts give "0
    // (0)".
    readNumLb()->setText(jsonMemberTextOr(info, "READ_COUNT", "0") + " (" +
                         jsonMemberTextOr(info, "total", "0") + ")");
    issueDeptLb()->setText(jsonMemberTextOr(info, "G_NAME"));
    issuePersonLb()->setText(jsonMemberTextOr(info, "P_NAME"));
    issueTimeLb()->setText(jsonMemberTextOr(info, "PUBLISH_TIME"));
    noticeDetailLb()->setText(jsonMemberTextOr(info, "CONTENT"));
    // Going on would add the icons and picture tiles a second time. Frames therefore keep the
    // heights of the first texts.
    if (built_)
        return;
    built_ = true;

    // W - 40 is the width the content label gets below: the panel's W - 20 less 10 on each side.
    // Measuring at another width would give the wrong number of lines.
    const double H = textHeight(noticeDetailLb()->text(), 16, W - 40);
    // The floor of 40 keeps the panel of a one-line title at 40 + 30 = 70 points.
    const double Z = std::max(40.0, textHeight(titleLb()->text(), 18, W - 20));

    // The title panel: the title, then the department, person and read count.
    ui::View* panel = titleView();
    // Starts at 50, below the time label, which ends at 40. The extra 30 holds the info row: 5
    // above, 20 for the row and 5 below.
    panel->setFrame({10, 50, W - 20, Z + 30});
    titleLb()->setFrame({10, 0, W - 30, Z});
    panel->addSubview(titleLb_);
    const double infoTop = Z + 5;
    // Each of the three info fields gets this share, adjusted by a few points. With W = 400 it is
    // 100: the department label runs from 32 to 152, the person icon sits at 162, that label runs
    // from 184 to 268, and the read icon sits at 278.
    const double third = (W - 100) / 3;
    auto dept = icon("noticeIssueDept.png", {10, infoTop, 20, 20});
    issueDeptLb()->setFrame({32, infoTop, third + 20, 20});
    const double personX = issueDeptLb()->frame().maxX() + 10;
    auto person = icon("noticeIssuePerson.png", {personX, infoTop, 20, 20});
    issuePersonLb()->setFrame({personX + 22, infoTop, third - 16, 20});
    const double readX = issuePersonLb()->frame().maxX() + 10;
    auto read = icon("noticeReadNum.png", {readX, infoTop, 20, 20});
    readNumLb()->setFrame({readX + 22, infoTop, third - 10, 20});
    // The label members can be used directly only because their accessors were called above and
    // have created them. The element type is spelled out because the list mixes image views and
    // labels.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             dept, issueDeptLb_, person, issuePersonLb_, read, readNumLb_})
        panel->addSubview(v);

    // The content panel under it.
    noticeDetailView()->setFrame({10, panel->frame().maxY() + 1, W - 20, H + 40});
    noticeDetailScrollView()->addSubview(noticeDetailView_);
    noticeDetailLb()->setFrame({10, 20, W - 40, H});
    noticeDetailView()->addSubview(noticeDetailLb_);

    // The pictures.
    smallImageArray_.clear();
    bigImageArray_.clear();
    // Both addresses are pushed for every entry, even when one is missing, so that index i means
    // the same picture in both arrays.
    for (const Json& picture : foundation::jsonMemberArray(info, "PIC_URL")) {
        smallImageArray_.push_back(jsonMemberTextOr(picture, "thumbnail"));
        bigImageArray_.push_back(jsonMemberTextOr(picture, "original"));
    }
    ui::View* strip = attachmentView();
    strip->setFrame({10, noticeDetailView()->frame().maxY(), W - 20, 85});
    // A notice without pictures shows no strip: an empty "+" tile that does
    // nothing when tapped would only invite a tap.
    strip->setHidden(smallImageArray_.empty());
    // Five tiles and six equal gaps fill the strip: with W = 320 the gap is (300 - 225) / 6 =
    // 12.5, so the first tile starts at 12.5 and the second at 70.
    const double gap = (W - 20 - 5 * kPicture) / 6;
    const ui::Image placeholder = media::ImageResources::shared().imageNamed(kPlaceholder);
    if (!smallImageArray_.empty()) {
        for (std::size_t i = 0; i < smallImageArray_.size(); ++i) {
            auto picture = std::make_shared<ui::ImageView>(
                Rect{kPicture * double(i) + double(i + 1) * gap, 20, kPicture, kPicture});
            picture->setTag(kPictureTagBase + int(i));
            picture->setContentMode(ui::ContentMode::ScaleAspectFill);
            picture->setClipsToBounds(true);
            picture->setImage(placeholder);
            strip->addSubview(picture);
            // Kept in the order of the address arrays, as showPhotoGraph looks up the thumbnail by
            // the same index.
            pictureViews_.push_back(picture);
            const std::string& url = smallImageArray_[i];
            // An address that fails this check is never requested and its tile keeps the
            // placeholder. The tile stays tappable either way.
            if (foundation::isPlainWebAddress(url)) {
                // The load may finish after the page is gone, so it must not keep the tile alive.
                // A null image leaves the placeholder in place.
                std::weak_ptr<ui::ImageView> weakPicture = picture;
                WebImageLoader::shared().loadImage(url, [weakPicture](ui::Image image) {
                    auto p = weakPicture.lock();
                    if (p && !image.isNull())
                        p->setImage(std::move(image));
                });
            }
            picture->setUserInteractionEnabled(true);
            auto weak = ui::alive(this);
            const int index = int(i);
            picture->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
                [weak, index](ui::GestureRecognizer&) {
                    if (auto s = weak.lock())
                        s->showPhotoGraph(index);
                }));
        }
    }
    // With Z = 40 and H = 100 the title panel ends at 120, the content runs from 121 to 261 and
    // the strip ends at 346; the total of 360 leaves 14 points below. The strip's room is counted
    // even when it is hidden.
    noticeDetailScrollView()->setContentSize({W, Z + 220 + H});
}

void TDNoticeDetailViewController::showPhotoGraph(int index) {
    // Also covers a call before the page is built, when the array is still empty. Past this check
    // the cast to unsigned below cannot wrap.
    if (index < 0 || std::size_t(index) >= bigImageArray_.size())
        return;
    auto photos = std::make_shared<std::vector<photos::VHPhotoPtr>>();
    // The browser gets all the pictures, not just the tapped one, with the tapped index as its
    // starting point.
    for (std::size_t i = 0; i < bigImageArray_.size(); ++i) {
        auto photo = std::make_shared<photos::VHPhoto>();
        photo->url = bigImageArray_[i];
        photo->index = int(i);
        // The browser zooms up from the thumbnail and shows it until the picture came.
        if (i < pictureViews_.size())
            photo->setSrcImageView(pictureViews_[i]);
        photos->push_back(std::move(photo));
    }
    auto browser = std::make_shared<photos::VHPhotoBrowser>();
    browser->setCurrentPhotoIndex(static_cast<unsigned>(index));
    browser->setPhotos(photos);
    // The navigation controller is preferred as host because this screen's own view does not reach
    // under the top bar.
    ui::ViewController* over = navigationController();
    browser->showIn(over ? *over : *this);
}

void TDNoticeDetailViewController::backFirstPageAction() {
    // The entry type decides how the screen closes, so it is passed on unchanged from the
    // constructor.
    leaveNoticeDetail(*this, type_, *context_.center);
}

}  // namespace notices
