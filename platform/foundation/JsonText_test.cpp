/*
 * Runs the JSON readers over matching and mismatched values and checks what comes back. The first
 * test is driven by a table: one reply object supplies the members, and each row names a member
 * with the text, number and integer expected from it. A member without a row is not read, and a
 * row without a member tests absence. The later tests cover lookups in the wrong kind of
 * container, numbers written as text, and fallbacks.
 */
#include "platform/foundation/JsonText.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

// Every JSON type under one member, read by every reader: what each takes,
// and absence for the rest.
TEST(JsonTextTest, EveryReaderTakesItsTypeAndNothingElse) {
    // The numbers sit on the edges between readers: u64 is the largest unsigned 64-bit value and
    // too big for int64, while big is a finite double far outside any integer range.
    const Json reply = Json::parse(R"({
        "null": null, "true": true, "false": false, "int": 5, "neg": -3,
        "u64": 18446744073709551615, "whole": 2.0, "frac": 2.5, "big": 1e300,
        "text": "x", "digits": "12", "decimal": "-3.5", "empty": "",
        "array": [1, "a"], "object": {"k": "v"}
    })");
    using Text = std::optional<std::string>;
    using Number = std::optional<double>;
    using Integer = std::optional<std::int64_t>;
    struct Case {
        const char* name;
        Text text;
        Number number;
        Integer integer;
        bool array;
        bool object;
    };
    // An empty optional means the reader must report absence. For u64 the text keeps all 20
    // digits, the double rounds to 2 to the power 64, and the integer is absent; whole (2.0) reads
    // as the text "2" and as the integer 2.
    const Case cases[] = {
        {"null", {}, {}, {}, false, false},
        {"true", {}, {}, {}, false, false},
        {"false", {}, {}, {}, false, false},
        {"int", "5", 5.0, 5, false, false},
        {"neg", "-3", -3.0, -3, false, false},
        {"u64", "18446744073709551615", 18446744073709551615.0, {}, false, false},
        {"whole", "2", 2.0, 2, false, false},
        {"frac", "2.5", 2.5, {}, false, false},
        {"big", "1e+300", 1e300, {}, false, false},
        {"text", "x", {}, {}, false, false},
        {"digits", "12", 12.0, 12, false, false},
        {"decimal", "-3.5", -3.5, {}, false, false},
        {"empty", "", {}, {}, false, false},
        {"array", {}, {}, {}, true, false},
        {"object", {}, {}, {}, false, true},
        {"missing", {}, {}, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jsonMemberText(reply, c.name), c.text);
        // contains() has to come first, because operator[] on a const object must not be given a
        // missing key. The text column serves the string-only readers too, but only where the
        // member really is a string: for int they must refuse the "5" that jsonMemberText returns.
        const bool isString = reply.contains(c.name) && reply[c.name].is_string();
        EXPECT_EQ(jsonMemberString(reply, c.name), isString ? c.text : std::nullopt);
        EXPECT_EQ(jsonMemberStringOr(reply, c.name, "none"), isString ? *c.text : "none");
        EXPECT_EQ(jsonMemberNumber(reply, c.name), c.number);
        EXPECT_EQ(jsonMemberInteger(reply, c.name), c.integer);
        EXPECT_EQ(jsonMemberArray(reply, c.name).empty(), !c.array);
        // empty() is also true of null, so the type is checked separately to prove that an absent
        // member yields a real empty array.
        EXPECT_TRUE(jsonMemberArray(reply, c.name).is_array());
        EXPECT_EQ(jsonMemberObject(reply, c.name).empty(), !c.object);
        EXPECT_TRUE(jsonMemberObject(reply, c.name).is_object());
        // A member that is false, or an empty text, still counts as present.
        EXPECT_EQ(jsonHasMember(reply, c.name), std::string(c.name) != "null" &&
                                                    std::string(c.name) != "missing");
    }
}

// Members of what is not an object are absent, elements of what is not an
// array too; nothing throws.
TEST(JsonTextTest, ContainersOfAnotherTypeHoldNothing) {
    // The last two arrays hold "k" as an element and inside a nested object, so a lookup that
    // searched elements would be caught.
    const Json notObjects[] = {Json(), Json(true), Json(1), Json(1.5), Json("text"),
                               Json::array({"k"}), Json::parse(R"([{"k":"v"}])")};
    for (const Json& value : notObjects) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(jsonMemberText(value, "k"), std::nullopt);
        EXPECT_EQ(jsonMemberString(value, "k"), std::nullopt);
        EXPECT_EQ(jsonMemberTextOr(value, "k", "fallback"), "fallback");
        EXPECT_EQ(jsonMemberStringOr(value, "k"), "");
        EXPECT_TRUE(jsonMember(value, "k").is_null());
        EXPECT_TRUE(jsonMemberArray(value, "k").empty());
        EXPECT_TRUE(jsonMemberObject(value, "k").empty());
        EXPECT_FALSE(jsonHasMember(value, "k"));
        EXPECT_EQ(jsonMemberNumber(value, "k"), std::nullopt);
    }
    const Json list = Json::array({"a", 2});
    EXPECT_EQ(jsonText(jsonElement(list, 0)), "a");
    EXPECT_EQ(jsonText(jsonElement(list, 1)), "2");
    EXPECT_TRUE(jsonElement(list, 2).is_null());
    // An object with a member named "0" must not pass for an array with an element 0.
    EXPECT_TRUE(jsonElement(Json{{"0", "a"}}, 0).is_null());
    EXPECT_TRUE(jsonElement(Json("a"), 0).is_null());
}

TEST(JsonTextTest, NumbersInTextAreWholeTextsOnly) {
    const char* refused[] = {"", " 1", "1 ", "1x", "0x10", "nan", "inf", "1e999", "--1"};
    for (const char* text : refused) {
        EXPECT_EQ(jsonNumber(Json(text)), std::nullopt) << text;
        EXPECT_EQ(jsonInteger(Json(text)), std::nullopt) << text;
    }
    // The largest int64 is accepted as text and one more is refused, so the value must not be
    // rounded through a double on the way.
    EXPECT_EQ(jsonInteger(Json("9223372036854775807")), INT64_MAX);
    EXPECT_EQ(jsonInteger(Json("9223372036854775808")), std::nullopt);
    EXPECT_EQ(jsonInteger(Json(-4611686018427387904.0)), -4611686018427387904LL);
    EXPECT_EQ(jsonInteger(Json(1e19)), std::nullopt);
    // Beyond the int64 range a whole double keeps its exponent form, while minus 2 to the power 62
    // is in range and is written out in full.
    EXPECT_EQ(jsonText(Json(-1e19)), "-1e+19");
    EXPECT_EQ(jsonText(Json(-4611686018427387904.0)), "-4611686018427387904");
}

TEST(JsonTextTest, FallbackWhenAbsent) {
    const Json reply = {{"s", "x"}, {"b", false}};
    EXPECT_EQ(jsonMemberTextOr(reply, "s", "y"), "x");
    EXPECT_EQ(jsonMemberTextOr(reply, "b", "y"), "y");
    EXPECT_EQ(jsonMemberTextOr(reply, "missing"), "");
}

}  // namespace
}  // namespace foundation
