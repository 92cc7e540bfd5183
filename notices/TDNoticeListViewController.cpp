/*
 * Lists the user's notices and keeps them as JSON records in noticeArray_, which the table reads
 * directly. A load replaces that array, while opening a notice or hearing that one was read
 * elsewhere changes READ_STATUS inside it; the cells derive picture and colours from that member
 * each time they are filled. isLoading_ is raised when a request starts and lowered by the reply,
 * and meanwhile pull gestures are ignored. loadView must have made the table before viewDidLoad
 * connects it.
 */
#include "notices/TDNoticeListViewController.h"

#include <algorithm>
#include <cmath>

#include "app/MySingleton.h"
#include "notices/TDNoticeDetailViewController.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/JsonRecords.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace notices {

using foundation::Json;
using foundation::jsonMemberTextOr;
using ui::Color;

namespace {

// Registration, dequeuing and the cell's own constructor all use this identifier and must agree.
constexpr const char* kCellId = "NoticeCell";
constexpr const char* kBusy = "当前服务器繁忙或网络异常,请稍后再试!";
// Used both to lay out the time label and to fit its font, so the two cannot drift apart.
constexpr double kTimeWidth = 100;
constexpr double kTimeFontSize = 16;
// Fitting stops here even if the text is still too wide.
constexpr double kSmallestTimeFontSize = 9;

// Only the text "0" counts as unread; any other value is treated as read.
bool isUnread(const Json& record) {
    return jsonMemberTextOr(record, "READ_STATUS") == "0";
}

}  // namespace

// Creates and attaches the parts once per cell. Frames come from layoutSubviews and contents from
// fill, so a reused cell needs no new views.
TDNoticeTableViewCell::TDNoticeTableViewCell() : ui::TableViewCell(Style::Default, kCellId) {
    noticeImageView_ = std::make_shared<ui::ImageView>();
    noticeImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    noticeTimerLb_ = std::make_shared<ui::Label>();
    noticeTimerLb_->setFont(ui::Font::system(kTimeFontSize));
    noticeTimerLb_->setTextAlignment(ui::TextAlignment::Right);
    noticeTitleLb_ = std::make_shared<ui::Label>();
    noticeTitleLb_->setFont(ui::Font::system(18));
    noticeDetailLb_ = std::make_shared<ui::Label>();
    noticeDetailLb_->setFont(ui::Font::system(16));
    noticeDetailLb_->setTextAlignment(ui::TextAlignment::Left);
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             noticeImageView_, noticeTimerLb_, noticeTitleLb_, noticeDetailLb_})
        contentView()->addSubview(v);
}

void TDNoticeTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Rect b = contentView()->bounds();
    // In a row of 55 points the mark sits at y = 5 and the detail line at y = 30, exactly where
    // the title and time end.
    noticeImageView_->setFrame({5, (b.height() - 45) / 2, 45, 45});
    // The time keeps its 100 points and the title has everything left of it.
    noticeTimerLb_->setFrame({b.width() - 10 - kTimeWidth, 5, kTimeWidth, 25});
    // On a 375 point row the time starts at 265 and the title gets 210. Below 165 points the
    // difference would turn negative, hence the floor of 0.
    noticeTitleLb_->setFrame({55, 5, std::max(0.0, noticeTimerLb_->frame().x() - 55), 25});
    noticeDetailLb_->setFrame({55, b.height() - 5 - 20, b.width() - 10 - 55, 20});
}

// Cells are reused, so everything that varies between notices is set in both directions here; a
// property set only for unread rows would linger on a read one.
void TDNoticeTableViewCell::fill(const Json& record) {
    noticeTitleLb_->setText(foundation::jsonMemberString(record, "TITLE").value_or(""));
    const std::string time = jsonMemberTextOr(record, "PUBLISH_TIME");
    noticeTimerLb_->setText(time);
    // A day fits the time's width at 16 points; a whole date and time is
    // drawn smaller, so that it still shows whole in the same width.
    double size = kTimeFontSize;
    // Goes from 16 down to 9 in half-point steps, at most 14 of them. A text measuring 160 points
    // wide at size 16 ends at about size 10. Halves are exact in a double, so the loop meets 9
    // without overshooting.
    while (size > kSmallestTimeFontSize &&
           ui::TextMeasurer::current().size(time, ui::Font::system(size)).width > kTimeWidth)
        size -= 0.5;
    // Set even when nothing shrank, because the cell may still carry the small font of its
    // previous record.
    noticeTimerLb_->setFont(ui::Font::system(size));
    noticeDetailLb_->setText(foundation::jsonMemberString(record, "NOTICE_CONTENT").value_or(""));
    setNeedsLayout();
    const bool unread = isUnread(record);
    const char* name = unread ? "noticeunread.png" : "noticehasread.png";
    const ui::Image mark = media::ImageResources::shared().imageNamed(name);
    noticeImageView_->setImage(mark);
    // Without the app's pictures a dot tells unread (green) from read (grey).
    noticeImageView_->setBackgroundColor(
        !mark.isNull() ? Color::clear() : unread ? Color::rgb255(44, 196, 144) : Color::white(0.85));
    // 22.5 is half of the 45 point side and turns the square into a circle; 0 undoes that on a
    // reused cell once there is a picture.
    noticeImageView_->setCornerRadius(mark.isNull() ? 22.5 : 0);
    const Color text = unread ? Color::black() : Color::lightGray();
    for (const auto& l : {noticeTitleLb_, noticeTimerLb_, noticeDetailLb_})
        l->setTextColor(text);
}

TDNoticeListViewController::TDNoticeListViewController(NoticeContext context)
    : context_(context.resolved()) {}

void TDNoticeListViewController::loadView() {
    const ui::Rect bounds = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(bounds);
    root->setBackgroundColor(Color::white());
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // The root and the table both stretch with their parent, so this size is only the starting
    // one.
    noticeTableView_ = std::make_shared<ui::TableView>(
        ui::Rect{0, 0, bounds.width(), bounds.height() - 64}, ui::TableView::Style::Plain);
    noticeTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                          ui::Autoresizing::FlexibleHeight);
    noticeTableView_->registerCellFactory(kCellId,
                                          [] { return std::make_shared<TDNoticeTableViewCell>(); });
    noticeTableView_->setTableFooterView(std::make_shared<ui::View>());
    root->addSubview(noticeTableView_);
    setView(root);
}

TDNoticeListViewController::~TDNoticeListViewController() {
    // The observer was registered under this pointer and has to be removed before the address
    // becomes invalid.
    if (context_.center)
        context_.center->removeObserver(this);
}

void TDNoticeListViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    noticeTableView_->setDataSource(this);
    noticeTableView_->setDelegate(this);
    // Starts before refreshView_ exists, which is why the reply handler tests that pointer before
    // ending the refresh.
    loadNoticeData();
    // A notice read elsewhere (the older list's detail) is read here too.
    context_.center->addObserver(
        this, kNoticeRead, ui::alive(this).bind([](TDNoticeListViewController& s, const foundation::Notification& n) {
            s.markRead(jsonMemberTextOr(n.userInfo, "ID"));
        }));

    setTitle("通知公告");
    auto weak = ui::alive(this);
    // Shared by the handlers below, so that none of them keeps the screen alive.
    auto self = [weak] { return weak.lock(); };
    if (context_.backButton)
        context_.backButton(*this, [self] {
            if (auto s = self())
                s->backFirstPageAction();
        });
    std::vector<std::shared_ptr<ui::BarButtonItem>> right;
    // The two list factories are looked at only here, so they must be set before the view loads
    // for their buttons to appear.
    if (makeBulletinList)
        right.push_back(std::make_shared<ui::BarButtonItem>(
            "公告", ui::BarButtonItem::Style::Plain, [self](ui::BarButtonItem&) {
                if (auto s = self())
                    s->openBulletins();
            }));
    if (makeOlderNoticeList)
        right.push_back(std::make_shared<ui::BarButtonItem>(
            "往期", ui::BarButtonItem::Style::Plain, [self](ui::BarButtonItem&) {
                if (auto s = self())
                    s->openOlderNotices();
            }));
    if (!right.empty())
        navigationItem().setRightBarButtonItems(right);
    refreshView_ = std::make_shared<PullRefreshView>();
    refreshView_->bodyColor = Color::lightGray();
    refreshView_->skinColor = Color::white();
    refreshView_->lineWidth = 1;
    refreshView_->shadowColor = Color::black();
    refreshView_->attachTo(*noticeTableView_);
    // loadNoticeData does not itself refuse a second call, so the check against overlapping loads
    // is made here.
    refreshView_->onPull = [self] {
        if (auto s = self(); s && !s->isLoading_)
            s->loadNoticeData();
    };
}

void TDNoticeListViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // didSelectRow changes the record without touching its row; this reload is what greys it on
    // return from the detail screen.
    noticeTableView_->reloadData();
}

void TDNoticeListViewController::loadNoticeData() {
    isLoading_ = true;
    auto weak = ui::alive(this);
    context_.server->noticeList(
        context_.app->getUserMobile(), "1",
        [weak](const Json& reply, const foundation::Status& error) {
            auto s = weak.lock();
            if (!s)
                return;
            // Done before the reply is judged, so the pull indicator also stops on failure. If two
            // requests overlap, the first reply lowers the flag and the second skips this block.
            if (s->isLoading_) {
                s->isLoading_ = false;
                if (s->refreshView_)
                    s->refreshView_->endRefreshing();
            }
            const net::ReplyVerdict verdict = net::checkReply(reply, error);
            // A failed load shows an alert and leaves the rows already on screen as they were.
            if (!verdict.ok()) {
                s->context_.alert(verdict.message(net::kNetworkFailureText, kBusy), "确认");
                return;
            }
            // Every member of a notice is a text but its pictures; a bent
            // member is left out rather than shown.
            const Json list =
                foundation::jsonTextRecords(foundation::jsonMemberArray(reply, "list"), {"PIC_URL"});
            // The records are replaced as a whole, so the server's read states take over from
            // marks made locally. An empty list leaves the earlier rows in place.
            if (!list.empty()) {
                s->noticeArray_ = list;
                s->noticeTableView_->reloadData();
            }
        });
}

// Works on the loaded records only and sends nothing to the server. An empty id names no notice
// and is ignored.
void TDNoticeListViewController::markRead(const std::string& id) {
    if (id.empty() || !noticeArray_.is_array())
        return;
    // Does not stop at the first match, so every record with this ID is marked. Records already
    // read are skipped, which avoids redrawing their rows.
    for (std::size_t row = 0; row < noticeArray_.size(); ++row) {
        Json& record = noticeArray_[row];
        if (!record.is_object() || jsonMemberTextOr(record, "ID") != id || !isUnread(record))
            continue;
        record["READ_STATUS"] = "1";
        // The table is missing until loadView has run; the changed record is then simply drawn
        // read at the first fill.
        if (noticeTableView_)
            noticeTableView_->reloadRows({ui::IndexPath{0, static_cast<int>(row)}}, ui::RowAnimation::None);
    }
}

void TDNoticeListViewController::backFirstPageAction() {
    // Posted before closing, and whether or not a notice was opened.
    context_.center->post(kNewNoticeMessage);
    // When the list sits in a navigation controller, that controller is what was presented, so it
    // is the one to dismiss.
    if (auto* nav = navigationController())
        nav->dismissViewController(true);
    else
        dismissViewController(true);
}

void TDNoticeListViewController::openBulletins() {
    // The factory is tested again because it is a public member that may have been cleared since
    // the button was made; a null screen is ignored by the callee.
    presentInItsNavigation(makeBulletinList ? makeBulletinList() : nullptr);
}

void TDNoticeListViewController::openOlderNotices() {
    presentInItsNavigation(makeOlderNoticeList ? makeOlderNoticeList() : nullptr);
}

void TDNoticeListViewController::presentInItsNavigation(std::shared_ptr<ui::ViewController> screen) {
    if (!screen)
        return;
    // The screen becomes the root of its own navigation controller, which is styled before it is
    // shown so that it appears with its final look.
    auto nav = std::make_shared<ui::NavigationController>(std::move(screen));
    if (context_.styleNavigation)
        context_.styleNavigation(*nav);
    presentViewController(nav, true);
}

// The section is ignored: all notices are in section 0, the one markRead also reloads.
int TDNoticeListViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(noticeArray_.size());
}

std::shared_ptr<ui::TableViewCell> TDNoticeListViewController::cellForRow(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<TDNoticeTableViewCell>(
        table.dequeueReusableCell(kCellId, path));
    // The cast gives null if the table hands back nothing or another kind of cell; a new one is
    // then made so that fill has a valid target.
    if (!cell)
        cell = std::make_shared<TDNoticeTableViewCell>();
    cell->fill(foundation::jsonElement(noticeArray_, std::size_t(path.row)));
    return cell;
}

void TDNoticeListViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    // Comes before the range check, so the highlight goes away even when the row no longer has a
    // record.
    table.deselectRow(path, true);
    if (path.row < 0 || std::size_t(path.row) >= noticeArray_.size())
        return;
    Json& record = noticeArray_[std::size_t(path.row)];
    Json info = {{"ID", jsonMemberTextOr(record, "ID")}};
    // The old state must be read before it is overwritten. On a first tap the record turns to "1"
    // while the detail screen gets "0" and so sends the read record; on a second tap it gets "1"
    // and sends nothing.
    if (isUnread(record)) {
        // Assigning by key needs an object, so a record of another kind is left as it is.
        if (record.is_object())
            record["READ_STATUS"] = "1";
        info["readStatus"] = "0";
    } else {
        info["readStatus"] = "1";
    }
    // Entry type "1" tells the detail screen that it was pushed, so its back button pops to this
    // list.
    auto detail = std::make_shared<TDNoticeDetailViewController>(std::move(info), "1", context_);
    if (auto* nav = navigationController())
        nav->pushViewController(detail, true);
}

void TDNoticeListViewController::scrollViewDidScroll(ui::ScrollView& list) {
    // Scrolling is not passed on during a load, so a drag cannot start another pull; the same
    // holds for the end of a drag below.
    if (refreshView_ && !isLoading_)
        refreshView_->scrollViewDidScroll(list);
}

void TDNoticeListViewController::scrollViewWillEndDragging(ui::ScrollView& list, ui::Point,
                                                           ui::Point* target) {
    if (refreshView_ && !isLoading_)
        refreshView_->scrollViewWillEndDragging(list, target);
}

}  // namespace notices
