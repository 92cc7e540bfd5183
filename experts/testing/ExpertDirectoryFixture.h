#pragma once
// A generated enterprise directory (tools/dirgen) imported into a real
// contacts store, with a few hand-made people on top whose names, pinyin,
// mobiles and descriptions the tests search for. Root department "D0".

#include <gtest/gtest.h>

#include "platform/media/ImageResources.h"

#include <filesystem>
#include <memory>
#include <string>

#include "experts/ExpertDirectory.h"
#include "store/contacts/DBAction.h"
#include "store/contacts/DirectoryImport.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"
#include "tools/dirgen/DirectoryGenerator.h"

namespace experts::testing {

inline constexpr const char* kOwnMobile = "13800000000";
inline constexpr const char* kZhangSan = "15700000001";  // 张三, H2, subjects V0 and V1
inline constexpr const char* kLiSi = "15700000002";      // 李四, H1, subject V1
inline constexpr const char* kWangWu = "15700000003";    // 王五, a department not in the tree

class ExpertDirectoryFixture : public ::testing::Test {
  protected:
    contacts::testing::ContactsTestEnvironment env;
    std::shared_ptr<DBAction> store;
    dirgen::Options options;
    foundation::Json answer;

    void SetUp() override {
        // The lists draw the app's own pictures (ticks, levels, information).
        media::ImageResources::shared().reset(
            std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
        env.services().province = options.province;
        env.services().enterCode = options.enterCode;
        options.departments = 60;
        options.departmentFanOut = 5;
        options.employees = 600;
        options.expertEvery = 3;
        options.subjectGroups = 6;
        store = env.openStore();
        const auto generated = env.documents() / "generated";
        auto written = dirgen::writeDirectory(options, generated);
        ASSERT_TRUE(written.isOk());
        const std::filesystem::path folder = env.services().enterSynInfoPath();
        std::vector<std::string> urls;
        for (const auto& name : written.value().textFiles) {
            std::filesystem::copy_file(generated / name, folder / ("t" + name),
                                       std::filesystem::copy_options::overwrite_existing);
            urls.push_back(options.baseUrl + "/" + name);
        }
        const auto outcome = contacts::importFullDirectory(*store, folder, "t", urls);
        ASSERT_EQ(outcome.result, contacts::ImportResult::kImported) << outcome.error;
        addHandMadePeople();
        store->loadOrgTree();

        answer = {{"status", "0"}, {"experts", foundation::Json::array()},
                  {"constacts", foundation::Json::array()}};
        for (std::size_t i = 0; i < options.employees; i += options.expertEvery)
            answer["experts"].push_back({{"PHONE_NO", dirgen::mobileOfEmployee(i)},
                                         {"IS_DEPT_INTERFACE", "0"},
                                         {"ICR", std::to_string(i % 7)}});
        answer["experts"].push_back({{"PHONE_NO", kZhangSan}, {"ICR", "3"},
                                     {"EXPERT_DESC", "数据库调优"}});
        answer["experts"].push_back({{"PHONE_NO", kLiSi}, {"ICR", nullptr}});
        answer["experts"].push_back({{"PHONE_NO", kWangWu}, {"ICR", 5}});
        answer["experts"].push_back({{"PHONE_NO", kOwnMobile}, {"ICR", "1"}});
    }

    std::shared_ptr<const ExpertDirectory> build(const std::string& root = "D0") {
        return ExpertDirectory::build(*store, {root, options.enterCode, kOwnMobile, answer});
    }

    void TearDown() override { media::ImageResources::shared().reset({}, 2); }

  private:
    void addHandMadePeople() {
        using contacts::Record;
        const std::string code = options.enterCode;
        const std::string p = options.province;
        ASSERT_EQ(store->insertOrganStruInfoForArray(
                      {Record{{"enter_code", code}, {"deptid", "H1"}, {"parentid", "D0"},
                              {"deptname", "数据中心"}, {"deptseq", "0"},
                              {"group_path", "," + p + ",D0,H1,"}},
                       Record{{"enter_code", code}, {"deptid", "H2"}, {"parentid", "H1"},
                              {"deptname", "存储组"}, {"deptseq", "1"},
                              {"group_path", "," + p + ",D0,H1,H2,"}},
                       Record{{"enter_code", code}, {"deptid", "H3"}, {"parentid", "D0"},
                              {"deptname", "空部门"}, {"deptseq", "2"},
                              {"group_path", "," + p + ",D0,H3,"}}}),
                  0);
        ASSERT_EQ(store->insertContactInfoForArrayV1(
                      {Record{{"enter_code", code}, {"empid", "h1"}, {"name", "张三"},
                              {"mobile", kZhangSan}, {"is_expert", "Y"}},
                       Record{{"enter_code", code}, {"empid", "h2"}, {"name", "李四"},
                              {"mobile", kLiSi}, {"is_expert", "Y"}},
                       Record{{"enter_code", code}, {"empid", "h3"}, {"name", "王五"},
                              {"mobile", kWangWu}, {"is_expert", "Y"}},
                       Record{{"enter_code", code}, {"empid", "h0"}, {"name", "本人"},
                              {"mobile", kOwnMobile}, {"is_expert", "Y"}}}),
                  0);
        ASSERT_EQ(store->insertPersonOrganizationForArray(
                      {Record{{"enter_code", code}, {"empid", "h1"}, {"deptid", "H2"}},
                       Record{{"enter_code", code}, {"empid", "h2"}, {"deptid", "H1"}},
                       Record{{"enter_code", code}, {"empid", "h3"}, {"deptid", "ELSEWHERE"}},
                       Record{{"enter_code", code}, {"empid", "h0"}, {"deptid", "H1"}}}),
                  0);
        ASSERT_EQ(store->insertPersonVirtualForArray(
                      {Record{{"sub_type", "1001"}, {"enter_code", code}, {"empid", "h1"},
                              {"vgrouid", "V0"}},
                       Record{{"sub_type", "1001"}, {"enter_code", code}, {"empid", "h1"},
                              {"vgrouid", "V1"}},
                       Record{{"sub_type", "1001"}, {"enter_code", code}, {"empid", "h2"},
                              {"vgrouid", "V1"}}}),
                  0);
    }
};

}  // namespace experts::testing
