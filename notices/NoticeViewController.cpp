/*
 * Keeps the server's announcements in one JSON array, shows them as table rows and opens a detail
 * screen for a tapped one. Loading the view creates the table; viewDidLoad then connects it,
 * empties the array and sends the request. A good reply replaces the array and reloads the table.
 * Row count, heights, cells and taps read that same array, so a change to it needs a reload to
 * keep rows and data in step. The callbacks hold the controller weakly, so a late one finds it
 * gone and does nothing.
 */
#include "notices/NoticeViewController.h"

#include "app/MySingleton.h"
#include "notices/NoticeCell.h"
#include "notices/TDNoticeDetailVController.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace notices {

using foundation::Json;
using foundation::jsonMemberTextOr;

NoticeViewController::NoticeViewController(NoticeContext context) : context_(context.resolved()) {}

void NoticeViewController::loadView() {
    const ui::Rect bounds = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(bounds);
    root->setBackgroundColor(ui::Color::white());
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    noticeListtable_ = std::make_shared<ui::TableView>(bounds, ui::TableView::Style::Plain);
    noticeListtable_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                          ui::Autoresizing::FlexibleHeight);
    noticeListtable_->setTableFooterView(std::make_shared<ui::View>());
    root->addSubview(noticeListtable_);
    setView(root);
}

void NoticeViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    initView();
    initData();
    // Nothing else would ask: the list is asked for once it is there.
    requestNewNotice();
}

void NoticeViewController::initView() {
    setTitle("通知公告");
    noticeListtable_->setDataSource(this);
    noticeListtable_->setDelegate(this);
    auto weak = ui::alive(this);
    if (context_.backButton)
        context_.backButton(*this, [weak] {
            if (auto s = weak.lock())
                s->backFirstPageAction();
        });
}

void NoticeViewController::initData() {
    noticeArray_ = Json::array();
}

void NoticeViewController::requestNewNotice() {
    auto weak = ui::alive(this);
    context_.server->announcementList("0", "1", [weak](const Json& reply, const foundation::Status& error) {
        auto s = weak.lock();
        // error is true on success, so !error is the failed request. The status must be the text
        // "0" as well; otherwise the rows shown so far stay.
        if (!s || !error || jsonMemberTextOr(reply, "status") != "0")
            return;
        // Entries that are not objects are dropped before anything counts them, so a row number is
        // also an array index: [a, 5, b] gives two rows, with b at row 1.
        Json rows = Json::array();
        for (const Json& row : foundation::jsonMemberArray(reply, "announceList"))
            if (row.is_object())
                rows.push_back(row);
        s->noticeArray_ = std::move(rows);
        s->noticeListtable_->reloadData();
    });
}

void NoticeViewController::backFirstPageAction() {
    // When there is a navigation controller, it is what was presented, so the dismissal goes to it
    // and takes this list along.
    if (auto* nav = navigationController())
        nav->dismissViewController(true);
    else
        dismissViewController(true);
}

int NoticeViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(noticeArray_.size());
}

double NoticeViewController::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    return NoticeCell::rowHeight(*context_.app, foundation::jsonElement(noticeArray_, std::size_t(path.row)));
}

std::shared_ptr<ui::TableViewCell> NoticeViewController::cellForRow(ui::TableView& table,
                                                                    const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<NoticeCell>(table.dequeueReusableCell(NoticeCell::kIdentifier));
    if (!cell)
        cell = std::make_shared<NoticeCell>(context_.app);
    // The two filling calls take no row, so the cell must be given its row first; a reused cell
    // still has that of another announcement.
    cell->setNoticeArray(noticeArray_, std::size_t(path.row));
    cell->setCellData();
    cell->setPictureCellData();
    return cell;
}

void NoticeViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    const Json& row = foundation::jsonElement(noticeArray_, std::size_t(path.row));
    const std::string id = jsonMemberTextOr(row, "ID");
    // Without an ID the detail would have nothing to ask for, so the tap only clears the
    // selection.
    if (id.empty())
        return;
    // The list says nothing of read states: the detail's own request is the
    // reader's read record.
    auto detail = std::make_shared<TDNoticeDetailVController>(context_);
    detail->setNoticeInfo({{"ID", id}, {"readStatus", "1"}});
    detail->setType("1");
    if (auto* nav = navigationController())
        nav->pushViewController(detail, true);
}

}  // namespace notices
