#pragma once
// The home tab: a header with the logo and the web search box, the notice
// area with the ticker of unread notices and their badge, the message area,
// and the launcher of the main actions; for expert administrators the
// statistics ring lies over the launcher and opens the charts. Each time it
// is about to show it starts the incremental directory sync.

#include <memory>
#include <string>
#include <vector>

#include "home/HomeContext.h"
#include "home/MainRingView.h"
#include "home/ScrollLabelView.h"
#include "home/TDAnimationView.h"
#include "platform/foundation/Json.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/ViewController.h"

namespace home {

inline constexpr const char* kEntermainTabBarGesViewDismiss = "EntermainTabBarGesViewDismiss";
inline constexpr const char* kNewNoticeMessage = "NewNoticeMessage";
inline constexpr const char* kCanOpenSystemIdKey = "can_open_systemid";

class FirstViewController : public ui::ViewController,
                            public ui::SearchBarDelegate,
                            public ScrollLabelViewDelegate {
  public:
    explicit FirstViewController(HomeContext context = {}, HomeRoutes routes = {});
    ~FirstViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // A portal's hand-over opens the ask screen once the tab is on screen.
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // --- Notices ---
    void requestNewNotice();
    void gotoNoticeDetail(long long index) override;
    void clickDownNoticeView();
    void getNoticeCount();
    void showBadge(int count);
    void TDmessageNoReadNotice();

    // --- Search ---
    void searchButtonClicked(ui::SearchBar& bar) override;
    void cancelButtonClicked(ui::SearchBar& bar) override;
    bool shouldBeginEditing(ui::SearchBar& bar) override;
    // Opens the search page for the box's text; the text stays.
    void clickDownToSeachView();
    // The address the search page is opened with for `text`.
    std::string searchAddressFor(const std::string& text) const;

    // --- Statistics ring ---
    void setupMainRingView();
    void getObserverTotal();
    void displayColumnChart(long long kind);

    ScrollLabelView* noticeScrollLabelView();
    TDAnimationView* animationView() const { return animationView_.get(); }
    MainRingView* mainRingView() const { return mainRingView_.get(); }
    ui::SearchBar* mySeachBar() const { return searchBar_.get(); }
    ui::View* noticeBadgeView() const { return noticeBadgeView_.get(); }
    ui::Label* noticeBadgeLabel() const { return noticeBadgeLabel_.get(); }
    ui::ImageView* noticeBadgeImg() const { return noticeBadgeImg_.get(); }
    ui::View* badgeView() const { return badgeView_.get(); }
    ui::Label* msgCountLabel() const { return msgCountLabel_.get(); }
    ui::View* tableFootView() const { return tableFootView_.get(); }
    const foundation::Json& noticeArray() const { return noticeArray_; }
    bool isLoadNotice() const { return isLoadNotice_; }

  private:
    void initView();
    void initWithAnimationView();
    void present(std::shared_ptr<ui::ViewController> screen);
    void openSearchPage(const std::string& text);

    HomeContext context_;
    HomeRoutes routes_;
    foundation::Json noticeArray_ = foundation::Json::array();
    bool isLoadNotice_ = false;
    // Whose notices the ticker and badge show: the tab outlives a sign-out,
    // and the next account has its own unread notices.
    std::string noticeUser_;
    int noticeCount_ = 0;
    std::shared_ptr<ui::View> topView_, noticeView_, msgView_, tableFootView_;
    std::shared_ptr<ui::Label> logo_, noticeTitle_, msgTitle_, msgCountLabel_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<ui::View> noticeBadgeView_, badgeView_;
    std::shared_ptr<ui::ImageView> noticeBadgeImg_;
    std::shared_ptr<ui::Label> noticeBadgeLabel_;
    std::shared_ptr<ScrollLabelView> ticker_;
    std::shared_ptr<TDAnimationView> animationView_;
    std::shared_ptr<MainRingView> mainRingView_;
    std::shared_ptr<ui::View> loadingInView_;
};

}  // namespace home
