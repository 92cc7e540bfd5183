#include "experts/DirectoryCells.h"

#include "experts/SingletonSharedData.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TableView.h"

namespace experts {

namespace {

constexpr double kIndent = 20;
constexpr double kPersonHeight = 66;
const ui::Color kGreen = ui::Color::rgb255(52, 200, 148);
const ui::Color kDeptGreen = ui::Color::rgb255(35, 197, 143);
constexpr int kGroupTags[] = {1, 2, 3, 4};
constexpr int kPersonTags[] = {11, 12, 13, 14, 15};

// The avatar stand-in shows the name's first character.
std::string firstCharacter(const std::string& text) {
    if (text.empty())
        return "?";
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return text.substr(0, length);
}

// A label that answers a tap with what the cell's current row gave it; a
// reused cell hands it the new row's action.
class TapLabel : public ui::Label {
  public:
    TapLabel() : ui::Label(ui::Rect{}) {
        setUserInteractionEnabled(true);
        addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) {
            if (action)
                action();
        }));
    }
    std::function<void()> action;
};

// A label at a frame inside a cell's content.
template <class L = ui::Label>
L* label(ui::TableViewCell& cell, int tag) {
    if (auto* found = dynamic_cast<L*>(cell.contentView()->viewWithTag(tag)))
        return found;
    auto made = std::make_shared<L>();
    made->setTag(tag);
    cell.contentView()->addSubview(made);
    return made.get();
}

// A cell shows the labels of one look and hides those of the other.
template <std::size_t N, std::size_t M>
void showOnly(ui::TableViewCell& cell, const int (&shown)[N], const int (&hidden)[M]) {
    for (int tag : hidden)
        if (auto* v = cell.contentView()->viewWithTag(tag))
            v->setHidden(true);
    for (int tag : shown)
        cell.contentView()->viewWithTag(tag)->setHidden(false);
}

}  // namespace

std::string markText(Mark mark) {
    switch (mark) {
        case Mark::kDirect: return "★★★";
        case Mark::kByName: return "★★";
        case Mark::kOther: return "★";
        case Mark::kNone: return "";
    }
    return "";
}

std::shared_ptr<ui::TableViewCell> directoryCell(ui::TableView& table, const std::string& identifier) {
    auto cell = table.dequeueReusableCell(identifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, identifier);
        cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    }
    return cell;
}

void drawGroupCell(ui::TableViewCell& cell, double width, double height, const GroupCellLook& look) {
    const double indent = kIndent * look.level;
    cell.contentView()->setBackgroundColor(look.open ? ui::Color::rgb255(240, 240, 240)
                                                     : ui::Color::white());
    auto* title = label(cell, 1);
    title->setFrame({15 + indent, 0, width - 135 - indent, height});
    title->setText(look.name);
    title->setFont(ui::Font::system(16));
    title->setTextColor(look.open ? kGreen : ui::Color::black());
    auto* marks = label(cell, 2);
    marks->setFrame({width - 120, 0, 56, height});
    marks->setFont(ui::Font::system(12));
    marks->setTextColor(ui::Color::rgb255(255, 170, 0));
    marks->setText(markText(look.mark));
    auto* arrow = label(cell, 3);
    arrow->setFrame({width - 30, 0, 20, height});
    arrow->setText(!look.arrow ? "" : (look.open ? "▲" : "▼"));
    arrow->setTextColor(ui::Color::gray());
    arrow->setFont(ui::Font::system(12));
    auto* info = label<TapLabel>(cell, 4);
    info->setFrame({width - 64, (height - 30) / 2, 30, 30});
    info->setText("ⓘ");
    info->setFont(ui::Font::system(18));
    info->setTextAlignment(ui::TextAlignment::Center);
    info->setTextColor(look.open ? kGreen : ui::Color::gray());
    info->action = look.onInfo;
    showOnly(cell, kGroupTags, kPersonTags);
    info->setHidden(!look.onInfo);
}

void drawPersonCell(ui::TableViewCell& cell, double width, const PersonCellLook& look) {
    const double indent = kIndent * look.level;
    cell.contentView()->setBackgroundColor(ui::Color::white());
    auto* tick = label(cell, 11);
    tick->setFrame({10 + indent, 0, 24, kPersonHeight});
    tick->setText(look.ticked ? "✔" : "○");
    tick->setTextColor(look.ticked ? kGreen : ui::Color::gray());
    tick->setFont(ui::Font::system(18));
    auto* avatar = label<TapLabel>(cell, 12);
    avatar->action = look.onAvatar;
    avatar->setFrame({40 + indent, 11, 44, 44});
    avatar->setBackgroundColor(ui::Color::rgb255(200, 225, 215));
    avatar->setTextAlignment(ui::TextAlignment::Center);
    avatar->setFont(ui::Font::boldSystem(18));
    avatar->setTextColor(ui::Color::white());
    avatar->setText(firstCharacter(look.name));
    std::shared_ptr<ui::ImageView> picture;
    if (auto* found = dynamic_cast<ui::ImageView*>(cell.contentView()->viewWithTag(15)))
        picture = std::static_pointer_cast<ui::ImageView>(found->shared_from_this());
    if (!picture) {
        picture = std::make_shared<ui::ImageView>(ui::Rect{});
        picture->setTag(15);
        picture->setUserInteractionEnabled(false);
        cell.contentView()->addSubview(picture);
    }
    picture->setFrame(avatar->frame());
    // The person's picture, once it comes, lies over the initial shown
    // until then.
    if (auto initial = avatar->sharedView())
        ui::setOverlays(*picture, initial);
    picture->setImage(ui::Image());
    if (look.showAvatar)
        look.showAvatar(picture);
    auto* name = label(cell, 13);
    name->setFrame({94 + indent, 0, width - 170 - indent, kPersonHeight});
    if (look.department) {
        ui::TextAttributes plain;
        plain.font = ui::Font::system(17);
        plain.foregroundColor = ui::Color::black();
        ui::TextAttributes dept;
        dept.font = ui::Font::system(12);
        dept.foregroundColor = kDeptGreen;
        ui::AttributedString text(look.name, plain);
        text.append(" [" + *look.department + "]", dept);
        name->setAttributedText(std::move(text));
    } else {
        name->setFont(ui::Font::system(17));
        name->setTextColor(ui::Color::black());
        name->setText(look.name);
    }
    auto* side = label(cell, 14);
    side->setFrame({width - 76, 0, 70, kPersonHeight});
    side->setFont(ui::Font::system(11));
    std::string sideText;
    if (look.online)
        sideText += "● ";
    if (SingletonSharedData::levelImageName(look.expertLevel))
        sideText += "Lv" + std::to_string(*look.expertLevel);
    if (const std::string mark = markText(look.mark); !mark.empty())
        sideText += "\n" + mark;
    side->setNumberOfLines(2);
    side->setText(sideText);
    side->setTextColor(look.online ? kGreen : ui::Color::rgb255(255, 170, 0));
    showOnly(cell, kPersonTags, kGroupTags);
}

}  // namespace experts
