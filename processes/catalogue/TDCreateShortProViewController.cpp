/*
 * Fetches a catalogue of categories and processes, shows it as rows that open and close, and leads
 * from a chosen row to its description or to the ask screen. The two tables share one data source
 * and delegate, which tells them apart by tag and reads nodeList_ or searchResultList_, so a
 * changed list must be followed by the matching table update. Node cells send no requests
 * themselves: cellForRow gives them callbacks into the screen. A favourite change runs from the
 * button to the server, then on success to the button, the catalogue and a notification that
 * refreshes the main row.
 */
#include "processes/catalogue/TDCreateShortProViewController.h"

#include "app/MySingleton.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextView.h"
#include "processes/ProcessServer.h"
#include "ui/controls/NavigationBarStyle.h"

namespace processes {

using foundation::Json;
using ui::Color;
using ui::Rect;

namespace {

// The 36-point logo at y 15 leaves 15 points below it, so it sits centred in 66. The other fixed y
// offsets depend on this height too, such as 17 + 32 + 17 for the button.
constexpr double kRowHeight = 66;
constexpr double kGroupRowHeight = 44;
const Color kGreen = Color::rgb255(52, 200, 148);
const Color kExpandedBackground = Color::rgb255(240, 240, 240);
// The row layout's places.
constexpr double kLogoStartX = 15;
// The x positions and the name width are for a row 320 points wide; layoutSubviews adds the
// difference for other widths.
constexpr double kNameStartX = 60;
constexpr double kNameWidth = 200;
constexpr double kStarStartX = 262;

ui::Image picture(const char* name) {
    return media::ImageResources::shared().imageNamed(name);
}

// Without a prompts object the message is dropped silently, so no caller may rely on the user
// having seen it.
void hintAlert(MySingleton& app, const std::string& message) {
    AlertRequest alert;
    alert.message = message;
    alert.cancelButton = foundation::localizedString("确定");
    if (auto prompts = app.userPrompts())
        prompts->showAlert(alert, nullptr);
}

// The screen's navigation item receives the action, so callers capture the screen weakly; a strong
// capture could keep the screen alive through its own button.
void installBack(ui::ViewController& screen, std::function<void()> action) {
    navstyle::setLeftBarButtonItem(screen.navigationItem(), "RPW_back.png", "RPW_back_press.png",
                                   std::move(action), 20, 20);
}

// Dismisses the presentation when the screen is its root, else pops it.
void leave(ui::ViewController& screen) {
    // Three cases: with two or more screens on the stack this one pops; with one there is nothing
    // beneath to return to, so the whole navigation controller is dismissed; with no navigation
    // controller the screen dismisses itself.
    auto* nav = screen.navigationController();
    if (nav && nav->viewControllers().size() > 1)
        nav->popViewController(true);
    else if (nav)
        nav->dismissViewController(true);
    else
        screen.dismissViewController(true);
}

}  // namespace

// ----- Rows -----

TDCreateShortProNodeListCell::TDCreateShortProNodeListCell(std::string reuseIdentifier)
    : ui::TableViewCell(Style::Default, std::move(reuseIdentifier)) {
    setSelectionStyle(SelectionStyle::None);
    cellContentView_ = std::make_shared<ui::View>();
    logoImageView_ = std::make_shared<ui::ImageView>(Rect{kLogoStartX, 15, 36, 36});
    logoImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    // Image views commonly ignore touches by default, and the tap recognizer below needs them.
    logoImageView_->setUserInteractionEnabled(true);
    // Bound in the constructor: the handles come from the cell's lifetime.
    const auto alive = lifetime_.of(this);
    logoImageView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(alive.bind(
        [](TDCreateShortProNodeListCell& self, ui::GestureRecognizer&) { self.tapLogoAction(); })));
    nameLabel_ = std::make_shared<ui::Label>(Rect{kNameStartX, 0, kNameWidth, kRowHeight});
    nameLabel_->setFont(ui::Font::system(16));
    startImageView_ = std::make_shared<ui::ImageView>(Rect{kStarStartX, 23, 20, 20});
    // The arrow and the favourite button overlap at the right edge (290 to 304 lies within 275 to
    // 307), so setNodeInfo shows one and hides the other.
    dirImageView_ = std::make_shared<ui::ImageView>(Rect{290, 27, 14, 12});
    rightBtn_ = std::make_shared<ui::Button>(Rect{275, 17, 32, 32});
    rightBtn_->addAction(ui::ControlEvent::TouchUpInside,
                         alive.bind([](TDCreateShortProNodeListCell& self, ui::Control&) {
                             self.rightBtnAction();
                         }));
    for (auto v : std::initializer_list<std::shared_ptr<ui::View>>{
             logoImageView_, nameLabel_, startImageView_, dirImageView_, rightBtn_})
        cellContentView_->addSubview(v);
    contentView()->addSubview(cellContentView_);
}

// Reads isSearch, so that must be set first, as cellForRow does. A null node is stored but leaves
// the previous node's pictures and text in place; the tap handlers and the layout then do nothing
// with it.
void TDCreateShortProNodeListCell::setNodeInfo(NodePtr node) {
    node_ = std::move(node);
    if (!node_)
        return;
    const ShortProNode& n = *node_;
    nameLabel_->setText(n.nodeName);
    // Cells are reused, so the star is hidden first and shown again further down just for rows
    // that earn it. Both branches below set the visibility of arrow and button for the same
    // reason.
    startImageView_->setHidden(true);
    if (n.type == ShortProNode::Type::kCategory) {
        rightBtn_->setHidden(true);
        dirImageView_->setHidden(false);
        // A node carries separate open flags for the two tables, so opening it in the search
        // results does not change how the main tree draws it.
        const bool expanded = isSearch ? n.isSExpanded : n.isExpanded;
        cellContentView_->setBackgroundColor(expanded ? kExpandedBackground : Color::white());
        nameLabel_->setTextColor(expanded ? kGreen : Color::black());
        // An open category has one icon whatever its usercount; a closed one has a different icon
        // for a count above zero than for zero.
        logoImageView_->setImage(picture(expanded                ? "TDShortProDirIcon.png"
                                         : n.usercount > 0       ? "TDShortProDirIconUn.png"
                                                                 : "TDShortProDirIconUn_0.png"));
        dirImageView_->setImage(picture(expanded ? "TD_FindExpert_Department_Up.png"
                                                 : "TD_FindExpert_Department_Down.png"));
    } else {
        dirImageView_->setHidden(true);
        logoImageView_->setImage(picture("TDShortProEntIcon.png"));
        cellContentView_->setBackgroundColor(Color::white());
        nameLabel_->setTextColor(Color::black());
        rightBtn_->setHidden(false);
        // A missing isFav counts as not favourite, and so does any value other than "1".
        const bool fav = n.isFav.value_or("") == "1";
        rightBtn_->setBackgroundImage(picture(fav ? "TDShortProFav.png" : "TDShortProUnFav.png"));
        // The tag is the button's state: rightBtnAction reads it to decide whether the next press
        // adds or removes. It must change together with the picture.
        rightBtn_->setTag(fav ? 1 : 0);
    }
    // The search table reuses the two favourite pictures as stars: level "3" gets the
    // filled-favourite image, "2" the other one, and any other level keeps the star hidden.
    if (isSearch && (n.searchLevel == "3" || n.searchLevel == "2")) {
        startImageView_->setHidden(false);
        startImageView_->setImage(
            picture(n.searchLevel == "3" ? "TDShortProFav.png" : "TDShortProUnFav.png"));
    }
    setNeedsLayout();
}

// Computes the frames from the current bounds, replacing those set in the constructor, so a row
// follows the table's width and its node's depth.
void TDCreateShortProNodeListCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const Rect b = bounds();
    cellContentView_->setFrame({0, 0, b.width(), b.height()});
    contentView()->bringSubviewToFront(cellContentView_.get());
    if (!node_)
        return;
    // Depth adds 10 points a level and stops at 20, so a node at level 5 is indented like one at
    // level 2. A negative level counts as 0.
    const int indent = std::clamp(node_->showLevel, 0, 2) * 10;
    // Taking the indent off the width keeps the name's right edge fixed. In a row 375 wide at
    // level 1 the width is 200 + 55 - 10 = 245, so the name runs from 70 to 315 and ends 15 points
    // before the button at 330.
    double width = kNameWidth + b.width() - 320 - indent;
    if (isSearch && (node_->searchLevel == "3" || node_->searchLevel == "2"))
        width -= 42;
    logoImageView_->setFrame({kLogoStartX + indent, 15, 36, 36});
    nameLabel_->setFrame({kNameStartX + indent, 0, width, b.height()});
    startImageView_->setFrame({kStarStartX + b.width() - 320 - 30, 23, 20, 20});
    dirImageView_->setFrame({b.width() - 30, 27, 14, 12});
    rightBtn_->setFrame({b.width() - 45, 17, 32, 32});
}

// The logo opens a description without choosing the row: processes and categories have separate
// callbacks, and other node types are ignored.
void TDCreateShortProNodeListCell::tapLogoAction() {
    if (!node_)
        return;
    if (node_->type == ShortProNode::Type::kProcess) {
        if (handleShowShortProDetailEvent)
            handleShowShortProDetailEvent(node_->nodeId, node_->nodeName);
    } else if (node_->type == ShortProNode::Type::kCategory) {
        if (handleDirectoryDetailEvent)
            handleDirectoryDetailEvent(node_->nodeId, node_->nodeName);
    }
}

// Asks for the opposite of the current state: tag 1 sends "0", tag 0 sends "1". Nothing on the
// button changes until the request reports success, so a failed one needs no undoing.
void TDCreateShortProNodeListCell::rightBtnAction() {
    if (!node_ || !updateFavourite)
        return;
    const bool removing = rightBtn_->tag() == 1;
    const std::string code = node_->nodeId;
    updateFavourite(
        code, removing ? "0" : "1",
        lifetime_.bind(this, [removing, code](TDCreateShortProNodeListCell& self, bool ok) {
            if (!ok)
                return;
            self.rightBtn_->setBackgroundImage(
                picture(removing ? "TDShortProUnFav.png" : "TDShortProFav.png"));
            self.rightBtn_->setTag(removing ? 0 : 1);
            // Passes the new flag on to the owner of the data, since the cell changes its button
            // but not the node. The screen's callback writes it into the catalogue.
            if (self.handleUpdateFavStatusEvent)
                self.handleUpdateFavStatusEvent(code, removing ? "0" : "1");
        }));
}

TDVirtualDeptTableViewCell::TDVirtualDeptTableViewCell(std::string reuseIdentifier)
    : ui::TableViewCell(Style::Default, std::move(reuseIdentifier)) {
    setSelectionStyle(SelectionStyle::None);
    cellContentView_ = std::make_shared<ui::View>();
    nameLabel_ = std::make_shared<ui::Label>(Rect{40, 0, 220, kGroupRowHeight});
    nameLabel_->setFont(ui::Font::system(15));
    dirImageView_ = std::make_shared<ui::ImageView>(Rect{290, 16, 14, 12});
    cellContentView_->addSubview(nameLabel_);
    cellContentView_->addSubview(dirImageView_);
    contentView()->addSubview(cellContentView_);
}

// Sets the whole open or closed look at once, since a reused cell may still carry the other
// state's colour and arrow.
void TDVirtualDeptTableViewCell::updateViewsStatusByShow(bool shown) {
    nameLabel_->setTextColor(shown ? kGreen : Color::lightGray());
    dirImageView_->setImage(
        picture(shown ? "TD_FindExpert_Department_Up.png" : "TD_FindExpert_Department_Down.png"));
    cellContentView_->setBackgroundColor(shown ? kExpandedBackground : Color::white());
}

void TDVirtualDeptTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    cellContentView_->setFrame({0, 0, bounds().width(), bounds().height()});
    // Keeps the arrow 30 points from the right edge at any width; 16 + 12 + 16 centres it in a
    // group row of 44.
    dirImageView_->setFrame({bounds().width() - 30, 16, 14, 12});
}

// ----- The catalogue screen -----

TDCreateShortProViewController::TDCreateShortProViewController(CatalogueContext context)
    : context_(std::move(context)) {
    setExtendsUnderTopBar(false);
    // Fills the gaps in the given context so that later code can use app, center and server
    // without null checks. makeAskScreen gets no default, so its users test it first.
    if (!context_.app)
        context_.app = &MySingleton::instance();
    if (!context_.center)
        context_.center = &foundation::NotificationCenter::defaultCenter();
    if (!context_.server)
        context_.server = ProcessServer::jsonRpc();
}

TDCreateShortProViewController::~TDCreateShortProViewController() {
    // The centre is held by raw pointer and used here, so it has to outlive the screen.
    context_.center->removeObserver(this);
}

void TDCreateShortProViewController::loadView() {
    auto root = std::make_shared<ui::View>(Rect{0, 0, 320, 504});
    root->setBackgroundColor(Color::white());
    searchBar_ = std::make_shared<ui::SearchBar>(Rect{0, 0, 320, ui::SearchBar::kHeight});
    searchBar_->setPlaceholder(foundation::localizedString("搜索流程名称或描述"));
    searchBar_->setDelegate(this);
    root->addSubview(searchBar_);
    // Both tables take the same area under the search bar. The search table is added second and so
    // covers the main one when it is shown.
    const Rect below{0, ui::SearchBar::kHeight, 320, 504 - ui::SearchBar::kHeight};
    tableView_ = std::make_shared<ui::TableView>(below);
    searchTableView_ = std::make_shared<ui::TableView>(below);
    // The tag is what the shared callbacks use to pick the list. The main table must not carry the
    // same value, or it would show the search results.
    searchTableView_->setTag(kSearchTableTag);
    searchTableView_->setHidden(true);
    for (auto& table : {tableView_, searchTableView_}) {
        table->setDataSource(this);
        table->setDelegate(this);
        table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        root->addSubview(table);
    }
    searchBar_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    // Added after the tables so that it is drawn above them; viewWillAppear centres it from the
    // view's size at that time.
    loadingActivityView_ = std::make_shared<ui::ActivityIndicatorView>();
    root->addSubview(loadingActivityView_);
    setView(root);
}

void TDCreateShortProViewController::viewDidLoad() {
    // Drops an earlier registration first, so running this twice does not handle one notification
    // twice.
    context_.center->removeObserver(this, kUpdateFavStatus);
    auto weak = ui::alive(this);
    context_.center->addObserver(this, kUpdateFavStatus, [weak](const foundation::Notification& n) {
        if (auto s = weak.lock())
            s->updateFavStatus(n.object);
    });
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    installBack(*this, [weak] {
        if (auto s = weak.lock())
            std::static_pointer_cast<TDCreateShortProViewController>(s)->backAction();
    });
    // Comes after loadView has made the table and the spinner, both of which the load touches at
    // once.
    loadNodeListData();
}

void TDCreateShortProViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    const Rect b = view()->bounds();
    loadingActivityView_->setCenter({b.width() / 2, b.height() / 2});
}

void TDCreateShortProViewController::backAction() {
    leave(*this);
}

void TDCreateShortProViewController::hint(const std::string& message) {
    hintAlert(*context_.app, message);
}

// Hides the table behind the spinner, asks the server, builds the tree on a background queue and
// installs it on the main one. Both failure paths and the success path go through finish, so
// loading_ and the spinner do not stay on after a reply.
void TDCreateShortProViewController::loadNodeListData() {
    tableView_->setHidden(true);
    loadingActivityView_->startAnimating();
    loading_ = true;
    auto weak = ui::alive(this);
    context_.server->catalogue([weak](const Json& reply, const foundation::Status& error) {
        auto s = weak.lock();
        if (!s)
            return;
        auto finish = [s] {
            s->loading_ = false;
            s->loadingActivityView_->stopAnimating();
            s->tableView_->setHidden(false);
        };
        // The transport error is tested before the reply is read, as the reply may then hold
        // nothing usable.
        if (!error.isOk()) {
            finish();
            s->hint(foundation::localizedString("短流程目录同步失败，请检查网络设置，或联系系统管理人员。"));
            return;
        }
        // A reply without a status reads as "" and is therefore treated as a failure. The server's
        // own desc is shown if it has one, else a general message.
        if (foundation::jsonMemberTextOr(reply, "status", "") != "0") {
            finish();
            std::string desc = foundation::jsonMemberString(reply, "desc").value_or("");
            if (desc.empty())
                desc = foundation::localizedString(
                    "服务器或网络异常,无法同步短流程信息。请稍后再试，或联系系统管理人员。");
            s->hint(desc);
            return;
        }
        // Built off the main queue from the reply alone, installed here.
        auto results = std::make_shared<Json>(foundation::jsonMember(reply, "results"));
        // The results sit in a shared object of their own, so the background work does not depend
        // on the reply lasting beyond this callback.
        foundation::DispatchQueue::global()->async([weak, results, finish] {
            auto built = std::make_shared<ShortProCatalogue>(ShortProCatalogue::fromResults(*results));
            foundation::DispatchQueue::main()->async([weak, built, finish] {
                auto s = weak.lock();
                if (!s)
                    return;
                // The catalogue goes in first because firstNodes is read from it. Replacing it and
                // nodeList_ in one main-queue step keeps the tables from seeing a new catalogue
                // with old rows.
                s->catalogue_ = std::move(*built);
                s->nodeList_ = s->catalogue_.firstNodes();
                finish();
                s->tableView_->reloadData();
            });
        });
    });
}

int TDCreateShortProViewController::numberOfRows(ui::TableView& table, int) {
    return static_cast<int>((table.tag() == kSearchTableTag ? searchResultList_ : nodeList_).size());
}

double TDCreateShortProViewController::heightForRow(ui::TableView& table, const ui::IndexPath& path) {
    const NodeList& list = table.tag() == kSearchTableTag ? searchResultList_ : nodeList_;
    // An index outside the list gets the ordinary row height instead of reading past the end.
    if (path.row < 0 || path.row >= static_cast<int>(list.size()))
        return kRowHeight;
    return list[path.row]->type == ShortProNode::Type::kGroup ? kGroupRowHeight : kRowHeight;
}

std::shared_ptr<ui::TableViewCell> TDCreateShortProViewController::cellForRow(
    ui::TableView& table, const ui::IndexPath& path) {
    const bool search = table.tag() == kSearchTableTag;
    const NodeList& list = search ? searchResultList_ : nodeList_;
    const NodePtr node = list.at(static_cast<std::size_t>(path.row));
    // Group rows have their own cell class and identifier; the cast gives null when no cell is
    // waiting for reuse, and a new one is then made.
    if (node->type == ShortProNode::Type::kGroup) {
        static const std::string kId = "TDVirtualDepartmentCellIdentifier";
        auto cell = std::dynamic_pointer_cast<TDVirtualDeptTableViewCell>(table.dequeueReusableCell(kId));
        if (!cell) {
            cell = std::make_shared<TDVirtualDeptTableViewCell>(kId);
            cell->setFrame({0, 0, table.bounds().width(), kGroupRowHeight});
        }
        cell->nameLabel()->setText(node->nodeName);
        cell->updateViewsStatusByShow(search ? node->isSExpanded : node->isExpanded);
        return cell;
    }
    // Separate identifiers for the two tables keep their node cells apart in name; isSearch is
    // still set below for reused cells as well as new ones.
    const std::string id = search ? "CreateShortProCellIdentifierSearch" : "CreateShortProCellIdentifier";
    auto cell = std::dynamic_pointer_cast<TDCreateShortProNodeListCell>(table.dequeueReusableCell(id));
    if (!cell) {
        cell = std::make_shared<TDCreateShortProNodeListCell>(id);
        cell->setFrame({0, 0, table.bounds().width(), kRowHeight});
    }
    cell->isSearch = search;
    auto weak = ui::alive(this);
    auto self = [weak] { return weak.lock(); };
    // The callbacks are replaced each time the cell is handed out, because a reused cell still
    // holds those made for its former node. They hold the screen weakly, so a cell does not keep
    // it alive.
    cell->handleUpdateFavStatusEvent = [self](const std::string& code, const std::string& flag) {
        if (auto s = self())
            s->catalogue_.setFavourite(code, flag);
    };
    cell->handleShowShortProDetailEvent = [self, node](const std::string&, const std::string&) {
        if (auto s = self())
            s->openDescription(node, true);
    };
    // Looks the category up by id in the catalogue, and opens nothing if it is not found there.
    cell->handleDirectoryDetailEvent = [self](const std::string& id, const std::string&) {
        auto s = self();
        if (!s)
            return;
        if (auto category = s->catalogue_.category(id))
            s->openDescription(category, false);
    };
    // Runs the request for the cell's button. done is called on success alone; on failure the user
    // gets a message and the button stays as it was.
    cell->updateFavourite = [self](const std::string& spId, const std::string& favOper,
                                   std::function<void(bool)> done) {
        auto s = self();
        if (!s)
            return;
        auto prompts = s->context_.app->userPrompts();
        if (prompts)
            prompts->appWaitingStart(foundation::localizedString("请稍候..."));
        s->context_.server->updateFavourite(
            spId, favOper,
            [self, prompts, spId, favOper, done](const Json& reply, const foundation::Status& error) {
                // Ends the waiting prompt before checking that the screen still exists. In the
                // other order, leaving the screen during the request would leave the prompt up.
                if (prompts)
                    prompts->appWaitingEnd();
                auto s = self();
                if (!s)
                    return;
                // A reply with no status at all is reported like a network failure, while a status
                // other than "0" shows the server's desc or a general text.
                const auto status = foundation::jsonMemberText(reply, "status");
                if (!error.isOk() || !status) {
                    s->hint(foundation::localizedString("请求失败,请检查您的设备网络是否正常!"));
                    return;
                }
                if (*status != "0") {
                    std::string desc = foundation::jsonMemberString(reply, "desc").value_or("");
                    s->hint(desc.empty() ? foundation::localizedString("请求失败!") : desc);
                    return;
                }
                // done updates the button and the catalogue before observers hear of the change,
                // so they find the catalogue current. favOper "1" is posted as "add", "0" as
                // "del".
                done(true);
                s->context_.center->post(kUpdateFavStatus,
                                         Json{{"actionType", favOper == "1" ? "add" : "del"},
                                              {"favId", spId}});
            });
    };
    // Has to follow the isSearch assignment above, which decides the open flag and the star.
    cell->setNodeInfo(node);
    return cell;
}

void TDCreateShortProViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    selectRow(table.tag() == kSearchTableTag, path.row);
}

// Processes lead to another screen; other nodes open or close in place. The list is taken by
// reference because toggle edits it directly, and the table is then told which rows came or went.
void TDCreateShortProViewController::selectRow(bool search, int row) {
    NodeList& list = search ? searchResultList_ : nodeList_;
    ui::TableView& table = search ? *searchTableView_ : *tableView_;
    if (row < 0 || row >= static_cast<int>(list.size()))
        return;
    const NodePtr node = list[static_cast<std::size_t>(row)];
    if (node->type == ShortProNode::Type::kProcess) {
        // This call also loads the stored dictionary on first use, so it must precede the write
        // below; otherwise the write would save a dictionary without the earlier entries.
        if (hasReadDesc(node->nodeId)) {
            openAskScreen(node);
        } else {
            // Only the key matters to hasReadDesc; the id is stored as its own value.
            hasReadDescDic_[node->nodeId] = node->nodeId;
            context_.app->writeTDShortProHasReadDescDic(hasReadDescDic_);
            openDescription(node, true);
        }
        return;
    }
    // An empty result means the list did not change, so the table is left alone.
    const auto change = catalogue_.toggle(list, row, search);
    if (!change)
        return;
    // Turns the changed range into row paths: first 3 and count 2 give rows 3 and 4.
    std::vector<ui::IndexPath> paths;
    for (int i = 0; i < change->count; ++i)
        paths.push_back({0, change->first + i});
    if (change->expanded)
        table.insertRows(paths, ui::RowAnimation::Fade);
    else
        table.deleteRows(paths, ui::RowAnimation::Fade);
    // Redraws from the chosen row to the end, so that its own arrow and colours change as well.
    // The indices count the list after the change, so this must follow the insert or delete: with
    // five rows, opening row 2 to show two children reloads rows 2 to 6.
    std::vector<ui::IndexPath> below;
    for (int i = row; i < static_cast<int>(list.size()); ++i)
        below.push_back({0, i});
    table.reloadRows(below, ui::RowAnimation::Fade);
}

// Reads the stored dictionary once and then answers from memory. Anything that is not an object is
// replaced by an empty one, so contains and the later key write work on an object.
bool TDCreateShortProViewController::hasReadDesc(const std::string& code) {
    if (!hasReadLoaded_) {
        hasReadDescDic_ = context_.app->getTDShortProHasReadDescDic();
        if (!hasReadDescDic_.is_object())
            hasReadDescDic_ = Json::object();
        hasReadLoaded_ = true;
    }
    return hasReadDescDic_.contains(code);
}

// Does nothing without a factory or a navigation controller, and pushes nothing if the factory
// returns null.
void TDCreateShortProViewController::openAskScreen(const NodePtr& node) {
    if (!context_.makeAskScreen || !navigationController())
        return;
    if (auto screen = context_.makeAskScreen(node->toJson()))
        navigationController()->pushViewController(std::move(screen), true);
}

void TDCreateShortProViewController::openDescription(const NodePtr& node, bool asProcess) {
    if (!navigationController())
        return;
    // The page gets a copy of this screen's context, so it uses the same server and ask screen
    // factory.
    auto page = std::make_shared<TDShortProCellLogoImageDetailController>(context_);
    page->setTitle(node->nodeName);
    page->nodeId = node->nodeId;
    // Which field is filled decides what the page does: shortProDic gives it the add button and
    // leaves the text to be fetched, nodeDesc supplies the text directly. They must be set before
    // the push, since the page reads them in viewDidLoad.
    if (asProcess)
        page->shortProDic = node->toJson();
    else
        page->nodeDesc = node->nodeDesc;
    navigationController()->pushViewController(std::move(page), true);
}

// Handles the notification whoever posted it. A missing member or an action other than "add" and
// "del" is ignored.
void TDCreateShortProViewController::updateFavStatus(const Json& object) {
    const auto action = foundation::jsonMemberText(object, "actionType");
    const auto id = foundation::jsonMemberText(object, "favId");
    if (!action || !id)
        return;
    std::string flag;
    if (*action == "add")
        flag = "1";
    else if (*action == "del")
        flag = "0";
    else
        return;
    for (std::size_t i = 0; i < nodeList_.size(); ++i) {
        if (nodeList_[i]->nodeId != *id)
            continue;
        // A missing isFav equals "0" here, so "del" on a node that was not a favourite causes no
        // reload. The search ends at the first matching id either way.
        if (nodeList_[i]->isFav.value_or("0") != flag) {
            nodeList_[i]->isFav = flag;
            tableView_->reloadRows({{0, static_cast<int>(i)}}, ui::RowAnimation::Fade);
        }
        return;
    }
}

// Starts with an empty result table over the tree, so results of an earlier search do not show
// before new text is typed.
void TDCreateShortProViewController::textDidBeginEditing(ui::SearchBar& bar) {
    searchResultList_.clear();
    searchTableView_->setHidden(false);
    bar.setShowsCancelButton(true, true);
    searchTableView_->reloadData();
}

void TDCreateShortProViewController::textDidChange(ui::SearchBar&, const std::string& text) {
    searchFor(text);
}

void TDCreateShortProViewController::cancelButtonClicked(ui::SearchBar& bar) {
    bar.setText("");
    bar.setShowsCancelButton(false, true);
    bar.resignFirstResponder();
    // Comes last because a text change shows the search table; should clearing the bar report one,
    // the table still ends up hidden.
    endSearch();
}

// Searches the catalogue already in memory, so no request is sent as the user types. The list must
// be replaced before the reload, which reads it.
void TDCreateShortProViewController::searchFor(const std::string& text) {
    searchTableView_->setHidden(false);
    searchResultList_ = catalogue_.search(text);
    searchTableView_->reloadData();
}

// Empties the list and reloads before hiding, so the table keeps no cells for rows that are gone.
// The main tree's list is not touched.
void TDCreateShortProViewController::endSearch() {
    searchResultList_.clear();
    searchTableView_->reloadData();
    searchTableView_->setHidden(true);
}

// ----- The description page -----

TDShortProCellLogoImageDetailController::TDShortProCellLogoImageDetailController(
    CatalogueContext context)
    : context_(std::move(context)) {
    setExtendsUnderTopBar(false);
    if (!context_.app)
        context_.app = &MySingleton::instance();
    // center gets no default here because this page does not use it.
    if (!context_.server)
        context_.server = ProcessServer::jsonRpc();
}

void TDShortProCellLogoImageDetailController::loadView() {
    auto root = std::make_shared<ui::View>(Rect{0, 0, 320, 504});
    root->setBackgroundColor(Color::white());
    setView(root);
}

void TDShortProCellLogoImageDetailController::viewDidLoad() {
    textView_ = std::make_shared<ui::TextView>(view()->bounds());
    textView_->setEditable(false);
    textView_->setBackgroundColor(Color::white());
    textView_->setTextColor(Color::gray());
    textView_->setFont(ui::Font::system(18));
    view()->addSubview(textView_);
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    auto weak = ui::alive(this);
    auto self = [weak] {
        return weak.lock();
    };
    installBack(*this, [self] {
        if (auto s = self())
            s->backAction();
    });
    // A present shortProDic marks a process; a category page gets no add button.
    if (shortProDic) {
        rightBtn_ = std::make_shared<ui::Button>(Rect{0, 0, 50, 30});
        rightBtn_->setTitle(foundation::localizedString("新增"));
        rightBtn_->titleLabel()->setFont(ui::Font::system(16));
        rightBtn_->setTitleColor(Color::rgb255(48, 196, 144));
        rightBtn_->addAction(ui::ControlEvent::TouchUpInside, [self](ui::Control&) {
            if (auto s = self())
                s->rightBtnAction();
        });
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(rightBtn_));
    }
    // A supplied description, even an empty one, is shown without a request; empty text becomes a
    // placeholder word. When the field is unset, the page asks the server by nodeId.
    if (nodeDesc) {
        textView_->setText(nodeDesc->empty() ? foundation::localizedString("无") : *nodeDesc);
        return;
    }
    context_.server->processConfig(nodeId, [self](const Json& reply, const foundation::Status& error) {
        auto s = self();
        if (!s)
            return;
        const net::ReplyVerdict verdict = net::checkReply(reply, error);
        if (verdict.ok()) {
            // A successful reply without sp_desc leaves the page blank and raises no message.
            s->textView_->setText(foundation::jsonMemberString(reply, "sp_desc").value_or(""));
        } else {
            s->toast(verdict.message(foundation::localizedString("网络错误，请检查网络设置！"),
                                     foundation::localizedString("当前服务器繁忙，请稍后再试！"),
                                     foundation::localizedString("操作失败，请稍后再试！")));
        }
    });
}

void TDShortProCellLogoImageDetailController::viewWillLayoutSubviews() {
    // The view may be laid out before viewDidLoad has made the text view. Afterwards this keeps it
    // filling the page when the size changes.
    if (textView_)
        textView_->setFrame(view()->bounds());
}

void TDShortProCellLogoImageDetailController::toast(const std::string& message) {
    if (auto prompts = context_.app->userPrompts())
        prompts->showHint(message);
}

void TDShortProCellLogoImageDetailController::rightBtnAction() {
    // Checks again for the record although the button exists only with one, since this method is
    // public and can be called directly.
    if (!shortProDic || !context_.makeAskScreen || !navigationController())
        return;
    if (auto screen = context_.makeAskScreen(*shortProDic))
        navigationController()->pushViewController(std::move(screen), true);
}

void TDShortProCellLogoImageDetailController::backAction() {
    leave(*this);
}

}  // namespace processes
