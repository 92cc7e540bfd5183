/*
 * Draws one square item as a card: a line on who answered, the title, up to three rows of
 * attachment tiles and a bar with date, counts and an answer or score mark. The constructor makes
 * the fixed views once; cellDrawRectByMessageInfo then clears what an earlier item left, places
 * the views and builds the tiles anew. heightForItem works out the same layout without a cell, so
 * a change to one needs the same change in the other. Picture and scan code tiles carry a tag that
 * leads a tap back to its entry in cellInfo_.
 */
#include "community/square/TDSquareMessListCell.h"

#include <algorithm>

#include "community/CommunityPictures.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/Alive.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "ui/controls/WebImageLoader.h"

namespace community {

using foundation::Json;

namespace {

const ui::Color kGreyText = kCommunityGrey;
const ui::Color kGreen = kCommunityGreen;
const ui::Color kGold = ui::Color::rgb255(246, 198, 0);
constexpr double kBarHeight = 40;
constexpr double kTile = 40;
constexpr const char* kPlaceholder = "ic_default_picture";

std::string text(const Json& item, const char* key) { return foundation::jsonMemberTextOr(item, key); }

double screenWidth() { return ui::Screen::main().bounds().size.width; }

// The 40 is what list and title keep free, 10 each at either side. So width must be the full
// screen width: 375 gives 335, the width of titleLb_.
double titleHeight(const std::string& title, double width) { return textHeight(title, 20, width - 40); }

bool hasRows(const Json& item, const char* key) {
    return !foundation::jsonMemberArray(item, key).empty();
}

}  // namespace

TDSquareMessListCell::TDSquareMessListCell(std::shared_ptr<media::VoiceClipCache> voices,
                                           VoiceClipViews clipViews)
    : ui::TableViewCell(Style::Default, kIdentifier), voiceSlots_(std::move(voices), std::move(clipViews)) {
    setSelectionStyle(SelectionStyle::None);
    hotestAnswerLb_ = makeLabel(14, kGreyText);
    titleLb_ = makeLabel(20, ui::Color::black());
    titleLb_->setNumberOfLines(3);
    lineLb_ = makeLabel(12, kGreyText);
    lineLb_->setBackgroundColor(ui::Color::rgb255(223, 231, 235));
    prefectImageView_ = makeIcon("questionTitleSift");
    bottomView_ = std::make_shared<ui::View>();
    timeLb_ = makeLabel(12, kGreyText);
    browseLb_ = makeLabel(12, kGreyText);
    commentLb_ = makeLabel(12, kGreyText);
    for (const auto& l : {timeLb_, browseLb_, commentLb_})
        l->setLineBreakMode(ui::LineBreakMode::TruncateMiddle);
    answerLb_ = makeLabel(15, kGreen);
    answerLb_->setText(" 回答");
    answerLb_->setTextAlignment(ui::TextAlignment::Right);
    scoreLb_ = makeLabel(15, kGold);
    browseImageView_ = makeIcon("questionScan");
    commentImageView_ = makeIcon("questionComment");
    answerImageView_ = makeIcon("questionAnswer");
    scoreImageView_ = makeIcon("questionIntegral");
    cameraListView_ = std::make_shared<ui::View>();
    voiceListView_ = std::make_shared<ui::View>();
    scanCodesListView_ = std::make_shared<ui::View>();
    // The order decides what lies on top: prefectImageView_ comes after hotestAnswerLb_, whose
    // right end it covers when shown.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             hotestAnswerLb_, titleLb_, lineLb_, bottomView_, prefectImageView_, cameraListView_,
             voiceListView_, scanCodesListView_})
        contentView()->addSubview(v);
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             timeLb_, browseImageView_, browseLb_, commentImageView_, commentLb_, answerImageView_,
             answerLb_, scoreImageView_, scoreLb_})
        bottomView_->addSubview(v);
}

TDSquareMessListCell::~TDSquareMessListCell() = default;

double TDSquareMessListCell::heightForItem(const Json& item, double width) {
    // 90 is the fixed part: 40 above the title, 10 below it and 40 for the bar. A title 48 high,
    // if the cap allows it, gives 138 before the attachment rows.
    double height = 90 + std::min(titleHeight(foundation::jsonMemberStringOr(item, "QUES_DESC"), width), kTitleCap);
    for (const char* key : {"scanCodes", "camera", "voices"})
        height += hasRows(item, key) ? kAttachmentRowHeight : 0;
    return height;
}

ui::Rect TDSquareMessListCell::tileFrame(int index) const {
    // The row is 20 narrower than the screen, 20 more stay free at its right end, and five tiles
    // of 40 take 200; the rest makes five gaps, one before each tile. On a screen 375 wide the gap
    // is 27: tile 0 starts at 27, tile 1 at 94 and tile 4 at 295, ending at 335 of 355.
    const double gap = (screenWidth() - 20 - 20 - 200) / 5;
    return {index * kTile + (index + 1) * gap, 5, kTile, kTile};
}

void TDSquareMessListCell::cellDrawRectByMessageInfo(const Json& item) {
    // What an earlier drawing put into the rows goes first.
    voiceSlots_.clear();
    for (const auto& row : {cameraListView_, voiceListView_, scanCodesListView_}) {
        // Loops over a copy, because each removal changes the row's own list of subviews.
        for (const auto& tile : std::vector<std::shared_ptr<ui::View>>(row->subviews()))
            tile->removeFromSuperview();
        row->setHidden(true);
    }
    // Anything but an object becomes an empty one, so the lookups below find no members. It is
    // kept because later taps read their entry from it.
    cellInfo_ = item.is_object() ? item : Json::object();
    const double sw = screenWidth();
    const double width = sw - 20;  // the list keeps 10 from each edge
    const double height = heightForItem(cellInfo_, sw);
    setFrame({frame().x(), frame().y(), width, height});
    contentView()->setFrame({0, 0, width, height});

    timeLb_->setText(text(cellInfo_, "EDIT_DATE"));
    browseLb_->setText(" (" + text(cellInfo_, "READ_COUNT") + ")");
    commentLb_->setText(" (" + text(cellInfo_, "ANSWER_COUNT") + ")");
    scoreLb_->setText(" " + text(cellInfo_, "READ_COST"));
    titleLb_->setText(foundation::jsonMemberStringOr(cellInfo_, "QUES_DESC"));

    const std::string answerer = foundation::jsonMemberStringOr(cellInfo_, "ANSWER_MAN");
    if (!answerer.empty()) {
        ui::AttributedString line;
        ui::TextAttributes name;
        name.font = ui::Font::system(16);
        name.foregroundColor = kGreen;
        ui::TextAttributes rest;
        rest.font = ui::Font::system(14);
        rest.foregroundColor = kGreyText;
        line.append(answerer, name);
        line.append("回答了这个问题", rest);
        hotestAnswerLb_->setAttributedText(line);
    } else {
        hotestAnswerLb_->setText("暂无人回答此问题，快来回答吧");
    }

    // Same measure and cap as in heightForItem; otherwise the title would run into the rows or
    // leave a hole.
    const double titleH = std::min(titleHeight(titleLb_->text(), sw), kTitleCap);
    hotestAnswerLb_->setFrame({10, 10, width - 20, 20});
    titleLb_->setFrame({10, 40, width - 20, titleH});
    bottomView_->setFrame({0, height - kBarHeight, width, kBarHeight});
    lineLb_->setFrame({10, height - kBarHeight - 1, width - 20, 1});

    // Pictures push top down by one row for the clips; the scan codes are placed from the bottom
    // edge and do not use it.
    double top = 40 + titleH + 10;
    const Json& camera = foundation::jsonMemberArray(cellInfo_, "camera");
    const Json& voices = foundation::jsonMemberArray(cellInfo_, "voices");
    const Json& codes = foundation::jsonMemberArray(cellInfo_, "scanCodes");
    // Emptied here because addCamerasByCameraArr only appends.
    cameraImageArr_.clear();
    if (!camera.empty()) {
        cameraListView_->setFrame({0, top, width, kAttachmentRowHeight});
        cameraListView_->setHidden(false);
        addCamerasByCameraArr(camera);
        top += kAttachmentRowHeight;
    }
    if (!voices.empty()) {
        // Without pictures the clips take the pictures' place.
        voiceListView_->setFrame({0, top, width, kAttachmentRowHeight});
        voiceListView_->setHidden(false);
        addVideosByVideoArr(voices);
    }
    if (!codes.empty()) {
        // Ends right above lineLb_, and so lies one point higher than a row counted down from the
        // title would.
        scanCodesListView_->setFrame(
            {0, height - kBarHeight - 1 - kAttachmentRowHeight, width, kAttachmentRowHeight});
        scanCodesListView_->setHidden(false);
        addScanCodesByScanCodeArr(codes);
    }

    // A TYPE of 1 gives a black title and the answer mark; any other value gives a green title,
    // the corner picture and the score. Both cases set every view, as a reused cell may come from
    // the other one.
    const bool ordinary = text(cellInfo_, "TYPE") == "1";
    titleLb_->setTextColor(ordinary ? ui::Color::black() : kGreen);
    prefectImageView_->setHidden(ordinary);
    prefectImageView_->setFrame({width - 40, 0, 40, 40});
    answerLb_->setHidden(!ordinary);
    answerImageView_->setHidden(!ordinary);
    scoreLb_->setHidden(ordinary);
    scoreImageView_->setHidden(ordinary);

    // What the fixed parts leave of the bar is split between the two counts. With sw 375, w is 75:
    // the browse label starts at 135, the comment icon at 210, its label at 225, the answer icon
    // at 300, and the last label runs from 315 to 350.
    const double w = (sw - 20 - 110 - 10 - 45 - 40) / 2;
    const double iconY = (kBarHeight - 15) / 2;
    const double labelY = (kBarHeight - 30) / 2;
    timeLb_->setFrame({10, labelY, 110, 30});
    browseImageView_->setFrame({120, iconY, 15, 15});
    browseLb_->setFrame({135, labelY, w, 30});
    commentImageView_->setFrame({135 + w, iconY, 15, 15});
    commentLb_->setFrame({150 + w, labelY, w, 30});
    answerImageView_->setFrame({150 + 2 * w, iconY, 15, 15});
    answerLb_->setFrame({width - 5 - 35, labelY, 35, 30});
    scoreLb_->setFrame({width - 5 - 35, labelY, 35, 30});
    // The same place as answerImageView_, which is hidden whenever this one shows.
    scoreImageView_->setFrame({width - 5 - 35 - 15, iconY, 15, 15});
}

void TDSquareMessListCell::addCamerasByCameraArr(const Json& camera) {
    auto weak = ui::alive(this);
    // Here i counts entries, not tiles: one that is passed over leaves its place in the row empty,
    // and the tags of the others still match their entries.
    for (int i = 0; i < kTilesPerRow && i < static_cast<int>(camera.size()); ++i) {
        const Json& entry = camera[static_cast<std::size_t>(i)];
        const std::string type = text(entry, "TYPE");
        const std::string address = text(entry, "VALUE");
        if (type != "image" && type != "video")
            continue;
        auto tile = std::make_shared<ui::ImageView>(tileFrame(i));
        tile->setTag(kPictureTagBase + i);
        tile->setImage(communityPicture(kPlaceholder));
        tile->setContentMode(ui::ContentMode::ScaleAspectFit);
        tile->setClipsToBounds(true);
        tile->setUserInteractionEnabled(true);
        const int tag = kPictureTagBase + i;
        tile->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
            [weak, tag](ui::GestureRecognizer&) {
                if (auto self = weak.lock())
                    self->showPhotoGraph(tag);
            }));
        if (type == "image") {
            // Holds pictures alone, so its indexes differ from the tags: for image, video, image
            // the third tile has tag base + 2 but is number 1 here.
            cameraImageArr_.push_back(address);
            std::weak_ptr<ui::ImageView> weakTile = tile;
            // Each drawing makes new tiles and the answer goes to the tile that asked, so in a
            // reused cell a late picture cannot land on another item. A null image leaves the
            // placeholder.
            WebImageLoader::shared().loadImage(address, [weakTile](ui::Image image) {
                auto t = weakTile.lock();
                if (t && !image.isNull())
                    t->setImage(std::move(image));
            });
        } else if (taps_.videoStill) {
            // The video's first frame, then the play mark over it; without
            // one the placeholder stays and a tap still plays.
            std::weak_ptr<ui::ImageView> weakTile = tile;
            taps_.videoStill(address, [weakTile](const ui::Image& still) {
                auto t = weakTile.lock();
                if (!t)
                    return;
                t->setImage(still);
                auto mark = std::make_shared<ui::ImageView>(ui::Rect{10, 10, 20, 20});
                mark->setImage(communityPicture("TDPlayVideoIcon"));
                t->addSubview(mark);
            });
        }
        cameraListView_->addSubview(tile);
    }
}

void TDSquareMessListCell::addVideosByVideoArr(const Json& voices) {
    // The clips stand on the same grid as the other tiles.
    voiceSlots_.fill(voiceListView_, voices, kTilesPerRow, [this](int slot) { return tileFrame(slot); });
}

void TDSquareMessListCell::addScanCodesByScanCodeArr(const Json& codes) {
    auto weak = ui::alive(this);
    // As with the pictures, an entry of another type keeps its place, so the tag minus
    // kScanTagBase is the index into scanCodes.
    for (int i = 0; i < kTilesPerRow && i < static_cast<int>(codes.size()); ++i) {
        const Json& entry = codes[static_cast<std::size_t>(i)];
        if (text(entry, "TYPE") != "text")
            continue;
        auto tile = std::make_shared<ui::Label>(tileFrame(i));
        tile->setFont(ui::Font::system(11));
        tile->setBackgroundColor(ui::Color::rgb255(235, 235, 236));
        tile->setTextColor(ui::Color::lightGray());
        tile->setText(text(entry, "VALUE"));
        const int tag = kScanTagBase + i;
        tile->setTag(tag);
        tile->setUserInteractionEnabled(true);
        tile->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
            [weak, tag](ui::GestureRecognizer&) {
                if (auto self = weak.lock())
                    self->showScanCode(tag);
            }));
        scanCodesListView_->addSubview(tile);
    }
}

void TDSquareMessListCell::showPhotoGraph(int tag) {
    // Clamped at 0, since a negative number cast to size_t would turn into a huge index.
    const Json& entry =
        foundation::jsonElement(foundation::jsonMemberArray(cellInfo_, "camera"),
                                static_cast<std::size_t>(std::max(tag - kPictureTagBase, 0)));
    const std::string address = text(entry, "VALUE");
    if (text(entry, "TYPE") == "image") {
        // Turns the entry into its index among the pictures alone. Of two equal addresses the
        // first is taken, and 0 if there is none.
        const auto at = std::find(cameraImageArr_.begin(), cameraImageArr_.end(), address);
        const int index = at == cameraImageArr_.end() ? 0 : static_cast<int>(at - cameraImageArr_.begin());
        if (taps_.showPhotos)
            taps_.showPhotos(cameraImageArr_, index);
    } else if (text(entry, "TYPE") == "video" && taps_.playVideo) {
        taps_.playVideo(address);
    }
}

void TDSquareMessListCell::showScanCode(int tag) {
    const Json& entry = foundation::jsonElement(foundation::jsonMemberArray(cellInfo_, "scanCodes"),
                                                static_cast<std::size_t>(std::max(tag - kScanTagBase, 0)));
    // Read again from cellInfo_, so the handler gets the whole text however little of it the tile
    // has room for.
    if (taps_.showScanCode)
        taps_.showScanCode(text(entry, "VALUE"));
}

}  // namespace community
