#pragma once
// The dialling-code picker: every country of the code list in sections by
// the first letter of its name's pinyin, with an index down the side and a
// search over the names. Touching a row hands its code (display form, "+86")
// and name to the delegate and dismisses the picker.
//
// The code list is a property list (name -> code) named after the localised
// key "countrycode"; a missing or unreadable list gives an empty picker.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/SearchBar.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace account {

class selectCountryCodeDelegate {
  public:
    virtual ~selectCountryCodeDelegate() = default;
    virtual void selectCountryCode(const std::string& code, const std::string& countryName) = 0;
};

inline constexpr int kCountryNameLabelTag = 1000;
inline constexpr int kCountryCodeLabelTag = 2000;
// The first index title, which stands for the search bar.
inline constexpr const char* kTableSearchSymbol = "🔍";

class CountryCodeViewController : public ui::ViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public ui::SearchBarDelegate,
                                  public ui::SearchDisplayDelegate {
  public:
    // The list read from `codeList`; default: the app's list for the current language.
    explicit CountryCodeViewController(std::filesystem::path codeList = {});

    // The app's code list for the current language.
    static std::filesystem::path defaultCodeList();

    // Held weakly.
    void setDelegate_ccvc(std::weak_ptr<selectCountryCodeDelegate> delegate) {
        Delegate_ccvc_ = std::move(delegate);
    }

    const std::map<std::string, std::string>& countryDic() const { return countryDic_; }
    const std::vector<std::string>& keys() const { return keys_; }
    const std::map<std::string, std::vector<std::string>>& sectionDic() const {
        return sectionDic_;
    }
    const std::vector<std::string>& searchCountryArray() const { return searchCountryArray_; }
    ui::TableView* ccTableView() const { return ccTableView_.get(); }
    ui::SearchBar* MysearchBar();
    ui::SearchDisplayController* searchDC() const { return searchDC_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void backAction();

    // --- Tables ---
    int numberOfSections(ui::TableView& table) override;
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    std::string titleForHeader(ui::TableView& table, int section) override;
    double heightForHeader(ui::TableView& table, int section) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    // The index down the side: `keys`, the search symbol first. Touching the
    // symbol scrolls to the top; touching title i shows section i - 1.
    ui::View* indexView() const { return indexView_.get(); }
    void selectIndexTitle(int position);

    // --- Search ---
    bool shouldReloadTableForSearchString(ui::SearchDisplayController& controller,
                                          const std::string& searchString) override;
    void willEndSearch(ui::SearchDisplayController& controller) override;

  private:
    void buildList();
    const std::string* nameAt(ui::TableView& table, const ui::IndexPath& path) const;

    std::filesystem::path codeList_;
    std::map<std::string, std::string> countryDic_;
    std::vector<std::string> countryNameArray_;
    std::vector<std::string> keys_;
    std::map<std::string, std::vector<std::string>> sectionDic_;
    std::vector<std::string> searchCountryArray_;
    std::shared_ptr<ui::SearchBar> MysearchBar_;
    std::shared_ptr<ui::SearchDisplayController> searchDC_;
    std::weak_ptr<selectCountryCodeDelegate> Delegate_ccvc_;
    std::shared_ptr<ui::TableView> ccTableView_;
    std::shared_ptr<ui::View> indexView_;
};

}  // namespace account
