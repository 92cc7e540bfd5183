#include "platform/ui/ToolkitStrings.h"

#include "platform/foundation/LocalizedStrings.h"

namespace ui {
namespace {

struct Translation {
    std::string_view key;
    std::string_view chinese;
};

// English is the key itself.
constexpr Translation kTranslations[] = {
    {"Back", "返回"},   {"Cancel", "取消"},     {"Cut", "剪切"},    {"Copy", "拷贝"},
    {"Paste", "粘贴"},  {"Select", "选择"},     {"Select All", "全选"},
    {"Delete", "删除"}, {"Undo", "撤销"},       {"Redo", "重做"},
};

bool isChinese(std::string_view language) {
    return language == "zh" || language.starts_with("zh-");
}

}  // namespace

std::string toolkitString(std::string_view key) {
    auto& strings = foundation::LocalizedStrings::shared();
    if (auto text = strings.find(key))
        return std::move(*text);
    if (isChinese(strings.language())) {
        for (const auto& t : kTranslations) {
            if (t.key == key)
                return std::string(t.chinese);
        }
    }
    return std::string(key);
}

}  // namespace ui
