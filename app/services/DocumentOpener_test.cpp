#include "app/services/DocumentOpener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/testing/TempDirectory.h"

namespace {

namespace fs = std::filesystem;

TEST(DocumentOpenerTest, ReadableDocumentsOpenOtherFilesShowTheirFolder) {
    TempDirectory dir;
    auto make = [&](const std::string& name, bool executable = false) {
        const fs::path file = dir.path() / name;
        std::ofstream(file) << "x";
        if (executable)
            fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add);
        return file.string();
    };
    struct Case {
        std::string path;
        std::string target;
    };
    const std::string folder = dir.path().string();
    const Case cases[] = {
        {make("report.pdf"), (dir.path() / "report.pdf").string()},
        {make("Notes.TXT"), (dir.path() / "Notes.TXT").string()},
        {make("photo.jpeg"), (dir.path() / "photo.jpeg").string()},
        // Programs and unknown types are never handed over: their folder is.
        {make("setup.sh"), folder},
        {make("tool"), folder},
        {make("trap.pdf", true), folder},
        {make("page.desktop"), folder},
        {(dir.path() / "missing.pdf").string(), ""},
        {folder, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopDocumentOpener::targetFor(c.path), c.target) << c.path;
}

}  // namespace
