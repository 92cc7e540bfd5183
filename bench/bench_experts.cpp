// The find-expert screen on a generated directory of 100,000 employees with
// 5,000 experts (tools/dirgen), imported into the real encrypted contacts
// store; root department "D0", every expert in the server's answer.
//
// - Building the screen's model (departments below the root, experts with
//   their departments, subject groups and pinyin, the top rows) against the
//   same reads done with bare SQLCipher statements, pinyin and plain maps.
// - One keystroke of the search (name, description, mobile and pinyin
//   subsequence over every expert, then the result tree) against one pass of
//   substring tests over pre-folded texts; with the 95th percentile of a
//   keystroke, to hold against a 16 ms frame. Every keyword of the table in
//   both modes, after a warm-up, with the median of each keystroke's ratio
//   beside the ratio of the totals; `ratio_block_scan` sets the app against
//   its own substring scan alone over the same texts.
// - Opening the largest first-level department of the tree.
// `ratio` = baseline time / app time (1.0: as fast as the bare baseline).

#define SQLITE_HAS_CODEC 1
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/testing/AppTestEnvironment.h"
#include "experts/DirectoryRows.h"
#include "experts/ExpertDirectory.h"
#include "experts/ExpertSearch.h"
#include "experts/SearchTexts.h"
#include "platform/foundation/Pinyin.h"
#include "platform/foundation/Text.h"
#include "store/contacts/DBAction.h"
#include "store/contacts/DirectoryImport.h"
#include "tools/dirgen/DirectoryGenerator.h"
#include "bench/Smoke.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using foundation::Json;

struct Setup {
    Setup() {
        env.defaults().set(contacts::kExpertUserProvinceKey, "P0");
        env.defaults().set("DBCurrentAppVersion", "11");
        env.defaults().set("User_Name", "bench");
        env.app().setUserMobile("13800000000");
        services = std::make_shared<contacts::AppContactsServices>(env.app());
        const fs::path folder = services->enterSynInfoPath();
        dirgen::Options options;  // 100,000 employees, every 20th an expert
        // The smoke run's directory is a hundredth of it.
        options.employees = static_cast<std::size_t>(bench::sized(100000, 1000));
        options.departments = static_cast<std::size_t>(bench::sized(10000, 100));
        const fs::path generated = fs::path(env.documents()) / "generated";
        auto written = dirgen::writeDirectory(options, generated).value();
        std::vector<std::string> urls;
        for (const auto& name : written.textFiles) {
            fs::copy_file(generated / name, folder / ("bench" + name),
                          fs::copy_options::overwrite_existing);
            urls.push_back(options.baseUrl + "/" + name);
        }
        store = DBAction::open(services);
        contacts::importFullDirectory(*store, folder, "bench", urls);
        store->loadOrgTree();
        dbFile = fs::path(env.documents()) / "bench.db";
        answer = {{"status", "0"}, {"experts", Json::array()}};
        for (std::size_t i = 0; i < options.employees; i += options.expertEvery)
            answer["experts"].push_back(
                {{"PHONE_NO", dirgen::mobileOfEmployee(i)}, {"ICR", std::to_string(i % 6)}});
        sources = {"D0", options.enterCode, "13800000000", answer};
        directory = experts::ExpertDirectory::build(*store, sources);
    }

    AppTestEnvironment env;
    std::shared_ptr<contacts::AppContactsServices> services;
    std::shared_ptr<DBAction> store;
    fs::path dbFile;
    Json answer;
    experts::DirectorySources sources;
    std::shared_ptr<const experts::ExpertDirectory> directory;
};

Setup& setup() {
    static Setup* shared = new Setup();
    return *shared;
}

// The same reads with bare statements: experts, their departments and
// subject groups, the departments below the root, pinyin, plain maps.
double bareBuildSeconds() {
    Setup& s = setup();
    sqlite3* db = nullptr;
    sqlite3_open(s.dbFile.c_str(), &db);
    sqlite3_key(db, kContactsPassPhrase.data(),
                static_cast<int>(kContactsPassPhrase.size()));
    const std::string code = s.sources.enterCode;
    const auto start = Clock::now();
    auto each = [&](const char* sql, auto&& row) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        sqlite3_bind_text(st, 1, code.data(), static_cast<int>(code.size()), SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW)
            row(st);
        sqlite3_finalize(st);
    };
    auto col = [](sqlite3_stmt* st, int i) {
        const auto* t = sqlite3_column_text(st, i);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    std::unordered_map<std::string, std::string> wanted;
    for (const Json& e : s.answer["experts"])
        wanted.emplace(e["PHONE_NO"].get<std::string>(), e["ICR"].get<std::string>());
    struct E { std::string name, mobile, dept, groups, pinyin; };
    std::unordered_map<std::string, E> experts;  // empid ->
    each("select empid, name, mobile from Contact_Info_Table where enter_code=? and is_expert='Y'",
         [&](sqlite3_stmt* st) {
             std::string mobile = col(st, 2);
             if (wanted.count(mobile))
                 experts.emplace(col(st, 0), E{col(st, 1), mobile, {}, {}, {}});
         });
    each("select empid, deptid from Person_Organization_Table where enter_code=?",
         [&](sqlite3_stmt* st) {
             if (auto it = experts.find(col(st, 0)); it != experts.end())
                 it->second.dept = col(st, 1);
         });
    each("select empid, vgrouid from Person_Virtual_Table where enter_code=?",
         [&](sqlite3_stmt* st) {
             if (auto it = experts.find(col(st, 0)); it != experts.end())
                 it->second.groups += col(st, 1) + ",";
         });
    std::unordered_map<std::string, std::vector<const E*>> byDept;
    each("select deptid, deptname, group_path from Organization_Structure_Table "
         "where enter_code=? and group_path like ',P0,D0,_%'",
         [&](sqlite3_stmt* st) { byDept[col(st, 0)]; });
    for (auto& [empid, e] : experts) {
        e.pinyin = foundation::pinyin(e.name);
        if (auto it = byDept.find(e.dept); it != byDept.end())
            it->second.push_back(&e);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(byDept);
    sqlite3_close(db);
    return seconds;
}

void BM_BuildModel(benchmark::State& state) {
    Setup& s = setup();
    double app = 0;
    double bare = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto d = experts::ExpertDirectory::build(*s.store, s.sources);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(d);
        state.SetIterationTime(seconds);
        app += seconds;
        bare += bareBuildSeconds();
    }
    state.counters["experts"] = static_cast<double>(s.directory->experts().size());
    state.counters["departments"] = static_cast<double>(s.directory->departments().size());
    state.counters["ratio"] = bare / app;
}
BENCHMARK(BM_BuildModel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(5));

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void BM_SearchKeystroke(benchmark::State& state) {
    Setup& s = setup();
    struct Keystroke {
        std::string key;
        experts::SearchMode mode;
    };
    std::vector<Keystroke> keystrokes;
    for (const char* key : {"张", "zs", "1390000", "李", "wang", "数据"})
        for (const auto mode : {experts::SearchMode::kDepartment, experts::SearchMode::kSubject})
            keystrokes.push_back({key, mode});
    // The baseline's texts, folded once as the model folds them: name,
    // description, mobile and pinyin, a line each.
    std::vector<std::string> folded;
    const auto& keys = s.directory->searchKeys();
    for (std::size_t e = 0; e < keys.experts.size(); ++e)
        folded.push_back(std::string(keys.experts.row(e)) + std::string(keys.pinyin.row(e)));
    // The same texts in the model's block layout, for a second, stricter
    // baseline: its substring scan alone, without pinyin or result tree.
    experts::SearchTexts block;
    for (const auto& text : folded)
        block.add({text});
    auto app = [&](const Keystroke& k) {
        const auto start = Clock::now();
        auto result = experts::searchExperts(s.directory, k.key, k.mode);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(result);
        return seconds;
    };
    auto bare = [&](const Keystroke& k) {
        const auto start = Clock::now();
        const std::string want = foundation::folded(k.key, foundation::kCaseAndDiacriticInsensitive);
        std::size_t hits = 0;
        for (const auto& text : folded)
            hits += text.find(want) != std::string::npos;
        benchmark::DoNotOptimize(hits);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    auto scan = [&](const Keystroke& k) {
        const auto start = Clock::now();
        const std::string want = foundation::folded(k.key, foundation::kCaseAndDiacriticInsensitive);
        std::size_t hits = 0;
        block.eachRowHolding(experts::SearchTexts::cut(want), [&](std::size_t) { ++hits; });
        benchmark::DoNotOptimize(hits);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // Warm-up: every keystroke of each once, untimed.
    for (const auto& k : keystrokes) {
        app(k);
        bare(k);
        scan(k);
    }
    std::vector<double> appTimes;
    std::vector<double> bareTimes;
    std::vector<double> scanTimes;
    std::vector<double> ratios;
    std::size_t i = 0;
    for (auto _ : state) {
        const Keystroke& k = keystrokes[i % keystrokes.size()];
        // Taking turns at going first, so neither gains from the other's cache.
        double a;
        double b;
        if (i++ % 2) {
            a = app(k);
            b = bare(k);
        } else {
            b = bare(k);
            a = app(k);
        }
        scanTimes.push_back(scan(k));
        state.SetIterationTime(a);
        appTimes.push_back(a);
        bareTimes.push_back(b);
        ratios.push_back(b / a);
    }
    double appTotal = 0;
    double bareTotal = 0;
    double scanTotal = 0;
    for (std::size_t j = 0; j < appTimes.size(); ++j) {
        appTotal += appTimes[j];
        bareTotal += bareTimes[j];
        scanTotal += scanTimes[j];
    }
    state.counters["ratio"] = bareTotal / appTotal;
    state.counters["ratio_block_scan"] = scanTotal / appTotal;
    // The median of each keystroke's own ratio: the runs a busy machine
    // slowed down move it little.
    state.counters["ratio_median"] = median(ratios);
    state.counters["app_median_ms"] = median(appTimes) * 1000;
    state.counters["bare_median_ms"] = median(bareTimes) * 1000;
    std::sort(appTimes.begin(), appTimes.end());
    state.counters["p95_ms"] = appTimes[appTimes.size() * 95 / 100] * 1000;
}
// Every keystroke of the table a hundred times over.
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(12 * 100));

void BM_OpenFirstLevelDepartment(benchmark::State& state) {
    Setup& s = setup();
    const auto& d = *s.directory;
    // The first-level department with the most below it.
    experts::DirectoryRow largest;
    std::size_t most = 0;
    for (const auto& row : experts::departmentTreeTop(d)) {
        if (row.kind != experts::DirectoryRow::Kind::kDepartment)
            continue;
        const std::size_t n = experts::departmentTreeChildren(d, row, 1).size();
        if (n >= most) {
            most = n;
            largest = row;
        }
    }
    for (auto _ : state) {
        experts::RowList rows({largest});
        benchmark::DoNotOptimize(rows.toggle(0, [&](const experts::DirectoryRow& r, int level) {
            return experts::departmentTreeChildren(d, r, level);
        }));
    }
    state.counters["children"] = static_cast<double>(most);
}
BENCHMARK(BM_OpenFirstLevelDepartment)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
