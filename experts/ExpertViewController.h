#pragma once
// The find-expert screen: a search bar, four pages (department tree,
// subject tree, favourite experts, project directory) under four tabs, the
// keyword search over them, and the selection bar that leads to an expert
// discussion room. Tapping a sub-project of the project directory opens the
// list of its people.
// The screen works over the contacts store, the cached expert answer and the
// server client that its host hands it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "experts/ExpertDirectory.h"
#include "experts/ExpertRoomCreation.h"
#include "experts/ExpertSearch.h"
#include "experts/ExpertSyncPanel.h"
#include "experts/LatestSearch.h"
#include "experts/ProjectSearch.h"
#include "experts/TDDepartmentView.h"
#include "experts/TDProjectsView.h"
#include "experts/TDShowAllDeptsView.h"
#include "experts/TDToolBarSelectView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/ViewController.h"

class DBAction;

namespace experts {

class ExpertScreenHost : public ExpertRoomHost {
  public:
    virtual DBAction& contacts() = 0;
    virtual std::string enterCode() = 0;
    virtual std::string userCityId() = 0;
    // The cached expert answer of a group; an empty object when none.
    virtual foundation::Json cachedAnswer(const std::string& group) = 0;
    // staffservice/qryonlinestaff.
    virtual void queryOnlineExperts(
        std::function<void(const foundation::Json&, const foundation::Status&)> reply) = 0;
    virtual void showPersonCard(const std::string& mobile,
                                const std::optional<std::string>& levelIcon) = 0;
    virtual void showDescription(const std::string& id, const std::string& title) = 0;
    // Shows a person's avatar (by mobile) in a list row or a bar tile.
    virtual void showAvatar(const std::shared_ptr<ui::ImageView>& view, const std::string& mobile) {
        (void)view;
        (void)mobile;
    }
    // addrbookservice/qrySpecifiedOrgByLocalgroup for a group, and keeping a
    // good answer as that group's cache (atomically).
    virtual void fetchAnswer(
        const std::string& group,
        std::function<void(const foundation::Json&, const foundation::Status&)> reply) = 0;
    virtual void writeCache(const std::string& group, const foundation::Json& answer) = 0;
    // Keeps the group the user picked as the user's own (the user-group file).
    virtual void writeUserGroup(const std::string& group) = 0;
    virtual void toast(const std::string& text) = 0;
    virtual foundation::NotificationCenter& center() = 0;
    virtual foundation::QueuePtr searchQueue() = 0;
    // The background directory sync: whether one runs, and its progress.
    virtual bool isContactLoading() { return false; }
    virtual double currentProgressPercent() { return 0; }
    // The kept project directory (the project query's reply for the user's
    // default group); nothing when none was fetched yet.
    virtual std::optional<foundation::Json> cachedProjects() { return std::nullopt; }
    // Fetches the project directory again and keeps it; `done` runs on the
    // main queue with whether a new reply was kept.
    virtual void fetchProjects(std::function<void(bool stored)> done) {
        if (done)
            done(false);
    }
};

class ExpertViewController : public ui::ViewController,
                             public ui::SearchBarDelegate,
                             public ui::ScrollViewDelegate {
  public:
    explicit ExpertViewController(ExpertScreenHost& host);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillLayoutSubviews() override { updateContentScrollSubViewsSize(); }

    // The model (rebuilt from the store and the cache of the group).
    void reloadExpertViewData(const std::string& group);
    void getOnlineExpertList();
    // Moves the tree's root to a picked top-level department once its answer
    // has come; a failed fetch leaves the root and the lists as they were.
    void loadInitTDData(const std::string& group);
    // A pull on the favourites: the current group's answer is fetched again
    // and, when good, cached and shown; the pull control ends either way.
    void refreshFavourites();
    const std::string& defaultDeptId() const { return defaultDeptId_; }
    void updateContentScrollSubViewsSize();
    // The right navigation button: opens or closes the panel of all
    // top-level departments (nothing while searching). Picking one there
    // loads that department's directory.
    void showAllDeptsAction();
    TDShowAllDeptsView* showAllDeptsView() const { return showAllDeptsView_.get(); }
    ui::Button* rightButton() const { return rightButton_.get(); }
    ui::ActivityIndicatorView* activityIndicator() const { return indicator_.get(); }
    // The panel that covers the pages during a directory sync.
    ExpertSyncPanel& syncPanel() const { return *syncPanel_; }
    ui::View* contentMainView() const { return contentScroll_.get(); }
    // Tabs: 0 departments, 1 subjects, 2 favourites, 3 projects. A tapped
    // tab scrolls its page in (animated); a swiped page selects its tab. The
    // page shown decides what the search looks through, and the projects
    // are fetched when their page is first shown without any kept.
    static constexpr int kPages = 4;
    static constexpr int kProjectsPage = 3;
    void selectPage(int page, bool animated = false);
    int currentPage() const { return currentPage_; }
    ui::Label* tabLabel(int page) const { return tabLabels_.at(static_cast<std::size_t>(page)).get(); }
    void scrollViewDidScroll(ui::ScrollView& scroll) override;

    // Search bar.
    bool shouldBeginEditing(ui::SearchBar& bar) override;
    void textDidChange(ui::SearchBar& bar, const std::string& text) override;
    void cancelButtonClicked(ui::SearchBar& bar) override { cancelExpertSearch(); }
    void cancelExpertSearch();
    // Search mode hides the navigation bar; it comes back before a card or a
    // description opens over the screen.
    void setNavigationBarHiddenForSearch(bool hidden, bool animated);
    bool isSearch() const { return isSearch_; }

    // A tick from any list.
    void didSelectExpertMobile(const std::string& mobile);

    // The project page: the kept directory shown again; a pull fetches it.
    void reloadProjects();
    void refreshProjects();

    TDDepartmentView* departmentContentView() const { return departmentView_.get(); }
    TDDepartmentView* subjectContentView() const { return subjectView_.get(); }
    TDDepartmentView* favoriteExpertContentView() const { return favouriteView_.get(); }
    TDDepartmentView* aExpertSearchView() const { return searchView_.get(); }
    TDProjectsView* projectsView() const { return projectsView_.get(); }
    TDProjectsView* projectsSearchView() const { return projectsSearchView_.get(); }
    TDToolBarSelectView* toolBarView() const { return toolBar_.get(); }
    ui::SearchBar* expertSearchBar() const { return searchBar_.get(); }
    ExpertRoomCreation& roomCreation() { return *creation_; }
    const std::shared_ptr<const ExpertDirectory>& directory() const { return directory_; }

  private:
    template <class List>
    void wireList(List& list);
    std::shared_ptr<TDDepartmentView> makeList(TDDepartmentView::Kind kind);
    std::shared_ptr<TDProjectsView> makeProjectList(TDProjectsView::Kind kind);
    void showProjectStaff(const std::string& name, const std::vector<std::size_t>& staff);
    void reloadEverywhere(const std::string& mobile);
    void showTab(int page);
    void pageShown(int page);
    // A directory answer with status "0"; otherwise the failure's toast.
    bool isGoodAnswer(const foundation::Json& reply, const foundation::Status& error);
    // Keeps a good answer of `group`; its favourites, which are the user's
    // whatever the region, go into the own region's kept answer as well.
    void keepAnswer(const std::string& group, const foundation::Json& reply);

    ExpertScreenHost& host_;
    std::shared_ptr<const ExpertDirectory> directory_ = ExpertDirectory::empty();
    std::string userDeptId_;
    std::string defaultDeptId_;
    bool isSearch_ = false;
    bool searchingProjects_ = false;
    bool projectsFetched_ = false;
    int currentPage_ = 0;
    SearchMode searchMode_ = SearchMode::kDepartment;
    std::unordered_set<std::string> onlineDic_;

    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<ui::View> segmentMainView_;
    std::vector<std::shared_ptr<ui::Label>> tabLabels_;
    std::vector<std::shared_ptr<ui::View>> tabLines_;
    std::shared_ptr<ui::ScrollView> contentScroll_;
    std::shared_ptr<TDDepartmentView> departmentView_;
    std::shared_ptr<TDDepartmentView> subjectView_;
    std::shared_ptr<TDDepartmentView> favouriteView_;
    std::shared_ptr<TDDepartmentView> searchView_;
    std::shared_ptr<TDProjectsView> projectsView_;
    std::shared_ptr<TDProjectsView> projectsSearchView_;
    std::shared_ptr<TDToolBarSelectView> toolBar_;
    void setRightButtonOpen(bool open);
    std::vector<foundation::Json> supDeptsInfoList_;
    std::shared_ptr<TDShowAllDeptsView> showAllDeptsView_;
    std::shared_ptr<ui::Button> rightButton_;
    std::shared_ptr<ui::ActivityIndicatorView> indicator_;
    std::unique_ptr<ExpertSearchController> search_;
    std::shared_ptr<ExpertSyncPanel> syncPanel_;
    std::unique_ptr<LatestSearch<ProjectSearchResult>> projectSearch_;
    std::shared_ptr<ExpertRoomCreation> creation_;
};

}  // namespace experts
