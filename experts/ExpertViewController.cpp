/*
 * Runs the expert screen: four swipeable pages of lists, a search laid over them, a department
 * picker and a tool bar holding the ticked experts. The host's cached answer is built into one
 * directory that the lists and the search share; a fetch writes the cache first and then rebuilds
 * from it. The tool bar owns the selection, the lists read it through a pointer, and each change
 * reloads the matching cells. Replies arrive later and are bound to the controller's life.
 * loadView must build the views before viewDidLoad wires and fills them.
 */
#include "experts/ExpertViewController.h"

#include <algorithm>
#include <cmath>

#include "experts/SingletonSharedData.h"
#include "experts/TDDepartmentViewController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "store/contacts/DBAction.h"

namespace experts {

using foundation::Json;

namespace {
constexpr double kBarHeight = 44;
constexpr double kTabHeight = 40;
constexpr double kToolBarHeight = 64;
const ui::Color kGreen = ui::Color::rgb255(52, 200, 148);
}  // namespace

ExpertViewController::ExpertViewController(ExpertScreenHost& host) : host_(host) {
    setHidesBottomBarWhenPushed(true);
    // The layout counts from y = 0 of the view, so the view has to begin below the navigation bar.
    setExtendsUnderTopBar(false);
}

// Connects what both list classes have in common, which is why it is a template rather than a
// method on one type. toolBar_ must exist already, because the list receives a pointer to the tool
// bar's own array of ticked mobiles and so sees later changes without being told.
template <class List>
void ExpertViewController::wireList(List& list) {
    list.setDidSelectExpert(&toolBar_->selectMemberArray());
    list.showAvatar = [this](const std::shared_ptr<ui::ImageView>& view, const std::string& mobile) {
        host_.showAvatar(view, mobile);
    };
    list.handleDidSelectExpertEvent = [this](const std::string& mobile) {
        didSelectExpertMobile(mobile);
    };
    // from serves only to compare identity. A search hides the navigation bar, so it is brought
    // back before another screen opens: without animation when the tap came from searchView_, with
    // it from other lists. viewWillAppear hides it again if the search is still on.
    list.handleDidClickAvatarImageEvent = [this, from = static_cast<ui::View*>(&list)](
                                              const std::string& mobile,
                                              const std::optional<std::string>& icon) {
        if (isSearch_)
            setNavigationBarHiddenForSearch(false, from != searchView_.get());
        host_.showPersonCard(mobile, icon);
    };
    list.handleDidClickDeptInfoEvent = [this, from = static_cast<ui::View*>(&list)](
                                           const std::string& id, const std::string& type) {
        if (isSearch_)
            setNavigationBarHiddenForSearch(false, from != searchView_.get());
        host_.showDescription(id, foundation::localizedString(type == "0" ? "部门介绍" : "专业介绍"));
    };
}

std::shared_ptr<TDDepartmentView> ExpertViewController::makeList(TDDepartmentView::Kind kind) {
    auto list = std::make_shared<TDDepartmentView>(ui::Rect{}, kind);
    wireList(*list);
    list->showToast = [this](const std::string& text) { host_.toast(text); };
    return list;
}

std::shared_ptr<TDProjectsView> ExpertViewController::makeProjectList(TDProjectsView::Kind kind) {
    auto list = std::make_shared<TDProjectsView>(ui::Rect{}, kind);
    wireList(*list);
    // The staff arrive as indexes into the current project tree, which showProjectStaff resolves.
    list->handleDidShowProjectExpertEvent = [this](const std::string&, const std::string& name,
                                                   const std::vector<std::size_t>& staff) {
        showProjectStaff(name, staff);
    };
    return list;
}

// Opens a further list with a project's people. It copies them into plain rows with the tick each
// has now, and does nothing without a navigation controller or a tree.
void ExpertViewController::showProjectStaff(const std::string& name,
                                            const std::vector<std::size_t>& staff) {
    auto* nav = navigationController();
    const auto& tree = projectsView_->projectTree();
    if (!nav || !tree)
        return;
    const auto& selected = toolBar_->selectMemberArray();
    std::vector<Json> people;
    for (const std::size_t index : staff) {
        // An index past the end of the tree is skipped rather than read.
        if (index >= tree->staff.size())
            continue;
        const ProjectStaff& person = tree->staff[index];
        const bool ticked = std::find(selected.begin(), selected.end(), person.mobile) != selected.end();
        people.push_back({{"name", person.name}, {"phone", person.mobile},
                          {"isSelectKey", ticked ? "YES" : "NO"}});
    }
    // Only people: the list has no department to walk into.
    auto level = std::make_shared<TDDepartmentViewController>(nullptr);
    level->setEnterCode(host_.enterCode());
    // Captures the host rather than this: the pushed list belongs to the navigation stack, and its
    // callback then needs only the host to be alive.
    level->showAvatar = [&host = host_](const std::shared_ptr<ui::ImageView>& view,
                                        const std::string& mobile) { host.showAvatar(view, mobile); };
    level->setDataSource(std::move(people));
    level->setTitle(name);
    nav->pushViewController(level, true);
}

// Builds the whole view tree without data. The tool bar comes first because wireList needs its
// selection array, and the order of addSubview sets what lies on top: search lists over the pages,
// then the tool bar, the spinner and the sync panel.
void ExpertViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
    root->setBackgroundColor(ui::Color::white());
    toolBar_ = std::make_shared<TDToolBarSelectView>(ui::Rect{});
    toolBar_->setSelectMaxNum(kMaxExperts);
    searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect{});
    searchBar_->setDelegate(this);
    searchBar_->setPlaceholder(foundation::localizedString("搜索专家"));
    root->addSubview(searchBar_);
    segmentMainView_ = std::make_shared<ui::View>();
    root->addSubview(segmentMainView_);
    // The position here is the page number used throughout: page 1 selects the subject search,
    // kProjectsPage the project one, and updateContentScrollSubViewsSize places the lists in the
    // same order.
    const char* titles[kPages] = {"部门", "专业", "收藏", "项目"};
    for (int i = 0; i < kPages; ++i) {
        auto label = std::make_shared<ui::Label>();
        label->setText(foundation::localizedString(titles[i]));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setFont(ui::Font::system(15));
        label->setUserInteractionEnabled(true);
        // i is captured by value, so each label keeps its own page number after the loop.
        label->addGestureRecognizer(
            std::make_shared<ui::TapGestureRecognizer>([this, i](ui::GestureRecognizer&) {
                selectPage(i, true);
            }));
        segmentMainView_->addSubview(label);
        tabLabels_.push_back(label);
        auto line = std::make_shared<ui::View>();
        line->setBackgroundColor(kGreen);
        segmentMainView_->addSubview(line);
        tabLines_.push_back(line);
    }
    contentScroll_ = std::make_shared<ui::ScrollView>(ui::Rect{});
    contentScroll_->setPagingEnabled(true);
    contentScroll_->setDelegate(this);
    root->addSubview(contentScroll_);
    departmentView_ = makeList(TDDepartmentView::Kind::kDepartmentTree);
    subjectView_ = makeList(TDDepartmentView::Kind::kSubjectTree);
    favouriteView_ = makeList(TDDepartmentView::Kind::kFavourites);
    favouriteView_->handleDidRefreshListEvent = [this](int) { refreshFavourites(); };
    for (const auto& page : {departmentView_, subjectView_, favouriteView_})
        contentScroll_->addSubview(page);
    projectsView_ = makeProjectList(TDProjectsView::Kind::kTree);
    projectsView_->handleDidRefreshListEvent = [this](int) { refreshProjects(); };
    projectsView_->addDropDownRefreshView1();
    contentScroll_->addSubview(projectsView_);
    searchView_ = makeList(TDDepartmentView::Kind::kSearch);
    searchView_->setHidden(true);
    root->addSubview(searchView_);
    projectsSearchView_ = makeProjectList(TDProjectsView::Kind::kSearch);
    projectsSearchView_->setHidden(true);
    root->addSubview(projectsSearchView_);
    root->addSubview(toolBar_);
    indicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::WhiteLarge);
    indicator_->setBackgroundColor(ui::Color::lightGray());
    indicator_->setHidesWhenStopped(true);
    root->addSubview(indicator_);
    // The panel hides contentScroll_ while it shows, so the search bar and the tab row stay in
    // place. Its hooks are bound with whileAlive instead of a bare this, since the reload comes a
    // second after a success.
    syncPanel_ = ExpertSyncPanel::create(
        host_.center(), contentScroll_,
        {ui::whileAlive(
             this, [](ExpertViewController& self) { return self.host_.currentProgressPercent(); }),
         ui::whileAlive(
             this, [](ExpertViewController& self) { self.reloadExpertViewData(self.userDeptId_); }),
         ui::whileAlive(this, [](ExpertViewController& self, const std::string& text) {
             self.host_.toast(text);
         })});
    root->addSubview(syncPanel_->loadingContactView());
    setView(root);
}

// The order matters. search_ must exist before reloadExpertViewData hands it the directory, and
// reloadProjects must set a project tree before selectPage, because pageShown can read it. The
// sync notices are observed last, when all that a reload touches is ready.
void ExpertViewController::viewDidLoad() {
    setTitle(foundation::localizedString("找专家"));
    rightButton_ = std::make_shared<ui::Button>();
    rightButton_->setFrame({0, 0, 35, 35});
    rightButton_->setTitleColor(kGreen);
    rightButton_->addAction(ui::ControlEvent::TouchUpInside,
                            [this](ui::Control&) { showAllDeptsAction(); });
    setRightButtonOpen(false);
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(rightButton_));
    search_ = std::make_unique<ExpertSearchController>(host_.searchQueue(),
                                                       foundation::DispatchQueue::main());
    projectSearch_ = std::make_unique<LatestSearch<ProjectSearchResult>>(
        host_.searchQueue(), foundation::DispatchQueue::main());
    creation_ = ExpertRoomCreation::create(host_, host_.center());
    toolBar_->nameOf = [this](const std::string& mobile) { return host_.nameOf(mobile); };
    toolBar_->showAvatar = [this](const std::shared_ptr<ui::ImageView>& view,
                                  const std::string& mobile) { host_.showAvatar(view, mobile); };
    toolBar_->showAlert = [this](const std::string& message) {
        host_.alert("", message, foundation::localizedString("确定"));
    };
    toolBar_->handleUpdateSelectNumEvent = [this] { updateContentScrollSubViewsSize(); };
    toolBar_->handleDeleteCellEvent = [this](const std::string& mobile) { reloadEverywhere(mobile); };
    toolBar_->handleEnterBtnActionEvent = [this](const std::vector<std::string>& mobiles) {
        creation_->start(mobiles);
    };
    // Both start as the user's own region. userDeptId_ picks the cached answer to show and
    // defaultDeptId_ the root of the directory; loadInitTDData moves them together.
    userDeptId_ = host_.userCityId();
    defaultDeptId_ = userDeptId_;
    reloadExpertViewData(userDeptId_);
    reloadProjects();
    selectPage(0);
    syncPanel_->observe();
}

// Catches up with what may have changed while another screen was on top: the sync state, the
// navigation bar of a search still open, favourites and who is online.
void ExpertViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    syncPanel_->appear(host_.isContactLoading());
    if (isSearch_)
        setNavigationBarHiddenForSearch(true, true);
    if (SingletonSharedData::instance().favouritesChanged())
        reloadExpertViewData(userDeptId_);
    getOnlineExpertList();
}

void ExpertViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    updateContentScrollSubViewsSize();
}

// The layout follows at once because the place of the search bar depends on whether the navigation
// bar is hidden.
void ExpertViewController::setNavigationBarHiddenForSearch(bool hidden, bool animated) {
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(hidden, animated);
    updateContentScrollSubViewsSize();
}

// Rebuilds the directory from the contacts and the cached answer for group, then gives the same
// directory to the search and the three lists, so that they agree. The root comes from
// defaultDeptId_, not from group: a caller that changes department must set it, and write the
// cache, before calling.
void ExpertViewController::reloadExpertViewData(const std::string& group) {
    const Json answer = host_.cachedAnswer(group);
    directory_ = ExpertDirectory::build(host_.contacts(), {defaultDeptId_, host_.enterCode(),
                                                           host_.userMobile(), answer});
    search_->setDirectory(directory_);
    departmentView_->setDirectory(directory_);
    subjectView_->setDirectory(directory_);
    favouriteView_->setDirectory(directory_);
    // A favourite of another region than the one shown is still a
    // favourite: it keeps its row, named as its record names it.
    std::vector<Expert> favourites;
    for (const Json& row : SingletonSharedData::instance().mergeFavourites(
             answer, host_.userMobile(), [this](const std::string& m) { return host_.nameOf(m); })) {
        const std::string mobile = foundation::jsonMemberTextOr(row, "mobile");
        // The mobile number is the key for lookup, selection and cell reloads, so a row without
        // one cannot be shown.
        if (mobile.empty())
            continue;
        if (const std::size_t index = directory_->expertIndex(mobile); index != kNone) {
            favourites.push_back(directory_->experts()[index]);
            continue;
        }
        Expert expert;
        expert.mobile = mobile;
        // The mobile stands in when the record has no name, so the row is not blank.
        expert.name = foundation::jsonMemberTextOr(row, "name", mobile);
        expert.level = expertLevelOf(row);
        favourites.push_back(std::move(expert));
    }
    favouriteView_->setFavourites(std::move(favourites));
    updateContentScrollSubViewsSize();
}

// Tells the user about a bad answer itself, so callers just stop on false. A transport error or a
// reply that is no object gets one text; an object whose status is not "0" gets the other.
bool ExpertViewController::isGoodAnswer(const Json& reply, const foundation::Status& error) {
    if (!error.isOk() || !reply.is_object()) {
        host_.toast(foundation::localizedString(
            "服务器或网络异常,无法同步专家信息。请稍后再试，或联系系统管理人员。"));
        return false;
    }
    if (foundation::jsonMemberText(reply, "status") != "0") {
        host_.toast(foundation::localizedString(
            "服务器异常,无法同步专家信息。请稍后再试，或联系系统管理人员。"));
        return false;
    }
    return true;
}

// Stores the reply under its group and, when that is not the home region, copies only the
// favourites into the home answer. With home A and a reply for B, B is written whole, while A
// keeps its other members and takes B's favourites.
void ExpertViewController::keepAnswer(const std::string& group, const Json& reply) {
    host_.writeCache(group, reply);
    // The screen opens on the own region from its kept answer: a favourite
    // made or dropped while another region was shown must show there too,
    // not only after a pull (the pending change is gone once caught up).
    const std::string home = host_.userCityId();
    const Json& favourites = foundation::jsonMember(reply, "constacts");
    if (home.empty() || home == group || !favourites.is_array())
        return;
    // Without a kept home answer nothing is written, since an entry holding only favourites would
    // pass for a full one. Equal favourites need no second write.
    Json kept = host_.cachedAnswer(home);
    if (!kept.is_object() || kept.empty() || foundation::jsonMember(kept, "constacts") == favourites)
        return;
    kept["constacts"] = favourites;
    host_.writeCache(home, kept);
}

// Fetches the shown department again for a pull on the favourites page.
void ExpertViewController::refreshFavourites() {
    favouriteView_->dropDownLoadingStart();
    const auto alive = ui::alive(this);
    // The department is remembered as it was at the request. If A was asked for and B became
    // current before the reply, the two differ below and A's answer is dropped before it reaches
    // the cache or the lists.
    const std::string group = userDeptId_;
    host_.fetchAnswer(group, alive.bind([group](ExpertViewController& self, const Json& reply,
                                                const foundation::Status& error) {
        // Whatever the answer, the pull control comes back.
        self.favouriteView_->dropDownLoadingEnd();
        if (!self.isGoodAnswer(reply, error))
            return;
        if (group != self.userDeptId_)
            return;  // another department was picked meanwhile; its own load wins
        self.keepAnswer(group, reply);
        self.reloadExpertViewData(group);
        self.getOnlineExpertList();
    }));
}

// Loads a department picked in the panel. Nothing switches until a good answer is in, so a failure
// leaves the lists, the cache and the user's group as they were.
void ExpertViewController::loadInitTDData(const std::string& group) {
    const auto alive = ui::alive(this);
    host_.fetchAnswer(group, alive.bind([group](ExpertViewController& self, const Json& reply,
                                                const foundation::Status& error) {
        // Comes before the checks so that the spinner stops after a failure too.
        self.indicator_->stopAnimating();
        if (!self.isGoodAnswer(reply, error)) {
            // The panel goes on showing the department the lists still show.
            if (self.showAllDeptsView_) {
                self.showAllDeptsView_->setCurrentDeptId(self.defaultDeptId_);
                self.showAllDeptsView_->tableView()->reloadData();
            }
            return;
        }
        // Only now is the picked department the root, and the user's group.
        if (group != self.userDeptId_)
            self.host_.writeUserGroup(group);
        // The cache and both ids come before the rebuild, because reloadExpertViewData reads the
        // answer from the cache and the root from defaultDeptId_.
        self.keepAnswer(group, reply);
        self.defaultDeptId_ = group;
        self.userDeptId_ = group;
        self.reloadExpertViewData(group);
        self.getOnlineExpertList();
    }));
}

// Asks who is online and marks those people in the page lists. On a failure it alerts and returns,
// leaving the earlier marks in place.
void ExpertViewController::getOnlineExpertList() {
    const auto alive = ui::alive(this);
    host_.queryOnlineExperts(alive.bind([](ExpertViewController& self, const Json& reply,
                                           const foundation::Status& error) {
        if (!error.isOk() || foundation::jsonMemberText(reply, "status") != "0") {
            std::string message = !error.isOk() ? "在线专家同步失败，请检查网络设置，或联系系统管理人员。"
                                                : "服务器异常,无法同步专家信息。请稍后再试，或联系系统管理人员。";
            // The server's own words only when they are a text.
            if (auto desc = foundation::jsonMemberString(reply, "desc"); error.isOk() && desc)
                message = *desc;
            self.host_.alert(foundation::localizedString("温馨提示"),
                             foundation::localizedString(message),
                             foundation::localizedString("确认"));
            return;
        }
        // Entries that are not strings are skipped, and the set drops duplicates.
        std::unordered_set<std::string> online;
        for (const Json& m : foundation::jsonMemberArray(reply, "result"))
            if (auto mobile = foundation::jsonString(m))
                online.insert(*mobile);
        // Kept as well as handed out, because the search lists take it only when a search begins.
        self.onlineDic_ = online;
        for (auto* list :
             {self.subjectView_.get(), self.departmentView_.get(), self.favouriteView_.get()})
            list->setOnlineDic(online);
        self.projectsView_->setOnlineDic(online);
    }));
}

// Needs rightButton_ to exist. The up arrow stands for an open panel, the down arrow for a closed
// one.
void ExpertViewController::setRightButtonOpen(bool open) {
    const char* name = open ? "TD_FindExpert_Right_Up.png" : "TD_FindExpert_Right_Down.png";
    const ui::Image image = media::ImageResources::shared().imageNamed(name);
    rightButton_->setImage(image);
    // Without the picture the arrow is a glyph.
    rightButton_->setTitle(image.isNull() ? (open ? "▲" : "▼") : "");
    // Sets the size back to 35 by 35 after the image or title change and keeps the position.
    rightButton_->setFrame({rightButton_->frame().x(), rightButton_->frame().y(), 35, 35});
}

// One toggle for opening and closing, called by the button, by a pick in the panel and by the
// panel's own wish to hide. It does nothing during a search.
void ExpertViewController::showAllDeptsAction() {
    if (isSearch_ || !view())
        return;
    // The panel is built on first use and kept, so the list of top departments is read from the
    // contacts once per screen.
    if (!showAllDeptsView_) {
        supDeptsInfoList_ = host_.contacts().getHighestDeptListInfoByOrgCode(host_.enterCode());
        showAllDeptsView_ = std::make_shared<TDShowAllDeptsView>();
        showAllDeptsView_->setCurrentDeptId(defaultDeptId_);
        showAllDeptsView_->handleDidSelectDeptEvent = [this](const std::string& id) {
            // The panel is open when a department is picked, so this call closes it; only then
            // does the spinner come to the front and the load begin.
            showAllDeptsAction();
            indicator_->startAnimating();
            view()->bringSubviewToFront(indicator_.get());
            loadInitTDData(id);
        };
        showAllDeptsView_->handleHiddenViewEvent = [this] { showAllDeptsAction(); };
        showAllDeptsView_->initWithDataSource(supDeptsInfoList_, *view());
    }
    // Read before the toggle, which changes it. When the toggle reports that it did nothing,
    // neither the stacking order nor the arrow may change.
    const bool wasClosed = !showAllDeptsView_->isOpen();
    if (!showAllDeptsView_->showOrHiddenAllDeptsView())
        return;
    if (wasClosed)
        view()->bringSubviewToFront(showAllDeptsView_.get());
    else
        view()->sendSubviewToBack(showAllDeptsView_.get());
    setRightButtonOpen(wasClosed);
}

// Places every view from the current bounds, the selection and the search state, so it is called
// after a change to any of them. With a view of 320 by 416 and nobody ticked, the pages get y = 84
// and height 332; with someone ticked the bar takes 64 and 268 remain.
void ExpertViewController::updateContentScrollSubViewsSize() {
    if (!view())
        return;
    const ui::Rect b = view()->bounds();
    const double w = b.width();
    // Without the navigation bar (search mode) the bar stays below the status bar.
    const bool barless = isSearch_ && navigationController() &&
                         navigationController()->isNavigationBarHidden();
    const double searchTop = barless ? ui::Screen::kStatusBarHeight : 0;
    searchBar_->setFrame({0, searchTop, w, kBarHeight});
    const bool ticked = !toolBar_->selectMemberArray().empty();
    // With nobody ticked the bar's top lies on the lower edge, so it sits just outside the view.
    const double barTop = ticked ? b.height() - kToolBarHeight : b.height();
    toolBar_->setFrame({0, barTop, w, kToolBarHeight});
    segmentMainView_->setFrame({0, kBarHeight, w, kTabHeight});
    const double tab = w / kPages;
    for (int i = 0; i < kPages; ++i) {
        tabLabels_[static_cast<std::size_t>(i)]->setFrame({tab * i, 0, tab, kTabHeight - 2});
        tabLines_[static_cast<std::size_t>(i)]->setFrame({tab * i, kTabHeight - 2, tab, 2});
    }
    const double top = kBarHeight + kTabHeight;
    const ui::Rect content{0, top, w, barTop - top};
    contentScroll_->setFrame(content);
    // Four pages side by side: 1280 wide for a width of 320, with the lists at 0, 320, 640 and
    // 960.
    contentScroll_->setContentSize({w * kPages, content.height()});
    departmentView_->setFrame({0, 0, w, content.height()});
    subjectView_->setFrame({w, 0, w, content.height()});
    favouriteView_->setFrame({w * 2, 0, w, content.height()});
    favouriteView_->reLayoutDropDownRefreshView(w);
    projectsView_->setFrame({w * 3, 0, w, content.height()});
    projectsView_->reLayoutDropDownRefreshView(w);
    searchView_->setFrame({0, searchTop + kBarHeight, w, barTop - searchTop - kBarHeight});
    // The same rectangle as the pages, so the panel covers exactly what it hides.
    syncPanel_->layout(content);
    constexpr double kSpinner = 60;
    indicator_->setFrame({(w - kSpinner) / 2, (b.height() - kSpinner) / 2, kSpinner, kSpinner});
    projectsSearchView_->setFrame(searchView_->frame());
}

// Colours the tab at once, because scrollViewDidScroll recolours tabs only while a finger drags.
// The offset is the width times the page, for example 320 * 2 = 640.
void ExpertViewController::selectPage(int page, bool animated) {
    showTab(page);
    pageShown(page);
    contentScroll_->setContentOffset({contentScroll_->bounds().width() * page, 0}, animated);
}

void ExpertViewController::showTab(int page) {
    for (int i = 0; i < kPages; ++i) {
        tabLines_[static_cast<std::size_t>(i)]->setHidden(i != page);
        tabLabels_[static_cast<std::size_t>(i)]->setTextColor(i == page ? kGreen : ui::Color::black());
    }
}

// Reached from a tap and from scrolling alike. It needs a project tree to be set, which
// reloadProjects does in viewDidLoad.
void ExpertViewController::pageShown(int page) {
    currentPage_ = page;
    if (page == kProjectsPage && !projectsFetched_ && projectsView_->projectTree()->projects.empty()) {
        // Nothing kept yet: fetch once; a pull fetches again.
        projectsFetched_ = true;
        refreshProjects();
    }
}

void ExpertViewController::scrollViewDidScroll(ui::ScrollView& scroll) {
    const double width = scroll.bounds().width();
    // Before the first layout the width can be 0, which must not be divided by.
    if (width <= 0)
        return;
    // Rounds to the nearest page, so the change comes halfway: at width 320 an offset of 150 is
    // still page 0 and 170 is page 1. The clamp holds a drag past either end, so 1130, which
    // rounds to 4, stays page 3.
    const int page =
        std::clamp(static_cast<int>(std::lround(scroll.contentOffset().x / width)), 0, kPages - 1);
    if (page == currentPage_)
        return;
    pageShown(page);
    // A tapped tab is coloured already; a swipe moves the tab with the page.
    if (scroll.isDragging())
        showTab(page);
}

// The first tap into the bar starts the search; further taps while it is on only show the cancel
// button again, so the results stay.
bool ExpertViewController::shouldBeginEditing(ui::SearchBar& bar) {
    bar.setShowsCancelButton(true, true);
    if (!isSearch_) {
        // Set before the navigation bar is hidden, because the layout that follows lowers the
        // search bar only while isSearch_ is true.
        isSearch_ = true;
        setNavigationBarHiddenForSearch(true, true);
        // The page shown at the start decides what is searched, and stays decisive until the
        // search ends. The favourites page searches in department mode, like the first page.
        searchingProjects_ = currentPage_ == kProjectsPage;
        searchMode_ = currentPage_ == 1 ? SearchMode::kSubject : SearchMode::kDepartment;
        ui::View* list = searchingProjects_ ? static_cast<ui::View*>(projectsSearchView_.get())
                                            : static_cast<ui::View*>(searchView_.get());
        list->setHidden(false);
        // Each call puts its view above the one before: results, then the tool bar, then the
        // search bar, which stays reachable.
        view()->bringSubviewToFront(list);
        view()->bringSubviewToFront(toolBar_.get());
        // Lowered under the status bar, the search bar takes the tab row's
        // place and the results list the rest: the tab row goes until the
        // search ends.
        view()->bringSubviewToFront(searchBar_.get());
        segmentMainView_->setHidden(true);
        searchView_->setOnlineDic(onlineDic_);
        searchView_->clearSearchResultData();
        projectsSearchView_->setOnlineDic(onlineDic_);
        projectsSearchView_->clearSearchResultData();
    }
    return true;
}

// Starts a search for each change of the text, over projects or experts as chosen when the search
// began. Results come back later through the alive binding.
void ExpertViewController::textDidChange(ui::SearchBar&, const std::string& text) {
    const auto alive = ui::alive(this);
    if (searchingProjects_) {
        projectSearch_->run(
            [tree = projectsView_->projectTree(), text](std::uint64_t generation) {
                auto result = searchProjects(tree, text);
                result->generation = generation;
                return result;
            },
            alive.bind([](ExpertViewController& self, std::shared_ptr<ProjectSearchResult> result) {
                // A result can still arrive after the search was cancelled; it must not fill the
                // list that was just cleared.
                if (self.isSearch_)
                    self.projectsSearchView_->setSearchResult(std::move(result));
            }));
        return;
    }
    search_->search(
        text, searchMode_,
        alive.bind([](ExpertViewController& self, std::shared_ptr<SearchResult> result) {
            if (self.isSearch_)
                self.searchView_->setSearchResult(std::move(result));
        }));
}

// Undoes what shouldBeginEditing set up. isSearch_ goes first, so that the layout puts the search
// bar back at the top and late results are refused.
void ExpertViewController::cancelExpertSearch() {
    isSearch_ = false;
    setNavigationBarHiddenForSearch(false, false);
    searchBar_->resignFirstResponder();
    searchingProjects_ = false;
    search_->cancel();
    projectSearch_->cancel();
    searchView_->setHidden(true);
    segmentMainView_->setHidden(false);
    searchView_->clearSearchResultData();
    projectsSearchView_->setHidden(true);
    projectsSearchView_->clearSearchResultData();
    searchBar_->setShowsCancelButton(false, true);
    searchBar_->setText("");
}

// The tool bar changes first: the lists draw their ticks from its array, so cells reloaded earlier
// would show the old state. The bar may refuse a tick, and the reload then shows the true state.
void ExpertViewController::didSelectExpertMobile(const std::string& mobile) {
    toolBar_->updateSelectCellStatusByMobile(mobile);
    reloadEverywhere(mobile);
}

// One person can stand in several lists at once, so each is told. A hidden search list is left
// out. The tool bar calls this directly when a person is removed there.
void ExpertViewController::reloadEverywhere(const std::string& mobile) {
    for (auto* list : {departmentView_.get(), subjectView_.get(), favouriteView_.get()})
        list->reloadCellByMobile(mobile);
    projectsView_->reloadCellByMobile(mobile);
    if (!searchView_->isHidden())
        searchView_->reloadCellByMobile(mobile);
    if (!projectsSearchView_->isHidden())
        projectsSearchView_->reloadCellByMobile(mobile);
}

// Without a kept answer an empty object is parsed instead, so the list gets a tree object in
// either case and pageShown has one to look at.
void ExpertViewController::reloadProjects() {
    const Json reply = host_.cachedProjects().value_or(Json::object());
    projectsView_->setProjectTree(std::make_shared<const ProjectTree>(buildProjectTree(reply)));
}

// Serves both the pull and the first visit to the projects page. The reply says only whether new
// data was stored; the tree is then read back from the cache, and otherwise the old one stays.
void ExpertViewController::refreshProjects() {
    projectsView_->dropDownLoadingStart();
    const auto alive = ui::alive(this);
    host_.fetchProjects(alive.bind([](ExpertViewController& self, bool stored) {
        // Comes before the check, so the pull control returns after a failed fetch as well.
        self.projectsView_->dropDownLoadingEnd();
        if (stored)
            self.reloadProjects();
    }));
}

}  // namespace experts
