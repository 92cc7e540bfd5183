/*
 * Checks the long texts from the single string up to a loaded directory. Expected values are
 * computed with the same name() and title() functions, so the tests hold when the tails are
 * reworded, as long as the minimum lengths are still met.
 */
#include "tools/devserver/LongTexts.h"

#include <gtest/gtest.h>

#include "tools/devserver/DirectoryService.h"

namespace devserver {
namespace {

using foundation::Json;

TEST(LongTexts, NamesAndTitlesKeepTheSeedsBeginningAndTextsRunToAThousandCharacters) {
    EXPECT_TRUE(longtexts::name("刘洋").starts_with("刘洋"));
    // The name's tail has 13 characters, which makes 15 here; the title below gets 39 more and
    // comes to 43.
    EXPECT_GE(longtexts::characters(longtexts::name("刘洋")), 12u);
    EXPECT_TRUE(longtexts::title("电脑报修").starts_with("电脑报修"));
    EXPECT_GE(longtexts::characters(longtexts::title("电脑报修")), 40u);
    // Covers an empty seed, a Chinese one and a Latin one, since bytes and characters differ
    // between them but the length is set in characters.
    for (const char* seed : {"", "方案与报价", "WLAN"}) {
        const std::string text = longtexts::text(seed);
        EXPECT_TRUE(text.starts_with(seed));
        EXPECT_EQ(longtexts::characters(text), longtexts::kLongTextCharacters) << seed;
    }
    // Stretching a finished text again must add nothing.
    const std::string already = longtexts::text("新");
    EXPECT_EQ(longtexts::text(already), already);
}

TEST(LongTexts, AccountsGetLongNamesDepartmentsAndProcessesButTheSystemAccountNot) {
    Json list = Json::parse(R"([
        {"username": "900", "nickname": "系统消息", "profile": {"department": "系统"}},
        {"username": "13800000002", "nickname": "王芳",
         "profile": {"department": "技术支持部", "position": "高级工程师", "staff_desc": "网络",
                     "shortFlow": [{"flowname": "电脑报修"}, {"flowname": 7}], "icr": "5"}}])");
    // The list is passed by copy, so the original stays short.
    const Json out = longtexts::accounts(list);
    EXPECT_EQ(out[0]["nickname"], "系统消息");
    EXPECT_EQ(out[0]["profile"]["department"], "系统");
    EXPECT_EQ(out[1]["nickname"], longtexts::name("王芳"));
    EXPECT_EQ(out[1]["profile"]["department"], longtexts::title("技术支持部"));
    EXPECT_EQ(out[1]["profile"]["position"], longtexts::title("高级工程师"));
    EXPECT_EQ(longtexts::characters(out[1]["profile"]["staff_desc"].get<std::string>()), 1000u);
    EXPECT_EQ(out[1]["profile"]["shortFlow"][0]["flowname"], longtexts::title("电脑报修"));
    EXPECT_EQ(out[1]["profile"]["shortFlow"][1]["flowname"], 7);  // not text: left alone
    EXPECT_EQ(out[1]["profile"]["icr"], "5");
}

TEST(LongTexts, TheDirectoryIsReadWithLongNames) {
    DirectoryService service;
    // The function is handed to the loader as a hook, so the names are already long in the file
    // the query points to.
    ASSERT_TRUE(service
                    .load(std::string(APP_SOURCE_DIR) + "/tools/devserver/seed/directory", 1767605400,
                          &longtexts::directoryRecord)
                    .isOk());
    const Json answer = service.query("0", "13800000004", true, "http://127.0.0.1:1/");
    const std::string url = answer["result"]["filedir"].get<std::string>();
    // The query answers with a URL, while file() takes just the part after the last slash.
    const auto text = service.file(url.substr(url.rfind('/') + 1));
    ASSERT_TRUE(text);
    // One name for each record type: an employee, a department, a subject group and the
    // enterprise.
    for (const std::string& name :
         {longtexts::name("刘洋"), longtexts::title("技术支持部"), longtexts::title("网络专家组"),
          longtexts::title("Kerul演示企业")})
        EXPECT_NE(text->find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace devserver
