#pragma once
// The stack's expression pack put in an expression folder as two
// categories: faces one to six under the pack's own tabs, seven and eight
// under tabs of their own (their first frames).

#include <filesystem>
#include <string>

#include "chat/screen/core/IMExpressionView.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"

namespace chatscreen::testing {

inline bool installTwoCategoryPack(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path seed = fs::path(APP_SOURCE_DIR) / "tools/devserver/seed/expression";
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(seed)) {
        if (entry.path().filename() != IMExpressionView::kDescriptionName)
            fs::copy_file(entry.path(), folder / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
    }
    const char* descs[] = {"点赞", "大笑", "大哭", "生气", "耍酷", "晕", "好的", "拜拜"};
    auto category = [&](const std::string& image, const std::string& selected, int from, int to) {
        foundation::Json list = foundation::Json::array();
        for (int i = from; i <= to; ++i)
            list.push_back({{"name", "kv_exp_0" + std::to_string(i) + ".gif"}, {"desc", descs[i - 1]}});
        return foundation::Json{{"image", image}, {"selected_image", selected},
                                {"suburl", "http://files.test/e/"}, {"list", list}}
            .dump();
    };
    const std::string text = category("kv_exp_tab.png", "kv_exp_tab_sel.png", 1, 6) + "\n" +
                             category("kv_exp_07.gif", "kv_exp_08.gif", 7, 8) + "\n";
    return foundation::files::writeAtomically(folder / IMExpressionView::kDescriptionName, text).isOk();
}

}  // namespace chatscreen::testing
