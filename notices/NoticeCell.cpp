#include "notices/NoticeCell.h"

#include <algorithm>
#include <cmath>

#include "app/MySingleton.h"
#include "app/NoticeMessageText.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/WebAddress.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextMeasurer.h"
#include "ui/controls/WebImageLoader.h"

namespace notices {

using foundation::Json;
using foundation::jsonMemberTextOr;
using ui::Color;

namespace {

// A picture still on its way (not the "+" of a slot to add to).
constexpr const char* kPlaceholder = "ic_default_picture.png";
constexpr double kGap = 5;

ui::Font markupFont() {
    return ui::Font::named("Arial", 15);
}

ui::AttributedString marked(MySingleton& app, const std::string& text) {
    ui::AttributedString out = app.chatMarkupParser()->attributedText(text);
    out.setFont(out.fullRange(), markupFont());
    return out;
}

std::shared_ptr<ui::View> area() {
    auto v = std::make_shared<ui::View>();
    v->setBackgroundColor(Color::clear());
    return v;
}

}  // namespace

NoticeCell::NoticeCell(MySingleton* app)
    : ui::TableViewCell(Style::Default, kIdentifier), app_(app ? app : &MySingleton::instance()) {
    setSelectionStyle(SelectionStyle::Blue);
    dateLabel_ = std::make_shared<ui::Label>();
    dateLabel_->setFont(ui::Font::system(13));
    dateLabel_->setTextColor(Color::rgb255(153, 153, 153));
    noticeView_ = std::make_shared<ui::View>();
    noticeView_->setBackgroundColor(Color::clear());
    bgImageView_ = std::make_shared<ui::ImageView>();
    bgImageView_->setBackgroundColor(Color::rgb255(247, 248, 249));
    bgImageView_->setCornerRadius(4);
    bgImageView_->setClipsToBounds(true);
    noticeView_->addSubview(bgImageView_);

    danTextView_ = area();
    danTextLabel_ = std::make_shared<ui::Label>();
    danTextView_->addSubview(danTextLabel_);

    duoTextView_ = area();
    duoImageView_ = std::make_shared<ui::ImageView>();
    duoImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    duoImageView_->setClipsToBounds(true);
    duoTextLabel_ = std::make_shared<ui::Label>();
    duoTextLabel_->setNumberOfLines(0);
    duoTextLabel_->setFont(markupFont());
    duoTextView_->addSubview(duoImageView_);
    duoTextView_->addSubview(duoTextLabel_);

    duoPictureTextView_ = area();
    imageScrollView_ = std::make_shared<ui::ScrollView>();
    imageScrollView_->setShowsHorizontalScrollIndicator(false);
    duoPictureTextView_->addSubview(imageScrollView_);

    for (const auto& kind : {danTextView_, duoTextView_, duoPictureTextView_})
        noticeView_->addSubview(kind);
    contentView()->addSubview(dateLabel_);
    contentView()->addSubview(noticeView_);
    showKind(danTextView_.get());
}

const Json& NoticeCell::record() const {
    return foundation::jsonElement(iNoticeArray_, index_);
}

bool NoticeCell::hasPictures(const Json& notice) {
    return !foundation::jsonMemberArray(notice, "announce_images").empty();
}

double NoticeCell::markupHeight(MySingleton& app, const std::string& text) {
    if (text.empty())
        return 20;
    const double h = ui::TextMeasurer::current().size(marked(app, text), kMarkupWidth).height;
    return std::max(20.0, std::ceil(h));
}

double NoticeCell::pictureTextHeight(MySingleton& app, const std::string& text) {
    return app.getTDNoticeMsgHeightForMessage(text);
}

double NoticeCell::rowHeight(MySingleton& app, const Json& notice) {
    const std::string text = foundation::jsonMemberString(notice, "announce_desc").value_or("");
    if (hasPictures(notice))
        return kPictureDateHeight + pictureTextHeight(app, text) + kPictureBand;
    // The markup label is as high as its text, so a long one is not cut.
    return std::max(50.0, kDateHeight + markupHeight(app, text) + 10);
}

void NoticeCell::showKind(ui::View* kind) {
    for (ui::View* v : {danTextView_.get(), duoTextView_.get(), duoPictureTextView_.get()})
        v->setHidden(v != kind);
}

ui::AttributedLabel* NoticeCell::markupLabel() const {
    return dynamic_cast<ui::AttributedLabel*>(danTextView_->viewWithTag(kMarkupLabelTag));
}

void NoticeCell::setCellData() {
    const Json& notice = record();
    if (hasPictures(notice))
        return;
    showKind(danTextView_.get());
    dateLabel_->setText(jsonMemberTextOr(notice, "announce_date"));
    getNoticeTextHeight(foundation::jsonMemberString(notice, "announce_desc").value_or(""), *danTextView_);
    // The markup label shows the text; the plain one stays empty.
    danTextLabel_->setText("");
    setNeedsLayout();
}

void NoticeCell::getNoticeTextHeight(const std::string& text, ui::View& target) {
    while (ui::View* old = target.viewWithTag(kMarkupLabelTag)) {
        if (old == &target)
            break;
        old->removeFromSuperview();
    }
    auto label = std::make_shared<ui::AttributedLabel>(
        ui::Rect{kMarkupX, 0, kMarkupWidth, markupHeight(*app_, text)});
    label->setTag(kMarkupLabelTag);
    label->setBackgroundColor(Color::clear());
    label->setNumberOfLines(0);
    label->setAttributedText(marked(*app_, text));
    // Its links are followed.
    label->setShouldFollowLink([](const std::string&) { return true; });
    target.addSubview(label);
    contentView()->bringSubviewToFront(noticeView_.get());
}

void NoticeCell::setPictureCellData() {
    const Json& notice = record();
    if (!hasPictures(notice))
        return;
    dateLabel_->setText(jsonMemberTextOr(notice, "announce_date"));
    const Json& images = foundation::jsonMemberArray(notice, "announce_images");
    const std::string text = foundation::jsonMemberString(notice, "announce_desc").value_or("");
    for (const auto& t : thumbnails_)
        t->removeFromSuperview();
    thumbnails_.clear();
    auto load = [](const std::shared_ptr<ui::ImageView>& view, const Json& picture) {
        view->setImage(media::ImageResources::shared().imageNamed(kPlaceholder));
        // A picture record ({thumbnail, original}) or an address alone.
        std::string url = jsonMemberTextOr(picture, "thumbnail");
        if (url.empty())
            url = foundation::jsonText(picture).value_or("");
        if (!foundation::isPlainWebAddress(url))
            return;
        std::weak_ptr<ui::ImageView> weak = view;
        WebImageLoader::shared().loadImage(url, [weak](ui::Image image) {
            auto v = weak.lock();
            if (v && !image.isNull())
                v->setImage(std::move(image));
        });
    };
    // The text as the row's height measured it, so that it fills its band.
    duoTextLabel_->setAttributedText(noticeMessageText(*app_, text));
    pictureTextHeight_ = pictureTextHeight(*app_, text);
    if (images.size() == 1) {
        showKind(duoTextView_.get());
        duoTextView_->addSubview(duoTextLabel_);
        load(duoImageView_, images[0]);
    } else {
        showKind(duoPictureTextView_.get());
        duoPictureTextView_->addSubview(duoTextLabel_);
        for (const Json& picture : images) {
            auto thumb = std::make_shared<ui::ImageView>();
            thumb->setContentMode(ui::ContentMode::ScaleAspectFill);
            thumb->setClipsToBounds(true);
            load(thumb, picture);
            imageScrollView_->addSubview(thumb);
            thumbnails_.push_back(std::move(thumb));
        }
    }
    setNeedsLayout();
}

void NoticeCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Rect b = contentView()->bounds();
    const bool pictures = danTextView_->isHidden();
    const double top = pictures ? kPictureDateHeight : kDateHeight;
    dateLabel_->setFrame(pictures ? ui::Rect{15, 2, b.width() - 30, kPictureDateHeight - 3}
                                  : ui::Rect{15, 4, b.width() - 30, kDateHeight - 6});
    noticeView_->setFrame({10, top, b.width() - 20, std::max(0.0, b.height() - top - (pictures ? 0 : 5))});
    const ui::Rect n = noticeView_->bounds();
    bgImageView_->setFrame(n);
    for (ui::View* kind : {duoTextView_.get(), duoPictureTextView_.get()})
        kind->setFrame(n);
    // The text-only area reaches left of the announcement's by as much as its
    // markup label stands in it, so that the text starts at the margin, as
    // the text of a row with pictures does, and not beside empty space.
    danTextView_->setFrame({kPictureMargin - kMarkupX, 0, n.width() + kMarkupX - kPictureMargin,
                            n.height()});
    danTextLabel_->setFrame({kMarkupX, 0, kMarkupWidth, 0});
    if (!pictures)
        return;
    // With pictures: the text from the top, as wide as it was measured
    // (the chat text width, or less in a narrow row) and as high, with
    // half the margin round it; the band of pictures below it to the bottom.
    const double textWidth = std::max(0.0, std::min(app_->imTextMaxWidth(), n.width() - 2 * kPictureMargin));
    const double textBand = std::min(pictureTextHeight_, std::max(0.0, n.height() - kPictureBand));
    duoTextLabel_->setFrame({kPictureMargin, kPictureMargin, textWidth, std::max(0.0, textBand - 10)});
    const double bandTop = std::max(0.0, n.height() - kPictureBand);
    // One picture: a square at the band's left.
    duoImageView_->setFrame({kPictureMargin, bandTop + kPictureMargin, kPicture, kPicture});
    // Several: a strip of them, scrolled sideways when wider than the row.
    imageScrollView_->setFrame({0, bandTop, n.width(), kPictureBand});
    double x = kPictureMargin;
    for (const auto& t : thumbnails_) {
        t->setFrame({x, kPictureMargin, kPicture, kPicture});
        x += kPicture + kGap;
    }
    imageScrollView_->setContentSize({std::max(x, n.width()), kPictureBand});
}

}  // namespace notices
