#pragma once
// Chinese to pinyin through ICU's "Han-Latin; Latin-ASCII" transliteration, for
// name search, search keys and alphabetical sections.
//
// ICU reads a few common words by context ("重庆" chong qing, "重要" zhong yao)
// but otherwise takes the most common reading of each character, so some
// surnames and words come out with the everyday reading: "曾" ceng, "覃" tan,
// "单于" dan yu, "银行" yin xing, "长城" zhang cheng.

#include <string>
#include <string_view>

namespace foundation {

enum class LetterCase { Unchanged, Lower, Upper };

struct PinyinOptions {
    // Syllables separated by single spaces ("zhang san") or run together
    // ("zhangsan"; every space of the result is dropped, the text's own included).
    bool spaces = true;
    LetterCase letterCase = LetterCase::Unchanged;
};

// Han characters become toneless pinyin syllables; other text is kept, with
// accents and full-width forms reduced to ASCII ("Café" -> "Cafe").
std::string pinyin(std::string_view utf8, PinyinOptions options = {});

// The first letter of each Han character's syllable; letters and digits of
// other text are kept, everything else is dropped: "欧阳娜娜" -> "oynn",
// "A组3号" -> "az3h" (lower case).
std::string pinyinInitials(std::string_view utf8, LetterCase letterCase = LetterCase::Lower);

}  // namespace foundation
