#pragma once
// The older account page: a titled list of account entries of which only the
// last ("完善资料") acts, opening the person card. Nothing in the app opens
// it; it is pushed on a navigation controller by whoever wants it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace account {

class PersonalViewController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
  public:
    // The person card without a person number; none: the last row does nothing.
    using PersonCardMaker = std::function<std::shared_ptr<ui::ViewController>()>;

    explicit PersonalViewController(PersonCardMaker makePersonCard = {});

    ui::TableView* moreTableView() const { return moreTableView_.get(); }
    const std::vector<std::string>& titleArray() const { return titleArray_; }
    // The title each shown row carries.
    static std::vector<std::size_t> shownEntries() { return {0, 1, 2, 5, 6}; }

    void loadView() override;
    void viewDidLoad() override;
    void backAction();

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForHeader(ui::TableView& table, int section) override;
    double heightForFooter(ui::TableView& table, int section) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    PersonCardMaker makePersonCard_;
    std::shared_ptr<ui::TableView> moreTableView_;
    std::vector<std::string> titleArray_;
};

}  // namespace account
