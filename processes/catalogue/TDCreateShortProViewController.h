#pragma once
// The catalogue screen ("短流程"): the process catalogue as an expandable
// tree, a search bar whose results form a second tree (tag 999) with its
// stars and "展开其他短流程" groups, and each process's favourite button. The
// first choice of a process on the device opens its description page, every
// later one the ask screen in short-process mode.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "processes/catalogue/ShortProCatalogue.h"

class MySingleton;

namespace processes {

class ProcessServer;

inline constexpr const char* kUpdateFavStatus = "updateFavStatus";
inline constexpr int kSearchTableTag = 999;

// A category or process row.
class TDCreateShortProNodeListCell : public ui::TableViewCell {
  public:
    explicit TDCreateShortProNodeListCell(std::string reuseIdentifier);

    ui::View* cellContentView() const { return cellContentView_.get(); }
    ui::ImageView* logoImageView() const { return logoImageView_.get(); }
    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::ImageView* startImageView() const { return startImageView_.get(); }
    ui::ImageView* dirImageView() const { return dirImageView_.get(); }
    ui::Button* rightBtn() const { return rightBtn_.get(); }

    bool isSearch = false;
    std::function<void(const std::string& code, const std::string& flag)> handleUpdateFavStatusEvent;
    std::function<void(const std::string& id, const std::string& name)> handleShowShortProDetailEvent;
    std::function<void(const std::string& id, const std::string& name)> handleDirectoryDetailEvent;
    // The favourite request and its prompts; set by the screen.
    std::function<void(const std::string& spId, const std::string& favOper,
                       std::function<void(bool ok)> done)> updateFavourite;

    void setNodeInfo(NodePtr node);
    const NodePtr& nodeInfo() const { return node_; }
    void rightBtnAction();
    void tapLogoAction();
    void layoutSubviews() override;

  private:
    NodePtr node_;
    std::shared_ptr<ui::View> cellContentView_;
    std::shared_ptr<ui::ImageView> logoImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::ImageView> startImageView_;
    std::shared_ptr<ui::ImageView> dirImageView_;
    std::shared_ptr<ui::Button> rightBtn_;
    ui::Lifetime lifetime_;  // last: it ends first
};

// An expand-others group row.
class TDVirtualDeptTableViewCell : public ui::TableViewCell {
  public:
    explicit TDVirtualDeptTableViewCell(std::string reuseIdentifier);
    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::ImageView* dirImageView() const { return dirImageView_.get(); }
    void updateViewsStatusByShow(bool shown);
    void layoutSubviews() override;

  private:
    std::shared_ptr<ui::View> cellContentView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::ImageView> dirImageView_;
};

struct CatalogueContext {
    MySingleton* app = nullptr;                        // default MySingleton::instance()
    foundation::NotificationCenter* center = nullptr;  // default the default centre
    std::shared_ptr<ProcessServer> server;             // default the app's client
    // The ask screen in short-process mode for a process node.
    std::function<std::shared_ptr<ui::ViewController>(const foundation::Json& node)> makeAskScreen;
};

class TDCreateShortProViewController : public ui::ViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ui::SearchBarDelegate {
  public:
    explicit TDCreateShortProViewController(CatalogueContext context = {});
    ~TDCreateShortProViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void loadNodeListData();
    void backAction();
    // A search text change (the search display controller's reload).
    void searchFor(const std::string& text);
    void endSearch();
    // Chooses the row of the main or the search table.
    void selectRow(bool search, int row);
    void updateFavStatus(const foundation::Json& object);

    ShortProCatalogue& catalogue() { return catalogue_; }
    const NodeList& nodeList() const { return nodeList_; }
    const NodeList& searchResultList() const { return searchResultList_; }
    ui::TableView* tableView() const { return tableView_.get(); }
    ui::TableView* searchTableView() const { return searchTableView_.get(); }
    ui::SearchBar* searchBar() const { return searchBar_.get(); }
    bool isLoading() const { return loading_; }

    // --- Tables ---
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    // --- Search ---
    void textDidBeginEditing(ui::SearchBar& bar) override;
    void textDidChange(ui::SearchBar& bar, const std::string& text) override;
    void cancelButtonClicked(ui::SearchBar& bar) override;

  private:
    void openDescription(const NodePtr& node, bool asProcess);
    void openAskScreen(const NodePtr& node);
    void hint(const std::string& message);
    bool hasReadDesc(const std::string& code);

    CatalogueContext context_;
    ShortProCatalogue catalogue_;
    NodeList nodeList_;
    NodeList searchResultList_;
    foundation::Json hasReadDescDic_;
    bool hasReadLoaded_ = false;
    bool loading_ = false;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::TableView> searchTableView_;
    std::shared_ptr<ui::ActivityIndicatorView> loadingActivityView_;
};

// The description of one catalogue node: a process type (with "新增", which
// starts a short process of it) or a category.
class TDShortProCellLogoImageDetailController : public ui::ViewController {
  public:
    explicit TDShortProCellLogoImageDetailController(CatalogueContext context = {});

    std::string nodeId;
    std::optional<std::string> nodeDesc;    // a category's description
    std::optional<foundation::Json> shortProDic;  // a process's node record

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void rightBtnAction();
    void backAction();
    ui::TextView* textView() const { return textView_.get(); }
    ui::Button* rightBtn() const { return rightBtn_.get(); }

  private:
    void toast(const std::string& message);

    CatalogueContext context_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::Button> rightBtn_;
};

}  // namespace processes
