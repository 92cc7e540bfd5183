#pragma once
// Regular expressions with ICU's syntax (the phone's), over UTF-8 text, with
// every range reported in UTF-16 units like the rest of foundation/Text.h.
//
// Matching runs under a step limit: a pattern that backtracks without end on
// some input ("(a+)+$" on "aaaa...b") gives an error instead of hanging the
// queue it runs on.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/foundation/Text.h"

namespace foundation {

struct RegexMatch {
    // [0] the whole match, [i] capture group i; kNotFoundRange for a group that
    // took no part in the match.
    std::vector<Range> ranges;
    // The UTF-8 text of each range ("" where there is none).
    std::vector<std::string> texts;

    Range range(std::size_t group = 0) const { return ranges.at(group); }
    const std::string& text(std::size_t group = 0) const { return texts.at(group); }
};

class RegularExpression {
  public:
    enum Option : unsigned {
        None = 0,
        CaseInsensitive = 1u << 0,
        AllowCommentsAndWhitespace = 1u << 1,
        IgnoreMetacharacters = 1u << 2,  // the pattern is a literal text
        DotMatchesLineSeparators = 1u << 3,
        AnchorsMatchLines = 1u << 4,  // ^ and $ at every line
        UseUnixLineSeparators = 1u << 5,
        UseUnicodeWordBoundaries = 1u << 6,
    };

    // Matching effort allowed per call, in ICU's steps (roughly milliseconds on
    // an ordinary phone-sized input).
    static constexpr std::int32_t kDefaultStepLimit = 500;

    // A malformed pattern is an error that names the offending position.
    static Result<RegularExpression> make(std::string_view pattern, unsigned options = None);

    // The text with every metacharacter escaped, to match it literally inside
    // a larger pattern.
    static std::string escapedPattern(std::string_view text);
    // The text with "$" and "\" escaped, to use literally as a replacement.
    static std::string escapedTemplate(std::string_view text);

    const std::string& pattern() const;
    std::size_t numberOfCaptureGroups() const;

    // Every non-overlapping match, left to right.
    Result<std::vector<RegexMatch>> matches(std::string_view text) const;
    Result<std::optional<RegexMatch>> firstMatch(std::string_view text) const;
    // True when the pattern matches the whole text.
    Result<bool> matchesEntirely(std::string_view text) const;
    // Every match replaced by `replacement`, in which "$1" is group 1, "$0" the
    // whole match and "\$" a dollar sign.
    Result<std::string> replacing(std::string_view text, std::string_view replacement) const;

    RegularExpression withStepLimit(std::int32_t steps) const;

  private:
    struct Compiled;
    explicit RegularExpression(std::shared_ptr<const Compiled> compiled)
        : compiled_(std::move(compiled)) {}
    std::shared_ptr<const Compiled> compiled_;
    std::int32_t stepLimit_ = kDefaultStepLimit;
};

}  // namespace foundation
