#pragma once
// The row of the older announcement list: the announcement's date over its
// area. A text-only announcement shows its text with the app's chat markup
// (emoticons, mentions, topics, links) in one markup label; one with pictures
// shows its text, as high as the row's height measured it, over a band of its
// pictures that ends the row (one picture, or a strip of them to scroll).

#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

class MySingleton;

namespace notices {

class NoticeCell : public ui::TableViewCell {
  public:
    static constexpr const char* kIdentifier = "NoticeCell";
    static constexpr int kMarkupLabelTag = 8879;
    static constexpr double kDateHeight = 25;
    static constexpr double kMarkupX = 50;
    static constexpr double kMarkupWidth = 240;
    // A row with pictures: the date's band, then the measured text, then the
    // band of pictures, each a square of kPicture with kPictureMargin round it.
    static constexpr double kPictureDateHeight = 22;
    static constexpr double kPictureBand = 160;
    static constexpr double kPictureMargin = 5;
    static constexpr double kPicture = kPictureBand - 2 * kPictureMargin;

    explicit NoticeCell(MySingleton* app = nullptr);

    // The announcements and the place of the one this row shows.
    void setNoticeArray(foundation::Json notices, std::size_t index) {
        iNoticeArray_ = std::move(notices);
        index_ = index;
    }
    const foundation::Json& iNoticeArray() const { return iNoticeArray_; }
    std::size_t index() const { return index_; }

    // Fills a text-only announcement: its date and its marked-up text. An
    // announcement with pictures is left as it was (setPictureCellData()).
    void setCellData();
    // Fills an announcement with pictures: its date, its text and its
    // thumbnails.
    void setPictureCellData();
    // Puts `text`, rendered with markup, into `target` (the label of an
    // earlier filling goes first).
    void getNoticeTextHeight(const std::string& text, ui::View& target);

    // Whether the announcement has pictures (an empty list has none).
    static bool hasPictures(const foundation::Json& notice);
    // The row height the list gives an announcement.
    static double rowHeight(MySingleton& app, const foundation::Json& notice);
    // The height of the text of a row with pictures (the date's band and the
    // pictures' band are the rest of the row).
    static double pictureTextHeight(MySingleton& app, const std::string& text);
    // The markup label's height for a text.
    static double markupHeight(MySingleton& app, const std::string& text);

    ui::Label* dateLabel() const { return dateLabel_.get(); }
    ui::View* noticeView() const { return noticeView_.get(); }
    ui::ImageView* bgImageView() const { return bgImageView_.get(); }
    ui::View* danTextView() const { return danTextView_.get(); }
    ui::Label* danTextLabel() const { return danTextLabel_.get(); }
    ui::ScrollView* imageScrollView() const { return imageScrollView_.get(); }
    ui::ImageView* duoImageView() const { return duoImageView_.get(); }
    ui::View* DuoTextView() const { return duoTextView_.get(); }
    ui::Label* duoTextLabel() const { return duoTextLabel_.get(); }
    ui::View* DuoPictureTextView() const { return duoPictureTextView_.get(); }
    // The markup label of the text-only kind, or null.
    ui::AttributedLabel* markupLabel() const;

    void layoutSubviews() override;

  private:
    const foundation::Json& record() const;
    void showKind(ui::View* kind);

    MySingleton* app_;
    foundation::Json iNoticeArray_ = foundation::Json::array();
    std::size_t index_ = 0;
    std::shared_ptr<ui::Label> dateLabel_;
    std::shared_ptr<ui::View> noticeView_;
    std::shared_ptr<ui::ImageView> bgImageView_;
    std::shared_ptr<ui::View> danTextView_;
    std::shared_ptr<ui::Label> danTextLabel_;
    std::shared_ptr<ui::View> duoTextView_;
    std::shared_ptr<ui::Label> duoTextLabel_;
    std::shared_ptr<ui::View> duoPictureTextView_;
    std::shared_ptr<ui::ScrollView> imageScrollView_;
    std::shared_ptr<ui::ImageView> duoImageView_;
    std::vector<std::shared_ptr<ui::ImageView>> thumbnails_;
    double pictureTextHeight_ = 0;
};

}  // namespace notices
