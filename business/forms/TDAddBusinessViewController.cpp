/*
 * Shows the stored detail of a first-service business opportunity as read-only table rows, on a
 * main form and on a second page of further information. One request fetches the detail. Its reply
 * is kept, turned into label rows by position, and drawn when the table reloads. The main form
 * hands the kept detail to the second page, which rebuilds its own rows on each appearance and
 * sends no request. Both pages share the helpers that configure a cell and open an overlong value.
 * Row positions carry meaning throughout, so the value lists, heights, separators and tap handling
 * must be changed together.
 */
#include "business/forms/TDAddBusinessViewController.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "business/BusinessRooms.h"
#include "business/BusinessServer.h"
#include "business/forms/TDBaseInfoCell.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/NavigationBarStyle.h"

namespace business {

using foundation::Json;
using foundation::localizedString;

namespace {

// Index of the last of the eleven basic rows, the one that opens the further information.
// TDBaseInfoCell tests for the same row 10 on its own to show the arrow, so moving this row means
// changing both places.
constexpr int kMoreRow = 10;

// Gives an empty string for a null detail or where the member yields no text. It serves coded
// members, whose result goes through choiceText or flagText before it is shown.
std::string text(const Json* detail, const char* key) {
    return detail ? foundation::jsonMemberTextOr(*detail, key, "") : std::string();
}

// For values shown as they are: a null detail, or a member that yields no text, becomes "无" rather
// than a blank.
std::string plain(const Json* detail, const char* key) {
    const auto value = detail ? foundation::jsonMemberText(*detail, key) : std::nullopt;
    return value ? *value : std::string("无");
}

// Pairs rows and values by index and stops at the shorter list, so a surplus on either side is
// ignored: 11 rows with 10 values leave row 10 as it was. Only infoContent changes, so a value in
// the wrong place appears under another row's name without any error.
void fill(LabelRows& rows, const std::vector<std::string>& values) {
    for (std::size_t i = 0; i < rows.size() && i < values.size(); ++i)
        rows[i].infoContent = values[i];
}

// The shared cell set-up of both pages. The path and isNeed let the cell recognise the description
// and arrow rows. The line flag decides whether the separator under the row is drawn.
std::shared_ptr<ui::TableViewCell> formCell(ui::TableView& table, const LabelRow& row,
                                            const ui::IndexPath& path, double height, bool isNeed,
                                            bool line) {
    auto cell = std::dynamic_pointer_cast<TDBaseInfoCell>(table.dequeueReusableCell(TDBaseInfoCell::getIdentifier()));
    if (!cell)
        cell = std::make_shared<TDBaseInfoCell>();
    // The frame and busType must be set before setProjectForCell, which picks its views by busType
    // and ends by laying them out against the current bounds.
    cell->setFrame({0, 0, table.bounds().width(), height});
    cell->busType = kFirstService;
    cell->setProjectForCell(row, path, isNeed);
    // Set on every use in both directions, because setProjectForCell leaves the line alone and a
    // recycled cell would keep the previous row's state.
    cell->lineView()->setHidden(!line);
    return cell;
}

// Opens the row's whole text when it does not fit beside its label.
void openWholeText(ui::ViewController& screen, const BusinessFormContext& context, ui::TableView& table,
                   const ui::IndexPath& path, const LabelRow& row) {
    // The cell itself is needed because the fit is measured against its present width. With no
    // such cell, a value that fits, or no makeTextScreen in the context, the tap does nothing.
    auto* cell = dynamic_cast<TDBaseInfoCell*>(table.cellForRow(path));
    if (!cell || !cell->getCanPush(row) || !context.makeTextScreen)
        return;
    auto page = context.makeTextScreen(row.infoContent, row.infoName);
    if (auto* nav = screen.navigationController(); nav && page)
        nav->pushViewController(std::move(page), true);
}

}  // namespace

// Builds the rows in two steps: names first, then values by position. With no detail it returns
// after the names, which lets the form show its labels before the reply arrives.
FirstServiceRows firstServiceRows(const Json* d) {
    const TDBusiness& t = TDBusiness::instance();
    FirstServiceRows rows;
    // These two rows go in front of the ones TDBusiness supplies, so its first row lands at index
    // 2 and takes the third value below, CUSTOMER_NAME.
    rows.infoAry = {{"商机编号", ""}, {"人员属地", ""}};
    for (const LabelRow& row : t.getInfoAry())
        rows.infoAry.push_back(row);
    rows.typeAry = t.getBusItemType();
    rows.needAry = t.getNeedAry();
    if (!d)
        return rows;
    // The order must follow the row order exactly. BUSINESS_DESC is fifth and so lands on row 4,
    // the tall row. The closing empty string belongs to row 10, which opens a page and has no
    // value of its own.
    fill(rows.infoAry, {plain(d, "BUSINESS_TITILE"), plain(d, "CREATE_DEPT"), plain(d, "CUSTOMER_NAME"),
                        plain(d, "BUSINESS_NAME"), plain(d, "BUSINESS_DESC"), plain(d, "VIP_CARD_NUMBER"),
                        plain(d, "EXPECT_CONTRACT_VALIDITY"), plain(d, "CUSTOMER_ADDRESS"),
                        plain(d, "CUSTOMER_CONTACT"), plain(d, "CUSTOMER_PHONE"), ""});
    fill(rows.typeAry, {choiceText(t.getItemType(), text(d, "PRO_BUSINESS_TYPES")),
                        choiceText(t.getIsimportance(), text(d, "HOW_IMPORTANT"))});
    fill(rows.needAry, {flagText(text(d, "IS_SUPPORT"), "是", "否"),
                        choiceText(t.getBusType(), text(d, "BUSINESS_TYPES")),
                        flagText(text(d, "BUSINESS_ACTION"), "售前", "售中"), plain(d, "NEED_SUP_DEPT"),
                        plain(d, "REMARK")});
    return rows;
}

// Unlike firstServiceRows this has no early return: with a null detail the plain members still
// become "无", and the coded ones are looked up with an empty string.
LabelRows otherBusinessRows(const Json* d) {
    const TDBusiness& t = TDBusiness::instance();
    LabelRows rows = t.getMoreInfoAry({});
    fill(rows, {plain(d, "SALESMAN_CODE"), plain(d, "CREATE_PHONE"), plain(d, "CUSTOMER_MANAGER"),
                choiceText(t.getServerType(), text(d, "CUSTOMER_INDUSTRY_TYPES")),
                plain(d, "CUSTOMER_EMPLOYEES"), plain(d, "COMPETITIVE_INFO"),
                plain(d, "EXPECTED_START_TIME"), plain(d, "CUSTOMER_BUDGET"),
                flagText(text(d, "IS_BID"), "是", "否"), plain(d, "EXPECT_BUSINESS_NUM"),
                plain(d, "PRO_INVESTMENT"), choiceText(t.getBusRanage(), text(d, "COVERAGE_AREA")),
                choiceText(t.getPersonType(), text(d, "CONTACT_TYPE")), plain(d, "CONTACT_PHONE")});
    return rows;
}

// ----- The first service's form -----

TDAddBusinessViewController::TDAddBusinessViewController(BusinessFormContext context)
    : BusinessFormScreen(std::move(context)) {}

// The request goes last because its callback reloads the table and resets the buttons, so the
// screen should be built by then.
void TDAddBusinessViewController::loadView() {
    auto root = makeRootView();
    setView(root);
    buildShowScreen(root);
    getBusinessDetail();
}

std::string TDAddBusinessViewController::stateOfDetail(const Json& detail) const {
    return foundation::jsonMemberTextOr(detail, "BUSINESS_STATUS", "");
}

// The callback captures nothing and works on the screen it is handed. The unchecked static_cast
// holds only as long as request passes back the screen that made the call.
void TDAddBusinessViewController::getBusinessDetail() {
    request(BusinessServer::Call::kHdBusinessDetails, Json{{"business_id", businessId}}, "加载中",
            [](BusinessFormScreen& screen, const Json& reply) {
                auto& self = static_cast<TDAddBusinessViewController&>(screen);
                self.setInfoDic(reply);
                // The rows must be replaced before reloadData, since the table reads its counts
                // and cells from rows_ through section().
                self.rows_ = firstServiceRows(&reply);
                self.table_->reloadData();
                self.resetMessBtnAndBottomBtn();
            });
}

// Any index other than 0 or 1 gives needAry, so the count in numberOfSections and the titles in
// viewForHeader must stay in step with this mapping.
const LabelRows& TDAddBusinessViewController::section(int index) const {
    return index == 0 ? rows_.infoAry : index == 1 ? rows_.typeAry : rows_.needAry;
}

int TDAddBusinessViewController::numberOfSections(ui::TableView&) { return 3; }

int TDAddBusinessViewController::numberOfRows(ui::TableView&, int s) {
    return static_cast<int>(section(s).size());
}

// Section 0, row 4 holds BUSINESS_DESC, which the cell shows in a multi-line text view, hence the
// extra height.
double TDAddBusinessViewController::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    return path.section == 0 && path.row == 4 ? 100 : 60;
}

double TDAddBusinessViewController::heightForHeader(ui::TableView&, int) { return 30; }

std::shared_ptr<ui::View> TDAddBusinessViewController::viewForHeader(ui::TableView& table, int s) {
    const double W = table.bounds().width();
    auto bar = std::make_shared<ui::View>(ui::Rect{0, 0, W, 30});
    bar->setBackgroundColor(ui::Color::rgb255(27, 168, 242));
    auto icon = std::make_shared<ui::ImageView>(ui::Rect{10, 3, 24, 24});
    icon->setImage(media::ImageResources::shared().imageNamed("ic_go_bottom"));
    bar->addSubview(icon);
    // Starts 10 points after the icon and ends 10 before the right edge: at a width of 320 it is
    // 266 wide and runs from 44 to 310.
    auto caption = std::make_shared<ui::Label>(ui::Rect{44, 5, W - 54, 20});
    caption->setFont(ui::Font::boldSystem(17));
    caption->setTextColor(ui::Color::white());
    const char* titles[] = {"商机基本信息", "商机项目类型", "支撑需求"};
    caption->setText(localizedString(titles[std::clamp(s, 0, 2)]));
    bar->addSubview(caption);
    return bar;
}

std::shared_ptr<ui::TableViewCell> TDAddBusinessViewController::cellForRow(ui::TableView& table,
                                                                          const ui::IndexPath& path) {
    const LabelRow& row = section(path.section).at(static_cast<std::size_t>(path.row));
    // The line sits at the bottom of a cell, so leaving it out closes a visual group: rows 0–4,
    // 5–8 and 9–10 in the first section, 0–3 and 4 in the third.
    const bool line = !((path.section == 0 && (path.row == 4 || path.row == 8)) ||
                        (path.section == 2 && path.row == 3));
    return formCell(table, row, path, heightForRow(table, path), true, line);
}

void TDAddBusinessViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    // Checked first, so this row never reaches the whole-text path. The new page gets the context
    // and the detail as held at the time of the tap.
    if (path.section == 0 && path.row == kMoreRow) {
        auto more = std::make_shared<TDOtherBusViewController>(context_, infoDic());
        more->setTitle(title());
        if (auto* nav = navigationController())
            nav->pushViewController(std::move(more), true);
        return;
    }
    // The CREATE_DEPT row does not react to a tap, even when its value is too long for the line.
    if (path.section == 0 && path.row == 1)
        return;
    const LabelRows& rows = section(path.section);
    if (path.row >= 0 && path.row < static_cast<int>(rows.size()))
        openWholeText(*this, context_, table, path, rows[static_cast<std::size_t>(path.row)]);
}

// ----- The further information -----

TDOtherBusViewController::TDOtherBusViewController(BusinessFormContext context,
                                                   std::optional<Json> infoDic)
    : context_(withDefaults(std::move(context))), infoDic_(std::move(infoDic)) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

// The table was given this object as data source and delegate, and being shared it may outlive the
// page, so both are cleared. It is null if loadView never ran.
TDOtherBusViewController::~TDOtherBusViewController() {
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
}

void TDOtherBusViewController::loadView() {
    auto root = makeRootView();
    setView(root);
    table_ = std::make_shared<ui::TableView>(root->bounds());
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table_->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    table_->setBackgroundColor(ui::Color::rgb255(242, 242, 242));
    table_->setDataSource(this);
    table_->setDelegate(this);
    root->addSubview(table_);
}

void TDOtherBusViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    setUpBackButton(*this, [this] {
        if (auto* nav = navigationController())
            nav->popViewController(true);
    });
    // The rows are built here, not in loadView, so the table has none until the first appearance.
    // An empty optional becomes a null pointer, which otherBusinessRows accepts.
    dataAry_ = otherBusinessRows(infoDic_ ? &*infoDic_ : nullptr);
    table_->reloadData();
}

int TDOtherBusViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(dataAry_.size());
}

double TDOtherBusViewController::heightForRow(ui::TableView&, const ui::IndexPath&) { return 60; }

std::shared_ptr<ui::TableViewCell> TDOtherBusViewController::cellForRow(ui::TableView& table,
                                                                       const ui::IndexPath& path) {
    // Leaving these lines out groups the fourteen rows as 0–1, 2–4, 5, 6–8, 9–11 and 12–13.
    const bool line = !(path.row == 1 || path.row == 4 || path.row == 5 || path.row == 8 || path.row == 11);
    // isNeed is false because rows 4 and 10 are ordinary values here. With true, the cell would
    // give them the text view and the arrow of the main form. The height passed must equal
    // heightForRow.
    return formCell(table, dataAry_.at(static_cast<std::size_t>(path.row)), path, 60, false, line);
}

void TDOtherBusViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    if (path.row >= 0 && path.row < static_cast<int>(dataAry_.size()))
        openWholeText(*this, context_, table, path, dataAry_[static_cast<std::size_t>(path.row)]);
}

}  // namespace business
