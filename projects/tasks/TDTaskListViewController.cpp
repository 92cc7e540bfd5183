/*
 * Fetches the tasks of one circle and shows them in a table that mixes two kinds of rows.
 * `loadTasks` replaces `dataAry_` and reloads the table, which then asks this object for row
 * count, heights and cells, all read from that same array. `isBusinessTask` decides the kind for
 * height, cell and tapped detail alike, so these three must keep using the same test.
 */
#include "projects/tasks/TDTaskListViewController.h"

#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "projects/ProjectTexts.h"
#include "projects/cells/TDNPTaskCell.h"
#include "projects/cells/TDTaskTableViewCell.h"
#include "projects/tasks/TDNPTaskDetailViewController.h"
#include "projects/tasks/TDTaskDetailViewController.h"
#include "ui/controls/NavigationBarStyle.h"

namespace projects {

using foundation::Json;

namespace {

// Tasks whose `TASK_TYPE` is not "2" are handled as ordinary ones, so an unknown type still gets a
// row and a detail.
bool isBusinessTask(const Json& task) {
    return memberText(task, "TASK_TYPE") == "2";
}

}  // namespace

TDTaskListViewController::TDTaskListViewController(ProjectContext context, std::string itemId)
    : context_(context.resolved()), itemid_(std::move(itemId)) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

void TDTaskListViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::rgb255(239, 239, 239));
    table_ = std::make_shared<ui::TableView>(view()->bounds());
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table_->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    table_->setBackgroundColor(ui::Color::rgb255(239, 239, 239));
    // The table gets its rows and its taps from this object, which is why the row methods below
    // must cope with an empty `dataAry_` until the first reply arrives.
    table_->setDataSource(this);
    table_->setDelegate(this);
    view()->addSubview(table_);
}

void TDTaskListViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    setTitle(foundation::localizedString("任务列表"));
    installBackButton(*this);
    loadTasks();
}

void TDTaskListViewController::loadTasks() {
    ProjectPrompts prompts(*context_.app);
    prompts.waitingStart("加载中...");
    // The reply may come after the user has left the list. The prompts use the separately captured
    // app and still run, while the rows are touched only if the weakly held screen is alive.
    context_.server->taskList(Json{{"circle_id", itemid_}, {"type", "A"}},
                              [app = context_.app, screen = ui::alive(this)](const Json& reply,
                                                                            const foundation::Status& error) {
                                  ProjectPrompts prompts(*app);
                                  // Returning here keeps the rows of the last successful load, so
                                  // a failed refresh does not empty the list.
                                  if (!prompts.replied(reply, error, "desc"))
                                      return;
                                  auto self = screen.lock();
                                  if (!self)
                                      return;
                                  // The array is replaced as a whole, not appended to, because
                                  // this runs again on each appearance and would otherwise list
                                  // the tasks twice. The tasks are copied, so the rows do not
                                  // depend on the reply living on.
                                  self->dataAry_.clear();
                                  for (const Json& task : foundation::jsonMemberArray(reply, "TASKLIST"))
                                      self->dataAry_.push_back(task);
                                  // A load may finish before `viewDidLoad` has made the table; the
                                  // tasks are then kept in `dataAry_` for it.
                                  if (self->table_)
                                      self->table_->reloadData();
                              });
}

int TDTaskListViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(dataAry_.size());
}

double TDTaskListViewController::heightForRow(ui::TableView& table, const ui::IndexPath& path) {
    // A row outside the array gets height 0, and `cellForRow` gives a plain empty cell for it, so
    // an outdated index never reads past the end.
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= dataAry_.size())
        return 0;
    const Json& task = dataAry_[static_cast<std::size_t>(path.row)];
    // Business rows share one fixed height. An ordinary row is measured from its task and the
    // table width, so its height can differ from row to row.
    return isBusinessTask(task) ? TDNPTaskCell::kListRowHeight
                                : TDTaskTableViewCell::getCellHeightFrom(task, table.bounds().width());
}

std::shared_ptr<ui::TableViewCell> TDTaskListViewController::cellForRow(ui::TableView& table,
                                                                       const ui::IndexPath& path) {
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= dataAry_.size())
        return std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "cell");
    const Json& task = dataAry_[static_cast<std::size_t>(path.row)];
    // The height comes from `heightForRow`, so the cell is laid out in the same size the table
    // reserves for the row.
    const ui::Rect frame{0, 0, table.bounds().width(), heightForRow(table, path)};
    if (isBusinessTask(task)) {
        // The cast gives null both when no cell is waiting for reuse and when the cell is of
        // another class; a new one is made in either case. A reused cell still carries its former
        // task, so frame and contents are set again each time.
        auto cell = std::dynamic_pointer_cast<TDNPTaskCell>(table.dequeueReusableCell(TDNPTaskCell::getIdentifier()));
        if (!cell)
            cell = std::make_shared<TDNPTaskCell>();
        cell->setFrame(frame);
        cell->setProjectForTaskCell(task);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<TDTaskTableViewCell>(
        table.dequeueReusableCell(TDTaskTableViewCell::getIdentifier()));
    if (!cell)
        cell = std::make_shared<TDTaskTableViewCell>();
    cell->setFrame(frame);
    cell->setProjectForView(task, path.row);
    return cell;
}

void TDTaskListViewController::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= dataAry_.size())
        return;
    const Json& task = dataAry_[static_cast<std::size_t>(path.row)];
    // Without a navigation controller there is nowhere to push the detail, and the tap does
    // nothing.
    auto* nav = navigationController();
    if (!nav)
        return;
    const std::string taskId = memberText(task, "TASK_ID");
    // The list passes "" because it does not know the stage. The ordinary detail gets the circle
    // id instead, which it sends with its operations and compares with incoming notices.
    if (isBusinessTask(task))
        nav->pushViewController(std::make_shared<TDNPTaskDetailViewController>(context_, taskId, ""), true);
    else
        nav->pushViewController(std::make_shared<TDTaskDetailViewController>(context_, taskId, itemid_), true);
}

}  // namespace projects
