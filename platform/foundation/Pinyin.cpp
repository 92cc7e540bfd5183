#include "platform/foundation/Pinyin.h"

#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <memory>
#include <mutex>

#include "platform/foundation/IcuSupport.h"

namespace foundation {
namespace {

// Building the transliterator compiles ICU's whole Han table (about a tenth of
// a second), so there is one for the process. ICU's rule-based
// transliterators are not safe to run from two threads at once: hence the lock.
class HanToLatin {
  public:
    static HanToLatin& shared() {
        static HanToLatin instance;
        return instance;
    }

    icu::UnicodeString operator()(icu::UnicodeString text) {
        std::lock_guard lock(mutex_);
        if (transliterator_) {
            transliterator_->transliterate(text);
        }
        return text;
    }

  private:
    HanToLatin() {
        UErrorCode status = U_ZERO_ERROR;
        transliterator_.reset(icu::Transliterator::createInstance(
            icu::UnicodeString(u"Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        if (U_FAILURE(status)) {
            transliterator_.reset();  // without ICU's data the text passes through unchanged
        }
    }

    std::mutex mutex_;
    std::unique_ptr<icu::Transliterator> transliterator_;
};

void applyCase(icu::UnicodeString& text, LetterCase letterCase) {
    if (letterCase == LetterCase::Lower) {
        text.toLower(icu::Locale::getRoot());
    } else if (letterCase == LetterCase::Upper) {
        text.toUpper(icu::Locale::getRoot());
    }
}

bool isHan(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(c, &status) == USCRIPT_HAN;
}

}  // namespace

std::string pinyin(std::string_view utf8, PinyinOptions options) {
    icu::UnicodeString text = HanToLatin::shared()(icu_support::toUnicode(utf8));
    if (!options.spaces) {
        text.findAndReplace(icu::UnicodeString(u" "), icu::UnicodeString());
    }
    applyCase(text, options.letterCase);
    return icu_support::toStdString(text);
}

std::string pinyinInitials(std::string_view utf8, LetterCase letterCase) {
    const icu::UnicodeString text = icu_support::toUnicode(utf8);
    icu::UnicodeString initials;
    // Runs of Han and of other text are transliterated whole, so that ICU can
    // still read words by context.
    for (int32_t start = 0; start < text.length();) {
        const bool han = isHan(text.char32At(start));
        int32_t end = start;
        while (end < text.length() && isHan(text.char32At(end)) == han) {
            end = text.moveIndex32(end, 1);
        }
        const icu::UnicodeString run =
            HanToLatin::shared()(icu::UnicodeString(text, start, end - start));
        bool atSyllableStart = true;
        for (int32_t i = 0; i < run.length(); i = run.moveIndex32(i, 1)) {
            const UChar32 c = run.char32At(i);
            if (han) {
                // Syllables of a Han run come out separated by spaces.
                if (c == ' ') {
                    atSyllableStart = true;
                } else if (atSyllableStart) {
                    initials.append(c);
                    atSyllableStart = false;
                }
            } else if (u_isalnum(c)) {
                initials.append(c);
            }
        }
        start = end;
    }
    applyCase(initials, letterCase);
    return icu_support::toStdString(initials);
}

}  // namespace foundation
