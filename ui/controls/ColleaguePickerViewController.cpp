#include "ui/controls/ColleaguePickerViewController.h"

#include <algorithm>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace controls {

namespace {

constexpr int kTickTag = 31;
constexpr int kNameTag = 32;
constexpr int kMobileTag = 33;

template <class V>
V* viewIn(ui::TableViewCell& cell, int tag) {
    if (auto* found = dynamic_cast<V*>(cell.contentView()->viewWithTag(tag)))
        return found;
    auto made = std::make_shared<V>(ui::Rect{});
    made->setTag(tag);
    cell.contentView()->addSubview(made);
    return made.get();
}

}  // namespace

ColleaguePickerViewController::ColleaguePickerViewController(std::string title, Search search)
    : search_(std::move(search)) {
    setTitle(std::move(title));
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

void ColleaguePickerViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
    root->setBackgroundColor(ui::Color::white());
    searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect{});
    searchBar_->setPlaceholder(foundation::localizedString("姓名\\手机号"));
    searchBar_->setDelegate(this);
    root->addSubview(searchBar_);
    table_ = std::make_shared<ui::TableView>(ui::Rect{});
    table_->setDataSource(this);
    table_->setDelegate(this);
    root->addSubview(table_);
    emptyLabel_ = std::make_shared<ui::Label>(ui::Rect{});
    emptyLabel_->setFont(ui::Font::system(15));
    emptyLabel_->setTextColor(ui::Color::gray());
    emptyLabel_->setTextAlignment(ui::TextAlignment::Center);
    emptyLabel_->setNumberOfLines(0);
    emptyLabel_->setHidden(true);
    root->addSubview(emptyLabel_);
    setView(root);
}

void ColleaguePickerViewController::viewDidLoad() {
    const auto alive = ui::alive(this);
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        foundation::localizedString("取消"), ui::BarButtonItem::Style::Plain,
        alive.bind([](ColleaguePickerViewController& self, ui::BarButtonItem&) { self.cancelAction(); })));
    doneItem_ = std::make_shared<ui::BarButtonItem>(
        doneTitle(), ui::BarButtonItem::Style::Done,
        alive.bind([](ColleaguePickerViewController& self, ui::BarButtonItem&) { self.doneAction(); }));
    navigationItem().setRightBarButtonItem(doneItem_);
    updateDoneButton();
    searchFor("");
}

void ColleaguePickerViewController::viewDidLayoutSubviews() {
    const ui::Rect b = view()->bounds();
    searchBar_->setFrame({0, 0, b.width(), ui::SearchBar::kHeight});
    table_->setFrame({0, ui::SearchBar::kHeight, b.width(), std::max(0.0, b.height() - ui::SearchBar::kHeight)});
    emptyLabel_->setFrame({20, ui::SearchBar::kHeight + 40, std::max(0.0, b.width() - 40), 60});
}

std::string ColleaguePickerViewController::shownEmptyText() const {
    return emptyLabel_ && !emptyLabel_->isHidden() ? emptyLabel_->text() : std::string();
}

void ColleaguePickerViewController::searchFor(const std::string& text) {
    rows_ = search_ ? search_(text) : std::vector<Colleague>{};
    // A person without a mobile cannot be written to.
    std::erase_if(rows_, [](const Colleague& c) { return c.mobile.empty(); });
    if (table_)
        table_->reloadData();
    if (emptyLabel_) {
        emptyLabel_->setText(emptyText);
        emptyLabel_->setHidden(!rows_.empty() || emptyText.empty());
    }
}

bool ColleaguePickerViewController::isPicked(const std::string& mobile) const {
    return std::any_of(picked_.begin(), picked_.end(), [&](const Colleague& c) { return c.mobile == mobile; });
}

void ColleaguePickerViewController::toggleRow(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    const Colleague person = rows_[std::size_t(row)];
    const bool ticked = !isPicked(person.mobile);
    if (ticked)
        picked_.push_back(person);
    else
        std::erase_if(picked_, [&](const Colleague& c) { return c.mobile == person.mobile; });
    if (table_)
        table_->reloadData();
    updateDoneButton();
    if (handleToggle)
        handleToggle(person, ticked);
}

std::string ColleaguePickerViewController::doneTitle() const {
    return foundation::localizedString("确定") + "(" + std::to_string(picked_.size()) + ")";
}

void ColleaguePickerViewController::updateDoneButton() {
    if (!doneItem_)
        return;
    doneItem_->setTitle(doneTitle());
    doneItem_->setEnabled(!picked_.empty());
    // The bar shows the item's new title.
    navigationItem().setRightBarButtonItem(doneItem_);
}

void ColleaguePickerViewController::close() {
    if (presentingViewController())
        dismissViewController(true);
    else if (auto* nav = navigationController())
        nav->popViewController(true);
}

void ColleaguePickerViewController::doneAction() {
    if (picked_.empty())
        return;
    auto done = handleDone;
    const std::vector<Colleague> picked = picked_;
    close();
    // After the picker has gone, so that what the opener shows next is on top.
    if (done)
        foundation::DispatchQueue::main()->async([done, picked] { done(picked); });
}

void ColleaguePickerViewController::cancelAction() { close(); }

std::shared_ptr<ui::TableViewCell> ColleaguePickerViewController::cellForRow(ui::TableView& table,
                                                                             const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell("ColleagueCell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "ColleagueCell");
        cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    }
    const Colleague& person = rows_[std::size_t(path.row)];
    const double w = table.bounds().width();
    auto* tick = viewIn<ui::ImageView>(*cell, kTickTag);
    tick->setFrame({12, 17, 22, 22});
    tick->setImage(media::ImageResources::shared().imageNamed(isPicked(person.mobile) ? "select.png" : "empty.png"));
    auto* name = viewIn<ui::Label>(*cell, kNameTag);
    name->setFrame({46, 6, w - 58, 24});
    name->setFont(ui::Font::system(16));
    name->setText(person.name.empty() ? person.mobile : person.name);
    auto* mobile = viewIn<ui::Label>(*cell, kMobileTag);
    mobile->setFrame({46, 30, w - 58, 20});
    mobile->setFont(ui::Font::system(13));
    mobile->setTextColor(ui::Color::gray());
    mobile->setText(person.mobile);
    return cell;
}

void ColleaguePickerViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, false);
    toggleRow(path.row);
}

void ColleaguePickerViewController::textDidChange(ui::SearchBar&, const std::string& text) { searchFor(text); }

void ColleaguePickerViewController::searchButtonClicked(ui::SearchBar& bar) { bar.resignFirstResponder(); }

}  // namespace controls
