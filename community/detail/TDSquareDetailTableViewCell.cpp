/*
 * Builds the cell of one question and works out its row height from the same kind of record. The
 * constructor makes the labels, icons and containers; setProjectForCell then writes texts and
 * frames from the top down, each section starting where the one above it ends, and refills the
 * voice row and the two grids. getHeightForCell needs no cell, so its sums must be kept in step
 * with the drawing when a size changes. The drawn record stays in question_, from which tapPicture
 * later builds its list. Taps leave through function members, which are tested before they are
 * called.
 */
#include "community/detail/TDSquareDetailTableViewCell.h"

#include <algorithm>

#include "app/avatar/AvatarLoader.h"
#include "community/CommunityPictures.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "ui/controls/WebImageLoader.h"

namespace community {

using foundation::Json;

namespace {

constexpr double kTagX = 25;
constexpr double kMiddleHeight = 40;
constexpr double kTitleViewHeight = 40;
constexpr double kTimeViewHeight = 30;
constexpr double kVoiceRow = 40;
const ui::Color kGrey = kCommunityGrey;
const ui::Color kGreen = kCommunityGreen;

std::string field(const Json& record, const char* key) { return foundation::jsonMemberTextOr(record, key); }

double h(const std::string& text, double size, double width) { return textHeight(text, size, width); }
double w(const std::string& text, double size, double maxWidth) { return textWidth(text, size, maxWidth); }
std::shared_ptr<ui::Label> label(double size, ui::Color colour = kGrey) { return makeLabel(size, colour); }
std::shared_ptr<ui::ImageView> icon(const char* name) { return makeIcon(name); }

// Walks a copy of the child list, because each removal changes the view's own list while the loop
// runs.
void empty(ui::View& view) {
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(view.subviews()))
        sub->removeFromSuperview();
}

// Measures the date first and wraps the tags in what is left of the bar: a width of 320 with a
// date of 100 leaves 320 - 25 - 100 - 5 - 30 = 160. setProjectForCell repeats this sum, so a
// change to one needs the same change in the other.
double tagsHeight(const Json& q, double width) {
    const double dateW = w(field(q, "EDIT_DATE"), 14, width - 30);
    // The floor of 20 keeps the width positive: a date that fills its limit of width - 30 would
    // leave -30.
    const double tagsW = std::max(width - kTagX - dateW - 5 - 30, 20.0);
    return h(foundation::jsonMemberStringOr(q, "SPECIAL_TAGS"), 14, tagsW);
}

}  // namespace

TDSquareDetailTableViewCell::TDSquareDetailTableViewCell(std::shared_ptr<media::VoiceClipCache> voices,
                                                         VoiceClipViews clipViews)
    : ui::TableViewCell(Style::Default, kIdentifier), voiceSlots_(std::move(voices), std::move(clipViews)) {
    setSelectionStyle(SelectionStyle::None);
    backView_ = std::make_shared<ui::View>();
    backView_->setBackgroundColor(ui::Color::white());
    backView_->setCornerRadius(7);
    topView_ = std::make_shared<ui::View>();
    auto tagIcon = icon("questionTag");
    tagIcon->setFrame({5, 12, 16, 16});
    topView_->addSubview(tagIcon);
    tagTitleLabel_ = label(14, kGreen);
    tagTitleLabel_->setNumberOfLines(0);
    timelabel_ = label(14);
    topView_->addSubview(tagTitleLabel_);
    topView_->addSubview(timelabel_);
    contentLabel_ = label(17, ui::Color::black());
    contentLabel_->setNumberOfLines(0);
    othersView_ = std::make_shared<ui::View>();
    voicesView_ = std::make_shared<ui::View>();
    iconView_ = std::make_shared<ui::View>();
    iconView_->setTag(234000);
    otherView_ = std::make_shared<ui::View>();
    otherView_->setTag(345000);
    othersView_->addSubview(voicesView_);
    othersView_->addSubview(iconView_);
    othersView_->addSubview(otherView_);
    middleView_ = std::make_shared<ui::View>();
    namelabel_ = label(13);
    iconIntegralView_ = icon("questionIntegral");
    integralLabel_ = label(13, ui::Color::rgb255(246, 198, 0));
    iconScanView_ = icon("questionScan");
    scanLabel_ = label(13);
    iconAnswerView_ = icon("questionComment");
    answerLabel_ = label(13);
    iconSiftView_ = icon("questionTitleSift");
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             namelabel_, iconIntegralView_, integralLabel_, iconScanView_, scanLabel_, iconAnswerView_,
             answerLabel_, iconSiftView_})
        middleView_->addSubview(v);
    bottomView_ = std::make_shared<ui::View>();
    bottomView_->setBackgroundColor(ui::Color::rgb255(244, 248, 246));
    iconPersonView_ = std::make_shared<ui::ImageView>(ui::Rect{5, 5, 30, 30});
    iconPersonView_->setCornerRadius(15);
    iconPersonView_->setClipsToBounds(true);
    perNamelabel_ = label(16, ui::Color::black());
    perRankLabel_ = label(12, kGreen);
    perDepLabel_ = label(12);
    // The department gets the width left over by the name and the role, so a long one has to be
    // cut.
    perDepLabel_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    perAnswerLabel_ = label(15, ui::Color::black());
    perAnswerLabel_->setNumberOfLines(0);
    bottomTimeLabel_ = label(12);
    iconSupView_ = std::make_shared<ui::ImageView>();
    supportView_ = label(13);
    iconDisView_ = icon("questionComment");
    discuessLabel_ = label(13);
    clickBtn_ = std::make_shared<ui::Button>();
    clickBtn_->setTag(kPraiseTag);
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             iconPersonView_, perNamelabel_, perRankLabel_, perDepLabel_, perAnswerLabel_,
             bottomTimeLabel_, iconSupView_, supportView_, iconDisView_, discuessLabel_, clickBtn_})
        bottomView_->addSubview(v);
    bottomView_->setUserInteractionEnabled(true);
    // The recognizer lives in the cell's own subtree, so it never outlives the cell.
    bottomView_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) {
            if (clickFeaturedAnswer)
                clickFeaturedAnswer();
        }));
    // backView_ goes in first so that the white card lies behind the sections added after it.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             backView_, topView_, contentLabel_, othersView_, middleView_, bottomView_})
        contentView()->addSubview(v);
}

TDSquareDetailTableViewCell::~TDSquareDetailTableViewCell() = default;

// Any role other than "3" or "2", an empty one included, gets the last title.
std::string TDSquareDetailTableViewCell::roleTitle(const std::string& role) {
    return role == "3" ? "极客" : role == "2" ? "专客" : "问客";
}

// Adding 2 before the whole-number division rounds the rows up: 4 tiles give 6 / 3 = 2 rows and
// 160, no tiles give 2 / 3 = 0 rows and 0. Twelve tiles are first cut to nine and give 240.
double TDSquareDetailTableViewCell::gridHeight(std::size_t tiles) {
    const std::size_t n = std::min<std::size_t>(tiles, kGridLimit);
    return 80.0 * static_cast<double>((n + 2) / 3);
}

// Sums the sections in the order they are drawn. One line of tags, a text 21 high, some voice
// clips, four pictures, no codes and no answer give 40 + 21 + 40 + 160 + 0 + 40 + 20 = 321.
double TDSquareDetailTableViewCell::getHeightForCell(const Json& q, double width, double screenWidth) {
    const double tagsH = tagsHeight(q, width);
    double height = tagsH > 20 ? tagsH + 20 : 40;
    height += h(foundation::jsonMemberStringOr(q, "QUES_DESC"), 17, screenWidth - 30);
    height += foundation::jsonMemberArray(q, "voices").empty() ? 0 : kVoiceRow;
    height += gridHeight(foundation::jsonMemberArray(q, "camera").size());
    height += gridHeight(foundation::jsonMemberArray(q, "scanCodes").size());
    height += kMiddleHeight;
    const Json& answer = foundation::jsonMember(q, "answerList");
    if (answer.is_object()) {
        const double hA = h(foundation::jsonMemberStringOr(answer, "COMMENT_DESC"), 15, screenWidth - 30);
        // Five more than the answer's bar takes when drawn: a text 50 high makes that bar 125 and
        // adds 130 here.
        height += hA > 20 ? hA + 80 : 100;
    }
    return height + 20;
}

// May be called again on a reused cell, so parts that a question lacks are emptied or hidden. The
// avatar loader and videoStill are used during the call and have to be set before it; the tap
// handlers are looked up at the tap and may be set later.
void TDSquareDetailTableViewCell::setProjectForCell(const Json& question) {
    // A record that is not an object becomes an empty one, so the lookups below find no members.
    // The cell keeps its own copy because tapPicture reads it after this call.
    question_ = question.is_object() ? question : Json::object();
    // A cell that has not been given a size yet is drawn for the width of the screen.
    const double W = bounds().width() > 0 ? bounds().width() : ui::Screen::main().bounds().size.width;
    const double S = ui::Screen::main().bounds().size.width;
    const double bar = W - 30;

    // Top bar.
    const std::string date = field(question_, "EDIT_DATE");
    const double dateW = w(date, 14, W - 30);
    const double tagsW = std::max(W - kTagX - dateW - 5 - 30, 20.0);
    const double tagsH = h(foundation::jsonMemberStringOr(question_, "SPECIAL_TAGS"), 14, tagsW);
    timelabel_->setText(date);
    tagTitleLabel_->setText(foundation::jsonMemberStringOr(question_, "SPECIAL_TAGS"));
    const double topH = std::max(tagsH, 20.0) + 20;
    topView_->setFrame({10, 0, bar, topH});
    tagTitleLabel_->setFrame({kTagX, 10, tagsW, std::max(tagsH, 20.0)});
    timelabel_->setFrame({kTagX + tagsW + 5, (topH - 20) / 2, dateW, 20});

    // Text.
    const std::string text = foundation::jsonMemberStringOr(question_, "QUES_DESC");
    contentLabel_->setText(text);
    const double textH = h(text, 17, bar);
    contentLabel_->setFrame({10, topH, bar, textH});

    // Attachments, emptied first.
    voiceSlots_.clear();
    for (const auto& v : {voicesView_, iconView_, otherView_})
        empty(*v);
    const Json& voices = foundation::jsonMemberArray(question_, "voices");
    const Json& camera = foundation::jsonMemberArray(question_, "camera");
    const Json& codes = foundation::jsonMemberArray(question_, "scanCodes");
    const double voiceH = voices.empty() ? 0 : kVoiceRow;
    voicesView_->setFrame({0, 0, bar, voiceH});
    voiceSlots_.fill(voicesView_, voices, 5, [](int slot) { return ui::Rect{60.0 * slot, 5, 50, 30}; });
    const double pictureH = gridHeight(camera.size());
    // One column of 85 for each picture, up to three: two pictures make 170, seven make 255.
    iconView_->setFrame({0, voiceH, std::min<double>(camera.size(), 3) * 85, pictureH});
    fillGrid(*iconView_, camera, true);
    const double codeH = gridHeight(codes.size());
    otherView_->setFrame({0, voiceH + pictureH, std::min<double>(codes.size(), 3) * 85, codeH});
    fillGrid(*otherView_, codes, false);
    const double othersH = voiceH + pictureH + codeH;
    othersView_->setHidden(othersH == 0);
    othersView_->setFrame({10, topH + textH, bar, othersH});

    // Middle bar.
    const double middleY = topH + textH + othersH;
    middleView_->setFrame({10, middleY, bar, kMiddleHeight});
    const std::string creator = field(question_, "CREATER");
    namelabel_->setText(creator);
    namelabel_->setFrame({0, 10, w(creator, 13, bar), 20});
    const bool featured = field(question_, "TYPE") == "2";
    double x = namelabel_->frame().maxX();
    // Places an icon and its value to the right of x and moves x to the value's end, so the calls
    // must follow the order on screen. With x at 60 the icon starts at 70 and the text at 89; a
    // text 30 wide ends at 119, and the next icon starts at 129.
    auto place = [&x, bar](ui::ImageView& iconView, ui::Label& labelView, const std::string& value) {
        iconView.setFrame({x + 10, 13, 14, 14});
        labelView.setText(value);
        labelView.setFrame({x + 10 + 14 + 5, 10, w(value, 13, bar), 20});
        x = labelView.frame().maxX();
    };
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             iconIntegralView_, integralLabel_, iconSiftView_, clickBtn_})
        v->setHidden(!featured);
    // When this is skipped, x stays at the end of the name and the other counters close up without
    // a gap.
    if (featured)
        place(*iconIntegralView_, *integralLabel_, field(question_, "READ_COST"));
    place(*iconScanView_, *scanLabel_, "(" + field(question_, "READ_COUNT") + ")");
    place(*iconAnswerView_, *answerLabel_, "(" + field(question_, "ANSWER_COUNT") + ")");
    // The negative y lifts the mark 15 above the middle bar, and its right side runs 10 past the
    // bar's edge, so middleView_ must not clip.
    iconSiftView_->setFrame({bar - 40 + 10, -15, 40, 40});

    // The featured answer.
    const Json& answer = foundation::jsonMember(question_, "answerList");
    const double bottomY = middleY + kMiddleHeight;
    // The labels of an earlier answer keep their texts on this path, which is why the whole bar is
    // hidden here and shown again below.
    if (!featured || !answer.is_object()) {
        bottomView_->setFrame({10, bottomY, bar, 0});
        bottomView_->setHidden(true);
        clickBtn_->setHidden(true);
        return;
    }
    bottomView_->setHidden(false);
    const std::string answerText = foundation::jsonMemberStringOr(answer, "COMMENT_DESC");
    const double hB = h(answerText, 15, bar);
    const double bottomH = (answerText.empty() ? 0 : std::max(hB, 20.0)) + kTitleViewHeight + 5 + kTimeViewHeight;
    bottomView_->setFrame({10, bottomY, bar, bottomH});
    // The loader may be unset. The phone number is handed over only when IS_ANONYMITY is exactly
    // "0"; any other value counts as anonymous, here and for the name below.
    if (avatars_)
        avatars_->setImageWithID(iconPersonView_,
                                 field(answer, "IS_ANONYMITY") == "0" ? field(answer, "PHONE_NO") : "");
    const std::string name = field(answer, "IS_ANONYMITY") == "0" ? foundation::jsonMemberStringOr(answer, "COMMENTATOR_NAME") : "(匿名)";
    perNamelabel_->setText(name);
    perNamelabel_->setFrame({40, 10, w(name, 16, bar - 40), 20});
    const std::string rank = roleTitle(field(answer, "ROLE_TYPE"));
    perRankLabel_->setText(" | " + rank + " | ");
    perRankLabel_->setFrame({perNamelabel_->frame().maxX(), 10, w(" | " + rank + " | ", 12, bar), 20});
    perDepLabel_->setText(foundation::jsonMemberStringOr(answer, "DEPT"));
    perDepLabel_->setFrame({perRankLabel_->frame().maxX(), 10,
                            std::max(bar - perRankLabel_->frame().maxX(), 0.0), 20});
    perAnswerLabel_->setText(answerText);
    perAnswerLabel_->setFrame({0, kTitleViewHeight, bar, hB});
    // Repeats the text height used in bottomH, so that the last line ends at the bar's bottom: for
    // a text 50 high, 95 + 30 = 125.
    const double timeY = kTitleViewHeight + (answerText.empty() ? 0 : std::max(hB, 20.0)) + 5;
    const std::string comments = "(" + field(answer, "COMMENT_COUNT") + ")";
    const std::string praises = "(" + field(answer, "PRAISE_COUNT") + ")";
    const double cw = w(comments, 13, bar);
    const double pw = w(praises, 13, bar);
    discuessLabel_->setText(comments);
    // The line is laid out from the right edge leftwards, each frame taken from the one before, so
    // the order matters. In a bar of 290 with both counts 20 wide, the comment count starts at
    // 255, its icon at 234, the praise count at 204 and its icon at 183.
    discuessLabel_->setFrame({bar - 15 - cw, timeY + 5, cw, 20});
    iconDisView_->setFrame({discuessLabel_->frame().x() - 5 - 16, timeY + 7, 16, 16});
    supportView_->setText(praises);
    supportView_->setFrame({iconDisView_->frame().x() - 10 - pw, timeY + 5, pw, 20});
    praiseImage_ = field(answer, "IS_PRAISED") == "1" ? "questionSelSupport.png" : "questionSupport.png";
    iconSupView_->setImage(communityPicture(praiseImage_));
    iconSupView_->setFrame({supportView_->frame().x() - 5 - 16, timeY + 7, 16, 16});
    bottomTimeLabel_->setText(field(answer, "CREATE_DATE"));
    // The 31 is the praise icon's 16, its gap of 5 and 10 more: 234 - 10 - 20 - 31 = 173 stops the
    // date 10 short of the icon at 183.
    bottomTimeLabel_->setFrame({0, timeY + 5, std::max(iconDisView_->frame().x() - 10 - pw - 31, 0.0), 20});
    // Covers the praise icon and its count together: from 183, a width of 16 + 20 + 5 = 41 ends at
    // 224, where the count ends.
    clickBtn_->setFrame({iconSupView_->frame().x(), timeY, 16 + pw + 5, kTimeViewHeight});
    clickBtn_->setHidden(false);
}

// Adds one tile for each of the first nine records: pictures and videos, or code labels when
// `pictures` is false. It does not clear the grid, so the caller empties it first. The tap
// handlers hold the cell weakly and do nothing once it is gone.
void TDSquareDetailTableViewCell::fillGrid(ui::View& grid, const Json& records, bool pictures) {
    auto weak = ui::alive(this);
    for (std::size_t i = 0; i < records.size() && i < kGridLimit; ++i) {
        const Json& record = records[i];
        // Tile 4 falls in column 1 of row 1, at x 85 and y 90. The 10 above and 5 below a tile of
        // 65 make up the 80 that gridHeight counts for a row.
        const ui::Rect frame{85.0 * static_cast<double>(i % 3), 10 + 80.0 * static_cast<double>(i / 3), 65, 65};
        if (!pictures) {
            auto tile = std::make_shared<ui::Label>(frame);
            tile->setFont(ui::Font::system(15));
            tile->setNumberOfLines(0);
            tile->setTextColor(ui::Color::lightGray());
            tile->setBackgroundColor(ui::Color::rgb255(239, 239, 239));
            const std::string code = field(record, "VALUE");
            tile->setText(code);
            tile->setUserInteractionEnabled(true);
            tile->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
                [weak, code](ui::GestureRecognizer&) {
                    auto self = weak.lock();
                    if (self && self->showScanCode)
                        self->showScanCode(code);
                }));
            grid.addSubview(tile);
            continue;
        }
        auto tile = std::make_shared<ui::ImageView>(frame);
        tile->setContentMode(ui::ContentMode::ScaleAspectFill);
        tile->setClipsToBounds(true);
        tile->setImage(communityPicture("ic_default_picture"));
        if (field(record, "TYPE") == "image") {
            // Held weakly so that a slow load does not keep a tile alive after a later drawing has
            // removed it.
            std::weak_ptr<ui::ImageView> weakTile = tile;
            WebImageLoader::shared().loadImage(field(record, "VALUE"), [weakTile](ui::Image image) {
                auto t = weakTile.lock();
                if (t && !image.isNull())
                    t->setImage(std::move(image));
            });
            tile->setUserInteractionEnabled(true);
            // i counts the record among all attachments, videos included; tapPicture turns it into
            // a place among the pictures.
            tile->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
                [weak, i](ui::GestureRecognizer&) {
                    if (auto self = weak.lock())
                        self->tapPicture(i);
                }));
        } else {
            const std::string address = field(record, "VALUE");
            // The video's first frame, then the play mark over it; without
            // one the placeholder stays and a tap still plays.
            if (videoStill) {
                std::weak_ptr<ui::ImageView> weakTile = tile;
                videoStill(address, [weakTile](const ui::Image& still) {
                    auto t = weakTile.lock();
                    if (!t)
                        return;
                    t->setImage(still);
                    auto mark = std::make_shared<ui::ImageView>(ui::Rect{20, 15, 25, 25});
                    mark->setImage(communityPicture("TDPlayVideoIcon"));
                    t->addSubview(mark);
                });
            }
            tile->setUserInteractionEnabled(true);
            tile->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
                [weak, address](ui::GestureRecognizer&) {
                    auto self = weak.lock();
                    if (self && self->playVideo)
                        self->playVideo(address);
                }));
        }
        grid.addSubview(tile);
    }
}

// Gathers the addresses of the images alone and finds where the tapped one stands among them: for
// image, video, image, a tap on index 2 passes two addresses and position 1. Images beyond the
// nine tiles are passed too. An index that names no image leaves the position at 0.
void TDSquareDetailTableViewCell::tapPicture(std::size_t index) {
    const Json& camera = foundation::jsonMemberArray(question_, "camera");
    std::vector<std::string> pictures;
    int at = 0;
    for (std::size_t i = 0; i < camera.size(); ++i) {
        if (field(camera[i], "TYPE") != "image")
            continue;
        if (i == index)
            at = static_cast<int>(pictures.size());
        pictures.push_back(field(camera[i], "VALUE"));
    }
    if (clickDownToPhotoView && !pictures.empty())
        clickDownToPhotoView(pictures, at);
}

void TDSquareDetailTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    // The card follows the row's bounds: a row of 320 by 200 gets a card from y 10 to 195. The
    // sections keep the frames of the last drawing, so a change of width needs another
    // setProjectForCell.
    backView_->setFrame({5, 10, bounds().width() - 10, bounds().height() - 15});
}

}  // namespace community
