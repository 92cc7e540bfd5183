// The enterprise directory in the contacts store, on a generated directory of
// 100,000 employees in 10,000 departments (tools/dirgen):
//
// - Importing it through the import path (record files read and parsed line
//   by line, records selected by type and operation, the six bulk writers)
//   against a bare keyed bulk insert of the same rows into the same schema,
//   one prepared statement and one transaction per table. `ratio` is the
//   app's speed over the baseline's (baseline time / app time): 1 means no
//   cost over bare SQLCipher, 0.5 half as fast.
// - Building the organisation tree and the mobile index of that directory.
// - A name-by-mobile look-up from the index, and the same question asked of
//   the database for comparison.

#define SQLITE_HAS_CODEC 1
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/AppTestEnvironment.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "store/contacts/DBAction.h"
#include "store/contacts/DirectoryImport.h"
#include "tools/dirgen/DirectoryGenerator.h"
#include "bench/Smoke.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kFilesUser = "bench";

// The columns each record type writes, in the bulk writers' order.
const std::vector<std::vector<const char*>> kColumns = {
    {"type", "enter_code", "enter_name", "real_name", "additional"},
    {"type", "enter_code", "deptid", "parentid", "deptname", "deptseq", "group_path"},
    {"type", "enter_code", "empid", "name", "sex", "mobile", "empseq", "is_expert"},
    {"type", "sub_type", "enter_code", "vgroudid", "name", "vgroudseq"},
    {"type", "enter_code", "empid", "deptid"},
    {"type", "sub_type", "enter_code", "empid", "vgrouid"}};
const char* const kInserts[] = {
    "insert into Enter_Info_Table(type, enter_code, enter_name,real_name,additional) "
    "values(?,?,?,?,?);",
    "insert into Organization_Structure_Table(type,enter_code,deptid,parentid,deptname,deptseq,"
    "group_path) values(?,?,?,?,?,?,?);",
    "insert into Contact_Info_Table(type,enter_code,empid,name,sex,mobile,empseq,is_expert) "
    "values(?,?,?,?,?,?,?,?);",
    "insert into Virtual_Professional_Table(type,sub_type,enter_code,vgroudid,name,vgroudseq) "
    "values(?,?,?,?,?,?);",
    "insert into Person_Organization_Table(type,enter_code, empid, deptid)values(?,?,?,?);",
    "insert into Person_Virtual_Table(type,sub_type, enter_code, empid, "
    "vgrouid)values(?,?,?,?,?);"};

struct Directory {
    Directory() {
        env.defaults().set(contacts::kExpertUserProvinceKey, "P0");
        env.defaults().set("DBCurrentAppVersion", "11");
        env.app().setUserMobile("13800000000");
        services = std::make_shared<contacts::AppContactsServices>(env.app());
        folder = services->enterSynInfoPath();

        dirgen::Options options;  // 100,000 employees in 10,000 departments
        // The smoke run's directory is a hundredth of it.
        options.employees = static_cast<std::size_t>(bench::sized(100000, 1000));
        options.departments = static_cast<std::size_t>(bench::sized(10000, 100));
        const fs::path generated = fs::path(env.documents()) / "generated";
        auto written = dirgen::writeDirectory(options, generated).value();
        for (const auto& name : written.textFiles) {
            fs::copy_file(generated / name, folder / (kFilesUser + name),
                          fs::copy_options::overwrite_existing);
            urls.push_back(options.baseUrl + "/" + name);
        }
        // The baseline's rows: the same values, already in memory.
        for (const auto& name : written.textFiles) {
            auto file = contacts::readRecordFile(generated / name);
            auto selection = contacts::selectForFullImport(std::move(file.records));
            for (std::size_t t = 0; t < kColumns.size(); ++t) {
                for (const auto& record : selection.byType[t]) {
                    std::vector<std::string> values;
                    for (const char* column : kColumns[t])
                        values.emplace_back(record.valueOr(column));
                    rows[t].push_back(std::move(values));
                }
            }
        }
        for (std::size_t i = 0; i < options.employees; i += 97)
            mobiles.push_back(dirgen::mobileOfEmployee(i));
    }

    // A new, empty store of the current schema for user `name`.
    std::shared_ptr<DBAction> freshStore(const std::string& name) {
        env.defaults().set("User_Name", name);
        fs::remove(fs::path(env.documents()) / (name + ".db"));
        return DBAction::open(services);
    }

    AppTestEnvironment env;
    std::shared_ptr<contacts::AppContactsServices> services;
    fs::path folder;
    std::vector<std::string> urls;
    std::array<std::vector<std::vector<std::string>>, 6> rows;
    std::vector<std::string> mobiles;
};

Directory& directory() {
    static Directory* shared = new Directory();
    return *shared;
}

// Bare SQLCipher: the same rows into the same tables of a keyed file.
double bareInsertSeconds(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_key(db, kContactsPassPhrase.data(), static_cast<int>(kContactsPassPhrase.size()));
    sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    const auto start = Clock::now();
    auto& rows = directory().rows;
    for (std::size_t t = 0; t < rows.size(); ++t) {
        sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, kInserts[t], -1, &insert, nullptr);
        for (const auto& values : rows[t]) {
            int index = 1;
            for (const auto& value : values)
                sqlite3_bind_text(insert, index++, value.data(), static_cast<int>(value.size()),
                                  SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_close(db);
    return seconds;
}

void BM_ImportDirectory(benchmark::State& state) {
    auto& d = directory();
    double appSeconds = 0, bareSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        auto store = d.freshStore("import" + std::to_string(round));
        const auto start = Clock::now();
        const auto outcome = contacts::importFullDirectory(*store, d.folder, kFilesUser, d.urls);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (outcome.result != contacts::ImportResult::kImported)
            state.SkipWithError("import failed");
        state.SetIterationTime(seconds);
        appSeconds += seconds;

        auto bare = d.freshStore("bare" + std::to_string(round));
        const fs::path bareFile = bare->file();
        bare.reset();
        bareSeconds += bareInsertSeconds(bareFile);
        store.reset();
        fs::remove(fs::path(d.env.documents()) / ("import" + std::to_string(round) + ".db"));
        fs::remove(bareFile);
        ++round;
    }
    std::size_t rows = 0;
    for (const auto& table : d.rows)
        rows += table.size();
    state.SetItemsProcessed(static_cast<std::int64_t>(rows) * state.iterations());
    state.counters["bare_ms"] = bareSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = bareSeconds / appSeconds;
}
BENCHMARK(BM_ImportDirectory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(3));

std::shared_ptr<DBAction> importedStore() {
    static std::shared_ptr<DBAction> store = [] {
        auto& d = directory();
        auto made = d.freshStore("tree");
        contacts::importFullDirectory(*made, d.folder, kFilesUser, d.urls);
        made->loadOrgTree();
        return made;
    }();
    return store;
}

void BM_LoadOrgTree(benchmark::State& state) {
    auto store = importedStore();
    for (auto _ : state)
        store->loadOrgTree();
    state.counters["departments"] = static_cast<double>(
        store->withOrgTree([](contacts::OrgTree& t) { return t.departmentCount(); }));
    state.counters["indexed"] = static_cast<double>(store->contactUserInfo().size());
}
BENCHMARK(BM_LoadOrgTree)->Unit(benchmark::kMillisecond);

void BM_GetTDNameByMobile(benchmark::State& state) {
    auto store = importedStore();
    const auto& mobiles = directory().mobiles;
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(store->getTDNameByMobile(mobiles[i++ % mobiles.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetTDNameByMobile)->Unit(benchmark::kMicrosecond);

// For comparison: the directory name of a mobile asked of the database.
void BM_NameFromContactInfoTableMobile(benchmark::State& state) {
    auto store = importedStore();
    const auto& mobiles = directory().mobiles;
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            store->nameFromContactInfoTableMobile(mobiles[i++ % mobiles.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NameFromContactInfoTableMobile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
