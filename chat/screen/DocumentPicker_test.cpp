// The document picker stand-in: the folder's files newest first with their
// sizes, a tap picks, "取消" gives up; drawn with the app's font.

#include "chat/screen/DocumentPickerViewController.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/testing/TempDirectory.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/Snapshot.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace {

namespace fs = std::filesystem;

TEST(DocumentPicker, ListsTheFolderNewestFirstAndPicksOrGivesUp) {
    ui::testing::UiTestEnvironment ui;
    ui::ScopedTextMeasurer font(render::PangoTextMeasurer::create().value());
    TempDirectory folder;
    const auto now = fs::file_time_type::clock::now();
    int age = 0;
    // age is raised only in the second statement, so the files get 1, 2 and 3 KB and times of now,
    // one hour ago and two hours ago. The times are set by hand because the order of writing alone
    // would tend to make the last file the newest.
    for (const char* name : {"季度报告.pdf", "会议纪要.docx", "预算.xlsx"}) {
        std::ofstream(folder.path() / name) << std::string(1024 * (age + 1), 'x');
        fs::last_write_time(folder.path() / name, now - std::chrono::hours(age++));
    }
    // Neither of these may be listed: the count of 3 below covers only the visible regular files.
    std::ofstream(folder.path() / ".hidden") << "x";
    fs::create_directory(folder.path() / "子文件夹");

    std::vector<std::optional<std::string>> picked;
    auto picker = std::make_shared<DocumentPickerViewController>(
        folder.path(), [&](std::optional<std::string> path) { picked.push_back(path); });
    auto nav = std::make_shared<ui::NavigationController>(picker);
    auto window = ui.showWindow(nav);
    ui.advance(1);
    ASSERT_EQ(picker->files().size(), 3u);
    EXPECT_EQ(picker->files()[0].filename(), "季度报告.pdf");
    EXPECT_EQ(picker->files()[2].filename(), "预算.xlsx");
    // Rows show names and sizes but no times, so the picture does not depend on when the test
    // runs.
    window->layoutIfNeeded();
    auto status = render::testing::matchesSnapshot(
        *window, fs::path(APP_TEST_DATA_DIR) / "snapshots" / "document_picker.png");
    EXPECT_TRUE(status.isOk()) << status.message();

    // Index 1 is the file aged one hour. One vector collects the answers of both pickers, so its
    // size tells how often a callback ran.
    picker->pick(1);
    picker->cancel();  // already finished: nothing more
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], (folder.path() / "会议纪要.docx").string());

    // A folder that does not exist gives an empty list rather than an exception, and giving up
    // still reports nullopt.
    auto other = std::make_shared<DocumentPickerViewController>(
        folder.path() / "missing", [&](std::optional<std::string> path) { picked.push_back(path); });
    auto otherNav = std::make_shared<ui::NavigationController>(other);
    auto otherWindow = ui.showWindow(otherNav);
    ui.advance(1);
    EXPECT_TRUE(other->files().empty());
    other->cancel();
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[1], std::nullopt);
}

}  // namespace
