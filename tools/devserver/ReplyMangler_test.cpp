/*
 * Checks each kind of mangling on one sample reply that mixes value types and nesting. Exact
 * results are expected where the kind is deterministic, and bounds or comparisons where the seed
 * or the size decides. The fixed seeds matter: some checks need a seed that really changes the
 * sample.
 */
#include "tools/devserver/ReplyMangler.h"

#include <gtest/gtest.h>

#include "platform/foundation/BoundedJson.h"

namespace devserver {
namespace {

using foundation::Json;

const Json kReply = Json::parse(R"({
    "status": "0", "desc": "ok", "count": 12, "rate": 0.5, "flag": true, "none": null,
    "list": [{"mobile": "13800000001", "name": "张三"}, {"mobile": "13800000002"}],
    "data": {"TOTAL": "3", "items": ["a", "b"]}
})");

// Counts object members at every level; arrays add nothing themselves but are searched. {"a":
// [{"b": 1}]} counts 2.
std::size_t members(const Json& value) {
    std::size_t count = value.is_object() ? value.size() : 0;
    if (value.is_structured())
        for (const Json& child : value)
            count += members(child);
    return count;
}

TEST(ReplyManglerTest, EveryKindIsNamedAndTheSameSeedBendsTheSameWay) {
    for (const char* name : {"drop", "swap", "arrays", "huge", "deep", "mixed"}) {
        const auto how = manglingNamed(name);
        ASSERT_TRUE(how) << name;
        EXPECT_EQ(mangled(kReply, *how, 7), mangled(kReply, *how, 7)) << name;
        // For the kinds that draw at random this holds for seed 7 on this sample, not for every
        // seed, so changing either may call for another seed.
        EXPECT_NE(mangled(kReply, *how, 7), kReply) << name;
    }
    EXPECT_FALSE(manglingNamed("bend"));
    EXPECT_FALSE(manglingNamed(""));
}

TEST(ReplyManglerTest, DropLeavesOutMembersAndAddsNone) {
    const Json bent = mangled(kReply, Mangling::kDrop, 1);
    ASSERT_TRUE(bent.is_object());
    // Compares counts over all levels, since losses may fall inside nested objects.
    EXPECT_LT(members(bent), members(kReply));
    for (const auto& [key, value] : bent.items())
        EXPECT_TRUE(kReply.contains(key)) << key;
}

TEST(ReplyManglerTest, SwapTurnsTextsIntoNumbersAndNumbersIntoTexts) {
    const Json bent = mangled(kReply, Mangling::kSwap, 1);
    EXPECT_EQ(bent["status"], 0);
    EXPECT_EQ(bent["desc"], 2);  // not a number: its length
    EXPECT_EQ(bent["count"], "12");
    EXPECT_EQ(bent["rate"], "0.5");
    EXPECT_EQ(bent["flag"], true);
    // The value does not fit in 32 bits, so this also guards the width of the conversion.
    EXPECT_EQ(bent["list"][0]["mobile"], 13800000001LL);
}

TEST(ReplyManglerTest, ArraysAndObjectsTradePlaces) {
    const Json bent = mangled(kReply, Mangling::kArrays, 1);
    ASSERT_TRUE(bent.is_array());
    EXPECT_EQ(bent.size(), kReply.size());
    const Json data = mangled(kReply["data"], Mangling::kArrays, 1);
    ASSERT_TRUE(data.is_array());
    EXPECT_EQ(mangled(Json::array({"a", "b"}), Mangling::kArrays, 1), Json({{"0", "a"}, {"1", "b"}}));
}

TEST(ReplyManglerTest, HugeTextsStayWithinTheirBudget) {
    const Json bent = mangled(kReply, Mangling::kHuge, 1);
    EXPECT_GE(bent["desc"].get_ref<const std::string&>().size(), 64u * 1024);
    Json many = Json::array();
    // Without a budget, 200 texts of 64 KiB would come to 12.5 MiB. The limit allows 5 MiB because
    // each text runs a little over and the untouched ones add some bytes.
    for (int i = 0; i < 200; ++i)
        many.push_back("x");
    EXPECT_LE(mangled(many, Mangling::kHuge, 1).dump().size(), 5u * 1024 * 1024);
}

TEST(ReplyManglerTest, DeepRepliesAreDeeperThanAnyClientReads) {
    const std::string text = mangled(kReply, Mangling::kDeep, 1).dump();
    // Only the second limit differs between the two calls, so the refusal comes from the depth and
    // not from size or syntax.
    EXPECT_FALSE(foundation::parseBoundedJson(text, {8u << 20, 64}).isOk());
    EXPECT_TRUE(foundation::parseBoundedJson(text, {8u << 20, 200}).isOk());
}

}  // namespace
}  // namespace devserver
