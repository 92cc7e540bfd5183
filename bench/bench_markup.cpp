// The chat markup parser over 10,000 mixed message texts (plain, emoticons,
// mentions, topics, tags, links), against the bare baseline: the same nine
// patterns compiled once and run over the same texts, without building any
// attributed text. ratio = baseline time / app time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "chat/screen/cells/XLASBasicHTMLParser.h"
#include "platform/foundation/Regex.h"
#include "bench/Smoke.h"

namespace {

// Sets the number of texts built and the item count reported, so the two stay in step.
const int kTexts = static_cast<int>(bench::sized(10000, 100));

std::vector<std::string> mixedTexts() {
    const char* kinds[] = {
        "好的，我下午三点到会议室",
        "谢谢[感谢][握手]，辛苦了[真棒]",
        "@张三 请看一下 #周报# 的第二部分",
        "<b>重要</b>：<font color='#f00'>今晚</font>前提交",
        "资料在 <a href='https://www.kovara.cn/doc'>这里</a> 看 视频链接",
        "The quarterly numbers are in; call 138-0013-8000 if anything looks off.",
        "[微笑][疑问][未知] 明天见 [再见]",
        "一条比较长的消息，没有任何标记，只是普通的文字，用来看看最常见的情况要花多少时间。",
    };
    std::vector<std::string> texts;
    texts.reserve(kTexts);
    // Cycles through the eight kinds and appends the index, so no two texts are equal: i = 9 takes
    // kinds[1] and ends in " #9". With 10,000 texts each kind occurs 1,250 times.
    for (int i = 0; i < kTexts; ++i)
        texts.push_back(std::string(kinds[i % std::size(kinds)]) + " #" + std::to_string(i));
    return texts;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs each pattern over each whole text and returns the elapsed seconds. The patterns arrive
// compiled, so only matching is timed.
double baseline(const std::vector<std::string>& texts,
                const std::vector<foundation::RegularExpression>& patterns) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t found = 0;
    for (const std::string& text : texts) {
        for (const auto& pattern : patterns) {
            auto matches = pattern.matches(text);
            // A failed match counts as zero, since the result holds a list only when isOk() is
            // true.
            found += matches.isOk() ? matches->size() : 0;
        }
    }
    // Uses the total, so the compiler cannot drop the matching as dead work.
    benchmark::DoNotOptimize(found);
    return secondsSince(start);
}

void BM_MarkupParsing(benchmark::State& state) {
    const std::vector<std::string> texts = mixedTexts();
    std::vector<foundation::RegularExpression> patterns;
    // The parser's list supplies only pattern strings, so the options are chosen here and must be
    // kept in line by hand.
    const unsigned options = foundation::RegularExpression::AnchorsMatchLines |
                             foundation::RegularExpression::DotMatchesLineSeparators |
                             foundation::RegularExpression::UseUnicodeWordBoundaries;
    for (const std::string& p : XLASBasicHTMLParser::patterns())
        patterns.push_back(foundation::RegularExpression::make(p, options).value());
    // Both compile before the clock starts.
    XLASBasicHTMLParser::attributedStringByProcessingMarkupInString("[微笑]");

    double appSeconds = 0, baselineSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t units = 0;
        for (const std::string& text : texts)
            units += XLASBasicHTMLParser::attributedStringByProcessingMarkupInString(text).length();
        benchmark::DoNotOptimize(units);
        const double seconds = secondsSince(start);
        appSeconds += seconds;
        // With UseManualTime the reported time is what is set here, so the baseline run below in
        // the same iteration stays out of it.
        state.SetIterationTime(seconds);
        baselineSeconds += baseline(texts, patterns);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["app_s"] = appSeconds / n;
    state.counters["baseline_s"] = baselineSeconds / n;
    // The iteration count cancels out, so the totals are divided directly: 0.2 s of baseline
    // against 0.4 s of app gives 0.5. Zero app time yields 0 instead of a division by zero.
    state.counters["ratio"] = appSeconds > 0 ? baselineSeconds / appSeconds : 0;
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_MarkupParsing)->Iterations(bench::iterations(5))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
