#pragma once
// Test support of the contacts store: a services object on a private folder
// tree with a signed-in user, services answers a test can change, and a raw
// SQLCipher connection to look at (or prepare) database files directly.

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/GlobalCache.h"
#include "app/testing/AppTestEnvironment.h"
#include "store/contacts/ContactsServices.h"
#include "store/contacts/DBAction.h"

namespace contacts::testing {

class TestServices : public AppContactsServices {
  public:
    using AppContactsServices::AppContactsServices;

    std::string province;
    std::string enterCode = "E1";
    std::optional<std::string> countryCode = "0086";
    int addressBookStatus = 2;
    std::optional<std::vector<AddressBookEmail>> emails;
    std::vector<std::string> alerts;
    std::vector<std::string> rounded;
    std::vector<std::vector<std::string>> registeredLists;
    int encryptResult = -1;  // -1: really encrypt

    std::string defaultEnterCode() override { return enterCode; }
    std::string userProvince() override { return province; }
    std::optional<std::string> userCountryCode() override { return countryCode; }
    std::vector<std::string> dealWithRegStatusCountryCodeForArray(
        const std::vector<std::string>& numbers) override {
        std::vector<std::string> forms;
        for (const auto& number : numbers) {
            auto more = numberFormsWithCountryCode(number, countryCode.value_or("0086"));
            forms.insert(forms.end(), more.begin(), more.end());
        }
        return forms;
    }
    int accessAddressBookStatus() override { return addressBookStatus; }
    std::optional<std::vector<AddressBookEmail>> getAllHaveEmailContact() override {
        return emails;
    }
    void showAlert(const std::string& title, const std::string& message,
                   const std::string&) override {
        alerts.push_back(title + ":" + message);
    }
    bool roundImageFile(const std::string& path) override {
        rounded.push_back(std::filesystem::path(path).filename().string());
        return true;
    }
    void setVeskoUserArrayForArray(const std::vector<std::string>& numbers) override {
        registeredLists.push_back(numbers);
        AppContactsServices::setVeskoUserArrayForArray(numbers);
    }
    int dbFileEncrypName(const std::string& name) override {
        if (encryptResult >= 0)
            return encryptResult;
        return AppContactsServices::dbFileEncrypName(name);
    }
};

// A raw connection, keyed or not, for looking at files behind the store.
class RawDb {
  public:
    RawDb(const std::filesystem::path& file, bool keyed) {
        sqlite3_open(file.c_str(), &db_);
        if (keyed)
            sqlite3_key(db_, kContactsPassPhrase.data(),
                        static_cast<int>(kContactsPassPhrase.size()));
    }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    int exec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    }
    // Every row of a query, columns joined by "|", NULL as "<null>".
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return {"<error>"};
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                if (i)
                    row += "|";
                const auto* text = sqlite3_column_text(statement, i);
                row += text ? reinterpret_cast<const char*>(text) : "<null>";
            }
            out.push_back(row);
        }
        sqlite3_finalize(statement);
        return out;
    }
    std::string one(const std::string& sql) {
        auto all = rows(sql);
        return all.empty() ? "<none>" : all.front();
    }
    bool readable() { return exec("select count(*) from sqlite_master") == SQLITE_OK; }

  private:
    sqlite3* db_ = nullptr;
};

inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A signed-in user "13800000000" on a private folder tree, target schema 11.
class ContactsTestEnvironment {
  public:
    explicit ContactsTestEnvironment(const std::string& userName = "13800000000") {
        setUser(userName);
        env_.defaults().set(kDBCurrentAppVersionKey, "11");
        services_ = std::make_shared<TestServices>(env_.app());
        DBAction::setSharedServices(services_);
        // The cache is process-wide; each test starts from empty categories.
        GlobalCache::clearCachedObjects(GlobalCache::kVeskoUser);
        GlobalCache::clearCachedObjects(GlobalCache::kUserName);
    }
    ~ContactsTestEnvironment() {
        if (auto store = DBAction::existingInstance())
            store->resetDb();
        DBAction::setSharedServices(nullptr);
    }

    void setUser(const std::string& userName) {
        env_.defaults().set(kUserNameKey, userName);
        env_.app().setUserMobile(userName);
    }

    AppTestEnvironment& env() { return env_; }
    TestServices& services() { return *services_; }
    std::shared_ptr<TestServices> servicesPtr() { return services_; }
    foundation::UserDefaults& defaults() { return env_.defaults(); }
    std::filesystem::path documents() const { return env_.documents(); }
    std::filesystem::path dbFile(const std::string& userName = "13800000000") const {
        return documents() / (userName + ".db");
    }
    std::shared_ptr<DBAction> openStore() { return DBAction::instance(); }

  private:
    AppTestEnvironment env_;
    std::shared_ptr<TestServices> services_;
};

}  // namespace contacts::testing
