/*
 * Shows one person as a table of two sections: the header and medal strip, then the detail rows.
 * viewDidLoad() sends the requests; their replies fill detail_, medalArr_, expertLevel_ and
 * favouriteTag_. buildRows() turns detail_, loaded_ and failed_ into rows_, which the table
 * callbacks read, so a change to those three needs buildRows() and then a table reload.
 * isOwnCard() decides which rows, requests and taps apply. Replies can come after the card has
 * gone, so they hold it weakly and keep the host separately.
 */
#include "experts/PersonalInfoViewController.h"

#include "account/MinePersonCell.h"
#include "app/MySingleton.h"
#include "app/MySingletonAvatar.h"
#include "experts/BackButton.h"
#include "experts/DescriptionViewControllers.h"
#include "experts/PersonOtherInfoTableViewCell.h"
#include "experts/SingletonSharedData.h"
#include "experts/TDShotProcessTable.h"
#include "net/JsonRpcMethods.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

#include "platform/foundation/JsonText.h"

#include <algorithm>
#include <climits>

namespace experts {

using foundation::Json;

namespace {

std::string L(const std::string& key) { return foundation::localizedString(key); }

std::string text(const Json& object, const char* key) {
    return foundation::jsonMemberTextOr(object, key);
}

// Used for the favourite requests. It hands over the reply as well as the error, so the verdict
// can draw on both.
std::string failureText(const Json& reply, const foundation::Status& error) {
    return net::checkReply(reply, error)
        .message(L("连接失败，请检查你的网络设置。"), L("当前服务器繁忙或网络异常,请稍后再试!"));
}

// The person detail tells no reason: the reply's own text is not shown.
std::string detailFailureText(const foundation::Status& error) {
    return L(net::isNetworkFailure(error) ? "连接失败，请检查你的网络设置。"
                                          : "当前服务器繁忙或网络异常,请稍后再试!");
}

// Gives a reference, not a copy, so use the result before applyDetail() replaces detail_.
const Json& shortFlows(const Json& detail) {
    return foundation::jsonMemberArray(detail, "shortFlow");
}

}  // namespace

// The host is dereferenced for the other constructor before the body moves the pointer into
// sharedHost_, so it must not be null. host_ and sharedHost_ then name the same object.
PersonalInfoViewController::PersonalInfoViewController(std::shared_ptr<PersonCardHost> host, std::string mobile)
    : PersonalInfoViewController(*host, std::move(mobile)) {
    sharedHost_ = std::move(host);
}

// The second form is the aliasing constructor with an empty owner: the pointer is not null, but
// copying it into a reply does not prolong the host's life.
std::shared_ptr<PersonCardHost> PersonalInfoViewController::hostForReplies() const {
    // Without a shared host the pointer owns nothing: the caller keeps the host.
    return sharedHost_ ? sharedHost_ : std::shared_ptr<PersonCardHost>(std::shared_ptr<void>(), &host_);
}

PersonalInfoViewController::PersonalInfoViewController(PersonCardHost& host, std::string mobile)
    : host_(host), TD_JID_(std::move(mobile)) {
    // The delegate forwards a long press through this plain pointer, so it is set before
    // cellForRow() hands the delegate to a header cell.
    personDelegate_->owner = this;
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
    // The upload gets the card as its own host: its requests and waiting texts come back through
    // sendPersonalPicture(), uploadWaitingStart() and uploadWaitingEnd(), which pass them to
    // host_.
    upload_ = std::make_unique<account::AvatarUpload>(host_.app(), *this);
}

// The observer was added under this pointer as its key. The centre is reached through host_, which
// must therefore still exist; sharedHost_ is released only after this body.
PersonalInfoViewController::~PersonalInfoViewController() {
    host_.center().removeObserver(this);
}

// Reads the user's number again at each appearance, also on return from a pushed screen, because
// isOwnCard() compares with it.
void PersonalInfoViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    myPhoneNo_ = host_.userMobile();
    installBackButton(*this);
}

void PersonalInfoViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    // Only the header of the user's own card reacts here. The medal strip in row 1 reports its
    // taps through the action set in cellForRow().
    if (path.section == 0) {
        if (isOwnCard() && path.row == 0)
            onClickAvatar();
        return;
    }
    if (path.section != 1 || path.row < 0 || static_cast<std::size_t>(path.row) >= rows_.size())
        return;
    switch (rows_[static_cast<std::size_t>(path.row)].opens) {
        case PersonCardRow::Opens::Introduction: {
            std::optional<std::string> text;
            // An empty introduction is passed on as nullopt, not as "". This local also hides the
            // text() helper inside the case.
            if (hasMember("is_expert") && !TD_ExpDes().empty())
                text = TD_ExpDes();
            push(std::make_shared<ExpertDesViewController>(std::nullopt, text));
            break;
        }
        case PersonCardRow::Opens::ShortProcessList: {
            std::vector<std::string> names;
            // Each flow gives one entry, even one without a text name, so the list keeps the order
            // and length of the reply.
            for (const Json& flow : shortFlows(detail_))
                names.push_back(foundation::jsonMemberStringOr(flow, "flowname"));
            auto list = std::make_shared<TDShotProcessTable>();
            list->setListArray(std::move(names));
            push(list);
            break;
        }
        case PersonCardRow::Opens::Nothing:
            break;
    }
}

// Outside a navigation controller nothing is shown and the screen is simply released.
void PersonalInfoViewController::push(std::shared_ptr<ui::ViewController> screen) {
    if (auto* nav = navigationController())
        nav->pushViewController(std::move(screen), true);
}

// Asks whether the member can be read as a text, not what it says: an is_expert of "N" passes as
// well as "Y".
bool PersonalInfoViewController::hasMember(const char* key) const {
    return foundation::jsonMemberText(detail_, key).has_value();
}

// A `shortFlow` of another type than a list counts as absent.
bool PersonalInfoViewController::listsShortFlows() const {
    return loaded_ && foundation::jsonMember(detail_, "shortFlow").is_array();
}

// The sheet gets a weak pointer to its delegate, so it does not keep the card alive.
// shared_from_this() needs the card to be owned by a shared_ptr already.
void PersonalInfoViewController::onClickAvatar() {
    auto self = std::dynamic_pointer_cast<PersonalInfoViewController>(shared_from_this());
    auto sheet = std::make_shared<ui::ActionSheet>(
        L("Set profile photo"), std::weak_ptr<ui::ActionSheetDelegate>(self), L("No"),
        std::string(), std::vector<std::string>{L("Take a new photo"), L("Choose from gallery")});
    sheet->setBackgroundColor(ui::Color::gray());
    sheet->showInView(view());
}

// Choices are told apart by title, not by index, so the keys here must stay the same as in
// onClickAvatar(). The "No" button matches neither and leaves the source empty.
void PersonalInfoViewController::clickedButtonAtIndex(ui::ActionSheet& sheet, int index) {
    const std::string title = sheet.buttonTitleAtIndex(index);
    std::optional<account::AvatarPicker::Source> source;
    if (title == L("Take a new photo"))
        source = account::AvatarPicker::Source::Camera;
    else if (title == L("Choose from gallery"))
        source = account::AvatarPicker::Source::PhotoLibrary;
    // Without a camera, taking a photo does nothing, as on a phone without one.
    if (!source || !host_.avatarPicker().isSourceAvailable(*source))
        return;
    // The picker answers later, perhaps after the card has gone. An empty answer means no picture
    // was chosen, and no upload starts.
    host_.avatarPicker().pick(*source, *this,
                              ui::whileAlive(this, [](PersonalInfoViewController& self, std::optional<ui::Image> picture) {
                                  if (picture)
                                      self.didPickAvatar(*picture);
                              }));
}

void PersonalInfoViewController::didPickAvatar(const ui::Image& picture) {
    upload_->didPickAvatar(picture);
}

void PersonalInfoViewController::sendPersonalPicture(const Json& input) {
    host_.sendPersonalPicture(input);
}

void PersonalInfoViewController::uploadWaitingStart(const std::string& text) {
    host_.showWaiting(text);
}

void PersonalInfoViewController::uploadWaitingEnd() {
    host_.endWaiting();
}

// An empty outcome ends here without an alert. Otherwise the message is shown whether or not the
// picture was accepted, but only an accepted one redraws the header.
void PersonalInfoViewController::JsonSetPersonalPictureNotice(const Json& notice) {
    auto outcome = upload_->JsonSetPersonalPictureNotice(notice);
    if (!outcome)
        return;
    // The header reads the new avatar file.
    if (outcome->accepted && table_)
        table_->reloadRows({{0, 0}}, ui::RowAnimation::None);
    host_.alert("", outcome->message, L("确定"));
}

void PersonalInfoViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
    root->setBackgroundColor(ui::Color::rgb255(240, 240, 240));
    table_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableView::Style::Grouped);
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // rows_ is still empty at this point, so the second section has no rows until viewDidLoad()
    // calls buildRows().
    table_->setDataSource(this);
    table_->setDelegate(this);
    root->addSubview(table_);
    setView(root);
}

void PersonalInfoViewController::viewDidLoad() {
    setTitle(L("个人信息"));
    // Must come before the first isOwnCard(): with myPhoneNo_ still empty the user's own card
    // would be built as another person's and would ask for medals.
    myPhoneNo_ = host_.userMobile();
    if (isOwnCard())
        expertLevel_ = -1;
    // Fills the table with the loading texts before any reply is there.
    buildRows();
    using Self = PersonalInfoViewController;
    // Heard for the card's whole life: the picker covers the card while the
    // user chooses. Answers to no upload of this card's are ignored.
    host_.center().addObserver(this, kJsonSetPersonalPictureNotice,
                               ui::whileAlive(this, [](Self& self, const foundation::Notification& n) {
                                   self.JsonSetPersonalPictureNotice(n.object);
                               }));
    // The own card has no medal row, as numberOfRows() shows, so it does not ask for medals.
    if (!isOwnCard()) {
        host_.medals(TD_JID_, ui::whileAlive(this, [](Self& self, const Json& reply, const foundation::Status& error) {
                         self.applyMedals(reply, error);
                     }));
    }
    // Shown before the request goes out, so that the endWaiting() in the reply always follows it,
    // even if the host answers at once.
    host_.showWaiting(L("请稍候..."));
    // This reply is not wrapped in whileAlive() as the medals are: dropping it with the card would
    // leave the waiting view up.
    host_.personDetail(TD_JID_, [host = hostForReplies(), card = ui::alive(this)](const Json& reply,
                                                                                const foundation::Status& error) {
        // The waiting view ends and a failure is said whether or not the card is still up.
        host->endWaiting();
        // Locked once, so a card that is still there stays alive until the whole reply is handled.
        auto self = card.lock();
        if (!net::checkReply(reply, error).ok()) {
            if (self)
                self->detailFailed();
            host->alert(L("温馨提示"), detailFailureText(error), L("确认"));
            return;
        }
        if (self)
            self->applyDetail(reply);
    });
}

// A failure gives a hint and leaves medalArr_ as it was, which is an empty list before the first
// success.
void PersonalInfoViewController::applyMedals(const Json& reply, const foundation::Status& error) {
    const net::ReplyVerdict verdict = net::checkReply(reply, error);
    if (!verdict.ok()) {
        host_.hint(verdict.message("网络异常", "网络异常或服务器异常", "服务器异常"));
        return;
    }
    medalArr_ =
        foundation::jsonMemberArray(foundation::jsonMemberObject(reply, "data"), "XZ_ORDER");
    // Row 1 of the first section exists only on another person's card, the only kind that asks for
    // medals.
    if (table_)
        table_->reloadRows({{0, 1}}, ui::RowAnimation::Fade);
}

void PersonalInfoViewController::detailFailed() {
    // Set before buildRows(), which then replaces the loading texts with empty ones.
    failed_ = true;
    buildRows();
    if (table_)
        table_->reloadData();
}

void PersonalInfoViewController::applyDetail(const Json& reply) {
    detail_ = reply;
    // Both flags must be right before buildRows(), which takes values from detail_ only when
    // loaded_ is set.
    loaded_ = true;
    failed_ = false;
    // The level is read only for "Y". It is clamped before the cast: 3000000000 becomes
    // 2147483647, where a bare cast would give a negative level.
    if (text(reply, "is_expert") == "Y") {
        // A level that is no integer (a JSON null among them) leaves it.
        if (auto level = foundation::jsonMemberInteger(reply, "icr"))
            expertLevel_ = static_cast<int>(std::clamp<std::int64_t>(*level, INT_MIN, INT_MAX));
    }
    // "1" gives tag 1 and a button that removes the favourite, "0" gives tag 0 and one that adds
    // it. Any other answer leaves the tag empty, which hides the button and makes onClickSaveBtn()
    // return at once.
    if (!isOwnCard() && hasMember("is_expert")) {
        const std::string contact = text(reply, "isContact");
        favouriteTag_ = contact == "1" ? std::optional<int>(1)
                        : contact == "0" ? std::optional<int>(0)
                                         : std::nullopt;
    }
    // Comes after the level is read, because the user may be an expert too: with "Y" and an icr of
    // 3, expertLevel() would otherwise report 3 on the own card.
    if (isOwnCard())
        expertLevel_ = -1;
    buildRows();
    if (table_)
        table_->reloadData();
}

std::string PersonalInfoViewController::TD_ExpDes() const {
    return foundation::jsonMemberStringOr(detail_, "staff_desc");
}

// Starts from nothing each time, so it can be called before the reply, after a failure and after a
// success. The first three rows are on every card; the rest depend on whose card it is and what
// the reply holds.
void PersonalInfoViewController::buildRows() {
    rows_.clear();
    // Before the reply the units and staff numbers say they are loading; a
    // failed reply leaves them empty.
    const std::string loading = failed_ ? std::string() : L("加载中...");
    // The flag says whether a row shows the loading text while it waits. After a failure that text
    // is empty, so the same expression covers both cases.
    auto value = [&](const char* key, bool placeholder) {
        return loaded_ ? text(detail_, key) : (placeholder ? loading : std::string());
    };
    // A position or a department is a name: only a text.
    auto name = [&](const char* key, bool placeholder) {
        return loaded_ ? foundation::jsonMemberStringOr(detail_, key) : (placeholder ? loading : std::string());
    };
    rows_.push_back({L("职位"), name("position", false)});
    rows_.push_back({L("上级单位"), name("parentDept", true)});
    rows_.push_back({L("本级单位"), name("department", true)});
    // False until the reply is there, so no flow row appears while loading.
    const bool hasFlows = listsShortFlows();
    PersonCardRow flowRow{L("负责短流程"), ""};
    // One flow "A" shows "A" and opens nothing. Flows "A" and "B" show "A..." with an arrow, and a
    // tap opens the full list. An empty list still gets its row, with a blank value.
    if (hasFlows && !shortFlows(detail_).empty()) {
        flowRow.value = foundation::jsonMemberStringOr(shortFlows(detail_)[0], "flowname");
        if (shortFlows(detail_).size() >= 2) {
            flowRow.value += "...";
            flowRow.disclosure = true;
            flowRow.opens = PersonCardRow::Opens::ShortProcessList;
        }
    }
    if (isOwnCard()) {
        rows_.push_back({L("营销工号"), value("marketNo", true)});
        rows_.push_back({L("受理工号"), value("busiNo", true)});
        // Without a text subject the row is left out rather than shown blank.
        if (loaded_ && foundation::jsonMemberString(detail_, "subject"))
            rows_.push_back({L("所属专业"), foundation::jsonMemberStringOr(detail_, "subject")});
        if (hasFlows)
            rows_.push_back(flowRow);
        // The own card ends here, so it never gets the introduction or the favourite button.
        return;
    }
    if (loaded_ && hasMember("is_expert")) {
        // The values are matched to PersonCardRow's fields by position: caption, value,
        // disclosure, isFavouriteButton, opens. Changing the order of the fields there changes
        // what these braces mean.
        rows_.push_back(
            {L("专家介绍"), TD_ExpDes(), true, false, PersonCardRow::Opens::Introduction});
        if (hasFlows)
            rows_.push_back(flowRow);
        // The button row is added even while favouriteTag_ is empty; cellForRow() then hides the
        // button and the row stays blank.
        rows_.push_back({"", "", false, true});
    } else if (hasFlows) {
        // A person without an is_expert member can still have flows, but gets no button.
        rows_.push_back(flowRow);
    }
}

// Must agree with cellForRow() and buildRows(): the own card has the header alone in the first
// section, other cards the medal strip too.
int PersonalInfoViewController::numberOfRows(ui::TableView&, int section) {
    if (section == 0)
        return isOwnCard() ? 1 : 2;
    return static_cast<int>(rows_.size());
}

double PersonalInfoViewController::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    if (path.section == 0)
        return path.row == 0 ? 95 : 74;
    const auto& row = rows_[static_cast<std::size_t>(path.row)];
    if (!row.isFavouriteButton)
        return 60;
    // The button row's height depends on the flows: with a flow list any is_expert text gives 80,
    // without one only "Y" does, so "N" gives 60.
    const bool expert = text(detail_, "is_expert") == "Y";
    return (!listsShortFlows() && expert) || (listsShortFlows() && hasMember("is_expert")) ? 80
                                                                                           : 60;
}

std::shared_ptr<ui::TableViewCell> PersonalInfoViewController::cellForRow(
    ui::TableView& table, const ui::IndexPath& path) {
    if (path.section == 0 && path.row == 0) {
        auto cell = std::make_shared<account::MinePersonCell>("Section0Row0Cell");
        // The own card names the user as the personal page does, by the
        // nickname while the directory does not list the account.
        const std::string name = host_.nameOf(TD_JID_);
        cell->mineNameLabel()->setText(isOwnCard() ? host_.app().ownDisplayName(name) : name);
        // A leading "00" is shown as a plus sign: "00852123" becomes "+852123".
        cell->mineMobileNumLabel()->setText(TD_JID_.starts_with("00") ? "+" + TD_JID_.substr(2)
                                                                     : TD_JID_);
        // The user's own picture is at hand and is set directly. Another person's goes through the
        // host, which gets a shared pointer and so can hold the view while it loads.
        if (isOwnCard())
            cell->minePicImage()->setImage(host_.app().getYouAvatar());
        else
            host_.showAvatar(
                std::static_pointer_cast<ui::ImageView>(cell->minePicImage()->shared_from_this()),
                TD_JID_);
        // Before the detail reply another person's card passes the initial level 0; applyDetail()
        // reloads the table, and with it the stars.
        cell->refreshExpertStarLevel(isOwnCard() ? -1 : expertLevel_);
        cell->setPersonDelegate(personDelegate_);
        return cell;
    }
    if (path.section == 0) {
        auto reused = table.dequeueReusableCell("PersonOtherInfoTableViewCell");
        auto strip = std::dynamic_pointer_cast<PersonOtherInfoTableViewCell>(reused);
        // Covers both an empty queue and a cell of another type, since the cast gives null for
        // each.
        if (!strip)
            strip = std::make_shared<PersonOtherInfoTableViewCell>();
        // A short medal list fills only its own slots, so a reused strip goes through
        // initMedalData() before the new list is laid out.
        strip->initMedalData();
        strip->relayoutMedalImageViewList(medalArr_);
        // Set again at each use, so a reused strip reports to this card. A medal without a
        // description still opens the screen, with nullopt as its text.
        strip->setShowMedalDescView(
            ui::whileAlive(this, [](PersonalInfoViewController& self, const std::optional<std::string>& desc) {
                self.push(std::make_shared<ExpertDesViewController>(L("勋章介绍"), desc));
            }));
        return strip;
    }
    // Made anew instead of reused, so the button, clear background or arrow of one row cannot turn
    // up in another.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Value1, "row");
    const auto& row = rows_[static_cast<std::size_t>(path.row)];
    // Only the rows that open something highlight.
    if (row.opens == PersonCardRow::Opens::Nothing)
        cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    if (row.isFavouriteButton) {
        auto button = std::make_shared<ui::Button>(
            ui::Rect{20, 18, table.bounds().width() - 40, 44});
        // An empty tag compares unequal to 1, so the title falls to the adding one; it is not
        // seen, as the button is then hidden.
        button->setTitle(L(favouriteTag_ == 1 ? "取消收藏" : "收藏"));
        button->setTitleColor(ui::Color::white());
        button->setBackgroundColor(ui::Color::rgb255(52, 200, 148));
        button->setHidden(!favouriteTag_);
        button->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { onClickSaveBtn(); });
        cell->contentView()->addSubview(button);
        cell->setBackgroundColor(ui::Color::clear());
        return cell;
    }
    cell->textLabel()->setText(row.caption);
    cell->detailTextLabel()->setText(row.value);
    if (row.disclosure)
        cell->setAccessoryType(ui::TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
}

void PersonalInfoViewController::onClickSaveBtn() {
    if (!favouriteTag_)
        return;
    host_.showWaiting(L("请稍候..."));
    // Fixed at the moment of the tap and copied into the reply, which therefore acts on the
    // request that was sent, not on what favouriteTag_ holds later.
    const bool remove = *favouriteTag_ == 1;
    // The server's answer is kept, and the waiting view ends, whether or not
    // the card is still up; only the button waits for the card.
    auto done = [host = hostForReplies(), card = ui::alive(this), remove, expert = TD_JID_, me = myPhoneNo_,
                 level = expertLevel_](const Json& reply, const foundation::Status& error) {
        host->endWaiting();
        // Success needs both a good transport and a status of "0". On a failure the tag, the
        // button and the shared favourites stay as they are.
        if (!error.isOk() || text(reply, "status") != "0") {
            host->alert(L("温馨提示"), failureText(reply, error), L("确认"));
            return;
        }
        // Updated before the card is looked up, so the stored favourites follow the server even
        // when the card has gone.
        auto& shared = SingletonSharedData::instance();
        if (remove) {
            host->toast(L("取消收藏成功"));
            shared.removeFavoriteExpert(expert, me);
        } else {
            host->toast(L("收藏成功"));
            // A level below 1 is stored as an empty text: 0 and -1 give "", 3 gives "3".
            shared.addFavoriteExpert(
                expert, me, Json{{"mobile", expert}, {"ICR", level < 1 ? std::string() : std::to_string(level)}});
        }
        auto self = card.lock();
        if (!self)
            return;
        // The tag turns to the opposite state, and the reload gives the button its new title.
        self->favouriteTag_ = remove ? 0 : 1;
        if (self->table_)
            self->table_->reloadData();
    };
    // Both requests share one reply handler; the captured flag tells it which of them was sent.
    if (remove)
        host_.delTopContact(TD_JID_, done);
    else
        host_.addTopContact(TD_JID_, done);
}

// Reached by a long press on the header, through HeaderDelegate. The copy drops a leading "00"
// without adding a plus sign: the header shows "+852123" for "00852123", the pasteboard gets
// "852123".
void PersonalInfoViewController::longPressCopy() {
    host_.copyToPasteboard(TD_JID_.starts_with("00") ? TD_JID_.substr(2) : TD_JID_);
    host_.toast(L("手机号码已复制"));
}

}  // namespace experts
