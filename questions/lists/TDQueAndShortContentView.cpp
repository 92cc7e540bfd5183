#include "questions/lists/TDQueAndShortContentView.h"

#include <cstdio>

#include "app/MySingleton.h"
#include "app/avatar/AvatarLoader.h"
#include "chat/parts/IMChatOpening.h"
#include "chat/parts/IMListCell.h"
#include "chat/parts/IMListHost.h"
#include "chat/parts/IMListViewController.h"
#include "chat/parts/TextValue.h"
#include "messaging/body/Authority.h"
#include "platform/foundation/JsonRecords.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "questions/lists/ListMerge.h"
#include "questions/lists/QuestionListServer.h"
#include "questions/lists/QuestionRoomOpening.h"
#include "store/messages/IMDBAction.h"
#include "store/messages/MessageInfo.h"
#include "ui/controls/EmptyListNote.h"
#include "ui/controls/PullRefreshView.h"

namespace questions {
namespace {

using chatparts::textOf;
using foundation::Json;

std::string text(const Json& row, std::string_view key) {
    return foundation::jsonMemberTextOr(row, key);
}

std::string L(std::string_view key) { return foundation::localizedString(key); }

std::shared_ptr<ui::ImageView> sharedImage(ui::ImageView* view) {
    return std::static_pointer_cast<ui::ImageView>(view->sharedView());
}

struct Subtitle {
    std::optional<std::string> text;
    std::optional<ui::Color> color;
};

// The last message of an expert group as its row sums it up.
Subtitle expertSubtitle(const MessageInfo& record) {
    const std::string& style = textOf(record.mStyle);
    const std::string& message = textOf(record.mMessage);
    const auto dark = ui::Color::darkGray();
    const auto brown = ui::Color::brown();
    if (style == "1" || style == "1003" || style == "4")
        return {message, dark};
    if (style == "888")
        return {message, {}};
    struct Entry {
        const char* style;
        const char* text;
        bool localised;
        ui::Color color;
    };
    static const Entry kTable[] = {
        {"0005", "[视频]", true, ui::Color::brown()},
        {"2", "[图片]", true, ui::Color::purple()},
        {"3", "[语音]", true, ui::Color::brown()},
        {"5", "[新闻]", false, ui::Color::darkGray()},
        {"6", "Emoji", true, ui::Color::red()},
        {"7", "Location", true, ui::Color::green()},
        {"8", "[闪图]", true, ui::Color::magenta()},
        {"9", "[说图]", true, ui::Color::orange()},
        {"10", "您当前使用的客户端版本过低，无法显示此信息.", true, ui::Color::darkGray()},
        {"11", "[文件]", true, ui::Color::darkGray()},
        {"12", "[群验证]", false, ui::Color::darkGray()},
        {"14", "[贴子]", false, ui::Color::blue()},
        {"15", "[贴子]", false, ui::Color::blue()},
        {"21", "[贴子]", false, ui::Color::blue()},
        {"101", "[群视频]", true, ui::Color::blue()},
        {"16", "[音乐]", true, ui::Color::purple()},
        {"19", "[名片]", true, ui::Color::gray()},
        {"20", "[分享]", true, ui::Color::gray()},
        {"27", "[分享]", true, ui::Color::gray()},
        {"22", "[抖动]", true, brown},
    };
    for (const Entry& e : kTable) {
        if (style == e.style)
            return {e.localised ? L(e.text) : std::string(e.text), e.color};
    }
    return {L("未识别信息."), {}};
}

}  // namespace

ListPageContext withDefaults(ListPageContext context) {
    if (!context.app)
        context.app = &MySingleton::instance();
    if (!context.store)
        context.store = [] { return IMDBAction::instance(); };
    if (!context.server)
        context.server = makeAppQuestionListServer();
    if (!context.center)
        context.center = &foundation::NotificationCenter::defaultCenter();
    return context;
}

std::string spTagOfKind(int kind) {
    switch (kind) {
        case kOpenQuestions:
        case kOpenExpertGroups:
        case kOpenShortProcesses:
            return "0";
        case kClosedQuestions:
        case kClosedExpertGroups:
        case kClosedShortProcesses:
            return "1";
        default:
            return "";
    }
}

namespace {

// What an empty page says, by kind: the page's own words.
std::string emptyPageText(int kind) {
    switch (kind) {
        case kOpenQuestions:
            return foundation::localizedString("暂无未结案的问题");
        case kClosedQuestions:
            return foundation::localizedString("暂无已结案的问题");
        case kOpenExpertGroups:
            return foundation::localizedString("暂无进行中的专家群");
        case kClosedExpertGroups:
            return foundation::localizedString("暂无已关闭的专家群");
        case kOpenShortProcesses:
            return foundation::localizedString("暂无未结案的短流程");
        case kClosedShortProcesses:
            return foundation::localizedString("暂无已结案的短流程");
        default:
            return {};
    }
}

}  // namespace

void placeListPage(bool refresh, std::vector<Json> rows, std::vector<Json>& list,
                   ui::TableView& table, std::int64_t& nextPage) {
    if (refresh) {
        nextPage = 2;
        list = std::move(rows);
        table.reloadData();
        return;
    }
    ++nextPage;
    const int from = static_cast<int>(list.size());
    for (auto& row : rows)
        list.push_back(std::move(row));
    std::vector<ui::IndexPath> paths;
    for (int i = from; i < static_cast<int>(list.size()); ++i)
        paths.push_back({0, i});
    table.beginUpdates();
    table.insertRows(paths, ui::RowAnimation::Fade);
    table.endUpdates();
}

std::vector<Json> rowsOfListReply(int kind, const Json& reply) {
    std::vector<Json> rows;
    if (!reply.is_object())
        return rows;
    const bool groups = kind == kOpenExpertGroups || kind == kClosedExpertGroups;
    const Json& list = foundation::jsonMemberArray(reply, groups ? "result" : "sp_info_list");
    // The servers send every member of a row as a text; a row keeps no
    // other, so a bent member is neither shown nor cached.
    for (const Json& entry : foundation::jsonTextRecords(list)) {
        if (groups && (text(entry, "CREATEOR").empty() || text(entry, "GROUP_ID").empty()))
            continue;
        if ((kind == kOpenQuestions || kind == kClosedQuestions) &&
            (text(entry, "question_id").empty() || text(entry, "question_status").empty()))
            continue;
        rows.push_back(entry);
    }
    return rows;
}

std::shared_ptr<TDQueAndShortContentView> TDQueAndShortContentView::loadFromLayout(
    ListPageContext context) {
    std::shared_ptr<TDQueAndShortContentView> page(new TDQueAndShortContentView(std::move(context)));
    page->tableView_->setDataSource(page.get());
    page->tableView_->setDelegate(page.get());
    return page;
}

TDQueAndShortContentView::TDQueAndShortContentView(ListPageContext context)
    : ui::View(ui::Rect{0, 0, 320, 455}),
      context_(withDefaults(std::move(context))),
      footer_([this] { loadListDataByType(Load::kLoadMore); }) {
    setBackgroundColor(ui::Color::rgb255(242, 242, 242));
    tableView_ = std::make_shared<ui::TableView>(bounds());
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
    tableView_->setRowHeight(kRowHeight);
    addSubview(tableView_);
    footer_.attachTo(*tableView_);
}

TDQueAndShortContentView::~TDQueAndShortContentView() {
    lifetime_.end();
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

MySingleton& TDQueAndShortContentView::app() const { return *context_.app; }
std::shared_ptr<IMDBAction> TDQueAndShortContentView::store() const { return context_.store(); }
bool TDQueAndShortContentView::isExpertGroupPage() const {
    return msgListType_ == kOpenExpertGroups || msgListType_ == kClosedExpertGroups;
}
bool TDQueAndShortContentView::isQuestionPage() const {
    return msgListType_ == kOpenQuestions || msgListType_ == kClosedQuestions;
}
bool TDQueAndShortContentView::isShortProcessPage() const {
    return msgListType_ == kOpenShortProcesses || msgListType_ == kClosedShortProcesses;
}

void TDQueAndShortContentView::initWithMsgListType(int kind, ui::ViewController& supVC) {
    msgListType_ = kind;
    supVC_ = &supVC;
    if (auto* host = supVC.view())
        setFrame({0, 0, host->bounds().width(), host->bounds().height()});
    if (isQuestionPage()) {
        const Json cached = app().getCacheQuestionBlogListByType(kind);
        dataList_.clear();
        for (const Json& row : foundation::jsonTextRecords(cached))
            dataList_.push_back(row);
    }
    refreshView_ = std::make_shared<PullRefreshView>();
    refreshView_->bodyColor = ui::Color::lightGray();
    refreshView_->skinColor = ui::Color::white();
    refreshView_->lineWidth = 1;
    refreshView_->shadowColor = ui::Color::black();
    refreshView_->attachTo(*tableView_);
    const auto alive = lifetime_.of(this);
    refreshView_->onPull = alive.bind([](TDQueAndShortContentView& self) {
        if (!self.isLoading_)
            self.loadListDataByType(Load::kRefresh);
    });
    if (isQuestionPage())
        reloadTableView();
    else if (isExpertGroupPage())
        createMemberDic();
    loadListDataByType(Load::kRefresh);
}

void TDQueAndShortContentView::refreshDataList() { loadListDataByType(Load::kRefresh); }

void TDQueAndShortContentView::loadListDataByType(Load type) {
    if (spTagOfKind(msgListType_).empty())
        return;
    std::int64_t page = 1;
    if (type == Load::kRefresh) {
        // A refresh overtakes a running load-more, never another refresh.
        if (isLoading_ && loadingType_ == Load::kRefresh)
            return;
    } else {
        if (isLoading_ || !haveMoreData_)
            return;
        footer_.beginLoading();
        page = currentPage_;
    }
    setAlbumIsLoading(true);
    loadingType_ = type;
    sendRequest(type, page);
}

void TDQueAndShortContentView::sendRequest(Load type, std::int64_t page) {
    const std::uint64_t serial = ++requestSerial_;
    const std::string pageText = std::to_string(page);
    const std::string tag = spTagOfKind(msgListType_);
    auto weak = ui::alive(this);
    auto reply = [weak, type, serial](const Json& result, const foundation::Status& error) {
        if (auto self = weak.lock())
            self->handleReply(type, serial, result, error);
    };
    if (isQuestionPage())
        context_.server->queryMyQuestions(pageText, tag, std::move(reply));
    else if (isExpertGroupPage())
        context_.server->queryExpertGroups(pageText, tag, std::move(reply));
    else
        context_.server->queryMyShortProcesses(pageText, tag, std::move(reply));
}

void TDQueAndShortContentView::handleReply(Load type, std::uint64_t request, const Json& reply,
                                           const foundation::Status& error) {
    if (request != requestSerial_)
        return;  // overtaken by a refresh
    if (!error.isOk() || !reply.is_object() || text(reply, "status") != "0") {
        setAlbumIsLoading(false);
        finishLoad(type);
        // An empty page that could not be loaded says so, not that it is empty.
        controls::setEmptyListNote(*tableView_, foundation::localizedString("加载失败，请下拉刷新重试"),
                                   dataList_.empty());
        return;
    }
    if (isExpertGroupPage())
        haveMoreData_ = foundation::jsonMemberArray(reply, "result").size() == kPageSize;
    else
        haveMoreData_ = text(reply, "is_last_page") != "1";
    std::vector<Json> rows = rowsOfListReply(msgListType_, reply);
    dealWithByInfoList(rows);
    placeListPage(type == Load::kRefresh, std::move(rows), dataList_, *tableView_, currentPage_);
    controls::setEmptyListNote(*tableView_, emptyPageText(msgListType_), dataList_.empty());
    setAlbumIsLoading(false);
    finishLoad(type);
}

void TDQueAndShortContentView::setAlbumIsLoading(bool loading) { isLoading_ = loading; }

void TDQueAndShortContentView::finishLoad(Load type) {
    if (type == Load::kRefresh && refreshView_)
        refreshView_->endRefreshing();
    // Also after a refresh that overtook a load-more: the footer stops waiting.
    footer_.endLoading(haveMoreData_);
}

void TDQueAndShortContentView::dealWithByInfoList(std::vector<Json>& rows) {
    if (isExpertGroupPage()) {
        for (Json& row : rows)
            mergeExpertGroupRow(row);
        return;
    }
    auto db = store();
    if (db)
        unreadSum_ = mergeUnreadCounts(msgListType_, rows, *db);
    if (db && msgListType_ == kOpenQuestions && context_.setUpQuestionRoom) {
        const auto known = [&](const std::string& room) {
            return roomsSetUp_.count(room) > 0 || db->isHaveJIDInTable4(room);
        };
        for (const QuestionRoom& room : unknownOwnQuestionRooms(rows, app().getUserMobile(), known)) {
            roomsSetUp_.insert(room.roomId);
            context_.setUpQuestionRoom(room);
        }
    }
    if (isShortProcessPage()) {
        const std::string myName = app().nameFromDBMobile(app().getUserMobile());
        for (Json& row : rows)
            row["myName"] = myName;
    }
}

void TDQueAndShortContentView::mergeExpertGroupRow(Json& row) {
    auto db = store();
    const std::string jid = text(row, "GROUP_ID");
    MessageInfo record =
        db ? db->GetOneQueListInfoByModeAndJID(std::string("room"), jid) : MessageInfo{};
    record = repairRoomMessageInfo(std::move(record), jid);
    if (!messaging::authority::roomIdNamesOwner(jid)) {
        row["Look"] = "0";
        record.mLook = std::string("0");
    } else {
        row["Look"] = textOf(record.mLook);
    }
    groupInfo_[jid] = std::move(record);
}

MessageInfo TDQueAndShortContentView::repairRoomMessageInfo(MessageInfo record,
                                                            const std::string& roomJid) {
    if (textOf(record.mStyle) != "0")
        return record;
    auto db = store();
    record.mRoomJID = roomJid;
    record.mMode = std::string("room");
    record.mPhoneJID = db ? db->getroomsubject(roomJid) : std::string("kovara");
    record.mStyle = std::string("1");
    if (db)
        memberDic_[roomJid] = db->getRoomMemberAndRole(roomJid);
    return record;
}

void TDQueAndShortContentView::createMemberDic() {
    auto db = store();
    const Json members = db ? db->getRoomMemberAndRoleForIMListVC() : Json::object();
    memberDic_ = members.is_object() ? members : Json::object();
}

std::int64_t TDQueAndShortContentView::reloadTableView() {
    unreadSum_ = 0;
    dealWithByInfoList(dataList_);
    tableView_->reloadData();
    return isQuestionPage() ? unreadSum_ : 0;
}

void TDQueAndShortContentView::reloadTableView(const std::string& roomJid) {
    if (isQuestionPage()) {
        reloadTableView();
        return;
    }
    if (!isExpertGroupPage())
        return;
    for (std::size_t i = 0; i < dataList_.size(); ++i) {
        if (text(dataList_[i], "GROUP_ID") != roomJid)
            continue;
        mergeExpertGroupRow(dataList_[i]);
        auto db = store();
        if (db && textOf(groupInfo_[roomJid].mMode) == "room")
            memberDic_[roomJid] = db->getRoomMemberAndRole(roomJid);
        tableView_->reloadRows({{0, static_cast<int>(i)}}, ui::RowAnimation::Fade);
        return;
    }
}

void TDQueAndShortContentView::cacheMsgList() {
    if (!isQuestionPage())
        return;
    Json rows = Json::array();
    for (const Json& row : dataList_)
        rows.push_back(row);
    app().cacheQuestionListBlogByArray(rows, msgListType_);
}

// ----- Table -----

int TDQueAndShortContentView::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(dataList_.size());
}

double TDQueAndShortContentView::heightForRow(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> TDQueAndShortContentView::cellForRow(ui::TableView& table,
                                                                        const ui::IndexPath& path) {
    const Json& row = dataList_.at(static_cast<std::size_t>(path.row));
    if (isExpertGroupPage())
        return expertCell(table, row);
    auto cell = std::dynamic_pointer_cast<TDShortProCell>(
        table.dequeueReusableCell(TDShortProCell::kReuseIdentifier));
    if (!cell)
        cell = std::make_shared<TDShortProCell>(app().avatarLoader());
    cell->setFrame({0, 0, table.bounds().width(), kRowHeight});
    cell->setCellInfo(row, msgListType_);
    return cell;
}

std::shared_ptr<ui::TableViewCell> TDQueAndShortContentView::expertCell(ui::TableView& table,
                                                                        const Json& row) {
    auto cell = std::dynamic_pointer_cast<IMListCell>(table.dequeueReusableCell("ExpertListCell"));
    if (!cell) {
        cell = std::make_shared<IMListCell>("ExpertListCell");
        cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::Blue);
        cell->contentView()->setBackgroundColor(ui::Color::clear());
    }
    const std::string jid = text(row, "GROUP_ID");
    const MessageInfo& record = groupInfo_[jid];
    const std::string& mode = textOf(record.mMode);
    if (mode == "chat") {
        auto* avatar = cell->avatarImageView(1);
        avatar->setHidden(false);
        avatar->setFrame({10, 10, 45, 45});
        for (int i = 2; i <= 4; ++i)
            cell->avatarImageView(i)->setHidden(true);
        cell->labelTitle()->setText(app().nameFromDBMobile(textOf(record.mPhoneJID)));
        app().setImage(sharedImage(avatar), textOf(record.mPhoneJID));
        cell->labelNum()->setText("");
    } else if (mode == "room") {
        const std::string title = text(row, "TITLE");
        cell->labelTitle()->setText(title.empty() ? textOf(record.mPhoneJID) : title);
        layoutCellRoomView(*cell, textOf(record.mRoomJID));
        cell->labelNum()->setText(textOf(record.mNum));
    } else if (mode == "gs") {
        layoutCellRoomView(*cell, textOf(record.mPhoneJID));
        cell->labelTitle()->setText(textOf(record.mRoomJID));
        cell->labelNum()->setText(textOf(record.mNum));
    }
    cell->videoConfIcon()->setHidden(true);
    cell->interPhoneIcon()->setHidden(true);
    cell->showBadge(std::string_view(textOf(record.mLook)));
    cell->labelTime()->setHidden(false);
    const std::string created = text(row, "CREATE_TIME");
    cell->labelTime()->setText(IMListViewController::getListCellDate(created.empty() ? textOf(record.mDate) : created));
    cell->tanhaoIcon()->setHidden(true);
    ui::Rect subtitleFrame = cell->labelSubtitle()->frame();
    subtitleFrame.origin.x = 63;
    cell->labelSubtitle()->setFrame(subtitleFrame);
    const Subtitle subtitle = expertSubtitle(record);
    if (subtitle.text)
        cell->labelSubtitle()->setText(*subtitle.text);
    if (subtitle.color)
        cell->labelSubtitle()->setTextColor(*subtitle.color);
    // The name and the count beside it are placed by their texts.
    cell->setNeedsLayout();
    return cell;
}

void TDQueAndShortContentView::layoutCellRoomView(IMListCell& cell, const std::string& roomKey) {
    Json members = foundation::jsonMemberArray(memberDic_, roomKey);
    if (members.empty()) {
        if (auto db = store()) {
            Json read = db->getRoomMemberAndRole(roomKey);
            if (read.is_array() && !read.empty()) {
                memberDic_[roomKey] = read;
                members = read;
            }
        }
    }
    const std::size_t n = members.size();
    if (n <= 1) {
        auto* avatar = cell.avatarImageView(1);
        avatar->setHidden(false);
        avatar->setFrame({10, 10, 45, 45});
        app().avatarLoader().setImageWithID(sharedImage(avatar), "IMListGroupAvatar");
        for (int i = 2; i <= 4; ++i)
            cell.avatarImageView(i)->setHidden(true);
        return;
    }
    static const ui::Point two[] = {{13, 24}, {34, 24}};
    static const ui::Point three[] = {{13, 13}, {34, 13}, {24, 34}};
    static const ui::Point four[] = {{13, 13}, {34, 13}, {13, 34}, {34, 34}};
    const ui::Point* places = n == 2 ? two : n == 3 ? three : four;
    for (int i = 1; i <= 4; ++i) {
        auto* avatar = cell.avatarImageView(i);
        const auto index = static_cast<std::size_t>(i - 1);
        if (index >= n || index >= 4) {
            avatar->setHidden(true);
            continue;
        }
        avatar->setHidden(false);
        avatar->setFrame({places[index].x, places[index].y, 18, 18});
        app().avatarLoader().setImageWithID(sharedImage(avatar),
                                            text(members[index], "memberJid"));
    }
}

void TDQueAndShortContentView::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    // One screen over the list: a double tap, or a tap while one slides in,
    // opens nothing more.
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= dataList_.size() || hasPushedScreen())
        return;
    const Json row = dataList_[static_cast<std::size_t>(path.row)];
    if (isQuestionPage()) {
        const std::string order = text(row, "is_busi_order");
        const std::int64_t status = chatparts::integerValue(std::string_view(text(row, "question_status")));
        if (order != "1") {
            if (context_.makeQuestionDetail)
                pushScreen(context_.makeQuestionDetail(row), false);
            else
                openQuestionChat(row);
        } else if (status < 2) {
            if (context_.makeBusinessDetail)
                pushScreen(context_.makeBusinessDetail(text(row, "question_id")), true);
        } else {
            gotoICTIMInfoViewWithInfo(row);
        }
    } else if (isExpertGroupPage()) {
        gotoIMInfoView(text(row, "GROUP_ID"), "room", text(row, "TITLE"));
    } else if (isShortProcessPage()) {
        if (context_.makeShortProStatus)
            pushScreen(context_.makeShortProStatus(row), false);
    }
}

bool TDQueAndShortContentView::hasPushedScreen() const {
    // The host may itself be pushed (from the questions tab): what counts is
    // whether something already covers it.
    auto* nav = supVC_ ? supVC_->navigationController() : nullptr;
    return !nav || nav->topViewController() != supVC_;
}

void TDQueAndShortContentView::pushScreen(const std::shared_ptr<ui::ViewController>& screen,
                                          bool hideTabBar) {
    auto* nav = supVC_ ? supVC_->navigationController() : nullptr;
    if (!screen || !nav)
        return;
    if (hideTabBar)
        screen->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(screen, true);
}

void TDQueAndShortContentView::markRead(const std::string& jid, const std::string& mode) {
    if (auto db = store())
        markRoomRead(app(), *db, jid, mode);
}

void TDQueAndShortContentView::gotoIMInfoView(const std::string& jid, const std::string& defaultMode,
                                              const std::string& defaultTitle) {
    if (hasPushedScreen())
        return;  // one chat over the list at a time
    auto db = store();
    MessageInfo record = db ? db->GetOneQueListInfoByModeAndJID(defaultMode, jid) : MessageInfo{};
    // The store answers a missing conversation with kind "0".
    std::string mode = textOf(record.mMode);
    if (textOf(record.mStyle) == "0" || !db)
        mode = defaultMode;
    if (mode == "chat" && textOf(record.mPhoneJID) == "901")
        return;
    IMChatOpening opening;
    opening.imViewType = IMChatOpening::kExpertGroup;
    opening.isRateExpert = msgListType_ == kOpenExpertGroups || mode == "chat";
    opening.imMode = mode;
    opening.imJID = jid;
    opening.myAvatar = app().getYouAvatar();
    opening.imComeFrom = "IM";
    opening.queId = textOf(record.mQueId);
    opening.isShowQuestionMsg = false;
    if (mode == "chat") {
        opening.otherName = app().nameFromDBMobile(textOf(record.mPhoneJID));
    } else if (mode == "room") {
        std::string name = defaultTitle;
        if (name.empty() && db)
            name = db->getroomsubject(jid);
        if (name == "kovara")
            name = defaultTitle;
        opening.otherName = name;
    } else if (mode == "gs") {
        opening.otherName = textOf(record.mRoomJID);
    }
    markRead(jid, mode);
    IMListHost* host = imListHost();
    if (auto chat = host ? host->makeChatScreen(opening) : nullptr)
        pushScreen(chat, false);
}

void TDQueAndShortContentView::openQuestionChat(const Json& row) {
    const auto opening = questionChatOpening(app(), row);
    if (!opening || hasPushedScreen())
        return;
    markRead(opening->imJID, "room");
    IMListHost* host = imListHost();
    if (auto chat = host ? host->makeChatScreen(*opening) : nullptr)
        pushScreen(chat, false);
}

void TDQueAndShortContentView::gotoICTIMInfoViewWithInfo(const Json& row) {
    if (hasPushedScreen() || !context_.makeProjectRoom)
        return;
    const auto opening = ProjectRoomOpening::fromQuestionRow(row, app().getUserMobile());
    if (!opening.opensRoom())
        return;
    auto room = context_.makeProjectRoom(opening);
    if (!room)
        return;
    markRead(opening.imJID, "room");
    pushScreen(std::move(room), false);
}

void TDQueAndShortContentView::scrollViewDidScroll(ui::ScrollView& list) {
    if (refreshView_ && !isLoading_)
        refreshView_->scrollViewDidScroll(list);
    footer_.scrollViewDidScroll(list);
}

void TDQueAndShortContentView::scrollViewWillEndDragging(ui::ScrollView& list, ui::Point,
                                                         ui::Point* target) {
    if (refreshView_ && !isLoading_)
        refreshView_->scrollViewWillEndDragging(list, target);
}

void TDQueAndShortContentView::layoutSubviews() {
    ui::View::layoutSubviews();
    tableView_->setFrame(bounds());
    if (refreshView_)
        refreshView_->setWidth(bounds().width());
}

}  // namespace questions
