#pragma once
// Picking a document to send, as the phone's document picker would: this
// machine has none, so the stand-in lists the files of one folder (the
// environment's KOVARA_DOCUMENTS_FOLDER, else ~/Documents, else the home
// folder), newest first, with their sizes. A tap picks; "取消" gives up.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class DocumentPickerViewController : public ui::ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
  public:
    using Picked = std::function<void(std::optional<std::string> path)>;
    static constexpr std::size_t kMaxListed = 500;

    DocumentPickerViewController(std::filesystem::path folder, Picked picked);

    // Presents a picker (in a navigation bar) from `from`.
    static void present(ui::ViewController& from, Picked picked);
    static std::filesystem::path defaultFolder();

    void viewDidLoad() override;
    const std::vector<std::filesystem::path>& files() const { return files_; }
    ui::TableView* tableView() const { return table_.get(); }
    void pick(std::size_t index);
    void cancel();

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    void finish(std::optional<std::string> path);

    std::filesystem::path folder_;
    Picked picked_;
    std::vector<std::filesystem::path> files_;
    std::vector<std::uintmax_t> sizes_;
    std::shared_ptr<ui::TableView> table_;
};
