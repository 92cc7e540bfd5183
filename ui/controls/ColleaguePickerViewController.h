#pragma once
// Picks colleagues of the directory: a search bar over a list of people
// (name and mobile; an empty text lists the directory's first page), a tick
// per person, and "确定" with the number ticked. The people come from the
// screen that opens it (the contacts store, through that screen's host), so
// the picker itself reads nothing; what is ticked stays ticked across
// searches. "确定" hands the ticked people, in the order they were ticked,
// to the opener after the picker has closed.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace controls {

struct Colleague {
    std::string name;
    std::string mobile;
    std::string email;  // "" when the directory has none
};

class ColleaguePickerViewController : public ui::ViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public ui::SearchBarDelegate {
  public:
    // The people whose name or mobile holds the text.
    using Search = std::function<std::vector<Colleague>(const std::string& text)>;

    ColleaguePickerViewController(std::string title, Search search);

    // A person ticked (true) or unticked (false).
    std::function<void(const Colleague& person, bool ticked)> handleToggle;
    // "确定": the ticked people; runs once the picker has closed.
    std::function<void(const std::vector<Colleague>& picked)> handleDone;
    // Said in the list's place when a search finds nobody to pick; none:
    // an empty list.
    std::string emptyText;

    void searchFor(const std::string& text);
    void toggleRow(int row);
    void doneAction();
    void cancelAction();

    const std::vector<Colleague>& rows() const { return rows_; }
    const std::vector<Colleague>& picked() const { return picked_; }
    // What the list says instead of rows, "" while it has some.
    std::string shownEmptyText() const;
    bool isPicked(const std::string& mobile) const;
    ui::TableView* tableView() const { return table_.get(); }
    ui::SearchBar* searchBar() const { return searchBar_.get(); }
    // The bar's "确定(n)".
    std::string doneTitle() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(rows_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForRow(ui::TableView&, const ui::IndexPath&) override { return 56; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    void textDidChange(ui::SearchBar& bar, const std::string& text) override;
    void searchButtonClicked(ui::SearchBar& bar) override;

  private:
    void updateDoneButton();
    void close();

    Search search_;
    std::shared_ptr<ui::Label> emptyLabel_;
    std::vector<Colleague> rows_;
    std::vector<Colleague> picked_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::BarButtonItem> doneItem_;
};

}  // namespace controls
