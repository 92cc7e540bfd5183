// A small GoogleTest program for ScriptTest_test.cpp: its cases stand for
// the kinds scripts/test has to select and run. Each case that runs writes
// a line to the file SCRIPT_PROBE_LOG names, so that the test sees what ran
// and in which environment.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void logRun(const std::string& line) {
    if (const char* path = std::getenv("SCRIPT_PROBE_LOG"))
        std::ofstream(path, std::ios::app) << line << "\n";
}

// A case that needs its shard, as the reply walk needs REPLY_WALK_SHARD.
TEST(ProbeWalk, WalksItsShard) {
    const char* shard = std::getenv("SCRIPT_PROBE_SHARD");
    if (!shard)
        GTEST_SKIP() << "SCRIPT_PROBE_SHARD names no shard";
    logRun(std::string("walk ") + shard);
}

// Cases of a program that ctest runs as GoogleTest shards.
TEST(ProbeUnit, First) {
    logRun("unit first");
}
TEST(ProbeUnit, Second) {
    logRun("unit second");
}

// A case that one of two entries of the same program selects.
TEST(ProbeMedia, Voice) {
    logRun("media voice");
}

TEST(ProbeSkip, AlwaysSkips) {
    GTEST_SKIP() << "this case always skips";
}

TEST(ProbeFail, Fails) {
    logRun("fail");
    ADD_FAILURE() << "this case always fails";
}

}  // namespace
