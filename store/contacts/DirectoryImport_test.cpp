#include "store/contacts/DirectoryImport.h"

#include <gtest/gtest.h>

#include "platform/foundation/TestZip.h"
#include "store/contacts/DBAction.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"

namespace contacts {
namespace {

namespace fs = std::filesystem;
using testing::ContactsTestEnvironment;
using Strings = std::vector<std::string>;

class ImportTest : public ::testing::Test {
  protected:
    ContactsTestEnvironment env;
    std::shared_ptr<DBAction> store;
    fs::path folder;

    void SetUp() override {
        store = env.openStore();
        folder = env.services().enterSynInfoPath();
    }
    Strings rows(const std::string& sql) { return store->texts(sql, {}).value_or(Strings{"<e>"}); }
    fs::path file(const std::string& name, const std::string& text) {
        testing::writeText(folder / name, text);
        return folder / name;
    }
};

constexpr const char* kDirectory =
    R"({"type":"0","op":"a","enter_code":"E1","enter_name":"总公司","real_name":"R","additional":"0"})"
    "\n"
    R"({"type":"1","op":"a","enter_code":"E1","deptid":"D1","parentid":"P","deptname":"研发部","deptseq":"1","group_path":",P,D1,"})"
    "\n"
    "this line is not a record\n"
    R"({"type":"2","op":"a","enter_code":"E1","empid":"1","name":"张三","sex":"1","mobile":"13811110001","empseq":"1","is_expert":"Y"})"
    "\n"
    R"({"type":"2","op":"m","enter_code":"E1","empid":"1","name":"改名"})"
    "\n"
    R"({"type":"3","op":"a","sub_type":"1001","enter_code":"E1","vgroudid":"V1","name":"无线","vgroudseq":"1"})"
    "\n"
    R"({"type":"4","op":"a","enter_code":"E1","empid":"1","deptid":"D1"})"
    "\n"
    R"({"type":"5","op":"a","sub_type":"1001","enter_code":"E1","empid":"1","vgrouid":"V1"})"
    "\n"
    R"({"type":"7","op":"a","enter_code":"E1"})";

TEST_F(ImportTest, AFullImportTakesTheAddedRecordsOfEachType) {
    auto selection = selectForFullImport(readRecordText(kDirectory).records);
    EXPECT_EQ(selection.size(), 6u);
    EXPECT_EQ(writeFullImport(*store, selection), 0);
    EXPECT_EQ(rows("select name from Contact_Info_Table"), Strings{"张三"});
    EXPECT_EQ(rows("select vgrouid from Person_Virtual_Table"), Strings{"V1"});

    auto firstOnly = selectForFullImport(readRecordText(kDirectory).records, 3);
    EXPECT_EQ(firstOnly.size(), 3u);
}

TEST_F(ImportTest, TheFirstImportWritesPeopleAndTheirRegisteredUserRows) {
    for (const char* ending : {"", "\n"})
        file("13800000000c_" + std::string(*ending ? "2" : "1") + ".txt",
             std::string(kDirectory) + ending);
    const auto outcome = importFirstDirectory(*store, folder, "13800000000",
                                              {"http://h/dir/c_1.txt", "http://h/dir/c_2.txt"});
    EXPECT_EQ(outcome.result, ImportResult::kImported);
    EXPECT_EQ(rows("select count(*) from Contact_Info_Table"), Strings{"2"});
    EXPECT_EQ(rows("select count(*) from Virtual_Professional_Table"), Strings{"0"});
    EXPECT_EQ(rows("select phone||','||flag||','||status from Vesko_User_Manage"),
              (Strings{"13811110001,1,0", "13811110001,1,0"}));
    // The tree was rebuilt from what was written.
    env.services().province = "P";
    EXPECT_EQ(store->getTDDeptNameByOrgCode("E1", "D1"), "研发部");
}

TEST_F(ImportTest, TheFirstImportReportsWhichFileFailedAndHow) {
    file("uc_1.txt", std::string("{\"type\":\"0\",\"op\":\"a\"}\n\xFF\n"));
    EXPECT_EQ(importFirstDirectory(*store, folder, "u", {"h/c_1.txt"}).result,
              ImportResult::kReadError);
    file("uc_2.txt", "");
    EXPECT_EQ(importFirstDirectory(*store, folder, "u", {"h/c_2.txt"}).result,
              ImportResult::kNotRecords);
    EXPECT_EQ(importFirstDirectory(*store, folder, "u", {"h/absent.txt"}).result,
              ImportResult::kReadError);
    EXPECT_EQ(importFirstDirectory(*store, folder, "../u", {"h/c_1.txt"}).result,
              ImportResult::kReadError);
    store->exec(
        "create trigger refuse before insert on Organization_Structure_Table begin "
        "select raise(abort, 'no'); end;");
    file("uc_3.txt", kDirectory);
    EXPECT_EQ(importFirstDirectory(*store, folder, "u", {"h/c_3.txt"}).result,
              ImportResult::kWriteFailed);
}

TEST_F(ImportTest, AFullImportOfZippedFilesRefusesAHostileArchive) {
    const fs::path zip = folder / "uc_1.zip";
    ASSERT_TRUE(foundation::testing::writeZip(zip, {{"../../c_1.txt", kDirectory}}).isOk());
    const auto outcome = importFullDirectory(*store, folder, "u", {"http://h/z/c_1.zip"});
    EXPECT_EQ(outcome.result, ImportResult::kReadError);
    EXPECT_FALSE(fs::exists(folder.parent_path().parent_path() / "c_1.txt"));
    EXPECT_EQ(rows("select count(*) from Enter_Info_Table"), Strings{"0"});
}

TEST_F(ImportTest, IncrementalFilesAddModifyAndDeleteInOrder) {
    const auto first = file("inc_1.txt", kDirectory);
    // Type "7" fails the file, which is then rolled back as a whole.
    EXPECT_EQ(applyIncrementalFile(*store, first), IncrementalFileResult::kFailed);
    EXPECT_EQ(rows("select count(*) from Enter_Info_Table"), Strings{"0"});

    const std::string valid =
        std::string(kDirectory).substr(0, std::string(kDirectory).rfind('\n'));
    EXPECT_EQ(applyIncrementalFile(*store, file("inc_2.txt", valid)),
              IncrementalFileResult::kApplied);
    EXPECT_EQ(rows("select name||sex from Contact_Info_Table"), Strings{"改名"});

    const auto changes =
        file("inc_3.txt", R"({"type":"2","op":"m","enter_code":"E1","empid":"404","name":"无"})"
                          "\n"
                          R"({"type":"2","op":"x","enter_code":"E1","empid":"1"})"
                          "\n"
                          R"({"type":"4","op":"m","enter_code":"E1","empid":"1","deptid":"D9"})"
                          "\n");
    EXPECT_EQ(applyIncrementalFile(*store, changes), IncrementalFileResult::kApplied);
    EXPECT_EQ(rows("select deptid from Person_Organization_Table"), Strings{"D9"});
    EXPECT_EQ(rows("select count(*) from Contact_Info_Table"), Strings{"1"});
}

TEST_F(ImportTest, DeletingAnEnterpriseTakesItsPeopleButNotItsGroups) {
    writeFullImport(*store, selectForFullImport(readRecordText(kDirectory).records));
    store->insertRecentContactTableEnterCode("E1", "1", "张三", "13811110001", "", "");
    store->insertAttentionTableEnter_code("E1", "1", "张三", "", "13811110001", "", "0", "");
    store->insertRecentContactTableEnterCode("E2", "9", "别家", "13811110009", "", "");
    const auto remove = file("inc_del.txt", R"({"type":"0","op":"d","enter_code":"E1"})");
    EXPECT_EQ(applyIncrementalFile(*store, remove), IncrementalFileResult::kApplied);
    for (const char* table : {"Enter_Info_Table", "Organization_Structure_Table",
                              "Contact_Info_Table", "Attention_Table"})
        EXPECT_EQ(rows(std::string("select count(*) from ") + table), Strings{"0"}) << table;
    EXPECT_EQ(rows("select enter_code from Recent_Contact_Table"), Strings{"E2"});
    EXPECT_EQ(rows("select count(*) from Virtual_Professional_Table"), Strings{"1"});
    EXPECT_EQ(rows("select count(*) from Person_Virtual_Table"), Strings{"1"});
}

TEST_F(ImportTest, IncrementalFailuresByKind) {
    EXPECT_EQ(applyIncrementalFile(*store, folder / "absent.txt"), IncrementalFileResult::kFailed);
    EXPECT_EQ(applyIncrementalFile(*store, file("empty.txt", "")), IncrementalFileResult::kFailed);
    EXPECT_EQ(applyIncrementalFile(*store, file("bad.txt", "{\"type\":\"\xC3\"}")),
              IncrementalFileResult::kUnreadable);
    EXPECT_EQ(applyIncrementalFile(*store, file("noop.txt", R"({"type":"2","enter_code":"E"})")),
              IncrementalFileResult::kFailed);
    // A writer's refusal (a delete without its key) fails the file too.
    EXPECT_EQ(applyIncrementalFile(*store,
                                   file("nokey.txt", R"({"type":"1","op":"d","enter_code":"E"})")),
              IncrementalFileResult::kFailed);
    EXPECT_TRUE(store->connection()->autocommit());
}

}  // namespace
}  // namespace contacts
