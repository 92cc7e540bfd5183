// A transfer rule acts on the paths under its prefix, as many times as it was
// set for, and an upload too short for its offset leaves it for a longer one.

#include "tools/devserver/TransferRules.h"

#include <gtest/gtest.h>

namespace devserver {
namespace {

TEST(TransferRules, TakesTheFirstMatchingRuleForItsNumberOfUses) {
    TransferRules rules;
    rules.add("/dfs/download", 100, 2);
    rules.add("/dfs/", 7, 0);
    struct Step {
        const char* path;
        std::optional<std::uint64_t> length;
        std::optional<std::uint64_t> after;
    };
    const Step steps[] = {
        {"/other/file", std::nullopt, std::nullopt},
        {"/dfs/download/a", std::nullopt, 100},
        // Too short for the first rule: the next one that matches acts.
        {"/dfs/download/b", 50, 7},
        {"/dfs/download/c", 500, 100},
        // The first rule is used up; the second stays until cleared.
        {"/dfs/download/d", std::nullopt, 7},
        {"/dfs/upload/e", std::nullopt, 7},
        {"/dfs/upload/f", 7, std::nullopt},
    };
    for (const Step& s : steps)
        EXPECT_EQ(rules.take(s.path, s.length), s.after) << s.path;
    rules.clear();
    EXPECT_EQ(rules.take("/dfs/upload/g"), std::nullopt);
}

}  // namespace
}  // namespace devserver
