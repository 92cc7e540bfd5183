#include "questions/latest/TDMsgInfoViewController.h"

#include <cmath>

#include "app/MySingleton.h"
#include "app/avatar/AvatarLoader.h"
#include "chat/screen/cells/TDEmojiCell.h"
#include "chat/screen/cells/TDVoiceCell.h"
#include "chat/screen/core/ChatFileTransfer.h"
#include "chat/screen/core/ThumbnailFetches.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/EmptyListNote.h"
#include "ui/controls/NavigationBarStyle.h"

namespace questions {

using foundation::Json;
using foundation::jsonMemberTextOr;

namespace {

constexpr int kAvatarTag = 9001;
constexpr int kNoticeTag = 9002;
constexpr const char* kNoticeCell = "TDNoticeCell";
constexpr const char* kEmptyCell = "TDEmptyCell";

struct KindRow {
    const char* questionSubtype;
    const char* plainStyle;
    TDMsgInfoViewController::Kind kind;
};
constexpr KindRow kKinds[] = {
    {"1", "1", TDMsgInfoViewController::Kind::kText},
    {"2", "6", TDMsgInfoViewController::Kind::kEmoticon},
    {"3", "2", TDMsgInfoViewController::Kind::kPicture},
    {"4", "3", TDMsgInfoViewController::Kind::kVoice},
    {"51", "", TDMsgInfoViewController::Kind::kNotice},
    {"", "51", TDMsgInfoViewController::Kind::kEmptyNotice},
};

double screenWidth() { return ui::Screen::main().bounds().width(); }

// The notice block: its date line over the notice in a grey box.
std::shared_ptr<ui::View> drawNoticeLabel(const std::string& date, const std::string& text, double w) {
    auto block = std::make_shared<ui::View>(ui::Rect{0, 0, w - 110, 50});
    block->setTag(kNoticeTag);
    auto dateLine = std::make_shared<ui::Label>(ui::Rect{55, 0, w - 110, 17});
    dateLine->setFont(ui::Font::system(11));
    dateLine->setTextColor(ui::Color::lightGray());
    dateLine->setTextAlignment(ui::TextAlignment::Center);
    dateLine->setText(date);
    auto notice = std::make_shared<ui::Label>(ui::Rect{64, 17, w - 120, 30});
    notice->setFont(ui::Font::system(13));
    notice->setTextAlignment(ui::TextAlignment::Center);
    notice->setText(text);
    notice->setBorderColor(ui::Color::lightGray());
    notice->setBorderWidth(1);
    notice->setBackgroundColor(ui::Color::white(0.92));
    notice->setCornerRadius(5);
    notice->setClipsToBounds(true);
    block->addSubview(dateLine);
    block->addSubview(notice);
    return block;
}

}  // namespace

TDMsgInfoViewController::Kind TDMsgInfoViewController::kindOf(const Json& msg) {
    const std::string subtype = jsonMemberTextOr(msg, "TDsubtype", "");
    const bool question = !jsonMemberTextOr(msg, "TDbizid", "").empty() && !subtype.empty();
    const std::string style = jsonMemberTextOr(msg, "Style", "");
    for (const KindRow& row : kKinds) {
        const std::string_view key = question ? row.questionSubtype : row.plainStyle;
        if (!key.empty() && key == (question ? subtype : style))
            return row.kind;
    }
    return Kind::kNone;
}

double TDMsgInfoViewController::heightForString(const std::string& text, double fontSize, double width) {
    const double h = ui::TextMeasurer::current().size(text, ui::Font::system(fontSize), width).height;
    return std::max(25.0, std::ceil(h));
}

TDMsgInfoViewController::TDMsgInfoViewController(MsgInfoContext context) : context_(std::move(context)) {
    if (!context_.files.app)
        context_.files.app = &MySingleton::instance();
    if (!context_.files.files)
        context_.files.files = chatcore::managerTransfer();
    if (context_.files.pictureFolder.empty())
        context_.files.pictureFolder = context_.files.app->getImageInfoPath();
    if (!context_.store)
        context_.store = [] { return IMDBAction::instance(); };
    setExtendsUnderTopBar(false);
}

void TDMsgInfoViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 504});
    root->setBackgroundColor(ui::Color::white(0.95));
    table_ = std::make_shared<ui::TableView>(root->bounds());
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table_->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    table_->setAllowsSelection(false);
    table_->setBackgroundColor(ui::Color::white(0.95));
    table_->setDataSource(this);
    table_->setDelegate(this);
    root->addSubview(table_);
    setView(root);
}

void TDMsgInfoViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto weak = ui::alive(this);
    fetches_ = std::make_shared<chatcore::ThumbnailFetches>(chatcore::ThumbnailFetches::Outcomes{
        // The row is measured again for its picture.
        weak.bind([](TDMsgInfoViewController& self, const std::string& address) {
            self.reloadPictureRows(address, ui::RowAnimation::Fade);
        }),
        weak.bind([](TDMsgInfoViewController& self, const std::string& address) {
            self.reloadPictureRows(address, ui::RowAnimation::None);
        })});
    initView();
    auto db = context_.store();
    auto list = db ? db->TDGetUnreadMessageInfoListSelectType("new_msg") : std::nullopt;
    setMsgList(list ? std::move(*list) : Json::array());
}

void TDMsgInfoViewController::initView() {
    setTitle(foundation::localizedString("最新消息"));
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    auto weak = ui::alive(this);
    navstyle::setLeftBarButtonItem(
        navigationItem(), "RPW_back.png", "RPW_back_press.png",
        [weak] {
            if (auto self = weak.lock())
                self->backFirstPageAction();
        },
        20, 20);
}

void TDMsgInfoViewController::backFirstPageAction() {
    ui::ViewController* nav = navigationController();
    ui::ViewController& closing = nav ? *nav : *this;
    auto weak = ui::alive(this);
    closing.dismissViewController(true, [weak] {
        if (auto self = weak.lock())
            self->msgList_ = Json::array();
    });
}

void TDMsgInfoViewController::setMsgList(Json list) {
    msgList_ = list.is_array() ? std::move(list) : Json::array();
    if (table_) {
        table_->reloadData();
        controls::setEmptyListNote(*table_, foundation::localizedString("暂无最新消息"), msgList_.empty());
    }
}

void TDMsgInfoViewController::reloadPictureRows(const std::string& address,
                                                ui::RowAnimation animation) {
    if (!table_)
        return;
    std::vector<ui::IndexPath> rows;
    for (std::size_t i = 0; i < msgList_.size(); ++i)
        if (kindOf(msgList_[i]) == Kind::kPicture &&
            jsonMemberTextOr(msgList_[i], "smallImageURL", "") == address)
            rows.push_back({0, static_cast<int>(i)});
    if (!rows.empty())
        table_->reloadRows(rows, animation);
}

const Json& TDMsgInfoViewController::rowAt(int row) const {
    static const Json kNothing = Json::object();
    return row >= 0 && static_cast<std::size_t>(row) < msgList_.size() ? msgList_[std::size_t(row)] : kNothing;
}

int TDMsgInfoViewController::numberOfRows(ui::TableView&, int) { return static_cast<int>(msgList_.size()); }

double TDMsgInfoViewController::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    const Json& msg = rowAt(path.row);
    switch (kindOf(msg)) {
        case Kind::kText:
            return heightForString(jsonMemberTextOr(msg, "Message", ""), 14, screenWidth() - 130) + 55;
        case Kind::kEmoticon:
            return 190;
        case Kind::kPicture:
            return TDImageCell::rowHeight(context_.files, msg);
        case Kind::kVoice:
        case Kind::kNotice:
        case Kind::kEmptyNotice:
            return 65;
        case Kind::kNone:
            break;
    }
    return 0;
}

std::shared_ptr<ui::TableViewCell> TDMsgInfoViewController::reusedCell(
    ui::TableView& table, const std::string& identifier,
    const std::function<std::shared_ptr<ui::TableViewCell>()>& make) {
    auto cell = table.dequeueReusableCell(identifier);
    if (!cell) {
        cell = make();
        cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    }
    return cell;
}

void TDMsgInfoViewController::addAvatar(ui::TableViewCell& cell, const Json& msg, double y) {
    if (ui::View* earlier = cell.contentView()->viewWithTag(kAvatarTag))
        earlier->removeFromSuperview();
    std::string id = jsonMemberTextOr(msg, "PhoneJID", "");
    if (id.empty())
        id = jsonMemberTextOr(msg, "TDsid", "");
    if (id.empty())
        return;
    auto avatar = std::make_shared<ui::ImageView>(ui::Rect{10, y, 40, 40});
    avatar->setTag(kAvatarTag);
    avatar->setCornerRadius(4);
    avatar->setClipsToBounds(true);
    cell.contentView()->addSubview(avatar);
    context_.files.app->avatarLoader().setImageWithID(avatar, id);
}

std::shared_ptr<ui::TableViewCell> TDMsgInfoViewController::cellForRow(ui::TableView& table,
                                                                       const ui::IndexPath& path) {
    const Json& msg = rowAt(path.row);
    const std::string date = jsonMemberTextOr(msg, "Date", "");
    switch (kindOf(msg)) {
        case Kind::kText: {
            auto cell = std::static_pointer_cast<TDNewMsgCell>(
                reusedCell(table, TDNewMsgCell::kIdentifier, [] { return std::make_shared<TDNewMsgCell>(); }));
            const std::string text = jsonMemberTextOr(msg, "Message", "");
            cell->TDTextLabel()->setText(text);
            cell->beginLayout(heightForString(text, 14, screenWidth() - 130));
            cell->dateLabel()->setText(date);
            addAvatar(*cell, msg, 32);
            return cell;
        }
        case Kind::kEmoticon: {
            MySingleton* app = context_.files.app;
            auto store = context_.store;
            auto cell = std::static_pointer_cast<TDEmojiCell>(reusedCell(
                table, "TDEmojiCell", [app, store] { return std::make_shared<TDEmojiCell>(app, store); }));
            cell->setInfoDict(msg);
            cell->dateLabel()->setText(date);
            cell->showEmojiImage();
            addAvatar(*cell, msg, 25);
            return cell;
        }
        case Kind::kPicture: {
            const MsgInfoFiles files = context_.files;
            auto cell = std::static_pointer_cast<TDImageCell>(
                reusedCell(table, TDImageCell::kIdentifier, [files] { return std::make_shared<TDImageCell>(files); }));
            cell->setMsgDict(msg);
            cell->dateLabel()->setText(date);
            cell->setIndex(path.row);
            cell->setFetches(fetches_);
            cell->layoutImageCell();
            addAvatar(*cell, msg, TDImageCell::kAvatarTop);
            return cell;
        }
        case Kind::kVoice: {
            TDVoiceCell::Services services;
            services.app = context_.files.app;
            services.store = context_.store;
            services.files = context_.files.files;
            services.center = context_.center;
            auto cell = std::static_pointer_cast<TDVoiceCell>(
                reusedCell(table, "TDVoiceCell", [services] { return std::make_shared<TDVoiceCell>(services); }));
            cell->setMsgDict(msg);
            cell->layoutVoiceCell();
            cell->dateLabel()->setText(date);
            addAvatar(*cell, msg, 17);
            return cell;
        }
        case Kind::kNotice: {
            auto cell = reusedCell(table, kNoticeCell, [] {
                return std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kNoticeCell);
            });
            if (ui::View* earlier = cell->contentView()->viewWithTag(kNoticeTag))
                earlier->removeFromSuperview();
            cell->contentView()->addSubview(
                drawNoticeLabel(date, jsonMemberTextOr(msg, "Message", ""), screenWidth()));
            addAvatar(*cell, msg, 17);
            return cell;
        }
        case Kind::kEmptyNotice:
        case Kind::kNone:
            break;
    }
    return reusedCell(table, kEmptyCell, [] {
        return std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kEmptyCell);
    });
}

}  // namespace questions
