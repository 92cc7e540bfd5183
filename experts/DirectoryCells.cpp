/*
 * Draws group rows and person rows into reusable table cells. A list takes a cell from
 * directoryCell() and passes it with a filled look to one of the two draw functions. These find
 * their views by tag in the cell's content view, make the missing ones, and set frames, pictures,
 * texts and actions anew, so nothing of the row shown before remains. Both looks can live in the
 * same cell: the last step of a draw hides the views of the other one.
 */
#include "experts/DirectoryCells.h"

#include "experts/SingletonSharedData.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TableView.h"

namespace experts {

namespace {

constexpr double kIndent = 20;
// drawPersonCell() takes no height and centres its views for this one, so person rows need to be
// this high.
constexpr double kPersonHeight = 66;
const ui::Color kGreen = ui::Color::rgb255(52, 200, 148);
const ui::Color kDeptGreen = ui::Color::rgb255(35, 197, 143);
// The two tag sets must not overlap, and a tag listed here must be made by its draw function
// before showOnly() runs, which uses the shown views unchecked.
constexpr int kGroupTags[] = {1, 2, 3, 4};
constexpr int kPersonTags[] = {11, 12, 13, 14, 15, 16, 17};

ui::Image picture(const std::string& name) {
    return media::ImageResources::shared().imageNamed(name);
}

// A picture that answers a tap with what the cell's current row gave it.
class TapImageView : public ui::ImageView {
  public:
    TapImageView() : ui::ImageView(ui::Rect{}) {
        setUserInteractionEnabled(true);
        // The recognizer is added once and reads the action at the moment of the tap, so a reused
        // cell needs only a new action; an empty one makes the tap do nothing.
        addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) {
            if (action)
                action();
        }));
    }
    std::function<void()> action;
};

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

// A view of a kind inside a cell's content, made on first use.
template <class L = ui::Label>
L* label(ui::TableViewCell& cell, int tag) {
    // The cast fails both for a missing view and for one of another type, and either way a new
    // view is added. A tag must therefore keep one type, or views would pile up under it. The
    // returned pointer is borrowed: the content view holds the view.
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
    // A cell that has never drawn the other look lacks its views, hence the check here and none in
    // the loop below.
    for (int tag : hidden)
        if (auto* v = cell.contentView()->viewWithTag(tag))
            v->setHidden(true);
    for (int tag : shown)
        cell.contentView()->viewWithTag(tag)->setHidden(false);
}

}  // namespace

std::string markPicture(Mark mark) {
    switch (mark) {
        case Mark::kDirect: return "star_0";
        case Mark::kByName: return "star_1";
        case Mark::kOther: return "star_2";
        case Mark::kNone: return "";
    }
    return "";
}

std::shared_ptr<ui::TableViewCell> directoryCell(ui::TableView& table, const std::string& identifier) {
    auto cell = table.dequeueReusableCell(identifier);
    // The selection style is set at creation only, since a dequeued cell of this identifier was
    // made here and still has it.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, identifier);
        cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    }
    return cell;
}

void drawGroupCell(ui::TableViewCell& cell, double width, double height, const GroupCellLook& look) {
    // Each level moves the title 20 to the right and narrows it by as much, so its right edge
    // stays where the marks begin. At width 320 and level 2 it starts at 55, is 145 wide and ends
    // at 200, which is 320 - 120.
    const double indent = kIndent * look.level;
    cell.contentView()->setBackgroundColor(look.open ? ui::Color::rgb255(240, 240, 240)
                                                     : ui::Color::white());
    auto* title = label(cell, 1);
    title->setFrame({15 + indent, 0, width - 135 - indent, height});
    title->setText(look.name);
    title->setFont(ui::Font::system(16));
    title->setTextColor(look.open ? kGreen : ui::Color::black());
    auto* marks = label<ui::ImageView>(cell, 2);
    marks->setFrame({width - 120, 0, 56, height});
    marks->setContentMode(ui::ContentMode::Center);
    const std::string mark = markPicture(look.mark);
    // An empty image clears the mark that a reused cell may still show from its former row.
    marks->setImage(mark.empty() ? ui::Image() : picture(mark));
    auto* arrow = label<ui::ImageView>(cell, 3);
    arrow->setFrame({width - 30, (height - 20) / 2, 20, 20});
    arrow->setContentMode(ui::ContentMode::Center);
    arrow->setImage(!look.arrow ? ui::Image()
                                : picture(look.open ? "TD_FindExpert_Department_Up.png"
                                                    : "TD_FindExpert_Department_Down.png"));
    auto* info = label<TapImageView>(cell, 4);
    info->setFrame({width - 64, (height - 30) / 2, 30, 30});
    info->setContentMode(ui::ContentMode::Center);
    // The name is put together from the row's kind and state: a closed department gives
    // "expert_dept_info_off".
    const std::string kind = look.subject ? "expert_suject_info_" : "expert_dept_info_";
    info->setImage(picture(kind + (look.open ? "on" : "off")));
    info->action = look.onInfo;
    showOnly(cell, kGroupTags, kPersonTags);
    // Must follow showOnly(), which unhides all four group views and would bring back the icon of
    // a row without a description.
    info->setHidden(!look.onInfo);
}

void drawPersonCell(ui::TableViewCell& cell, double width, const PersonCellLook& look) {
    const double indent = kIndent * look.level;
    cell.contentView()->setBackgroundColor(ui::Color::white());
    auto* tick = label<ui::ImageView>(cell, 11);
    tick->setFrame({10 + indent, (kPersonHeight - 22) / 2, 22, 22});
    tick->setImage(picture(look.ticked ? "select.png" : "empty.png"));
    auto* avatar = label<TapLabel>(cell, 12);
    avatar->action = look.onAvatar;
    avatar->setFrame({40 + indent, 11, 44, 44});
    avatar->setBackgroundColor(ui::Color::rgb255(200, 225, 215));
    avatar->setText("");
    std::shared_ptr<ui::ImageView> face;
    // Looked up by hand and not through label(), because showAvatar takes a shared pointer, which
    // the loader can keep until the picture arrives.
    if (auto* found = dynamic_cast<ui::ImageView*>(cell.contentView()->viewWithTag(15)))
        face = std::static_pointer_cast<ui::ImageView>(found->shared_from_this());
    if (!face) {
        face = std::make_shared<ui::ImageView>(ui::Rect{});
        face->setTag(15);
        // The picture covers the avatar label, so it must let taps through to the label, which
        // carries the action.
        face->setUserInteractionEnabled(false);
        cell.contentView()->addSubview(face);
    }
    face->setFrame(avatar->frame());
    // The default face until the person's own avatar is there; the picture
    // lies over the avatar button.
    if (auto under = avatar->sharedView())
        ui::setOverlays(*face, under);
    // Set before showAvatar is called: afterwards it would overwrite an avatar delivered at once,
    // and without it a reused cell would show the former person's face while waiting.
    face->setImage(picture("Default_Avatar"));
    if (look.showAvatar)
        look.showAvatar(face);
    auto* name = label(cell, 13);
    // The name ends where the side label begins: at width 320 and level 1 it starts at 114, is 130
    // wide and ends at 244, which is 320 - 76.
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
        // Font and colour are set again because the reused label may last have shown a name with a
        // department in other attributes.
        name->setFont(ui::Font::system(17));
        name->setTextColor(ui::Color::black());
        name->setText(look.name);
    }
    auto* side = label(cell, 14);
    side->setFrame({width - 76, 4, 70, 16});
    side->setFont(ui::Font::system(11));
    side->setNumberOfLines(1);
    // An offline person gets an empty text and not a hidden label, as showOnly() unhides every
    // person view at the end.
    side->setText(look.online ? "●" : "");
    side->setTextColor(kGreen);
    // The search's match mark, under the online dot.
    auto* marks = label<ui::ImageView>(cell, 17);
    // The right-hand column is stacked without overlap: the dot from 4 to 20, the level picture
    // from 25 to 41, this mark from 46 to 58.
    marks->setFrame({width - 60, kPersonHeight - 20, 36, 12});
    marks->setContentMode(ui::ContentMode::Center);
    const std::string mark = markPicture(look.mark);
    marks->setImage(mark.empty() ? ui::Image() : picture(mark));
    auto* levelView = label<ui::ImageView>(cell, 16);
    levelView->setFrame({width - 62, (kPersonHeight - 16) / 2, 40, 16});
    levelView->setContentMode(ui::ContentMode::ScaleAspectFit);
    const auto level = SingletonSharedData::levelImageName(look.expertLevel);
    levelView->setImage(level ? picture(*level) : ui::Image());
    showOnly(cell, kPersonTags, kGroupTags);
}

}  // namespace experts
