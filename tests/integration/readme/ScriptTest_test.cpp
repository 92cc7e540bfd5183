// scripts/test's selection of cases (--case, --list, --program), run over a
// ctest tree of its own whose entries use the test build's ScriptProbe
// program in the ways the project's CMakeLists use theirs: GoogleTest
// shards of one program, two entries of one program with their own
// filters, and one entry per walk shard with the shard in its environment.
// scripts/test --build-dir takes the programs from that tree and builds
// nothing. And the options and values scripts/test and scripts/run refuse
// before any build, run from a copy whose build steps only note that they
// were reached.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/TemporaryDirectory.h"

namespace integration {
namespace {

namespace fs = std::filesystem;

struct Ran {
    int status = -1;
    std::string output;  // standard output and error, in order
    std::string standardOutput;
};

class ScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(SCRIPT_PROBE)) << SCRIPT_PROBE << " is not built";
        // A copy of its own, so that the case list the script keeps beside
        // the program stays in this test's folder.
        fs::copy_file(SCRIPT_PROBE, probePath());
        const std::string probe = "\"" + probePath().string() + "\"";
        std::ofstream tree(dir_.path() / "CTestTestfile.cmake");
        tree << "add_test([=[probe_tests.0]=] " << probe
             << " \"--gtest_brief=1\")\n"
                "set_tests_properties([=[probe_tests.0]=] PROPERTIES ENVIRONMENT "
                "\"GTEST_FILTER=ProbeUnit.*;GTEST_TOTAL_SHARDS=2;GTEST_SHARD_INDEX=0\")\n"
                "add_test([=[probe_tests.1]=] "
             << probe
             << " \"--gtest_brief=1\")\n"
                "set_tests_properties([=[probe_tests.1]=] PROPERTIES ENVIRONMENT "
                "\"GTEST_FILTER=ProbeUnit.*;GTEST_TOTAL_SHARDS=2;GTEST_SHARD_INDEX=1\")\n"
                "add_test([=[probe_integration]=] "
             << probe
             << ")\n"
                "set_tests_properties([=[probe_integration]=] PROPERTIES ENVIRONMENT "
                "\"GTEST_FILTER=ProbeSkip.*:ProbeFail.*\")\n"
                "add_test([=[probe_media_integration]=] "
             << probe << " \"--gtest_filter=ProbeMedia.*:ProbeUnit.First\")\n";
        for (int shard = 1; shard <= 3; ++shard)
            tree << "add_test([=[probe_walk_" << shard << "]=] " << probe
                 << " \"--gtest_filter=ProbeWalk.*\")\n"
                    "set_tests_properties([=[probe_walk_"
                 << shard << "]=] PROPERTIES ENVIRONMENT \"SCRIPT_PROBE_SHARD=" << shard << "\")\n";
    }

    // scripts/test with `arguments` (shell words) over the probe's tree.
    Ran script(const std::string& arguments) {
        return shell("cd '" + std::string(APP_SOURCE_DIR) + "' && scripts/test --build-dir '" +
                     dir_.path().string() + "' " + arguments);
    }

    // A shell command (bash) with the probe's log in its environment, and
    // without this program's own GoogleTest shard and filter.
    Ran shell(const std::string& line) {
        fs::remove(log());
        const fs::path out = dir_.path() / "stdout";
        const std::string command =
            "unset GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX GTEST_FILTER GTEST_OUTPUT; "
            "export SCRIPT_PROBE_LOG='" + log().string() + "'; " + line + " 2>&1 >'" +
            out.string() + "' | cat";
        Ran ran;
        // Standard error alone through the pipe, standard output to a file;
        // the two read back as one text for the messages.
        FILE* pipe = ::popen(("bash -o pipefail -c \"" + escaped(command) + "\"").c_str(), "r");
        if (!pipe)
            return ran;
        std::array<char, 4096> buffer{};
        std::string errors;
        while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
            errors.append(buffer.data(), n);
        const int status = ::pclose(pipe);
        ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ran.standardOutput = read(out);
        ran.output = ran.standardOutput + errors;
        return ran;
    }

    // What the probe's cases wrote, one line a case that ran, sorted.
    std::vector<std::string> runs() const {
        std::vector<std::string> lines;
        std::istringstream text(read(log()));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    fs::path probePath() const { return dir_.path() / "script_probe"; }
    fs::path folder() const { return dir_.path(); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    fs::path log() const { return dir_.path() / "probe.log"; }

    static std::string escaped(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '"' || c == '\\' || c == '$' || c == '`')
                out += '\\';
            out += c;
        }
        return out;
    }

    foundation::testing::TemporaryDirectory dir_;
};

struct Selection {
    const char* arguments;
    int status;
    std::vector<std::string> runs;  // what the probe's cases wrote, sorted
    const char* said;               // a part of what the script printed
};

TEST_F(ScriptTest, CaseRunsWhatItSelectsOnceWithItsEnvironmentAndFailsOnNothingTested) {
    const std::vector<Selection> selections = {
        // Every walk shard, each with its own shard in its environment.
        {"--case 'ProbeWalk.*'",
         0,
         {"walk 1", "walk 2", "walk 3"},
         "passed: 3 cases in 3 programs"},
        // A shard's own name selects that shard alone.
        {"--case 'ProbeWalk.*' --program probe_walk_2",
         0,
         {"walk 2"},
         "passed: 1 case in 1 program"},
        // The shards of a unit program run as one program, each case once,
        // also when another entry of the same program selects it too.
        {"--case 'ProbeUnit.*'", 0, {"unit first", "unit second"}, "passed: 2 cases in 2 programs"},
        // A case selected by only one of two entries of one program runs there.
        {"--case 'ProbeMedia.*'", 0, {"media voice"}, "== probe_media_integration (1 case)"},
        // Some cases skipped, others ran: a pass that counts the skipped.
        {"--case 'ProbeWalk.*:ProbeSkip.*'", 0, {"walk 1", "walk 2", "walk 3"}, "1 skipped"},
        // Only skipped cases: nothing was tested, which fails.
        {"--case 'ProbeSkip.*'", 1, {}, "nothing was tested"},
        // A selection that matches nothing fails.
        {"--case 'NoSuchSuite.*'", 1, {}, "no test case matches 'NoSuchSuite.*'"},
        {"--case 'ProbeWalk.*' --program probe_tests", 1, {}, "no test case matches"},
        // A failing case fails the run and names its program.
        {"--case 'ProbeFail.*'", 1, {"fail"}, "failed in probe_integration"},
        {"--program no_such_program --case '*'", 2, {}, "no test program named no_such_program"},
    };
    for (const Selection& selection : selections) {
        SCOPED_TRACE(selection.arguments);
        const Ran ran = script(selection.arguments);
        EXPECT_EQ(ran.status, selection.status) << ran.output;
        EXPECT_EQ(runs(), selection.runs) << ran.output;
        EXPECT_NE(ran.output.find(selection.said), std::string::npos) << ran.output;
    }
}

TEST_F(ScriptTest, ListNamesEachEntryThatRunsAMatchingCaseOnStandardOutput) {
    const Ran walk = script("--list 'ProbeWalk.*'");
    EXPECT_EQ(walk.status, 0) << walk.output;
    EXPECT_EQ(walk.standardOutput,
              "probe_walk_1\n  ProbeWalk.WalksItsShard\n"
              "probe_walk_2\n  ProbeWalk.WalksItsShard\n"
              "probe_walk_3\n  ProbeWalk.WalksItsShard\n");
    const Ran all = script("--list");
    EXPECT_EQ(all.status, 0) << all.output;
    EXPECT_EQ(all.standardOutput,
              "probe_integration\nprobe_media_integration\nprobe_tests\n"
              "probe_walk_1\nprobe_walk_2\nprobe_walk_3\n");
    EXPECT_TRUE(runs().empty()) << "--list ran a case";
}

}  // namespace
}  // namespace integration

namespace integration {
namespace {

TEST_F(ScriptTest, ListAndCaseReadTheListKeptBesideTheProgramUnlessItIsOlder) {
    const fs::path kept = fs::path(probePath().string() + ".cases");
    // No list yet: the program is asked, and its list kept.
    ASSERT_FALSE(fs::exists(kept));
    const Ran asked = script("--list 'ProbeMedia.*'");
    EXPECT_EQ(asked.status, 0) << asked.output;
    EXPECT_EQ(asked.standardOutput, "probe_media_integration\n  ProbeMedia.Voice\n");
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_NE(read(kept).find("ProbeMedia.\n  Voice"), std::string::npos) << read(kept);

    // A kept list is what the script reads: a case only the list names...
    std::ofstream(kept) << "ProbeMedia.\n  Voice\n  Listed\n";
    const Ran listed = script("--list 'ProbeMedia.*'");
    EXPECT_EQ(listed.standardOutput,
              "probe_media_integration\n  ProbeMedia.Voice\n  ProbeMedia.Listed\n");
    // ...until the program is newer than its list: it is asked again.
    fs::last_write_time(kept, fs::last_write_time(probePath()) - std::chrono::hours(1));
    const Ran again = script("--list 'ProbeMedia.*'");
    EXPECT_EQ(again.standardOutput, "probe_media_integration\n  ProbeMedia.Voice\n");
    EXPECT_EQ(read(kept).find("Listed"), std::string::npos);
}

TEST_F(ScriptTest, ProgramNarrowsListAndBuildDirGoesWithCtestOptions) {
    const Ran whole = script("--list --program probe_tests");
    EXPECT_EQ(whole.status, 0) << whole.output;
    EXPECT_EQ(whole.standardOutput, "probe_tests\n  ProbeUnit.First\n  ProbeUnit.Second\n");
    const Ran narrowed = script("--list 'ProbeUnit.*' --program probe_media_integration");
    EXPECT_EQ(narrowed.standardOutput, "probe_media_integration\n  ProbeUnit.First\n");
    const Ran none = script("--list 'NoSuchThing.*'");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("no test case matches 'NoSuchThing.*'"), std::string::npos);

    // ctest over the given tree, built as it stands.
    const Ran ctest = script("-R probe_walk_2 --output-on-failure");
    EXPECT_EQ(ctest.status, 0) << ctest.output;
    EXPECT_EQ(runs(), std::vector<std::string>{"walk 2"}) << ctest.output;
}

// The scripts refuse a mistyped option or a value the app would refuse
// before they install or build anything. They run from a copy of the
// scripts folder whose bootstrap (the first step of a build) and whose
// cmake and ctest only note that they were reached.
TEST_F(ScriptTest, MistypedOptionsAndBadValuesFailBeforeAnyBuild) {
    const fs::path copy = folder() / "copy";
    fs::create_directories(copy / "scripts");
    fs::create_directories(copy / "bin");
    for (const char* script : {"test", "run"})
        fs::copy_file(fs::path(APP_SOURCE_DIR) / "scripts" / script, copy / "scripts" / script);
    const fs::path reached = folder() / "reached";
    for (const fs::path& stub : {copy / "scripts" / "bootstrap", copy / "bin" / "cmake",
                                 copy / "bin" / "ctest"}) {
        std::ofstream(stub) << "#!/bin/sh\necho \"$0\" >>'" << reached.string() << "'\nexit 1\n";
        fs::permissions(stub, fs::perms::owner_all, fs::perm_options::add);
    }

    struct Call {
        const char* line;
        const char* said;
    };
    const std::vector<Call> refused = {
        {"scripts/test --cases 'TimerTest.*'", "unknown option --cases"},
        {"scripts/test --lable-regex store", "unknown option --lable-regex"},
        {"scripts/test --outptu-on-failure=1", "unknown option --outptu-on-failure"},
        {"scripts/test TimerTest", "unexpected argument 'TimerTest'"},
        {"scripts/test -R", "-R needs a value"},
        {"scripts/test --list -R store", "do not go with --case or --list"},
        {"scripts/test --program store_messages_tests", "--program goes with --case or --list"},
        {"scripts/run --zoom 99", "--zoom needs a number from 0.25 to 4"},
        {"scripts/run --zoom 0.1 --headless", "--zoom needs a number from 0.25 to 4"},
        {"scripts/run --run-seconds -3 --headless", "--run-seconds needs a number"},
        {"scripts/run --headles", "unknown option --headles"},
        {"scripts/run --headless --config /nonexistent/kovara.json", "--config needs a readable file"},
        {"scripts/run --headless --screenshot /tmp/shot.png", "give --run-seconds too"},
        {"scripts/run --xmpp-port 70000", "--xmpp-port needs a port number"},
    };
    for (const Call& call : refused) {
        SCOPED_TRACE(call.line);
        const Ran ran = shell("cd '" + copy.string() + "' && PATH='" + (copy / "bin").string() +
                              "':\"$PATH\" " + call.line);
        EXPECT_EQ(ran.status, 2) << ran.output;
        EXPECT_NE(ran.output.find(call.said), std::string::npos) << ran.output;
        EXPECT_FALSE(fs::exists(reached)) << read(reached);
        fs::remove(reached);
    }
    // What they take goes on to the build, which the stubs show.
    for (const char* line : {"scripts/test -R store_messages_tests -j 2 --output-on-failure",
                             "scripts/test --case 'TimerTest.*'",
                             "scripts/run --headless --zoom 2 --run-seconds 5"}) {
        SCOPED_TRACE(line);
        const Ran ran = shell("cd '" + copy.string() + "' && PATH='" + (copy / "bin").string() +
                              "':\"$PATH\" " + line);
        EXPECT_NE(ran.status, 0);
        EXPECT_NE(read(reached).find("bootstrap"), std::string::npos) << ran.output;
        fs::remove(reached);
    }
}

}  // namespace
}  // namespace integration
