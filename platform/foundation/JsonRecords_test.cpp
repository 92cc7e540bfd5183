#include "platform/foundation/JsonRecords.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

TEST(JsonRecordsTest, ATextRecordKeepsItsTextsAndTheListsItNames) {
    const Json row = Json::parse(R"({"asker": 6, "serial_no": "Q17", "pics": ["a"],
        "other": ["b"], "nested": {"x": "y"}, "none": null, "flag": true, "empty": ""})");
    EXPECT_EQ(jsonTextRecord(row, {"pics"}),
              Json::parse(R"({"serial_no": "Q17", "pics": ["a"], "empty": ""})"));
    // A list member that is not a list is no list.
    EXPECT_EQ(jsonTextRecord(Json{{"pics", "a"}}, {"pics"}), (Json{{"pics", "a"}}));
    EXPECT_EQ(jsonTextRecord(Json{{"pics", 3}}, {"pics"}), Json::object());
    EXPECT_EQ(jsonTextRecord(Json::array({"a"})), Json::object());
    EXPECT_EQ(jsonTextRecords(Json::array({row, 5, "x", Json{{"a", "b"}}})).size(), 2u);
    EXPECT_EQ(jsonTextRecords(Json{{"a", "b"}}), Json::array());
}

}  // namespace
}  // namespace foundation
