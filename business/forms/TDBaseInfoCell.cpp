/*
 * Draws one labelled row for several business forms, and a small date picker panel with cancel and
 * confirm buttons. The cell creates every view it may need once, stacked in the same area, and for
 * each row chooses by busType and position which of them are visible. Layout then measures the
 * name and gives the value the remaining width, both after a row is set and when the cell is
 * resized. Callers set busType before the row, since both steps read it. The picker panel keeps no
 * result and reports through two optional callbacks.
 */
#include "business/forms/TDBaseInfoCell.h"

#include <algorithm>

#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/TextMeasurer.h"

namespace business {

namespace {

constexpr double kNameX = 10;
constexpr double kArrowWidth = 30;
const ui::Color kText = ui::Color::rgb255(52, 52, 52);
const ui::Color kValue = ui::Color::rgb255(102, 102, 102);

std::shared_ptr<ui::Label> label(double size, const ui::Color& color) {
    auto l = std::make_shared<ui::Label>();
    l->setFont(ui::Font::system(size));
    l->setTextColor(color);
    return l;
}

// Width of the text in the system font. The size passed must match the font of the label
// concerned, 17 for names and 16 for ordinary values, or the layout and getCanPush will be wrong.
double textWidth(const std::string& text, double size) {
    return ui::TextMeasurer::current().size(text, ui::Font::system(size)).width;
}

}  // namespace

// Registers under getIdentifier(), the same key callers use to dequeue. The horizontal frames here
// are starting values that layoutValues replaces, but it keeps the name label's x, y and height,
// so those are decided here.
TDBaseInfoCell::TDBaseInfoCell() : ui::TableViewCell(Style::Default, getIdentifier()) {
    setSelectionStyle(SelectionStyle::None);
    setBackgroundColor(ui::Color::clear());
    auto* content = contentView();
    // 55 is a 60-point row less the 5 points left clear at the bottom, which show as a gap between
    // the white panels.
    backView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 55});
    backView_->setBackgroundColor(ui::Color::white());
    content->addSubview(backView_);
    nameLabel_ = label(17, kText);
    nameLabel_->setFrame({kNameX, 15, 100, 25});
    backView_->addSubview(nameLabel_);
    contentText_ = std::make_shared<ui::TextField>(ui::Rect{110, 12, 200, 31});
    contentText_->setFont(ui::Font::system(16));
    contentText_->setTextColor(kValue);
    contentText_->setReturnKeyType(ui::ReturnKeyType::Done);
    backView_->addSubview(contentText_);
    detailTextV_ = std::make_shared<ui::TextView>(ui::Rect{110, 8, 200, 84});
    detailTextV_->setFont(ui::Font::system(15));
    detailTextV_->setTextColor(kValue);
    detailTextV_->setBackgroundColor(ui::Color::clear());
    backView_->addSubview(detailTextV_);
    // Added after the text view so that it draws on top when it acts as the placeholder.
    // Interaction is off so that touches go through to the text view beneath.
    backLabel_ = label(16, kValue);
    backLabel_->setFrame({110, 15, 200, 25});
    backLabel_->setUserInteractionEnabled(false);
    backView_->addSubview(backLabel_);
    topLabel_ = label(14, kValue);
    topLabel_->setTextAlignment(ui::TextAlignment::Right);
    topLabel_->setFrame({110, 6, 200, 20});
    topLabel_->setHidden(true);
    backView_->addSubview(topLabel_);
    bottomLabel_ = label(14, kValue);
    bottomLabel_->setTextAlignment(ui::TextAlignment::Right);
    bottomLabel_->setFrame({110, 28, 200, 20});
    bottomLabel_->setHidden(true);
    backView_->addSubview(bottomLabel_);
    canClickView_ = label(22, ui::Color::rgb255(187, 187, 187));
    canClickView_->setText("›");
    backView_->addSubview(canClickView_);
    lineView_ = std::make_shared<ui::View>(ui::Rect{kNameX, 54.5, 310, 0.5});
    lineView_->setBackgroundColor(ui::Color::rgb255(229, 229, 229));
    backView_->addSubview(lineView_);
}

// Resets the shared views, applies the rules of the current busType, marks a required name and
// lays everything out. The reset matters because a recycled cell still has the visibility, font
// and alignment of its last row.
void TDBaseInfoCell::setProjectForCell(const LabelRow& row, const ui::IndexPath& path, bool isNeed) {
    canClickView_->setHidden(true);
    detailTextV_->setHidden(true);
    topLabel_->setHidden(true);
    bottomLabel_->setHidden(true);
    contentText_->setHidden(false);
    contentText_->setKeyboardType(ui::KeyboardType::Default);
    backLabel_->setHidden(true);
    backLabel_->setText(row.infoContent);
    backLabel_->setTextAlignment(ui::TextAlignment::Right);
    backLabel_->setFont(ui::Font::system(16));
    nameLabel_->setText(row.infoName);
    bool required = false;
    // Editable multi-line value. backLabel_ is turned into a small left-aligned placeholder,
    // visible only while the row's content is empty, and contentText_ gives way to the text view.
    auto longText = [this, &row] {
        backLabel_->setFont(ui::Font::system(12.5));
        backLabel_->setTextAlignment(ui::TextAlignment::Left);
        backLabel_->setText(foundation::localizedString(kDescPlaceholder));
        backLabel_->setHidden(!row.infoContent.empty());
        detailTextV_->setHidden(false);
        detailTextV_->setEditable(true);
        detailTextV_->setText(row.infoContent);
        contentText_->setHidden(true);
    };
    // Multi-line value that can be read but not edited. It hides backLabel_, which would otherwise
    // draw the same content over the text view.
    auto readOnlyLong = [this, &row] {
        detailTextV_->setHidden(false);
        detailTextV_->setEditable(false);
        detailTextV_->setText(row.infoContent);
        backLabel_->setHidden(true);
    };
    switch (busType) {
        case kFirstService:
            backLabel_->setHidden(false);
            contentText_->setHidden(true);
            // isNeed separates the main form from the further-information page, which uses the
            // same busType and section 0 but has ordinary values at rows 4 and 10.
            if (isNeed && path.section == 0 && path.row == 10) {
                backLabel_->setHidden(true);
                canClickView_->setHidden(false);
            } else if (isNeed && path.section == 0 && path.row == 4) {
                readOnlyLong();
            }
            break;
        case kSecondServiceNew:
            // Rows 0, 1 and 2 get the red star. Only the row counts here, not the section.
            required = path.row <= 2;
            contentText_->setText(row.infoContent);
            // Row 2 is typed as long text. Row 4 is not typed at all: its value shows in
            // backLabel_ with an arrow beside it, and the text field is hidden.
            if (path.row == 2) {
                longText();
            } else if (path.row == 4) {
                backLabel_->setHidden(false);
                canClickView_->setHidden(false);
                contentText_->setHidden(true);
            }
            // Matched by name, not by position, so renaming the row's label would silently bring
            // back the default keyboard.
            if (row.infoName == "客户联系电话")
                contentText_->setKeyboardType(ui::KeyboardType::NumberPad);
            break;
        case kSecondServiceShow:
            backLabel_->setHidden(false);
            contentText_->setHidden(true);
            if (path.row == 4) {
                readOnlyLong();
            } else if (row.infoName == "经营单元") {
                backLabel_->setHidden(true);
                const auto at = row.infoContent.find(kUnitSeparator);
                // Exactly two parts: one separator.
                if (at != std::string::npos &&
                    row.infoContent.find(kUnitSeparator, at + 1) == std::string::npos) {
                    // The part before the separator goes on the upper line and the part after it
                    // on the lower: "A", separator, "B" gives "A" above "B". The offset skips the
                    // separator's full length, so it may be longer than one character.
                    topLabel_->setText(row.infoContent.substr(0, at));
                    bottomLabel_->setText(row.infoContent.substr(at + std::string(kUnitSeparator).size()));
                }
                topLabel_->setHidden(false);
                bottomLabel_->setHidden(false);
            }
            break;
        default:
            backLabel_->setHidden(true);
            break;
    }
    // Done after the switch, which decides required, and before layoutValues, which measures the
    // attributed string and so makes room for the star as well.
    if (required) {
        ui::TextAttributes plain;
        plain.font = ui::Font::system(17);
        plain.foregroundColor = kText;
        ui::AttributedString name("* " + row.infoName, plain);
        ui::TextAttributes red;
        red.foregroundColor = ui::Color::red();
        // Position 0, length 2 covers the star and its space, and the rest of the name keeps the
        // plain colour.
        name.addAttributes({0, 2}, red);
        nameLabel_->setAttributedText(std::move(name));
    }
    layoutValues();
}

// Adds up the left inset, the name, a gap of 5, the value on a single line and a margin of 10. In
// a 320-point cell with a name 70 wide, a value of 230 gives 10 + 70 + 5 + 230 + 10 = 325 and can
// open, while 220 gives 315 and cannot. An exact fit counts as fitting.
bool TDBaseInfoCell::getCanPush(const LabelRow& row) const {
    return nameLabel_->frame().x() + textWidth(row.infoName, 17) + 5 +
               textWidth(row.infoContent, 16) + 10 >
           bounds().width();
}

// Places the value views after the measured name. With a width of 320 and a name measuring 68, the
// label is 70 wide and ends at 80, values start at 85, and a read-only value gets 320 - 10 - 85 =
// 225. Widths are held at zero or more, so a very long name squeezes the value out instead of
// making a negative frame.
void TDBaseInfoCell::layoutValues() {
    const double W = bounds().width();
    const std::string shown =
        nameLabel_->attributedText() ? nameLabel_->attributedText()->string() : nameLabel_->text();
    const ui::Rect name = nameLabel_->frame();
    nameLabel_->setFrame({name.x(), name.y(), textWidth(shown, 17) + 2, name.height()});
    const double x = nameLabel_->frame().maxX() + 5;
    if (busType == kSecondServiceNew) {
        contentText_->setFrame({x, 12, std::max(0.0, W - 10 - x), 31});
        // Stops 30 points short of the edge instead of 10, keeping the value clear of the arrow,
        // which starts at W - 22.
        backLabel_->setFrame({x, 15, std::max(0.0, W - kArrowWidth - x), 25});
    } else {
        backLabel_->setFrame({x, 15, std::max(0.0, W - 10 - x), 25});
        topLabel_->setFrame({x, 6, std::max(0.0, W - 10 - x), 20});
        bottomLabel_->setFrame({x, 28, std::max(0.0, W - 10 - x), 20});
    }
    // In a 100-point row this is 79 high, from 8 to 87, and stays inside the 95-point white panel.
    detailTextV_->setFrame({x, 8, std::max(0.0, W - 5 - x), std::max(0.0, bounds().height() - 21)});
    // Must follow the general frames above, since it overrides the one backLabel_ was just given.
    // Both views are visible together only for an empty long text, because readOnlyLong hides the
    // label.
    if (!backLabel_->isHidden() && !detailTextV_->isHidden())  // the placeholder over the text
        backLabel_->setFrame({x + 4, 14, std::max(0.0, W - 10 - x), 20});
    // Centred on the white panel, not on the whole cell: in a 60-point row the top is 55 / 2 - 14
    // = 13.5 for a height of 28.
    canClickView_->setFrame({W - 22, (bounds().height() - 5) / 2 - 14, 14, 28});
}

// The panel is sized before the line, whose position comes from the panel's height: a 60-point row
// gives a panel of 55 and a line at 54.5. The values are laid out again because their widths
// depend on the cell's width.
void TDBaseInfoCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    backView_->setFrame({0, 0, bounds().width(), std::max(0.0, bounds().height() - 5)});
    lineView_->setFrame({kNameX, backView_->bounds().height() - 0.5, bounds().width() - kNameX, 0.5});
    layoutValues();
}

// ----- The date picker -----

TDDateView::TDDateView() : ui::View(ui::Rect{10, 568, 300, 260}) {
    setBackgroundColor(ui::Color::white());
    setCornerRadius(10);
    timePicker_ = std::make_shared<ui::DatePicker>(ui::Rect{0, 10, 300, 190});
    timePicker_->setMode(ui::DatePicker::Mode::Date);
    // The starting date is taken when the panel is created, not when it is shown, so a panel that
    // is kept and reused does not move on to the current day by itself.
    timePicker_->setDate(foundation::Date::now());
    timePicker_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    addSubview(timePicker_);
    // Builds and adds a button in one style for both actions. The handlers hold a plain pointer to
    // this view, so they must not run after it is gone.
    auto button = [this](const char* title, const ui::Color& color, std::function<void()> action) {
        auto b = std::make_shared<ui::Button>();
        b->setTitle(foundation::localizedString(title));
        b->setTitleColor(ui::Color::white());
        b->setBackgroundColor(color);
        b->setCornerRadius(15);
        b->addAction(ui::ControlEvent::TouchUpInside, [action = std::move(action)](ui::Control&) { action(); });
        addSubview(b);
        return b;
    };
    cancelBtn_ = button("取消", ui::Color::rgb255(170, 170, 170), [this] { cancelClickDown(); });
    sureBtn_ = button("确定", ui::Color::rgb255(52, 200, 148), [this] { chooseTime(); });
    // The two buttons leave 30 points at each side of the 300-point panel and 40 between them,
    // below the picker, which ends at 200.
    cancelBtn_->setFrame({30, 212, 100, 30});
    sureBtn_->setFrame({170, 212, 100, 30});
}

// Only forwards the press. The panel does not hide or remove itself, so that is up to the
// callback, and with none set the button does nothing.
void TDDateView::cancelClickDown() {
    if (cancelChoose)
        cancelChoose();
}

// Passes on the picker's current date. If the wheels were never turned, that is the date set at
// construction.
void TDDateView::chooseTime() {
    if (successShoose)
        successShoose(timePicker_->date());
}

}  // namespace business
