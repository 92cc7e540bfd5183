/*
 * Lays out the search bar once, from the frame it is created with, and sends the taps of both
 * buttons through searchTile() to the owner's block.
 */
#include "community/square/HRSearchView.h"

#include "community/CommunityPictures.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Font.h"

namespace community {

// build() runs only after make_shared, because it takes a weak handle to the view for its tap
// actions. A view made with the constructor alone has no field, and searchTile() would then
// dereference null.
std::shared_ptr<HRSearchView> HRSearchView::creatViewWithFrame(const ui::Rect& frame) {
    auto view = std::make_shared<HRSearchView>(frame);
    view->build();
    return view;
}

HRSearchView::HRSearchView(const ui::Rect& frame) : ui::View(frame) {}

void HRSearchView::build() {
    const double w = frame().width();
    const double h = frame().height();
    setBackgroundColor(ui::Color::rgb255(37, 194, 142));
    // With w = 320 the field spans 5 to 265 and the button 275 to 315.
    field_ = std::make_shared<ui::TextField>(ui::Rect{5, 5, w - 60, h - 10});
    field_->setBorderStyle(ui::TextField::BorderStyle::RoundedRect);
    field_->setBackgroundColor(ui::Color::white());
    field_->setPlaceholder("请输入搜索内容");
    field_->setClearButtonMode(ui::TextField::ViewMode::Always);
    auto left = std::make_shared<ui::View>(ui::Rect{3, 3, 24, 24});
    auto magnifier = std::make_shared<ui::Button>(ui::Rect{3, 4, 16, 16});
    magnifier->setImage(communityPicture("search_normal"));
    // The view owns the buttons that hold these actions, so a strong capture would keep the view
    // alive forever.
    auto weak = ui::alive(this);
    magnifier->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock())
            self->searchTile();
    });
    left->addSubview(magnifier);
    field_->setLeftView(left, ui::TextField::ViewMode::Always);
    addSubview(field_);

    searchBtn_ = std::make_shared<ui::Button>(ui::Rect{w - 45, 5, 40, h - 10});
    searchBtn_->setTitle("确定");
    searchBtn_->setTitleColor(ui::Color::white());
    searchBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock())
            self->clickSearch();
    });
    addSubview(searchBtn_);
}

void HRSearchView::searchTile() {
    field_->resignFirstResponder();
    if (getTitle_)
        getTitle_(field_->text());
}

void HRSearchView::clickSearch() { searchTile(); }

}  // namespace community
