// The layer table of docs/ARCHITECTURE.md against the build: a folder's
// library uses only libraries of rows above its own, and its "may use" cell
// names every layer of the app that its CMakeLists.txt links (the core and
// the platform libraries, which every layer above them may use, aside).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace shell {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct Row {
    std::string folder;  // the first folder the row names
    std::string mayUse;
};

// The rows of the table under "## Layers", top (bottom layer) first.
std::vector<Row> layerRows(const std::string& architecture) {
    std::vector<Row> rows;
    const std::size_t section = architecture.find("\n## Layers\n");
    if (section == std::string::npos)
        return rows;
    std::istringstream lines(architecture.substr(section + 1));
    bool inTable = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with('|')) {
            if (inTable)
                break;
            continue;
        }
        inTable = true;
        std::vector<std::string> cells;
        for (std::size_t from = 1, bar; (bar = line.find(" |", from)) != std::string::npos;
             from = bar + 2)
            cells.push_back(line.substr(from + 1, bar - from - 1));
        if (cells.size() < 4 || cells[1].find('`') == std::string::npos)
            continue;  // the header and its rule
        const std::size_t open = cells[1].find('`');
        const std::size_t close = cells[1].find('`', open + 1);
        rows.push_back({cells[1].substr(open + 1, close - open - 1), cells[3]});
    }
    return rows;
}

struct Library {
    std::string name;
    std::vector<std::string> uses;  // DEPS and PRIVATE_DEPS
};

// The app_library() of a folder's CMakeLists.txt, if it has one.
std::optional<Library> libraryOf(const fs::path& cmakeLists) {
    const std::string text = readText(cmakeLists);
    const std::size_t call = text.find("app_library(");
    if (call == std::string::npos)
        return std::nullopt;
    const std::size_t end = text.find(')', call);
    std::istringstream words(text.substr(call + 12, end - call - 12));
    Library library;
    words >> library.name;
    bool inUses = false;
    for (std::string word; words >> word;) {
        if (word == "DEPS" || word == "PRIVATE_DEPS")
            inUses = true;
        else if (word == "TEST_DEPS" || word == "LABEL")
            inUses = false;
        else if (inUses)
            library.uses.push_back(word);
    }
    return library;
}

// How a "may use" cell names each layer of the app.
const std::map<std::string, std::vector<std::string>> kNames = {
    {"store_messages", {"the message store", "both stores"}},
    {"store_contacts", {"the contacts store", "both stores"}},
    {"net", {"the server client"}},
    {"messaging", {"the engine"}},
    {"ui_controls", {"controls"}},
    {"chat_parts", {"chat parts"}},
    {"media", {"media screens"}},
    {"chat_screen", {"the chat screen"}},
    {"account", {"account"}},
    {"questions", {"questions"}},
    {"experts", {"experts"}},
    {"processes", {"processes"}},
    {"projects", {"projects"}},
    {"business", {"business"}},
    {"community", {"community"}},
    {"notices", {"notices"}},
    {"home", {"home"}},
    {"tools_dirgen", {"directory generator", "dirgen"}},
};

TEST(LayerTable, EachFolderUsesOnlyRowsAboveItAndItsCellNamesThem) {
    const fs::path root(APP_SOURCE_DIR);
    const std::vector<Row> rows = layerRows(readText(root / "docs" / "ARCHITECTURE.md"));
    ASSERT_GT(rows.size(), 10u) << "no layer table in docs/ARCHITECTURE.md";

    std::map<std::string, std::size_t> rowOfLibrary;
    std::vector<std::optional<Library>> libraries;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        libraries.push_back(libraryOf(root / rows[i].folder / "CMakeLists.txt"));
        if (libraries.back())
            rowOfLibrary[libraries.back()->name] = i;
    }
    // Every library of the app's folders has its row.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string relative = fs::relative(it->path(), root).string();
        if (it.depth() == 0 && (relative.starts_with("build") || relative.starts_with("."))) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->path().filename() != "CMakeLists.txt")
            continue;
        if (auto library = libraryOf(it->path()))
            EXPECT_TRUE(rowOfLibrary.contains(library->name))
                << relative << ": " << library->name << " has no row in the layer table";
    }

    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!libraries[i])
            continue;
        const Row& row = rows[i];
        const bool everything = row.mayUse.find("every screen folder") != std::string::npos ||
                                row.mayUse.find("anything") != std::string::npos;
        for (const std::string& used : libraries[i]->uses) {
            const auto usedRow = rowOfLibrary.find(used);
            if (usedRow == rowOfLibrary.end())
                continue;  // a system library
            EXPECT_LT(usedRow->second, i) << row.folder << " uses " << used << ", a row below it";
            const auto names = kNames.find(used);
            if (everything || names == kNames.end())
                continue;  // the core and the platform libraries
            EXPECT_TRUE(std::any_of(names->second.begin(), names->second.end(),
                                    [&](const std::string& name) {
                                        return row.mayUse.find(name) != std::string::npos;
                                    }))
                << row.folder << " uses " << used << ", which its cell (" << row.mayUse
                << ") does not name";
        }
    }
}

}  // namespace
}  // namespace shell
