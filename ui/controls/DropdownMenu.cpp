#include "ui/controls/DropdownMenu.h"

#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"

namespace {

ui::Size screenSize() {
    return ui::Screen::main().applicationFrame().size;
}

}  // namespace

DropdownMenu::DropdownMenu() {
    const auto [w, h] = screenSize();
    setBackgroundColor(ui::Color::clear());
    setFrame({0, -h, w, h});
    setHidden(true);

    bgView_ = std::make_shared<ui::View>(ui::Rect{0, 0, w, h});
    bgView_->setBackgroundColor(ui::Color::clear());
    bgView_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) { tapbg(g); }));
    addSubview(bgView_);

    menuTableView_ = std::make_shared<ui::TableView>();
    menuTableView_->setRowHeight(kRowHeight);
    menuTableView_->setScrollEnabled(false);
    menuTableView_->setSeparatorStyle(ui::TableView::SeparatorStyle::SingleLine);
    menuTableView_->setDataSource(this);
    menuTableView_->setDelegate(this);
    addSubview(menuTableView_);
}

void DropdownMenu::loadMenu() {
    menuHeight_ = kRowHeight * static_cast<double>(menuItems_.size());
    menuTableView_->setFrame({0, -menuHeight_, kTableWidth, menuHeight_});
    menuTableView_->reloadData();
}

void DropdownMenu::animateDropDown() {
    const auto [w, h] = screenSize();
    if (!fullyOpen_) {
        setHidden(false);
        setFrame({0, 0, w, h});
    }
    if (delegate_) {
        delegate_->dropdownAnimated(fullyOpen_);
    }
    auto weak = ui::alive(this);
    ui::Animator::animate(
        animationDuration_, 0, ui::Animator::Curve::EaseOut,
        [this, w = w] {
            if (fullyOpen_) {
                menuTableView_->setCenter({w / 2, -menuHeight_ / 2});
                bgView_->setBackgroundColor(ui::Color::clear());
                bgView_->setAlpha(1);
                fullyOpen_ = false;
            } else {
                menuTableView_->setCenter({w / 2, menuHeight_ / 2});
                bgView_->setBackgroundColor(ui::Color::black());
                bgView_->setAlpha(0.6);
                fullyOpen_ = true;
            }
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self || self->fullyOpen_) {
                return;
            }
            const auto [w, h] = screenSize();
            self->setHidden(true);
            self->setFrame({0, -h, w, h});
        });
}

void DropdownMenu::resetDropDown() {
    const auto [w, h] = screenSize();
    fullyOpen_ = false;
    setHidden(true);
    setFrame({0, -h, w, h});
    bgView_->setBackgroundColor(ui::Color::clear());
    bgView_->setAlpha(1);
    menuTableView_->setFrame({0, -menuHeight_, kTableWidth, menuHeight_});
}

void DropdownMenu::tapbg(ui::GestureRecognizer& /*recognizer*/) {
    animateDropDown();
}

int DropdownMenu::numberOfSections(ui::TableView& /*table*/) {
    return 1;
}

int DropdownMenu::numberOfRows(ui::TableView& /*table*/, int /*section*/) {
    return static_cast<int>(menuItems_.size());
}

std::shared_ptr<ui::TableViewCell> DropdownMenu::cellForRow(ui::TableView& table,
                                                            const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) {
        cell =
            std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kCellIdentifier);
    }
    const auto row = static_cast<std::size_t>(path.row);
    cell->textLabel()->setText(row < menuItems_.size() ? menuItems_[row] : std::string());
    return cell;
}

void DropdownMenu::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    if (delegate_) {
        delegate_->menuItemSelected(path);
    }
    table.deselectRow(path, true);
}
