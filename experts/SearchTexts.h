#pragma once
// Folded search keys of many rows held in one block, a row after another,
// each field ending in a line break: a keystroke's substring test is one scan
// over the block instead of a test per row, and its subsequence test reads
// bytes laid out together. Each row also keeps a mask of the kinds of bytes
// it holds, so a row that lacks one of the keyword's bytes is passed over
// without reading its text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace experts {

class SearchTexts {
  public:
    // A keyword's cut: its code points, and the byte kinds a row must hold.
    struct Keyword {
        std::string_view text;
        std::vector<std::string_view> codePoints;
        std::uint64_t mask = 0;
        bool holdsLineBreak = false;
    };
    static Keyword cut(std::string_view folded);

    // Appends a row of already folded fields. A line break inside a field
    // parts it as the break between fields does.
    void add(std::initializer_list<std::string_view> fields);
    void reserve(std::size_t rows, std::size_t bytes);

    std::size_t size() const { return starts_.size() - 1; }
    // The row's fields with the line break after each, the last one included.
    std::string_view row(std::size_t index) const {
        return std::string_view(text_).substr(starts_[index], starts_[index + 1] - starts_[index]);
    }

    // Calls `hit(row)` once for every row one of whose fields holds the
    // keyword, in row order. A keyword holding a line break matches nothing.
    template <class Hit>
    void eachRowHolding(const Keyword& keyword, Hit&& hit) const {
        if (keyword.text.empty() || keyword.holdsLineBreak)
            return;
        std::size_t index = 0;
        while (index < size()) {
            const std::size_t found = findFrom(keyword.text, starts_[index]);
            if (found == std::string::npos)
                return;
            index = rowAt(found, index);
            hit(index);
            ++index;
        }
    }
    // Whether the keyword's code points appear in order in the row's fields,
    // joined by their line breaks.
    bool holdsSubsequence(std::size_t index, const Keyword& keyword) const {
        if ((masks_[index] & keyword.mask) != keyword.mask)
            return false;
        const std::string_view fields = row(index);
        return isSubsequenceOf(fields.substr(0, fields.empty() ? 0 : fields.size() - 1),
                               keyword.codePoints);
    }

    static bool isSubsequenceOf(std::string_view text,
                                const std::vector<std::string_view>& codePoints) {
        // A UTF-8 character's bytes never begin inside another character, so
        // each one is found as bytes, in order, without decoding the text.
        // The texts are short: a plain loop beats a library call per piece.
        std::size_t at = 0;
        for (const std::string_view piece : codePoints) {
            const char lead = piece[0];
            while (true) {
                if (text.size() - at < piece.size())
                    return false;
                if (text[at] == lead && text.compare(at, piece.size(), piece) == 0)
                    break;
                ++at;
            }
            at += piece.size();
        }
        return true;
    }

  private:
    std::size_t findFrom(std::string_view keyword, std::size_t at) const;
    // The row holding `offset`, searched from row `from` on.
    std::size_t rowAt(std::size_t offset, std::size_t from) const;

    std::string text_;
    std::vector<std::size_t> starts_{0};  // row i is [starts_[i], starts_[i + 1])
    std::vector<std::uint64_t> masks_;
};

}  // namespace experts
