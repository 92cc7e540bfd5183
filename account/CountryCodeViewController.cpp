#include "account/CountryCodeViewController.h"

#include <algorithm>

#include "account/AccountResources.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Pinyin.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Touch.h"

namespace account {

namespace {

constexpr const char* kCellIdentifier = "countrycode";
constexpr double kRowHeight = 40;
constexpr double kHeaderHeight = 20;
constexpr double kIndexWidth = 20;

// The index down the side: a column of titles; a finger on it picks the
// title under it.
class IndexStrip final : public ui::View {
  public:
    IndexStrip(const ui::Rect& frame, std::vector<std::string> titles,
               std::function<void(int)> picked)
        : ui::View(frame), titles_(std::move(titles)), picked_(std::move(picked)) {
        for (std::size_t i = 0; i < titles_.size(); ++i) {
            auto label = std::make_shared<ui::Label>();
            label->setText(titles_[i]);
            label->setFont(ui::Font::boldSystem(11));
            label->setTextColor(ui::Color::rgb255(36, 178, 120));
            label->setTextAlignment(ui::TextAlignment::Center);
            addSubview(label);
        }
    }

    void layoutSubviews() override {
        const double step = rowHeight();
        const double top = (bounds().height() - step * titles_.size()) / 2;
        for (std::size_t i = 0; i < subviews().size(); ++i)
            subviews()[i]->setFrame({0, top + step * i, bounds().width(), step});
    }

    void touchesBegan(const ui::Touches& touches, const ui::Event&) override { pick(touches); }
    void touchesMoved(const ui::Touches& touches, const ui::Event&) override { pick(touches); }

  private:
    double rowHeight() const {
        return titles_.empty() ? 0 : std::min(16.0, bounds().height() / titles_.size());
    }
    void pick(const ui::Touches& touches) {
        if (touches.empty() || titles_.empty() || !picked_)
            return;
        const double step = rowHeight();
        const double top = (bounds().height() - step * titles_.size()) / 2;
        const double y = touches.front()->locationInView(this).y - top;
        const int position =
            std::clamp(static_cast<int>(y / step), 0, static_cast<int>(titles_.size()) - 1);
        picked_(position);
    }

    std::vector<std::string> titles_;
    std::function<void(int)> picked_;
};

}  // namespace

CountryCodeViewController::CountryCodeViewController(std::filesystem::path codeList)
    : codeList_(codeList.empty() ? defaultCodeList() : std::move(codeList)) {}

std::filesystem::path CountryCodeViewController::defaultCodeList() {
    return accountResourcesFolder() / (foundation::localizedString("countrycode") + ".plist");
}

ui::SearchBar* CountryCodeViewController::MysearchBar() {
    if (!MysearchBar_) {
        MysearchBar_ = std::make_shared<ui::SearchBar>(ui::Rect{0, 0, 280, 40});
        MysearchBar_->textField()->setKeyboardType(ui::KeyboardType::Default);
        MysearchBar_->setDelegate(this);
        MysearchBar_->setPlaceholder(foundation::localizedString("请输入条件搜索"));
    }
    return MysearchBar_.get();
}

void CountryCodeViewController::loadView() {
    const ui::Rect screen = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(screen);
    root->setBackgroundColor(ui::Color::white());
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    ccTableView_ = std::make_shared<ui::TableView>(root->bounds());
    ccTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                      ui::Autoresizing::FlexibleHeight);
    root->addSubview(ccTableView_);
    setView(root);
}

void CountryCodeViewController::viewDidLoad() {
    setTitle(foundation::localizedString("国家和地区"));
    auto weak = ui::alive(this);
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        foundation::localizedString("No"), ui::BarButtonItem::Style::Bordered,
        [weak](ui::BarButtonItem&) {
            if (auto self = weak.lock())
                self->backAction();
        }));
    buildList();

    ccTableView_->setDataSource(this);
    ccTableView_->setDelegate(this);
    MysearchBar();
    ccTableView_->setTableHeaderView(MysearchBar_);
    searchDC_ = std::make_shared<ui::SearchDisplayController>(MysearchBar_, this);
    searchDC_->setSearchResultsDataSource(this);
    searchDC_->setSearchResultsDelegate(this);
    searchDC_->setDelegate(this);

    const ui::Rect bounds = view()->bounds();
    indexView_ = std::make_shared<IndexStrip>(
        ui::Rect{bounds.width() - kIndexWidth, MysearchBar_->frame().height(), kIndexWidth,
                 bounds.height() - MysearchBar_->frame().height()},
        keys_, [weak](int position) {
            if (auto self = weak.lock())
                self->selectIndexTitle(position);
        });
    indexView_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                                    ui::Autoresizing::FlexibleHeight);
    view()->addSubview(indexView_);
    ccTableView_->reloadData();
}

void CountryCodeViewController::buildList() {
    countryDic_.clear();
    countryNameArray_.clear();
    keys_.clear();
    sectionDic_.clear();
    if (auto list = foundation::PropertyList::readFile(codeList_);
        list.isOk() && list->is_object()) {
        for (const auto& [name, code] : list->items()) {
            if (!code.is_string())
                continue;
            countryDic_[name] = code.get<std::string>();
            countryNameArray_.push_back(name);
        }
    }
    // Names whose pinyin coincide keep one entry in the sections.
    std::map<std::string, std::string> byPinyin;
    for (const auto& name : countryNameArray_)
        byPinyin[foundation::pinyin(name, {false, foundation::LetterCase::Upper})] = name;
    for (const auto& [pinyin, name] : byPinyin) {
        if (pinyin.empty())
            continue;
        const std::string first = pinyin.substr(0, 1);
        if (std::find(keys_.begin(), keys_.end(), first) == keys_.end())
            keys_.push_back(first);
        sectionDic_[first].push_back(name);
    }
    keys_.insert(keys_.begin(), kTableSearchSymbol);
}

void CountryCodeViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The search bar waits above the list until it is pulled down.
    ccTableView_->setContentOffset({0, 40}, true);
}

void CountryCodeViewController::backAction() {
    dismissViewController(true);
}

void CountryCodeViewController::selectIndexTitle(int position) {
    if (position <= 0) {
        ccTableView_->setContentOffset({0, 0}, false);
        return;
    }
    const int section = position - 1;
    if (section < numberOfSections(*ccTableView_))
        ccTableView_->setContentOffset({0, ccTableView_->rectForSection(section).y()}, false);
}

// ===== Tables =====

int CountryCodeViewController::numberOfSections(ui::TableView& table) {
    if (&table != ccTableView_.get())
        return 1;
    return static_cast<int>(keys_.size()) - 1;
}

int CountryCodeViewController::numberOfRows(ui::TableView& table, int section) {
    if (&table != ccTableView_.get())
        return static_cast<int>(searchCountryArray_.size());
    auto names = sectionDic_.find(keys_[section + 1]);
    return names == sectionDic_.end() ? 0 : static_cast<int>(names->second.size());
}

const std::string* CountryCodeViewController::nameAt(ui::TableView& table,
                                                     const ui::IndexPath& path) const {
    if (&table != ccTableView_.get()) {
        return path.row < static_cast<int>(searchCountryArray_.size())
                   ? &searchCountryArray_[path.row]
                   : nullptr;
    }
    if (path.section + 1 >= static_cast<int>(keys_.size()))
        return nullptr;
    auto names = sectionDic_.find(keys_[path.section + 1]);
    if (names == sectionDic_.end() || path.row >= static_cast<int>(names->second.size()))
        return nullptr;
    return &names->second[path.row];
}

std::shared_ptr<ui::TableViewCell> CountryCodeViewController::cellForRow(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) {
        cell =
            std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kCellIdentifier);
        for (int tag : {kCountryNameLabelTag, kCountryCodeLabelTag}) {
            auto label = std::make_shared<ui::Label>();
            label->setTag(tag);
            label->setFont(ui::Font::named("Arial", 16));
            label->setBackgroundColor(ui::Color::clear());
            label->setTextAlignment(ui::TextAlignment::Left);
            label->setTextColor(tag == kCountryNameLabelTag ? ui::Color::black()
                                                            : ui::Color::gray());
            cell->contentView()->addSubview(label);
        }
    }
    const std::string* name = nameAt(table, path);
    const std::string code =
        name && countryDic_.count(*name) ? countryDic_.at(*name) : std::string();
    auto* nameLabel =
        static_cast<ui::Label*>(cell->contentView()->viewWithTag(kCountryNameLabelTag));
    auto* codeLabel =
        static_cast<ui::Label*>(cell->contentView()->viewWithTag(kCountryCodeLabelTag));
    const auto& measurer = ui::TextMeasurer::current();
    nameLabel->setText(name ? *name : std::string());
    const double nameWidth = measurer.size(nameLabel->text(), nameLabel->font()).width;
    nameLabel->setFrame({13, 5, nameWidth, 30});
    codeLabel->setText(code);
    const double codeWidth = measurer.size(code, codeLabel->font()).width;
    codeLabel->setFrame({13 + nameWidth + 5, 5, codeWidth, 30});
    return cell;
}

std::string CountryCodeViewController::titleForHeader(ui::TableView& table, int section) {
    if (&table != ccTableView_.get() || section + 1 >= static_cast<int>(keys_.size()))
        return {};
    return keys_[section + 1];
}

double CountryCodeViewController::heightForHeader(ui::TableView& table, int) {
    return &table == ccTableView_.get() ? kHeaderHeight : 0;
}

double CountryCodeViewController::heightForRow(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

void CountryCodeViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    const std::string* found = nameAt(table, path);
    if (!found)
        return;
    const std::string name = *found;
    auto code = countryDic_.find(name);
    if (auto delegate = Delegate_ccvc_.lock(); delegate && code != countryDic_.end())
        delegate->selectCountryCode(code->second, name);
    table.deselectRow(path, true);
    dismissViewController(true);
}

// ===== Search =====

bool CountryCodeViewController::shouldReloadTableForSearchString(ui::SearchDisplayController&,
                                                                 const std::string& text) {
    if (text.empty())
        return false;
    searchCountryArray_.clear();
    for (const auto& name : countryNameArray_) {
        if (name.find(text) != std::string::npos)
            searchCountryArray_.push_back(name);
    }
    return true;
}

void CountryCodeViewController::willEndSearch(ui::SearchDisplayController&) {
    searchCountryArray_.clear();
}

}  // namespace account
