// Importing the address book: a vCard book of 10,000 people read, turned into
// phone-book rows and stored in the real encrypted contacts store, as the
// import does on its worker, against bare keyed inserts of the same rows in
// one transaction with the same statement (rows built beforehand).
// `ratio` = baseline time / app time (1.0: as fast as the bare baseline).

#define SQLITE_HAS_CODEC 1
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/MySingleton.h"
#include "app/testing/AppTestEnvironment.h"
#include "store/contacts/ContactsServices.h"
#include "store/contacts/DBAction.h"
#include "store/contacts/SharedContactsStore.h"
#include "bench/Smoke.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
const int kPeople = static_cast<int>(bench::sized(10000, 100));

struct Row {
    std::string mobile, name, email;
};

struct Setup {
    Setup() {
        env.defaults().set("DBCurrentAppVersion", "11");
        env.defaults().set("User_Name", "bench");
        env.app().setUserMobile("13800000000");
        DBAction::setSharedServices(std::make_shared<contacts::AppContactsServices>(env.app()));
        env.app().setContactsStore(std::make_shared<contacts::SharedContactsStore>());
        std::ofstream book(VCardAddressBook::defaultFile());
        for (int i = 0; i < kPeople; ++i) {
            Row row{std::to_string(13900000000LL + i), "联系人" + std::to_string(i),
                    i % 3 == 0 ? "p" + std::to_string(i) + "@example.cn&&" : ""};
            book << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" << row.name << "\r\nTEL;TYPE=CELL:"
                 << row.mobile.substr(0, 3) << "-" << row.mobile.substr(3, 4) << "-"
                 << row.mobile.substr(7) << "\r\n";
            if (!row.email.empty())
                book << "EMAIL:" << row.email.substr(0, row.email.size() - 2) << "\r\n";
            book << "END:VCARD\r\n";
            rows.push_back(std::move(row));
        }
        book.close();
        env.app().setAddressBook(std::make_shared<VCardAddressBook>());
        store = DBAction::instance();
        dbFile = fs::path(env.documents()) / "bench.db";
    }

    void clearPhoneBook() {
        sqlite3* db = open();
        sqlite3_exec(db, "delete from Vesko_User_Manage", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    sqlite3* open() {
        sqlite3* db = nullptr;
        sqlite3_open(dbFile.c_str(), &db);
        sqlite3_key(db, kContactsPassPhrase.data(), static_cast<int>(kContactsPassPhrase.size()));
        return db;
    }

    AppTestEnvironment env;
    std::vector<Row> rows;
    std::shared_ptr<DBAction> store;
    fs::path dbFile;
};

Setup& setup() {
    static Setup* shared = new Setup();
    return *shared;
}

double bareInsertSeconds(Setup& s) {
    s.clearPhoneBook();
    sqlite3* db = s.open();
    const auto start = Clock::now();
    sqlite3_exec(db, "begin transaction", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into Vesko_User_Manage(user_name, local_name,phone,sex,label,email,"
                       "flag,status,imageUrl) values(?,?,?,?,?,?,?,?,?);",
                       -1, &insert, nullptr);
    auto text = [&](int index, const std::string& value) {
        sqlite3_bind_text(insert, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_STATIC);
    };
    const std::string empty, flag = "0";
    for (const Row& row : s.rows) {
        text(1, empty);
        text(2, row.name);
        text(3, row.mobile);
        text(4, empty);
        text(5, empty);
        text(6, row.email);
        text(7, flag);
        text(8, flag);
        text(9, empty);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit transaction", nullptr, nullptr, nullptr);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_close(db);
    return seconds;
}

void BM_ImportAddressBook(benchmark::State& state) {
    Setup& s = setup();
    MySingleton& app = s.env.app();
    double appSeconds = 0;
    double bare = 0;
    std::size_t stored = 0;
    for (auto _ : state) {
        s.clearPhoneBook();
        const auto start = Clock::now();
        const int failed = app.contactsStore()->insertVeskoUserManageForArray(app.phoneBookRows(), "0");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (failed != 0)
            state.SkipWithError("the store refused the rows");
        state.SetIterationTime(seconds);
        appSeconds += seconds;
        stored = s.store->searchVeskoUserManageFlag("0", "0").value_or(std::vector<std::string>{}).size();
        bare += bareInsertSeconds(s);
    }
    state.counters["people"] = kPeople;
    state.counters["stored"] = static_cast<double>(stored);
    state.counters["ratio"] = bare / appSeconds;
}
BENCHMARK(BM_ImportAddressBook)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(5));

}  // namespace

BENCHMARK_MAIN();
