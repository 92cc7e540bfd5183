#include "app/UncaughtExceptionHandler.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Plain {};

TEST(UncaughtException, NamesTheExceptionInFlightWithItsReasonAndStack) {
    try {
        throw std::runtime_error("磁盘已满");
    } catch (...) {
        const auto described = describeCurrentException();
        EXPECT_EQ(described.name, "std::runtime_error");
        EXPECT_EQ(described.reason, "磁盘已满");
        EXPECT_FALSE(described.callStack.empty());
    }
    try {
        throw Plain{};
    } catch (...) {
        const auto described = describeCurrentException();
        EXPECT_NE(described.name.find("Plain"), std::string::npos);
        EXPECT_EQ(described.reason, "");
    }
    try {
        throw 7;
    } catch (...) {
        EXPECT_EQ(describeCurrentException().name, "int");
    }
    // Terminating without an exception (std::terminate called outright).
    EXPECT_EQ(describeCurrentException().name, "");
    EXPECT_EQ(describeCurrentException().reason, "");
}

TEST(UncaughtException, TheTraceTextHasTheThreeParts) {
    UncaughtException e{"std::logic_error", "坏了", {"frame 0", "frame 1"}};
    EXPECT_EQ(uncaughtExceptionTrace(e),
              "exception type : std::logic_error \n crash reason : 坏了 \n call stack info : (\n"
              "    frame 0\n    frame 1\n)");
    EXPECT_EQ(uncaughtExceptionTrace({}),
              "exception type :  \n crash reason :  \n call stack info : ()");
}

TEST(UncaughtException, TheHandlerIsInstalledOnceAndEndsTheProcess) {
    installUncaughtExceptionHandler();
    EXPECT_EQ(std::get_terminate(), &uncaughtExceptionHandler);
    installUncaughtExceptionHandler();
    EXPECT_EQ(std::get_terminate(), &uncaughtExceptionHandler);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            installUncaughtExceptionHandler();
            try {
                throw std::runtime_error("boom");
            } catch (...) {
                std::terminate();
            }
        },
        "");
}

}  // namespace
