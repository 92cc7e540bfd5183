/*
 * Lists the regular files of one folder in a table and hands the chosen path, or nothing, to a
 * callback. The folder is read once, in viewDidLoad, so later changes on disk do not appear. A
 * tap, a direct pick and the cancel button all end in finish(), which dismisses the screen and
 * lets the callback run at most once.
 */
#include "chat/screen/DocumentPickerViewController.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"

namespace fs = std::filesystem;

DocumentPickerViewController::DocumentPickerViewController(fs::path folder, Picked picked)
    : folder_(std::move(folder)), picked_(std::move(picked)) {
    // The list begins under the navigation bar, not behind it.
    setExtendsUnderTopBar(false);
}

// An empty variable counts as unset. The chosen folder is returned without a check that it exists,
// and with no home folder the result is an empty path, which viewDidLoad turns into an empty list.
fs::path DocumentPickerViewController::defaultFolder() {
    if (const char* chosen = std::getenv("KOVARA_DOCUMENTS_FOLDER"); chosen && *chosen)
        return chosen;
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return {};
    std::error_code ec;
    const fs::path documents = fs::path(home) / "Documents";
    return fs::is_directory(documents, ec) ? documents : fs::path(home);
}

void DocumentPickerViewController::present(ui::ViewController& from, Picked picked) {
    auto picker = std::make_shared<DocumentPickerViewController>(defaultFolder(), std::move(picked));
    from.presentViewController(std::make_shared<ui::NavigationController>(picker), true);
}

void DocumentPickerViewController::viewDidLoad() {
    setTitle("选择文件");
    std::error_code ec;
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    // A missing folder sets ec and leaves the list empty instead of throwing. An error on a single
    // entry does not end the loop, because a successful increment(ec) clears it before the next
    // test.
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().filename().string().starts_with('.'))
            continue;
        found.emplace_back(it->last_write_time(ec), it->path());
        if (found.size() >= kMaxListed)
            break;
    }
    // Equal times fall back to path order, since a directory is iterated in no specified order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (const auto& [time, path] : found) {
        // files_ and sizes_ share an index, which cellForRow relies on.
        files_.push_back(path);
        sizes_.push_back(fs::file_size(path, ec));
    }
    table_ = std::make_shared<ui::TableView>(view()->bounds());
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table_->setDataSource(this);
    table_->setDelegate(this);
    view()->addSubview(table_);
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        "取消", ui::BarButtonItem::Style::Plain, [this](ui::BarButtonItem&) { cancel(); }));
}

int DocumentPickerViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(files_.size());
}

std::shared_ptr<ui::TableViewCell> DocumentPickerViewController::cellForRow(
    ui::TableView&, const ui::IndexPath& path) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Subtitle);
    const auto index = static_cast<std::size_t>(path.row);
    if (index < files_.size()) {
        cell->textLabel()->setText(files_[index].filename().string());
        char size[64];
        // A file of 1536 bytes reads "1.50 KB".
        std::snprintf(size, sizeof size, "%.2f KB", static_cast<double>(sizes_[index]) / 1024.0);
        cell->detailTextLabel()->setText(size);
    }
    return cell;
}

void DocumentPickerViewController::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    pick(static_cast<std::size_t>(path.row));
}

void DocumentPickerViewController::pick(std::size_t index) {
    if (index < files_.size())
        finish(files_[index].string());
}

void DocumentPickerViewController::cancel() { finish(std::nullopt); }

void DocumentPickerViewController::finish(std::optional<std::string> path) {
    // A moved-from std::function is left in an unspecified state, so picked_ is cleared
    // explicitly; a second call then finds it empty and reports nothing.
    auto picked = std::move(picked_);
    picked_ = nullptr;
    auto* presenter = presentingViewController();
    // present() presents the navigation controller around the picker, so the presenter may have to
    // be looked up there.
    if (!presenter && navigationController())
        presenter = navigationController()->presentingViewController();
    if (presenter)
        presenter->dismissViewController(true);
    if (picked)
        picked(std::move(path));
}
