#include "platform/foundation/Regex.h"

#include <unicode/regex.h>

#include <cctype>

#include "platform/foundation/IcuSupport.h"

namespace foundation {

struct RegularExpression::Compiled {
    std::string pattern;
    // RegexPattern is immutable once compiled and may be shared by threads;
    // each call makes its own matcher.
    std::unique_ptr<icu::RegexPattern> regex;
};

namespace {

uint32_t icuFlags(unsigned options) {
    uint32_t flags = 0;
    if (options & RegularExpression::CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & RegularExpression::AllowCommentsAndWhitespace)
        flags |= UREGEX_COMMENTS;
    if (options & RegularExpression::IgnoreMetacharacters)
        flags |= UREGEX_LITERAL;
    if (options & RegularExpression::DotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options & RegularExpression::AnchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    if (options & RegularExpression::UseUnixLineSeparators)
        flags |= UREGEX_UNIX_LINES;
    if (options & RegularExpression::UseUnicodeWordBoundaries)
        flags |= UREGEX_UWORD;
    return flags;
}

Status matchError(UErrorCode status) {
    if (status == U_REGEX_TIME_OUT) {
        return Status::error("regular expression ran over its step limit");
    }
    if (status == U_REGEX_STACK_OVERFLOW) {
        return Status::error("regular expression ran out of backtracking stack");
    }
    return Status::error(std::string("regular expression failed: ") + u_errorName(status));
}

RegexMatch matchAt(const icu::RegexMatcher& matcher, const icu::UnicodeString& text) {
    RegexMatch match;
    const int32_t groups = matcher.groupCount();
    match.ranges.reserve(static_cast<std::size_t>(groups) + 1);
    match.texts.reserve(static_cast<std::size_t>(groups) + 1);
    for (int32_t g = 0; g <= groups; ++g) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t start = matcher.start(g, status);
        const int32_t end = matcher.end(g, status);
        if (U_FAILURE(status) || start < 0) {
            match.ranges.push_back(kNotFoundRange);
            match.texts.emplace_back();
            continue;
        }
        match.ranges.push_back(
            {static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)});
        match.texts.push_back(icu_support::toStdString(text.tempSubStringBetween(start, end)));
    }
    return match;
}

// A matcher over `text` (which must outlive it) that stops after `steps`.
std::unique_ptr<icu::RegexMatcher> makeMatcher(const icu::RegexPattern& regex,
                                               const icu::UnicodeString& text, std::int32_t steps,
                                               UErrorCode& status) {
    std::unique_ptr<icu::RegexMatcher> matcher(regex.matcher(text, status));
    if (U_SUCCESS(status)) {
        matcher->setTimeLimit(steps, status);
    }
    return U_SUCCESS(status) ? std::move(matcher) : nullptr;
}

}  // namespace

Result<RegularExpression> RegularExpression::make(std::string_view pattern, unsigned options) {
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> regex(icu::RegexPattern::compile(
        icu_support::toUnicode(pattern), icuFlags(options), where, status));
    if (U_FAILURE(status)) {
        return Status::error(std::string("malformed regular expression (") + u_errorName(status) +
                             ") at offset " + std::to_string(where.offset));
    }
    auto compiled = std::make_shared<Compiled>();
    compiled->pattern = std::string(pattern);
    compiled->regex = std::move(regex);
    return RegularExpression(std::move(compiled));
}

std::string RegularExpression::escapedPattern(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // In ICU a backslash before any ASCII character that is not a letter
        // or digit makes it literal.
        if (u < 0x80 && !std::isalnum(u) && u >= 0x20) {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

std::string RegularExpression::escapedTemplate(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == '$') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

const std::string& RegularExpression::pattern() const {
    return compiled_->pattern;
}

std::size_t RegularExpression::numberOfCaptureGroups() const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->regex->matcher(status));
    return U_SUCCESS(status) ? static_cast<std::size_t>(matcher->groupCount()) : 0;
}

Result<std::vector<RegexMatch>> RegularExpression::matches(std::string_view text) const {
    const icu::UnicodeString unicode = icu_support::toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    const auto matcher = makeMatcher(*compiled_->regex, unicode, stepLimit_, status);
    if (!matcher) {
        return matchError(status);
    }
    std::vector<RegexMatch> found;
    while (matcher->find(status)) {
        found.push_back(matchAt(*matcher, unicode));
    }
    if (U_FAILURE(status)) {
        return matchError(status);
    }
    return found;
}

Result<std::optional<RegexMatch>> RegularExpression::firstMatch(std::string_view text) const {
    const icu::UnicodeString unicode = icu_support::toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    const auto matcher = makeMatcher(*compiled_->regex, unicode, stepLimit_, status);
    if (!matcher) {
        return matchError(status);
    }
    const bool found = matcher->find(status);
    if (U_FAILURE(status)) {
        return matchError(status);
    }
    if (!found) {
        return std::optional<RegexMatch>();
    }
    return std::optional<RegexMatch>(matchAt(*matcher, unicode));
}

Result<bool> RegularExpression::matchesEntirely(std::string_view text) const {
    const icu::UnicodeString unicode = icu_support::toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    const auto matcher = makeMatcher(*compiled_->regex, unicode, stepLimit_, status);
    if (!matcher) {
        return matchError(status);
    }
    const bool whole = matcher->matches(status);
    if (U_FAILURE(status)) {
        return matchError(status);
    }
    return whole;
}

Result<std::string> RegularExpression::replacing(std::string_view text,
                                                 std::string_view replacement) const {
    const icu::UnicodeString unicode = icu_support::toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    const auto matcher = makeMatcher(*compiled_->regex, unicode, stepLimit_, status);
    if (!matcher) {
        return matchError(status);
    }
    const icu::UnicodeString result =
        matcher->replaceAll(icu_support::toUnicode(replacement), status);
    if (U_FAILURE(status)) {
        return matchError(status);
    }
    return icu_support::toStdString(result);
}

RegularExpression RegularExpression::withStepLimit(std::int32_t steps) const {
    RegularExpression copy = *this;
    copy.stepLimit_ = steps;
    return copy;
}

}  // namespace foundation
