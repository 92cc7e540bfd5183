#include "net/RpcOperations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "net/RestOperations.h"

namespace net {
namespace {

TEST(RpcOperations, EveryOperationHasOneLabelAndTheLogNamesTheUnlisted) {
    const auto labels = allOperationLabels();
    const std::set<std::string_view> unique(labels.begin(), labels.end());
    EXPECT_EQ(unique.size(), labels.size());
    EXPECT_EQ(labels.size(), static_cast<std::size_t>(RestOp::kCount) + rpcOperations().size());
    EXPECT_TRUE(isListedOperation(restSpec(RestOp::kNoticeLists).label));
    EXPECT_TRUE(isListedOperation("m1_contact_bg"));
    EXPECT_FALSE(isListedOperation("no_such_method"));

    const int before = OperationLog::sent()["m1_contact_bg"];
    OperationLog::record("m1_contact_bg");
    OperationLog::record("no_such_method");
    EXPECT_EQ(OperationLog::sent()["m1_contact_bg"], before + 1);
    const auto unlisted = OperationLog::unlisted();
    EXPECT_NE(std::find(unlisted.begin(), unlisted.end(), "no_such_method"), unlisted.end());
    EXPECT_EQ(std::find(unlisted.begin(), unlisted.end(), "m1_contact_bg"), unlisted.end());
}

}  // namespace
}  // namespace net
