/*
 * Shows one notice: time band, title block, scrolling text and picture strip, stacked from top to
 * bottom. Each appearance lays the four parts out with the heights they have, then asks the server
 * for the detail. A good reply goes to loadDataForView, which fills the labels, lets
 * updateAnotherFrameForView measure them and restack the parts, and then builds the pictures.
 * After that the read record is sent if it is due, and kNoticeRead is posted. The height of
 * iconView_ is shared state: the layout steps keep it and fit the text area around it.
 */
#include "notices/TDNoticeDetailVController.h"

#include <algorithm>
#include <cmath>

#include "app/MySingleton.h"
#include "media/TDBigImageViewController.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/WebAddress.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Font.h"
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

// A picture still on its way (not the "+" of a slot to add to).
constexpr const char* kPlaceholder = "ic_default_picture.png";
// Used when the server answered but its reply carries no text in "desc"; a failed connection has
// its own message in alert.
constexpr const char* kBusy = "当前服务器繁忙或网络异常,请稍后再试!";
// The heights the page's parts keep.
constexpr double kTimeHeight = 50;
// One picture of 45 with 10 above and 10 below.
constexpr double kIconHeight = 65;
constexpr double kInfoHeight = 20;
constexpr double kPicture = 45;

// The width starts at 0; updateAnotherFrameForView sets it from the measured text once a reply is
// in.
std::shared_ptr<ui::Label> infoLabel() {
    auto l = std::make_shared<ui::Label>(Rect{0, 0, 0, kInfoHeight});
    l->setFont(ui::Font::system(14));
    l->setTextColor(Color::rgb255(153, 153, 153));
    return l;
}

std::shared_ptr<ui::ImageView> infoIcon(const char* name) {
    auto v = std::make_shared<ui::ImageView>(Rect{0, 0, 20, 20});
    v->setContentMode(ui::ContentMode::ScaleAspectFit);
    v->setImage(media::ImageResources::shared().imageNamed(name));
    return v;
}

}  // namespace

TDNoticeDetailVController::TDNoticeDetailVController(NoticeContext context)
    : context_(context.resolved()) {}

// The frames given here are a starting state. updateFrameForOne restacks them at each appearance,
// and updateAnotherFrameForView fits them to the text when a reply has come.
void TDNoticeDetailVController::loadView() {
    const Rect bounds = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(bounds);
    root->setBackgroundColor(Color::rgb255(241, 242, 243));
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    contentView_ = std::make_shared<ui::View>(bounds);
    contentView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                      ui::Autoresizing::FlexibleHeight);
    root->addSubview(contentView_);

    timeView_ = std::make_shared<ui::View>(Rect{0, 0, bounds.width(), kTimeHeight});
    timeLabel_ = std::make_shared<ui::Label>(Rect{0, 10, 160, 30});
    timeLabel_->setFont(ui::Font::system(12));
    timeLabel_->setTextAlignment(ui::TextAlignment::Center);
    timeLabel_->setTextColor(Color::white());
    timeLabel_->setBackgroundColor(Color::rgb255(203, 204, 205));
    timeView_->addSubview(timeLabel_);

    titleView_ = std::make_shared<ui::View>(Rect{10, kTimeHeight, bounds.width() - 20, 70});
    titleView_->setBackgroundColor(Color::white());
    // The rule along its bottom reaches past its right edge.
    titleView_->setClipsToBounds(true);
    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setFont(ui::Font::system(17));
    titleLabel_->setNumberOfLines(0);
    lineView_ = std::make_shared<ui::View>();
    lineView_->setBackgroundColor(Color::rgb255(229, 229, 229));
    departImage_ = infoIcon("noticeIssueDept.png");
    departLabel_ = infoLabel();
    personImage_ = infoIcon("noticeIssuePerson.png");
    personLabel_ = infoLabel();
    countImage_ = infoIcon("noticeReadNum.png");
    countLabel_ = infoLabel();
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             titleLabel_, lineView_, departImage_, departLabel_, personImage_, personLabel_,
             countImage_, countLabel_})
        titleView_->addSubview(v);

    // Height 0 until the text is known, so the scroll area takes no room before the first reply.
    contectScrollView_ = std::make_shared<ui::ScrollView>(Rect{10, 120, bounds.width() - 20, 0});
    contectScrollView_->setBackgroundColor(Color::white());
    contentLabel_ = std::make_shared<ui::Label>();
    contentLabel_->setFont(ui::Font::system(14));
    contentLabel_->setNumberOfLines(0);
    contentLabel_->setTextColor(Color::darkGray());
    contectScrollView_->addSubview(contentLabel_);

    iconView_ = std::make_shared<ui::View>(Rect{10, 120, bounds.width() - 40, kIconHeight});
    iconView_->setBackgroundColor(Color::rgb255(249, 250, 251));
    iconView_->setClipsToBounds(true);

    for (const auto& v : {timeView_, titleView_, std::shared_ptr<ui::View>(contectScrollView_), iconView_})
        contentView_->addSubview(v);
    setExtendsUnderTopBar(false);
    setView(root);
}

void TDNoticeDetailVController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    setTitle("公告详情");
    if (context_.styleNavigation && navigationController())
        context_.styleNavigation(*navigationController());
    // The back action can outlast the controller, so it holds a weak handle.
    auto weak = ui::alive(this);
    if (context_.backButton)
        context_.backButton(*this, [weak] {
            if (auto s = weak.lock())
                s->backFirstPageAction();
        });
    // Layout comes before the request, so the page has its shape while the reply is on its way.
    updateFrameForOne();
    loadNoticeDetail();
}

// Each part starts where the one above ends and keeps its own height, so the calls must run from
// top to bottom. At first the band ends at 50 and the title at 120; the text area has height 0, so
// the strip also starts at 120.
void TDNoticeDetailVController::updateFrameForOne() {
    const double W = contentView_->bounds().width();
    timeView_->setFrame({0, 0, W, timeView_->frame().height()});
    timeLabel_->setCenter({W / 2, timeView_->bounds().height() / 2});
    // Half of the label's height of 30, which makes its ends round; the clipping is what cuts the
    // background to that shape.
    timeLabel_->setCornerRadius(15);
    timeLabel_->setClipsToBounds(true);
    titleView_->setFrame({10, timeView_->frame().maxY(), W - 20, titleView_->frame().height()});
    contectScrollView_->setFrame(
        {10, titleView_->frame().maxY(), W - 20, contectScrollView_->frame().height()});
    iconView_->setFrame({10, contectScrollView_->frame().maxY(), contectScrollView_->frame().width() - 20,
                         iconView_->frame().height()});
}

void TDNoticeDetailVController::alert(const Json& reply, const foundation::Status& error) {
    // The status tests false when the request itself failed. There is then no reply worth reading,
    // so this case is settled before "desc" is looked at.
    if (!error)
        return context_.alert("连接失败，请检查你的网络设置。", "确认");
    // The server's own words only when they are a text.
    const std::string desc = foundation::jsonMemberString(reply, "desc").value_or("");
    context_.alert(desc.empty() ? kBusy : desc, "确认");
}

// Runs again at each appearance, so everything done with its reply has to stand being repeated:
// loadDataForView replaces the old pictures and changeReadStatus sends at most once.
void TDNoticeDetailVController::loadNoticeDetail() {
    auto weak = ui::alive(this);
    context_.server->noticeDetail(jsonMemberTextOr(noticeInfo_, "ID"),
                                  [weak](const Json& reply, const foundation::Status& error) {
                                      auto s = weak.lock();
                                      if (!s)
                                          return;
                                      // Both must hold: the request went through, and the server's
                                      // own status is "0". In any other case the page keeps what
                                      // it showed before.
                                      if (!error || jsonMemberTextOr(reply, "status") != "0")
                                          return s->alert(reply, error);
                                      // The labels are filled first; the read record and the
                                      // notification follow only for a detail that did arrive. The
                                      // notification goes out for each good reply, also when
                                      // changeReadStatus sends nothing.
                                      s->loadDataForView(reply);
                                      s->changeReadStatus();
                                      // Asking for the detail is the reader's read record.
                                      s->context_.center->post(
                                          kNoticeRead, nullptr, Json{{"ID", jsonMemberTextOr(s->noticeInfo_, "ID")}});
                                  });
}

void TDNoticeDetailVController::loadDataForView(const Json& reply) {
    titleLabel_->setText(foundation::jsonMemberString(reply, "TITLE").value_or(""));
    // A READ_COUNT of 3 and a total of 10 read "3 (10)".
    countLabel_->setText(jsonMemberTextOr(reply, "READ_COUNT") + " (" + jsonMemberTextOr(reply, "total") + ")");
    departLabel_->setText(foundation::jsonMemberString(reply, "G_NAME").value_or(""));
    personLabel_->setText(foundation::jsonMemberString(reply, "P_NAME").value_or(""));
    timeLabel_->setText(jsonMemberTextOr(reply, "PUBLISH_TIME"));
    contentLabel_->setText(foundation::jsonMemberString(reply, "CONTENT").value_or(""));
    // The strip's height decides the content area's: it is known first.
    const Json& pictures = foundation::jsonMemberArray(reply, "PIC_URL");
    // An earlier reply without pictures may have left the strip at height 0, so it gets its height
    // back. The width of 0 is passing: updateAnotherFrameForView sets the real one.
    if (!pictures.empty() && iconView_->frame().height() == 0)
        iconView_->setFrame({iconView_->frame().x(), iconView_->frame().y(), 0, kIconHeight});
    else if (pictures.empty())
        iconView_->setFrame({});
    updateAnotherFrameForView();

    // The detail is loaded more than once in the controller's life; without this the new pictures
    // would be laid over the old ones.
    for (const auto& v : pictures_)
        v->removeFromSuperview();
    pictures_.clear();
    if (pictures.empty()) {
        // updateAnotherFrameForView has just given the strip a position and a width again, so it
        // is emptied a second time.
        iconView_->setFrame({});
        return;
    }
    smallAry_.clear();
    bigAry_.clear();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // Both lists get one entry for each picture, even when an address is missing, so that a
        // picture's index fits both lists and the button's tag.
        smallAry_.push_back(jsonMemberTextOr(pictures[i], "thumbnail"));
        bigAry_.push_back(jsonMemberTextOr(pictures[i], "original"));
        // A step of 55 leaves 10 between pictures: the third, at index 2, covers 120 to 165 and
        // the next one starts at 175.
        const Rect frame{10 + 55 * double(i), 10, kPicture, kPicture};
        auto image = std::make_shared<ui::ImageView>(frame);
        image->setContentMode(ui::ContentMode::ScaleAspectFill);
        image->setClipsToBounds(true);
        image->setImage(media::ImageResources::shared().imageNamed(kPlaceholder));
        // Any other address is not loaded, and the placeholder stays.
        if (foundation::isPlainWebAddress(smallAry_.back())) {
            // The picture may arrive after a reload has removed this view; the weak pointer then
            // yields nothing and the picture is dropped. A null picture leaves the placeholder in
            // place.
            std::weak_ptr<ui::ImageView> weakImage = image;
            WebImageLoader::shared().loadImage(smallAry_.back(), [weakImage](ui::Image picture) {
                auto v = weakImage.lock();
                if (v && !picture.isNull())
                    v->setImage(std::move(picture));
            });
        }
        auto button = std::make_shared<ui::Button>(frame);
        // The tag carries the index to pushToBigImageView: index 2 becomes 121214 and is turned
        // back there by subtracting the same base.
        button->setTag(kPictureTagBase + int(i));
        auto weak = ui::alive(this);
        button->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& control) {
            if (auto s = weak.lock())
                s->pushToBigImageView(control.tag());
        });
        // The button has the image's frame and goes in after it, so the whole picture takes the
        // tap.
        iconView_->addSubview(image);
        iconView_->addSubview(button);
        pictures_.push_back(image);
        pictures_.push_back(button);
    }
}

// The width in `size` is the one the text is measured at; only the height is capped by it. Both
// are rounded up so that a fraction of a point does not cut the text: 87.2 by 16.7 within {1000,
// 20} gives 88 by 17.
ui::Size TDNoticeDetailVController::getSizeForView(const std::string& text, ui::Size size, double fontSize) {
    const ui::Size measured = ui::TextMeasurer::current().size(text, ui::Font::system(fontSize), size.width);
    return {std::ceil(measured.width), std::min(std::ceil(measured.height), size.height)};
}

// Goes from top to bottom, since each frame is derived from the ones set before it. The font sizes
// passed for measuring must match those set in loadView, or the text will not fit its label.
void TDNoticeDetailVController::updateAnotherFrameForView() {
    const double W = contentView_->bounds().width();
    const double T = getSizeForView(titleLabel_->text(), {W - 40, 300000}, 17).height;
    titleLabel_->setFrame({10, 15, W - 40, T + 10});
    // The 65 beyond the title's height holds the margins and the info row. With T at 21 the label
    // runs from 15 to 46, the block is 86 high, and the icons sit from 56 to 76 with 10 left
    // below.
    titleView_->setFrame({10, timeView_->frame().maxY(), W - 20, T + 65});
    lineView_->setFrame({10, titleView_->frame().height() - 1, W - 20, 1});

    // The info texts are single lines, so they are measured at a width of 1000, wide enough not to
    // wrap, and only the resulting width is used.
    const double C = getSizeForView(departLabel_->text(), {1000, kInfoHeight}, 14).width;
    const double F = getSizeForView(personLabel_->text(), {1000, kInfoHeight}, 14).width;
    const double I = getSizeForView(countLabel_->text(), {1000, kInfoHeight}, 14).width;
    const double y = titleView_->frame().height() - departImage_->frame().height() - 10;
    departImage_->setFrame({5, y, 20, 20});
    // A line too long narrows only the department.
    const double dept = C + F + I + 26 + 60 > W - 20 ? std::max(0.0, W - 60 - F - I - 20) : C;
    // From here each item starts at the right edge of the one before it, 2 after an icon and 5
    // after a label, so a change to the department's width moves all that follow.
    departLabel_->setFrame({departImage_->frame().maxX() + 2, y, dept, kInfoHeight});
    personImage_->setFrame({departLabel_->frame().maxX() + 5, y, 20, 20});
    personLabel_->setFrame({personImage_->frame().maxX() + 2, y, F, kInfoHeight});
    countImage_->setFrame({personLabel_->frame().maxX() + 5, y, 20, 20});
    countLabel_->setFrame({countImage_->frame().maxX() + 2, y, I, kInfoHeight});

    // Measured at the label's own width, so a line never runs past it.
    const double H = getSizeForView(contentLabel_->text(), {W - 40, 300000}, 14).height;
    contentLabel_->setFrame({10, 15, W - 40, H});
    // The text area is as high as its text while all fits the page, and otherwise takes what the
    // other parts leave. On a page of 600 with 201 used, a text of 200 gives an area of 220, while
    // a text of 500 gives 399. It does not go below 0.
    const double page = contentView_->bounds().height();
    const double used = timeView_->frame().height() + titleView_->frame().height() + iconView_->frame().height();
    const double area = H + used + 20 < page ? H + 20 : std::max(0.0, page - used);
    contectScrollView_->setFrame({10, titleView_->frame().maxY(), W - 20, area});
    // The content keeps its full height even when the area is smaller, which is what makes a long
    // text scroll.
    contectScrollView_->setContentSize({W - 20, H + 20});
    iconView_->setFrame({0, contectScrollView_->frame().maxY(), contectScrollView_->frame().width(),
                         iconView_->frame().height()});
}

void TDNoticeDetailVController::pushToBigImageView(int tag) {
    // Undoes the tag given in loadDataForView. The index is checked against bigAry_ before use,
    // since the method is public and takes any tag.
    const int index = tag - kPictureTagBase;
    auto big = std::make_shared<photos::TDBigImageViewController>();
    if (index >= 0 && std::size_t(index) < bigAry_.size())
        big->setImageUrl(bigAry_[std::size_t(index)]);
    presentViewController(big, true);
}

void TDNoticeDetailVController::changeReadStatus() {
    // Sent only for a notice handed over with readStatus "0", and once for each controller.
    if (readRecordSent_ || jsonMemberTextOr(noticeInfo_, "readStatus") != "0")
        return;
    // Set before the request goes out, so a detail loaded again while the answer is pending does
    // not send a second record. It stays set whatever the answer is.
    readRecordSent_ = true;
    auto weak = ui::alive(this);
    context_.server->insertReadRecord(
        context_.app->getUserMobile(), jsonMemberTextOr(noticeInfo_, "ID"),
        [weak](const Json& reply, const foundation::Status& error) {
            auto s = weak.lock();
            if (s && (!error || jsonMemberTextOr(reply, "status") != "0"))
                s->alert(reply, error);
        });
}

void TDNoticeDetailVController::backFirstPageAction() {
    // The type set by the creator decides how the page is left.
    leaveNoticeDetail(*this, type_, *context_.center);
}

}  // namespace notices
