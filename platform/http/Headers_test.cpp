#include "platform/http/Headers.h"

#include <gtest/gtest.h>

namespace http {
namespace {

TEST(Headers, LookupIgnoresCaseAndReturnsTheFirstOfRepeatedFields) {
    Headers h;
    h.add("Content-Type", "application/json");
    h.add("Set-Cookie", "a=1");
    h.add("set-cookie", "b=2");
    struct Case {
        const char* name;
        const char* expected;  // null: absent
    } cases[] = {
        {"content-type", "application/json"},
        {"CONTENT-TYPE", "application/json"},
        {"Set-Cookie", "a=1"},
        {"Content-Length", nullptr},
        {"Content-Typ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = h.get(c.name);
        if (c.expected) {
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(*v, c.expected);
        } else {
            EXPECT_FALSE(v.has_value());
        }
    }
    EXPECT_EQ(h.size(), 3u);
}

TEST(Headers, SetReplacesEveryFieldOfTheNameInPlaceAndRemoveDropsThemAll) {
    Headers h{{"A", "1"}, {"B", "2"}, {"a", "3"}, {"C", "4"}};
    h.set("a", "9");
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h.fields()[0], (Headers::Field{"A", "9"}));
    EXPECT_EQ(h.fields()[1].first, "B");
    EXPECT_EQ(h.fields()[2].first, "C");

    h.set("D", "5");
    EXPECT_EQ(h.fields().back(), (Headers::Field{"D", "5"}));

    h.add("b", "6");
    h.remove("B");
    EXPECT_FALSE(h.contains("b"));
    EXPECT_EQ(h.valueOr("b", "none"), "none");
    EXPECT_EQ(h.size(), 3u);

    h.appendToLastValue("folded");
    EXPECT_EQ(h.fields().back(), (Headers::Field{"D", "5 folded"}));
}

}  // namespace
}  // namespace http
