/*
 * Builds a table row once and refills it for whichever record it shows next. The constructor
 * creates the views and stacks them; getProjectForCell then writes texts, colours and frames from
 * a JSON record, running left to right in the header strip and right to left in the counter strip.
 * getCellHeight measures the same text without needing a cell, and both take the text width from
 * textWidthIn. A caller sets the row's frame before filling it, because the fill reads the row's
 * width; layoutSubviews afterwards only fits the card behind the content.
 */
#include "community/detail/TDDiscuessTableViewCell.h"

#include "app/avatar/AvatarLoader.h"
#include "community/CommunityPictures.h"
#include "community/CommunityViews.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace community {

using foundation::Json;

namespace {

constexpr double kTopHeight = 50;
constexpr double kBottomHeight = 40;
constexpr double kNameHeight = 20;
const ui::Color kGrey = kCommunityGrey;

std::shared_ptr<ui::Label> label(double size, ui::Color colour = kGrey) { return makeLabel(size, colour); }

std::string field(const Json& entry, const char* key) { return foundation::jsonMemberTextOr(entry, key); }

}  // namespace

TDDiscuessTableViewCell::TDDiscuessTableViewCell() : ui::TableViewCell(Style::Default, kIdentifier) {
    setSelectionStyle(SelectionStyle::None);
    backView_ = std::make_shared<ui::View>();
    backView_->setCornerRadius(7);
    topView_ = std::make_shared<ui::View>();
    bottomView_ = std::make_shared<ui::View>();
    perIconView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 10, 36, 36});
    // Half of the 36-point side, so clipping turns the square picture into a circle.
    perIconView_->setCornerRadius(18);
    perIconView_->setClipsToBounds(true);
    perNamelabel_ = label(16, ui::Color::black());
    lineLabel_ = label(12);
    lineLabel_->setText("|");
    rankLabel_ = label(12, ui::Color::rgb255(37, 194, 142));
    lineRank_ = label(12);
    lineRank_->setText("|");
    perDeptlabel_ = label(12);
    perDeptlabel_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    deleteBtn_ = std::make_shared<ui::Button>();
    answerDelBtn_ = std::make_shared<ui::Button>();
    for (const auto& b : {deleteBtn_, answerDelBtn_}) {
        b->setTitle("删除");
        b->setTitleColor(ui::Color::rgb255(230, 70, 70));
        b->titleLabel()->setFont(ui::Font::system(13));
    }
    contentLabel_ = label(17, ui::Color::black());
    // Zero lifts the line limit, so a long text wraps into the full height that getProjectForCell
    // measures for it.
    contentLabel_->setNumberOfLines(0);
    timeLabel_ = label(12);
    iconSupView_ = std::make_shared<ui::ImageView>();
    iconSupView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    supportLabel_ = label(13);
    iconDisView_ = std::make_shared<ui::ImageView>();
    iconDisView_->setImage(communityPicture("questionComment"));
    iconDisView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    disscueccLabel_ = label(13);
    supportBtn_ = std::make_shared<ui::Button>();
    // The element type is spelled out because these pointers have different view types, from which
    // a bare braced list could not be deduced.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             perIconView_, perNamelabel_, lineLabel_, rankLabel_, lineRank_, perDeptlabel_,
             deleteBtn_, answerDelBtn_})
        topView_->addSubview(v);
    // The praise button goes in last so that it lies over the thumb icon and the count and
    // receives the taps on them.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             timeLabel_, iconSupView_, supportLabel_, iconDisView_, disscueccLabel_, supportBtn_})
        bottomView_->addSubview(v);
    // The card goes in first to stay behind the rest. The strips and the text are its siblings,
    // not its children, so their frames are relative to the content view.
    contentView()->addSubview(backView_);
    contentView()->addSubview(topView_);
    contentView()->addSubview(contentLabel_);
    contentView()->addSubview(bottomView_);
}

std::string TDDiscuessTableViewCell::roleTitle(const std::string& role) {
    return role == "3" ? "极客" : role == "2" ? "专客" : "问客";
}

double TDDiscuessTableViewCell::getCellHeight(const Json& entry, double screenWidth) {
    // Measured at the width the fill lays the text in: a narrower measure
    // left long answers a tall empty gap under their last line.
    const std::string text = foundation::jsonMemberStringOr(entry, "COMMENT_DESC");
    // The 110 is the 50 of the header strip, the 40 of the bottom strip and 20 to spare. A text 60
    // high gives a row of 170: the bottom strip ends at 150 and the card at 165.
    return textHeight(text, 17, textWidthIn(screenWidth)) + 110;
}

// A row 375 wide gives E = 345 and G = 50, so the text is 285 wide and runs from x 60 to 345. The
// height and the fill both depend on this result; changing the text's margins anywhere else would
// make them disagree.
double TDDiscuessTableViewCell::textWidthIn(double cellWidth) {
    const double E = cellWidth - 30;
    const double G = kNameX - 10;
    return E - G - 10;
}

void TDDiscuessTableViewCell::getProjectForCell(const Json& entry, const std::string& me) {
    const double cellWidth = bounds().width() > 0 ? bounds().width() : ui::Screen::main().bounds().size.width;
    const double E = cellWidth - 30;
    // The header strip itself starts at x 10, so the name's offset inside it is 10 less than
    // kNameX. The text below adds the 10 back and lines up with the name.
    const double G = kNameX - 10;
    topView_->setFrame({10, 0, E, kTopHeight});

    const std::string phone = field(entry, "PHONE_NO");
    // Without a signed-in number no row counts as the user's own, even if the record's number is
    // empty too.
    const bool own = !me.empty() && phone == me;
    // Only an exact "0" reveals the writer; a missing or unexpected value is treated as anonymous.
    const bool named = field(entry, "IS_ANONYMITY") == "0";
    std::string name, dept, role = roleTitle(field(entry, "ROLE_TYPE"));
    defaultAvatar_ = !named;
    if (named) {
        if (avatars_)
            avatars_->setImageWithID(perIconView_, phone);
        name = foundation::jsonMemberStringOr(entry, "COMMENTATOR_NAME");
        dept = foundation::jsonMemberStringOr(entry, "DEPT");
    } else {
        if (avatars_)
            avatars_->setImageWithID(perIconView_, "");
        // The user still sees their own name and department on an anonymous entry, each with a
        // suffix, and the real role title. The avatar id stays empty even then.
        if (own) {
            name = foundation::jsonMemberStringOr(entry, "COMMENTATOR_NAME") + "(匿名)";
            dept = foundation::jsonMemberStringOr(entry, "DEPT") + "(匿名)";
        } else {
            name = "(匿名)";
            dept = "...";
            role = "...";
        }
    }
    const double y = (kTopHeight - kNameHeight) / 2;
    perNamelabel_->setText(name);
    perNamelabel_->setFrame({G, y, textWidth(name, 16, E - G), kNameHeight});
    double x = perNamelabel_->frame().maxX();
    lineLabel_->setFrame({x + 3, y, 8, kNameHeight});
    x = lineLabel_->frame().maxX();
    rankLabel_->setText(role);
    rankLabel_->setFrame({x, y, textWidth(role, 12, E - G), kNameHeight});
    x = rankLabel_->frame().maxX();
    lineRank_->setFrame({x + 3, y, 8, kNameHeight});
    x = lineRank_->frame().maxX();

    // Both buttons start hidden because a reused row may still show them from its previous record.
    deleteBtn_->setHidden(true);
    answerDelBtn_->setHidden(true);
    const double deleteWidth = 44;
    // What is left of the strip after the second separator. On the user's own rows the delete
    // button takes 44 of it, and the department is cut to the rest, never below zero.
    double room = E - x;
    if (own) {
        backView_->setBackgroundColor(ui::Color::rgb255(244, 255, 251));
        deleteBtn_->setHidden(false);
        answerDelBtn_->setHidden(false);
        room -= deleteWidth;
    } else {
        backView_->setBackgroundColor(ui::Color::white());
    }
    deleteBtn_->setFrame({E - deleteWidth, y - 5, deleteWidth, 30});
    answerDelBtn_->setFrame({E - deleteWidth, y - 5, deleteWidth, 30});
    perDeptlabel_->setText(dept);
    perDeptlabel_->setFrame({x, y, std::max(room - 7, 0.0), kNameHeight});

    const double w = textWidthIn(cellWidth);
    const std::string text = foundation::jsonMemberStringOr(entry, "COMMENT_DESC");
    contentLabel_->setText(text);
    const double h = textHeight(text, 17, w);
    contentLabel_->setFrame({G + 10, kTopHeight, w, h});
    bottomView_->setFrame({G + 10, kTopHeight + h, w, kBottomHeight});
    timeLabel_->setText(field(entry, "CREATE_DATE"));
    timeLabel_->setFrame({0, 10, w, 20});

    const bool answer = field(entry, "OPR_TYPE") == "7";
    // Set in both directions on each fill, so a row reused between answers and other records never
    // keeps the wrong counters.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             iconSupView_, supportLabel_, iconDisView_, disscueccLabel_, supportBtn_})
        v->setHidden(!answer);
    if (answer) {
        // The two delete buttons share one frame, so just one may remain visible on an own entry:
        // answerDelBtn_ for answers, deleteBtn_ for the rest.
        deleteBtn_->setHidden(true);
        const std::string comments = "(" + field(entry, "COMMENT_COUNT") + ")";
        const std::string praises = "(" + field(entry, "PRAISE_COUNT") + ")";
        const double cw = textWidth(comments, 13, w);
        const double pw = textWidth(praises, 13, w);
        disscueccLabel_->setText(comments);
        // Placed from the right edge inwards, each view needing the x of the one before. With w =
        // 285 and both counts 24 wide, the comment count starts at 246, its icon at 225, the
        // praise count at 191 and the thumb at 170.
        disscueccLabel_->setFrame({w - 15 - cw, 10, cw, 20});
        iconDisView_->setFrame({disscueccLabel_->frame().x() - 5 - 16, 12, 16, 16});
        supportLabel_->setText(praises);
        supportLabel_->setFrame({iconDisView_->frame().x() - 10 - pw, 10, pw, 20});
        praiseImage_ = field(entry, "IS_PRAISED") == "1" ? "questionSelSupport.png" : "questionSupport.png";
        iconSupView_->setImage(communityPicture(praiseImage_));
        iconSupView_->setFrame({supportLabel_->frame().x() - 5 - 16, 12, 16, 16});
        // Narrows the full-width frame given above so that the time ends 10 before the thumb icon.
        timeLabel_->setFrame({0, 10, std::max(iconSupView_->frame().x() - 10, 0.0), 20});
        // Covers the thumb, the gap of 5 and the count over the whole strip height, a larger
        // target than the 16-point icon.
        supportBtn_->setFrame({iconSupView_->frame().x(), 0, 16 + pw + 5, kBottomHeight});
    } else {
        answerDelBtn_->setHidden(true);
    }
}

void TDDiscuessTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    // Done here rather than in the fill because the card follows the row's final height, leaving a
    // margin of 5 on each side.
    backView_->setFrame({5, 5, bounds().width() - 10, bounds().height() - 10});
}

}  // namespace community
