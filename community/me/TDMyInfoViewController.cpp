/*
 * Draws the user's page on the community tab: a header card with avatar, role, e-coin balance and
 * sign-in button, above a fixed menu that opens further screens. getStatesForSignIn() fetches the
 * header's values into infoDic_ and reloads the table, which fills the header cell from that
 * record. It runs on load, on a pull, on each return to the page and after a successful sign-in.
 * The menu rows come from kEntries, and didSelectRow() matches them by position.
 */
#include "community/me/TDMyInfoViewController.h"

#include <iterator>

#include "app/MySingleton.h"
#include "app/avatar/AvatarLoader.h"
#include "community/CommunityPictures.h"
#include "community/CommunityViews.h"
#include "community/TDMessageTabbarViewController.h"
#include "community/me/MyEntriesScreen.h"
#include "community/me/SquareSettingViewController.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "ui/controls/PullRefreshView.h"

namespace community {

using foundation::Json;

namespace {

// The header row holds the card together with its gaps: 10 above, 80 for the card and 20 below
// make 110. layoutSubviews() of the header cell takes off the same 30.
constexpr double kHeaderHeight = 110;
constexpr double kRowHeight = 40;

struct Entry {
    const char* icon;
    const char* title;
};
// The order matters: didSelectRow() decides by row number, so moving or adding an entry here needs
// the same change there.
constexpr Entry kEntries[] = {{"myAnswer.png", "我的回答"},
                              {"myAmusement.png", "我的八卦"},
                              {"myComment.png", "我的评论"},
                              {"user_naire.png", "专业入驻"}};

}  // namespace

// ===== Header =====

TDMyInfoTableViewCell::TDMyInfoTableViewCell() : ui::TableViewCell(Style::Default, kIdentifier) {
    setSelectionStyle(SelectionStyle::None);
    backView_ = std::make_shared<ui::View>();
    backView_->setBackgroundColor(ui::Color::white());
    iconPerView_ = std::make_shared<ui::ImageView>(ui::Rect{15, 15, 50, 50});
    // Half of the 50-point side, which together with clipping makes the picture round.
    iconPerView_->setCornerRadius(25);
    iconPerView_->setClipsToBounds(true);
    nameLabel_ = std::make_shared<ui::Label>(ui::Rect{75, 14, 120, 24});
    nameLabel_->setFont(ui::Font::boldSystem(17));
    rankView_ = std::make_shared<ui::View>(ui::Rect{75, 42, 52, 20});
    rankView_->setBackgroundColor(ui::Color::rgb255(37, 194, 142));
    rankView_->setCornerRadius(10);
    ranklabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, 52, 20});
    ranklabel_->setFont(ui::Font::system(12));
    ranklabel_->setTextColor(ui::Color::white());
    ranklabel_->setTextAlignment(ui::TextAlignment::Center);
    rankView_->addSubview(ranklabel_);
    integralLabel_ = std::make_shared<ui::Label>(ui::Rect{140, 40, 60, 24});
    integralLabel_->setFont(ui::Font::system(18));
    integralLabel_->setTextColor(ui::Color::rgb255(246, 198, 0));
    iconInteView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 44, 16, 16});
    iconInteView_->setImage(communityPicture("questionIntegral"));
    // The x of 0 is a placeholder; layoutSubviews() places the button from the right edge once the
    // width is known.
    signBtn_ = std::make_shared<ui::Button>(ui::Rect{0, 22, 70, 36});
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             iconPerView_, nameLabel_, rankView_, integralLabel_, iconInteView_, signBtn_})
        backView_->addSubview(v);
    contentView()->addSubview(backView_);
    // Gives a new cell a defined state before any data: no balance, no role badge and the
    // signed-in look, as only an is_signed of "0" counts as unsigned.
    setProjectForCell(Json());
}

// An unknown role gives an empty title, which makes setProjectForCell() hide the badge.
std::string TDMyInfoTableViewCell::roleTitle(const std::string& role) {
    return role == "1" ? "问客" : role == "2" ? "专客" : role == "3" ? "极客" : "";
}

// Can be called again on a reused cell, since each value is set anew and a missing one falls back
// to empty text.
void TDMyInfoTableViewCell::setProjectForCell(const Json& info) {
    const std::string balance = foundation::jsonMemberTextOr(info, "dorvi_count");
    integralLabel_->setText(balance);
    // The coin follows the balance, so the label is fitted to its text. A text 30 wide gives a
    // label of 40, and with the label at x 140 the coin lands at 140 + 40 + 5 = 185.
    const double width =
        ui::TextMeasurer::current().size(balance, ui::Font::system(18)).width + 10;
    ui::Rect frame = integralLabel_->frame();
    frame.size.width = width;
    integralLabel_->setFrame(frame);
    ui::Rect coin = iconInteView_->frame();
    coin.origin.x = frame.x() + width + 5;
    iconInteView_->setFrame(coin);
    nameLabel_->setText(foundation::jsonMemberString(info, "login_name").value_or(""));
    const std::string role = roleTitle(foundation::jsonMemberTextOr(info, "role_type"));
    ranklabel_->setText(role);
    rankView_->setHidden(role.empty());
    // A missing is_signed is treated as signed. signIn() tests for the same "0", so the button
    // looks active only when a tap would do something.
    signImage_ = foundation::jsonMemberText(info, "is_signed") == "0" ? "unSignIn.png" : "signIn.png";
    signBtn_->setImage(communityPicture(signImage_));
    // When the picture cannot be had, the button carries its state as a coloured title instead.
    if (signBtn_->imageForState(ui::ControlState::Normal).isNull()) {
        signBtn_->setTitle(signImage_ == "unSignIn.png" ? "签到" : "已签到");
        signBtn_->setTitleColor(signImage_ == "unSignIn.png" ? ui::Color::rgb255(37, 194, 142)
                                                             : ui::Color::gray());
    }
}

// Without a loader the avatar view keeps whatever it shows.
void TDMyInfoTableViewCell::setAvatar(AvatarLoader* avatars, const std::string& mobile) {
    if (avatars)
        avatars->setImageWithID(iconPerView_, mobile);
}

void TDMyInfoTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double w = bounds().width();
    backView_->setFrame({0, 10, w, bounds().height() - 30});
    // Keeps the width that setProjectForCell() measured; a fixed one here would no longer fit the
    // coin, which was placed from it.
    integralLabel_->setFrame({140, 40, integralLabel_->frame().width(), 24});
    // 85 is the button's width of 70 and a right margin of 15.
    signBtn_->setFrame({w - 85, 22, 70, 36});
}

// ===== Row =====

TDListTableViewCell::TDListTableViewCell() : ui::TableViewCell(Style::Default, kIdentifier) {
    setSelectionStyle(SelectionStyle::None);
    setAccessoryType(AccessoryType::DisclosureIndicator);
    back_ = std::make_shared<ui::View>();
    back_->setBackgroundColor(ui::Color::white());
    icon_ = std::make_shared<ui::ImageView>(ui::Rect{15, 10, 20, 20});
    icon_->setContentMode(ui::ContentMode::ScaleAspectFit);
    name_ = std::make_shared<ui::Label>(ui::Rect{45, 5, 200, 30});
    name_->setFont(ui::Font::system(16));
    line_ = std::make_shared<ui::View>();
    line_->setBackgroundColor(ui::Color::rgb255(223, 231, 235));
    back_->addSubview(icon_);
    back_->addSubview(name_);
    back_->addSubview(line_);
    contentView()->addSubview(back_);
}

void TDListTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    back_->setFrame({0, 0, bounds().width(), bounds().height()});
    // The separator takes the lowest point of the row, so it has to follow the height at each
    // layout.
    line_->setFrame({0, bounds().height() - 1, bounds().width(), 1});
}

// ===== Page =====

TDMyInfoViewController::TDMyInfoViewController(CommunityContext context)
    : context_(context.resolved()) {}

TDMyInfoViewController::~TDMyInfoViewController() = default;

// The table is made without a data source or delegate; viewDidLoad() connects both.
void TDMyInfoViewController::loadView() {
    auto root = makeScreenRoot();
    table_ = makeListTable(root->bounds(), nullptr, nullptr);
    root->addSubview(table_);
    setView(root);
}

void TDMyInfoViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    table_->setDataSource(this);
    table_->setDelegate(this);
    refreshView_ = std::make_shared<PullRefreshView>();
    refreshView_->attachTo(*table_);
    auto weak = ui::alive(this);
    // The page owns the refresh view that stores this action, so a strong pointer here would keep
    // the page alive for good.
    refreshView_->onPull = [weak] {
        if (auto page = weak.lock())
            page->getStatesForSignIn();
    };
    getStatesForSignIn();
}

void TDMyInfoViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Coming back to the page (from the square, where reading costs e-coins,
    // or from a pushed screen) shows the balance as it is now.
    if (appeared_)
        getStatesForSignIn();
    // On the first appearance viewDidLoad() has already sent the request. The flag keeps that one
    // from being doubled and lets later appearances ask again.
    appeared_ = true;
}

// The table reports scrolling to its delegate, which is this page, so the refresh view learns of a
// pull only through this call and the next one.
void TDMyInfoViewController::scrollViewDidScroll(ui::ScrollView& list) {
    if (refreshView_)
        refreshView_->scrollViewDidScroll(list);
}

void TDMyInfoViewController::scrollViewWillEndDragging(ui::ScrollView& list, ui::Point,
                                                       ui::Point* target) {
    if (refreshView_)
        refreshView_->scrollViewWillEndDragging(list, target);
}

// A failed reply shows an alert and leaves infoDic_ alone, so the header keeps its last values.
void TDMyInfoViewController::getStatesForSignIn() {
    auto weak = ui::alive(this);
    context_.server->call(net::RestOp::kStatesForSignIn, Json::object(),
                          [weak](const Json& reply, const foundation::Status& error) {
                              auto page = weak.lock();
                              if (!page)
                                  return;
                              // Done before the result is examined, so the pull indicator also
                              // stops after a failure.
                              if (page->refreshView_)
                                  page->refreshView_->endRefreshing();
                              if (!isForumSuccess(reply, error))
                                  return page->context_.alertFailure(reply, error);
                              Json info = Json::object();
                              // Builds a new record from these four values, stored as text
                              // whatever their form in the reply. A key the reply lacks is left
                              // out, so no old value lingers under it.
                              for (const char* key : {"is_signed", "login_name", "role_type", "dorvi_count"}) {
                                  if (auto value = foundation::jsonMemberText(reply, key))
                                      info[key] = *value;
                              }
                              page->infoDic_ = std::move(info);
                              page->table_->reloadData();
                          });
}

// Goes ahead only when the last known state is "0"; before the first successful load there is no
// state, and a tap does nothing.
void TDMyInfoViewController::signIn() {
    // A second tap before the reply would be told "今天已经签到过了".
    if (signing_ || foundation::jsonMemberText(infoDic_, "is_signed") != "0")
        return;
    signing_ = true;
    auto weak = ui::alive(this);
    context_.server->call(net::RestOp::kDailySignIn, {{"opr_type", "1"}},
                          [weak](const Json& reply, const foundation::Status& error) {
                              auto page = weak.lock();
                              if (!page)
                                  return;
                              // Cleared on failure as well, otherwise one failed attempt would
                              // block the button for as long as the page lives.
                              page->signing_ = false;
                              if (!isForumSuccess(reply, error))
                                  return page->context_.alertFailure(reply, error);
                              // Marked at once so that another tap is ignored while the fresh
                              // state is on its way, or if that request fails. The refresh then
                              // brings the new balance and redraws the button.
                              page->infoDic_["is_signed"] = "1";
                              page->getStatesForSignIn();
                          });
}

int TDMyInfoViewController::numberOfSections(ui::TableView&) { return 2; }

int TDMyInfoViewController::numberOfRows(ui::TableView&, int section) {
    return section == 0 ? 1 : static_cast<int>(std::size(kEntries));
}

std::shared_ptr<ui::TableViewCell> TDMyInfoViewController::cellForRow(ui::TableView& table,
                                                                      const ui::IndexPath& path) {
    if (path.section == 0) {
        auto cell = std::dynamic_pointer_cast<TDMyInfoTableViewCell>(
            table.dequeueReusableCell(TDMyInfoTableViewCell::kIdentifier));
        if (!cell)
            cell = std::make_shared<TDMyInfoTableViewCell>();
        cell->setProjectForCell(infoDic_);
        cell->setAvatar(context_.app ? &context_.app->avatarLoader() : nullptr, context_.mobile());
        // A reused cell still has the action from its last use. Without this removal each reload
        // would add one more, and a single tap would call signIn() several times.
        cell->signBtn()->removeActions(ui::ControlEvent::TouchUpInside);
        auto weak = ui::alive(this);
        cell->signBtn()->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
            if (auto page = weak.lock())
                page->signIn();
        });
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<TDListTableViewCell>(
        table.dequeueReusableCell(TDListTableViewCell::kIdentifier));
    if (!cell)
        cell = std::make_shared<TDListTableViewCell>();
    // The remainder keeps the index inside the table of entries; for the rows that numberOfRows()
    // announces it changes nothing.
    const Entry& entry = kEntries[static_cast<std::size_t>(path.row) % std::size(kEntries)];
    cell->iconListView()->setImage(communityPicture(entry.icon));
    cell->listnameLabel()->setText(entry.title);
    return cell;
}

double TDMyInfoViewController::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    return path.section == 0 ? kHeaderHeight : kRowHeight;
}

void TDMyInfoViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    auto* nav = navigationController();
    // The page may sit inside a container without having a navigation controller of its own, so
    // the parent's is tried next.
    if (!nav && parentViewController())
        nav = parentViewController()->navigationController();
    // The header is a row as well, but a tap on it opens nothing; its button has its own action.
    if (path.section != 1 || !nav)
        return;
    if (path.row == 0) {
        nav->pushViewController(std::make_shared<MyEntriesScreen>(context_, MyEntriesScreen::Kind::Answers), true);
    } else if (path.row == 1) {
        // This screen comes from a factory in the context, and nothing is pushed when that returns
        // null.
        if (auto mine = context_.makeMyPosts(context_))
            nav->pushViewController(mine, true);
    } else if (path.row == 2) {
        nav->pushViewController(std::make_shared<MyEntriesScreen>(context_, MyEntriesScreen::Kind::Comments), true);
    } else if (path.row == 3) {
        nav->pushViewController(std::make_shared<SquareSettingViewController>(context_), true);
    }
}

void TDMyInfoViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (table_)
        keepClearOfTabBar(*this, *table_);
}

// Repeats the adjustment made at layout once the page is on screen.
void TDMyInfoViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    if (table_)
        keepClearOfTabBar(*this, *table_);
}

}  // namespace community
