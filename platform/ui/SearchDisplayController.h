#pragma once
// Runs a search over a screen: when its search bar starts editing, the
// screen's navigation bar hides and a dimmed cover lies over the content
// below the bar; as the user types, the delegate says whether the results
// table should reload, and the table (with its own data source and delegate)
// shows over the content while there is text. Cancel ends the search.
//
// It takes the search bar's delegate place and passes every call on to the
// delegate the bar had before.

#include <memory>
#include <string>

#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

namespace ui {

class SearchDisplayController;
class ViewController;

class SearchDisplayDelegate {
  public:
    virtual ~SearchDisplayDelegate() = default;
    virtual void willBeginSearch(SearchDisplayController& search) { (void)search; }
    virtual void didBeginSearch(SearchDisplayController& search) { (void)search; }
    virtual void willEndSearch(SearchDisplayController& search) { (void)search; }
    virtual void didEndSearch(SearchDisplayController& search) { (void)search; }
    // True: the results table reloads for the new text.
    virtual bool shouldReloadTableForSearchString(SearchDisplayController& search,
                                                  const std::string& text) {
        (void)search;
        (void)text;
        return true;
    }
};

class SearchDisplayController : private SearchBarDelegate {
  public:
    // `contents` is the screen the search runs over (not owned; it owns
    // this controller).
    SearchDisplayController(std::shared_ptr<SearchBar> bar, ViewController* contents);
    ~SearchDisplayController() override;
    SearchDisplayController(const SearchDisplayController&) = delete;
    SearchDisplayController& operator=(const SearchDisplayController&) = delete;

    SearchBar* searchBar() const { return bar_.get(); }
    ViewController* searchContentsController() const { return contents_; }
    // Made on first use.
    TableView* searchResultsTableView();
    // None is owned.
    void setDelegate(SearchDisplayDelegate* delegate) { delegate_ = delegate; }
    void setSearchResultsDataSource(TableViewDataSource* dataSource);
    void setSearchResultsDelegate(TableViewDelegate* delegate);

    bool isActive() const { return active_; }
    void setActive(bool active, bool animated = false);
    // The results table is on screen (active with text).
    bool isShowingResults() const;

  private:
    void showResults(bool show);
    Rect coverFrame() const;

    // SearchBarDelegate, passed on to the bar's own delegate.
    bool shouldBeginEditing(SearchBar& bar) override;
    void textDidBeginEditing(SearchBar& bar) override;
    bool shouldEndEditing(SearchBar& bar) override;
    void textDidEndEditing(SearchBar& bar) override;
    bool shouldChangeText(SearchBar& bar, Range range, std::string_view text) override;
    void textDidChange(SearchBar& bar, const std::string& text) override;
    void searchButtonClicked(SearchBar& bar) override;
    void cancelButtonClicked(SearchBar& bar) override;

    std::shared_ptr<SearchBar> bar_;
    ViewController* contents_;
    SearchBarDelegate* barDelegate_;
    SearchDisplayDelegate* delegate_ = nullptr;
    TableViewDataSource* resultsSource_ = nullptr;
    TableViewDelegate* resultsDelegate_ = nullptr;
    std::shared_ptr<TableView> results_;
    std::shared_ptr<View> cover_;
    bool active_ = false;
};

}  // namespace ui
