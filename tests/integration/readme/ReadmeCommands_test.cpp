// The README's commands as a reader pastes them: every curl line that talks
// to the stack (the devserver's control routes through $HTTP_BASE, Prosody's
// admin API through $PROSODY_ADMIN) runs as it stands against a private
// stack, after `. build/stack-state/stack.env` (here the private stack's
// own), and must succeed; and every test-selection example names at least
// one test. The lines are read from README.md, so the two cannot drift.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/http/HttpClient.h"
#include "tests/integration/BusinessToken.h"
#include "tests/integration/StackFixture.h"

namespace integration {
namespace {

namespace fs = std::filesystem;
using foundation::Json;

std::string readme() {
    std::ifstream in(fs::path(APP_SOURCE_DIR) / "README.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The commands of the README, in order: the lines of its code blocks and its
// inline code (a span broken over two lines read as one line).
std::vector<std::string> commandsOf(const std::string& markdown) {
    std::vector<std::string> commands;
    std::string prose;
    bool fenced = false;
    std::istringstream lines(markdown);
    for (std::string line; std::getline(lines, line);) {
        if (trimmed(line).starts_with("```")) {
            fenced = !fenced;
            prose += "\n\n";
            continue;
        }
        if (fenced) {
            commands.push_back(trimmed(line));
            prose += "\n";
        } else {
            prose += line + " ";
        }
    }
    // Inline spans never cross a code block (its lines were left out above).
    std::size_t at = 0;
    while ((at = prose.find('`', at)) != std::string::npos) {
        const auto end = prose.find('`', at + 1);
        if (end == std::string::npos)
            break;
        const std::string span = prose.substr(at + 1, end - at - 1);
        if (span.find('\n') == std::string::npos)
            commands.push_back(trimmed(span));
        at = end + 1;
    }
    return commands;
}

bool talksToTheStack(const std::string& command) {
    return command.starts_with("curl ") && (command.find("HTTP_BASE") != std::string::npos ||
                                           command.find("PROSODY_ADMIN") != std::string::npos);
}

struct Ran {
    int status = -1;
    std::string output;
};

// Runs `command` in bash as a reader's shell would after sourcing the
// stack's stack.env; curl fails on an HTTP error status.
Ran runInShell(const std::string& command) {
    const fs::path script = fs::path(stack().stateDir) / "readme-command.sh";
    {
        std::ofstream out(script);
        out << "set -eo pipefail\n"
            << ". '" << stack().stateDir << "/stack.env'\n"
            << "curl() { command curl -sS --fail-with-body --max-time 30 \"$@\"; }\n"
            << command << "\n";
    }
    Ran ran;
    FILE* pipe = ::popen(("bash '" + script.string() + "' 2>&1").c_str(), "r");
    if (!pipe)
        return ran;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        ran.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// The reply's body when the devserver answered 200, else nothing.
std::optional<std::string> postText(const std::string& path, const std::string& body,
                                    const std::string& type) {
    http::HttpClient client;
    auto reply = client.perform(http::Request::post(stack().httpBase + path, http::Body::bytes(body), type));
    if (!reply.isOk() || reply->statusCode != 200)
        return std::nullopt;
    return reply->body;
}

Json post(const std::string& path, const std::string& body, const std::string& type) {
    const auto text = postText(path, body, type);
    return text ? Json::parse(*text, nullptr, false) : Json();
}

// What the README says has happened before its lines: 13800000003 asked a
// question, the app of 13800000001 registered for push.
std::string askAQuestion() {
    const Json asked = businessCall("questionservice/newquestion",
                                    Json{{"question_content", "打印机不能用"},
                                         {"question_title", ""},
                                         {"is_urgent", "N"},
                                         {"camera", Json::array()},
                                         {"voices", Json::array()},
                                         {"scan_code", Json::array()}},
                                    "13800000003");
    return foundation::jsonMemberTextOr(asked, "question_id");
}

bool registerForPush(const std::string& mobile) {
    const Json registered =
        post("push/register", Json{{"device", "readme-phone"}}.dump(), "application/json");
    const std::string token = registered.value("token", "");
    if (token.empty())
        return false;
    // The phone reports its token signed in as the number, on its connection.
    auto phone = newConnection();
    if (!signInOn(*phone, mobile))
        return false;
    auto reply = phone->perform(http::Request::post(
        stack().httpBase + "plugins/conferenceService/conferenceservice",
        http::Body::bytes("<message version='1.0.1'><id>1</id><type>m2d_report_device</type>"
                          "<extension>" +
                          mobile + "</extension><device><devicetoken>" + token +
                          "</devicetoken></device></message>"),
        "text/xml"));
    return reply.isOk() && reply->body.find("<status>0</status>") != std::string::npos;
}

TEST(ReadmeCommands, EveryCommandForTheStackRunsAsWritten) {
    ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
    std::vector<std::string> commands;
    for (const auto& command : commandsOf(readme())) {
        // A placeholder in a command cannot be pasted.
        if (command.starts_with("curl ")) {
            EXPECT_EQ(command.find("<port>"), std::string::npos) << command;
            EXPECT_EQ(command.find("$HTTP_BASE/"), std::string::npos)
                << "HTTP_BASE ends with a slash: " << command;
        }
        if (talksToTheStack(command))
            commands.push_back(command);
    }
    // The README's control lines: requests, reset, version, items, the
    // question steps, the push, the SMS log, red packets, the admin send.
    ASSERT_GE(commands.size(), 12u);

    bool asked = false, registered = false;
    for (const auto& command : commands) {
        SCOPED_TRACE(command);
        if (command.find("question/step") != std::string::npos && !asked) {
            ASSERT_EQ(askAQuestion(), "Q1") << "the README's example names the first question";
            asked = true;
        }
        if (command.find("push?phone=13800000001") != std::string::npos && !registered) {
            ASSERT_TRUE(registerForPush("13800000001"));
            registered = true;
        }
        const Ran ran = runInShell(command);
        EXPECT_EQ(ran.status, 0) << ran.output;
        // The control routes answer a refused step with a status of their own.
        const Json answer = Json::parse(ran.output, nullptr, false);
        if (answer.is_object() && answer.contains("status"))
            EXPECT_EQ(answer["status"], "0") << ran.output;
        if (command.find("_control/reset") != std::string::npos)
            asked = registered = false;
    }
}

// `--gtest_filter='X'` in an example must select a test: one that selects
// none prints "0 tests" and passes.
TEST(ReadmeCommands, EveryTestSelectionExampleSelectsATest) {
    const std::regex example(R"((?:^|\s)build/dev/(\S+)\s+--gtest_filter='([^']+)')");
    int checked = 0;
    for (const auto& command : commandsOf(readme())) {
        std::smatch match;
        if (!std::regex_search(command, match, example))
            continue;
        const fs::path program = fs::path(APP_BUILD_DIR) / match[1].str();
        if (!fs::exists(program))
            continue;  // not built in this tree
        ++checked;
        const std::string listed =
            runInShell("'" + program.string() + "' --gtest_list_tests --gtest_filter='" +
                       match[2].str() + "' | grep -c '^  '")
                .output;
        EXPECT_NE(trimmed(listed).substr(0, 1), "0") << command << ": " << listed;
    }
    if (checked == 0)
        GTEST_SKIP() << "no example's program is built here";
}

}  // namespace
}  // namespace integration
