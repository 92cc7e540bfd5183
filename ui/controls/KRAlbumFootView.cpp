#include "ui/controls/KRAlbumFootView.h"

#include "platform/foundation/LocalizedStrings.h"

namespace {

constexpr ui::Color kTextGrey = ui::Color::rgb255(120, 120, 120);

}  // namespace

std::shared_ptr<KRAlbumFootView> KRAlbumFootView::loadFromLayout() {
    std::shared_ptr<KRAlbumFootView> view(new KRAlbumFootView());
    view->build();
    view->awakeFromNib();
    return view;
}

void KRAlbumFootView::build() {
    setFrame({0, 0, 320, 44});
    setBackgroundColor(ui::Color::clear());

    auto load = std::make_shared<ui::View>(ui::Rect{0, 0, 200, 44});
    auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, 200, 44});
    button->setTitleColor(kTextGrey);
    button->titleLabel()->setFont(ui::Font::system(15));
    button->addAction(ui::ControlEvent::TouchUpInside,
                      [this](ui::Control& sender) { loadMoreBtnAction(sender); });
    load->addSubview(button);
    addSubview(load);

    auto wait = std::make_shared<ui::View>(ui::Rect{0, 0, 200, 44});
    auto indicator =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    indicator->sizeToFit();
    indicator->setCenter({40, 22});
    wait->addSubview(indicator);
    auto label = std::make_shared<ui::Label>(ui::Rect{60, 0, 140, 44});
    label->setFont(ui::Font::system(15));
    label->setTextColor(kTextGrey);
    wait->addSubview(label);
    addSubview(wait);

    loadView_ = load;
    loadMoreBtn_ = button;
    waitView_ = wait;
    waitActivityView_ = indicator;
    waitLabel_ = label;
}

void KRAlbumFootView::awakeFromNib() {
    const std::string more = foundation::localizedString("点击加载更多");
    if (auto button = loadMoreBtn_.lock()) {
        button->setTitle(more, ui::ControlState::Normal);
        button->setTitle(more, ui::ControlState::Highlighted);
    }
    if (auto label = waitLabel_.lock()) {
        label->setText(foundation::localizedString("正在加载..."));
    }
}

void KRAlbumFootView::layoutSubviews() {
    const ui::Point middle = bounds().center();
    if (auto load = loadView_.lock()) {
        load->setCenter(middle);
    }
    if (auto wait = waitView_.lock()) {
        wait->setCenter(middle);
    }
}

void KRAlbumFootView::loadMoreBtnAction(ui::Control& /*sender*/) {
    if (handleLoadMoreEvent_) {
        // A copy: the block may replace itself.
        auto block = handleLoadMoreEvent_;
        block();
    }
}
