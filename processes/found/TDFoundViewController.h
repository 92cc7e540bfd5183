#pragma once
// The found tab ("发现"): the business row (business mode only), the strip
// of the user's project circles, the main row of three entries (expert
// administrators only) and the grid of further entries, with unread counts
// from the message store. The screens behind the entries come through the
// routes, which the shell fills, so this library needs no module above it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chat/parts/ProjectRoomOpening.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Result.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "processes/found/FoundEntries.h"

class IMDBAction;
class MySingleton;
class JsonRpcMethods;

namespace processes {

// One entry of the page.
class TDFoundCellView : public ui::View {
  public:
    explicit TDFoundCellView(const ui::Rect& frame);

    ui::ImageView* btnImageView() const { return btnImageView_.get(); }
    ui::Label* btnNameLabel() const { return btnNameLabel_.get(); }
    ui::View* badgeView() const { return badgeView_.get(); }
    ui::ImageView* badgeImageView() const { return badgeImageView_.get(); }
    ui::Label* badgeNumLabel() const { return badgeNumLabel_.get(); }

    std::int64_t row = 0;
    std::int64_t col = 0;
    // didClickedViewAtRow:andCol:
    std::function<void(std::int64_t row, std::int64_t col)> delegate;

    void setEntry(const FoundEntry& entry);
    void tapViewAction();
    void setCellViewBadge(std::int64_t count);

  private:
    std::shared_ptr<ui::ImageView> btnImageView_;
    std::shared_ptr<ui::Label> btnNameLabel_;
    std::shared_ptr<ui::View> badgeView_;
    std::shared_ptr<ui::ImageView> badgeImageView_;
    std::shared_ptr<ui::Label> badgeNumLabel_;
};

// The small square item of the project strip: picture, name, a button over
// it all, a separator at its right edge, the creator mark and the badge.
class TDItemListView : public ui::View {
  public:
    explicit TDItemListView(const ui::Rect& frame);

    ui::ImageView* iconView() const { return iconView_.get(); }
    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::Button* clickBtn() const { return clickBtn_.get(); }
    ui::View* rightLineView() const { return rightLineView_.get(); }
    ui::View* createrView() const { return createrView_.get(); }
    ui::View* badgeView() const { return badgeView_.get(); }
    ui::Label* badgeLabel() const { return badgeLabel_.get(); }

    void setBadgeViewNum(std::int64_t count);

  private:
    std::shared_ptr<ui::ImageView> iconView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Button> clickBtn_;
    std::shared_ptr<ui::View> rightLineView_;
    std::shared_ptr<ui::View> createrView_;
    std::shared_ptr<ui::View> badgeView_;
    std::shared_ptr<ui::ImageView> badgeIcon_;
    std::shared_ptr<ui::Label> badgeLabel_;
};

// The page's server call: businessService/getProjectList.
class FoundServer {
  public:
    using Reply = std::function<void(const foundation::Json& reply, const foundation::Status& error)>;
    virtual ~FoundServer() = default;
    virtual void projectList(Reply reply) = 0;
    static std::shared_ptr<FoundServer> jsonRpc(std::shared_ptr<JsonRpcMethods> client = nullptr);
};

struct FoundContext {
    MySingleton* app = nullptr;                         // default MySingleton::instance()
    foundation::NotificationCenter* center = nullptr;   // default the default centre
    std::function<std::shared_ptr<IMDBAction>()> store;  // default IMDBAction::instance
    std::shared_ptr<FoundServer> server;                // default the app's client
    std::function<void(ui::NavigationController&)> styleNavigation;
    // The "温馨提示" alert with "确定".
    std::function<void(const std::string& message)> alert;
    // Lowers the app's badges ("reduce", count, JID or prefix).
    std::function<void(std::int64_t count, const std::string& key)> reduceBadge;
    // Tells the business server the room was read.
    std::function<void(const std::string& jid, const std::string& mode)> reportRead;
};

struct FoundRoutes {
    using Maker = std::function<std::shared_ptr<ui::ViewController>()>;
    // Presented as the root of a new navigation controller.
    Maker makeAskQuestion;
    Maker makeFindExpert;
    Maker makeNewBusiness;
    Maker makeCatalogue;
    Maker makeCommunity;
    // Pushed.
    Maker makeProcessList;
    Maker makeInviteList;
    Maker makeBusinessList;
    std::function<std::shared_ptr<ui::ViewController>(const ProjectRoomOpening&)> makeProjectRoom;
};

inline constexpr const char* kIsCanPushToBusinessList = "isCanPushToBusinessList";
inline constexpr const char* kTDInviteSomeOne = "TDInviteSomeOne";
inline constexpr int kProjectButtonTag = 5600;

class TDFoundViewController : public ui::ViewController {
  public:
    explicit TDFoundViewController(FoundContext context = {}, FoundRoutes routes = {});
    ~TDFoundViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void didClickedViewAtRow(std::int64_t row, std::int64_t col);
    void pushToBusinessListView();
    void pushToItemChatView(int tag);
    void loadProjectList();
    void updateEntryBadges();
    void updateItemBadges();

    const FoundTables& tables() const { return tables_; }
    const std::vector<std::shared_ptr<TDFoundCellView>>& topCellViewArr() const { return topCells_; }
    const std::vector<std::shared_ptr<TDFoundCellView>>& cellViewArr() const { return cells_; }
    const std::vector<std::shared_ptr<TDItemListView>>& itemViews() const { return items_; }
    const foundation::Json& itemAry() const { return itemAry_; }
    ui::View* businessRow() const { return businessRow_.get(); }
    ui::View* businessDot() const { return businessDot_.get(); }
    ui::View* topView() const { return topView_.get(); }
    ui::ScrollView* itemScrollView() const { return itemScrollView_.get(); }
    ui::ScrollView* moreScrollView() const { return moreScrollView_.get(); }

  private:
    void rebuildCells();
    void roleLayout();
    void buildStrip();
    void setEntryBadge(std::int64_t row, std::int64_t col, std::int64_t count);
    void present(std::shared_ptr<ui::ViewController> screen);
    void push(std::shared_ptr<ui::ViewController> screen);
    std::shared_ptr<IMDBAction> store() const;
    bool isLeader() const;

    FoundContext context_;
    FoundRoutes routes_;
    FoundTables tables_;
    std::shared_ptr<ui::View> businessRow_;
    std::shared_ptr<ui::View> businessDot_;
    std::shared_ptr<ui::ScrollView> itemScrollView_;
    std::shared_ptr<ui::View> itemTitleView_;
    std::shared_ptr<ui::View> topView_;
    std::shared_ptr<ui::View> topLine_;
    std::shared_ptr<ui::ScrollView> moreScrollView_;
    std::shared_ptr<ui::View> moreContentView_;
    std::vector<std::shared_ptr<TDFoundCellView>> topCells_;
    std::vector<std::shared_ptr<TDFoundCellView>> cells_;
    std::vector<std::shared_ptr<TDItemListView>> items_;
    foundation::Json itemAry_ = foundation::Json::array();
    std::int64_t newShortProCount_ = 0;
    std::int64_t newCircleCount_ = 0;
    ui::Lifetime lifetime_;
};

}  // namespace processes
