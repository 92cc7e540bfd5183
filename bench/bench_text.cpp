// Dates and text against their raw ICU baselines. Each app benchmark times its
// baseline for the same number of iterations after its own loop and reports
// `ratio` = baseline time / app time (1.0: as fast as the baseline).
//
// - date texts: the pooled formatter against a new ICU formatter per call (what
//   building one per call would cost; a ratio well above 1 is the point);
// - UTF-16 length: counting in place against converting to UTF-16;
// - insensitive search: the folded search against ICU's collator-based search;
// - pinyin: one name through the shared transliterator against the raw one.

#include <benchmark/benchmark.h>
#include <unicode/coll.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/stsearch.h>
#include <unicode/translit.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Pinyin.h"
#include "platform/foundation/Text.h"

namespace {

using namespace foundation;

// The caller passes `state.iterations()`, which holds the full count only once the benchmark's own
// loop has ended, so this must run after `timedLoop`. The library's timer has stopped by then, and
// the baseline's time stays out of its reported figures.
template <typename F>
double secondsFor(benchmark::IterationCount n, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < n; ++i) {
        f();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the one loop over `state` that a benchmark function may have, which is why baselines use
// `secondsFor` instead. The clock is read here as well because `report` needs the elapsed seconds
// to work out the ratio.
template <typename F>
double timedLoop(benchmark::State& state, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        f();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both times cover the same number of iterations, so one divisor serves both. With 1000
// iterations, 0.002 s for the app and 0.01 s for the baseline, it reports 2000 ns, 10000 ns and a
// ratio of 5. A zero app time gives a ratio of 0 rather than a division by zero.
void report(benchmark::State& state, double appSeconds, double baselineSeconds) {
    const double ops = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["app_ns"] = appSeconds * 1e9 / ops;
    state.counters["baseline_ns"] = baselineSeconds * 1e9 / ops;
    state.counters["ratio"] = appSeconds > 0 ? baselineSeconds / appSeconds : 0;
}

std::string icuText(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// 2026-01-05 09:30:00.123 UTC, which is 17:30:00 at GMT+08:00, the same wall time `BM_ParseDate`
// reads. The pattern has no milliseconds field, so the 123 does not appear in the text.
const Date kDate = Date::fromMillisecondsSince1970(1767605400123.0);
// The ICU baselines spell this pattern out again as a UTF-16 literal; change them together or the
// two sides time different work.
constexpr const char* kPattern = "yyyy-MM-dd HH:mm:ss";

// A message-sized text with CJK, accents and an emoji, the needle at the end.
std::string chatText() {
    // Each round is 17 UTF-16 units, with é as one code point and the emoji as a surrogate pair,
    // so the text is 20 * 17 + 6 = 346 units long.
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text += "张三 Café \U0001F600 hello ";
    }
    // The capital N makes the searches for "needle" depend on ignoring case, and the last position
    // makes them pass over the whole text first.
    return text + "Needle";
}

void BM_FormatDate(benchmark::State& state) {
    const TimeZone china = TimeZone::china();
    const double app =
        timedLoop(state, [&] { benchmark::DoNotOptimize(formatDate(kDate, kPattern, china)); });
    // Locale, formatter, calendar and zone are all built inside the lambda, so their construction
    // is paid on each iteration; moving them out would change what the ratio means.
    const double baseline = secondsFor(state.iterations(), [&] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale("zh_CN");
        icu::SimpleDateFormat formatter(icu::UnicodeString(u"yyyy-MM-dd HH:mm:ss"), locale, status);
        // The formatter takes ownership of the calendar, and the calendar of the time zone, so
        // neither is deleted here.
        formatter.adoptCalendar(new icu::GregorianCalendar(
            icu::TimeZone::createTimeZone(icu::UnicodeString(u"GMT+08:00")), locale, status));
        icu::UnicodeString out;
        formatter.format(kDate.exactMillisecondsSince1970(), out);
        benchmark::DoNotOptimize(icuText(out));
    });
    report(state, app, baseline);
}
BENCHMARK(BM_FormatDate);

void BM_ParseDate(benchmark::State& state) {
    const TimeZone china = TimeZone::china();
    const double app = timedLoop(state, [&] {
        benchmark::DoNotOptimize(parseDate("2026-01-05 17:30:00", kPattern, china));
    });
    const double baseline = secondsFor(state.iterations(), [&] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale("zh_CN");
        icu::SimpleDateFormat formatter(icu::UnicodeString(u"yyyy-MM-dd HH:mm:ss"), locale, status);
        formatter.adoptCalendar(new icu::GregorianCalendar(
            icu::TimeZone::createTimeZone(icu::UnicodeString(u"GMT+08:00")), locale, status));
        // Strict parsing refuses out-of-range fields, such as month 13, instead of rolling them
        // over into the next unit.
        formatter.setLenient(false);
        // Parsing moves the position forward, so each iteration needs a new one starting at 0.
        icu::ParsePosition position(0);
        benchmark::DoNotOptimize(
            formatter.parse(icu::UnicodeString(u"2026-01-05 17:30:00"), position));
    });
    report(state, app, baseline);
}
BENCHMARK(BM_ParseDate);

void BM_Utf16Length(benchmark::State& state) {
    const std::string text = chatText();
    const double app = timedLoop(state, [&] { benchmark::DoNotOptimize(utf16Length(text)); });
    // `length()` counts UTF-16 code units, not characters, so the emoji counts as 2; the
    // conversion of the whole text is part of the measured cost.
    const double baseline = secondsFor(state.iterations(), [&] {
        benchmark::DoNotOptimize(icu::UnicodeString::fromUTF8(text).length());
    });
    report(state, app, baseline);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Utf16Length);

void BM_CaseAndDiacriticInsensitiveSearch(benchmark::State& state) {
    const std::string text = chatText();
    const double app = timedLoop(state, [&] {
        benchmark::DoNotOptimize(rangeOf(text, "needle", kCaseAndDiacriticInsensitive));
    });
    UErrorCode status = U_ZERO_ERROR;
    // The collator is built once, outside the timed part, so the baseline pays for the text
    // conversion and the search but not for loading collation data.
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::getRoot(), status));
    // Primary strength compares base letters only, so case and accents are ignored, in line with
    // the option given to `rangeOf`.
    collator->setStrength(icu::Collator::PRIMARY);
    const double baseline = secondsFor(state.iterations(), [&] {
        UErrorCode searchStatus = U_ZERO_ERROR;
        const icu::UnicodeString haystack = icu::UnicodeString::fromUTF8(text);
        icu::StringSearch search(icu::UnicodeString(u"needle"), haystack,
                                 static_cast<icu::RuleBasedCollator*>(collator.get()), nullptr,
                                 searchStatus);
        benchmark::DoNotOptimize(search.first(searchStatus));
    });
    report(state, app, baseline);
}
BENCHMARK(BM_CaseAndDiacriticInsensitiveSearch);

void BM_PinyinOfAName(benchmark::State& state) {
    const double app = timedLoop(state, [&] {
        benchmark::DoNotOptimize(pinyin("欧阳娜娜", {false, LetterCase::Lower}));
    });
    UErrorCode status = U_ZERO_ERROR;
    // Created before timing starts, because building a transliterator from its rules would
    // otherwise swamp the cost of converting one name.
    std::unique_ptr<icu::Transliterator> raw(icu::Transliterator::createInstance(
        icu::UnicodeString(u"Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
    const double baseline = secondsFor(state.iterations(), [&] {
        // `transliterate` rewrites the string in place, so the name is made afresh each time; a
        // reused one would already be Latin from the second pass on.
        icu::UnicodeString name = icu::UnicodeString::fromUTF8("欧阳娜娜");
        raw->transliterate(name);
        benchmark::DoNotOptimize(icuText(name));
    });
    report(state, app, baseline);
}
BENCHMARK(BM_PinyinOfAName);

}  // namespace

// Defines `main`, so it stands outside the namespace; it runs the functions that the `BENCHMARK`
// lines registered during static initialization.
BENCHMARK_MAIN();
