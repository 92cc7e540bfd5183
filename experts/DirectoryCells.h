#pragma once
// The two cells every expert-directory list draws: a group row (department,
// subject group, project) and a person row. The department lists and the
// project lists fill them from their own records through these helpers, so
// a row looks the same wherever it is listed.

#include <functional>
#include <optional>
#include <string>

#include "experts/DirectoryRows.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"

namespace experts {

// The search marks' pictures: "star_0" (the row itself matched), "star_1"
// (a name below it), "star_2" (the rest); "" for none.
std::string markPicture(Mark mark);

struct GroupCellLook {
    std::string name;
    int level = 0;
    bool open = false;
    bool arrow = true;  // placeholders have none
    bool subject = false;  // a subject group: its own information picture
    Mark mark = Mark::kNone;
    // The information icon's tap (its description); no icon without one.
    std::function<void()> onInfo;
};
void drawGroupCell(ui::TableViewCell& cell, double width, double height, const GroupCellLook& look);

struct PersonCellLook {
    std::string name;
    std::optional<std::string> department;  // shown in brackets after the name
    int level = 0;
    bool ticked = false;
    bool online = false;
    std::optional<int> expertLevel;
    Mark mark = Mark::kNone;
    // The avatar's tap (the person card); a tap elsewhere on the row ticks.
    std::function<void()> onAvatar;
    // Puts the person's avatar into the picture over the default face.
    std::function<void(const std::shared_ptr<ui::ImageView>&)> showAvatar;
};

// How a list shows a person's avatar (by mobile); lists without one show
// the default face.
using AvatarShower =
    std::function<void(const std::shared_ptr<ui::ImageView>& view, const std::string& mobile)>;
void drawPersonCell(ui::TableViewCell& cell, double width, const PersonCellLook& look);

// A reusable cell of the identifier, made without a selection highlight.
std::shared_ptr<ui::TableViewCell> directoryCell(ui::TableView& table, const std::string& identifier);

}  // namespace experts
