#pragma once
// The texts of the long-text scenes: a screen that shows what users type
// must still look finished with a long name, a long title and a text of
// 1,000 characters (the longest a description takes).

#include <string>

namespace controls::testing {

// A person's name as long as names come in the directory.
inline std::string longName() {
    return "欧阳慕容诸葛上官司马端木";
}

// A title of a question, a process or a business item that runs over
// two lines of any row.
inline std::string longTitle() {
    return "关于园区二期互联网专线扩容及全区域无线网络覆盖改造项目的需求评估与方案报价";
}

// `count` characters of running text, sentences and all.
inline std::string longText(std::size_t count = 1000) {
    static const char* const kSentence[] = {"新", "建", "园", "区", "需", "要", "两", "条",
                                            "专", "线", "，", "并", "覆", "盖", "W",  "L",
                                            "A",  "N",  "与", "机", "房", "监", "控", "。"};
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += kSentence[i % (sizeof kSentence / sizeof *kSentence)];
    return out;
}

}  // namespace controls::testing
