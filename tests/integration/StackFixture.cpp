#include "tests/integration/StackFixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/http/HttpClient.h"

namespace integration {

namespace fs = std::filesystem;
using foundation::Result;
using foundation::Status;

std::string StackInfo::jidOf(std::string_view username) const {
    return std::string(username) + "@" + xmppDomain;
}

std::string StackInfo::roomJidOf(std::string_view room) const {
    return std::string(room) + "@" + mucDomain;
}

const StackAccount& StackInfo::account(std::string_view username) const {
    for (const auto& a : accounts) {
        if (a.username == username)
            return a;
    }
    ADD_FAILURE() << "the stack has no account " << username;
    static const StackAccount none;
    return none;
}

namespace {

Result<int> parsePid(std::string_view key, const std::string& value, bool optional) {
    if (value.empty() && optional)
        return 0;
    int number = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (ec != std::errc() || end != value.data() + value.size() || number <= 0) {
        return Status::error(std::string(key) + " is not a positive number: '" + value + "'");
    }
    return number;
}

}  // namespace

Result<StackInfo> parseStackEnv(std::string_view text) {
    std::map<std::string, std::string, std::less<>> values;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            return Status::error("malformed line: " + line);
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    for (const char* key : {"XMPP_HOST", "XMPP_PORT", "XMPP_DOMAIN", "MUC_DOMAIN", "PROSODY_ADMIN",
                            "ADMIN_SECRET", "PROSODY_PID", "CA_CERT"}) {
        if (values[key].empty())
            return Status::error(std::string("stack.env lacks ") + key);
    }
    StackInfo info;
    info.xmppHost = values["XMPP_HOST"];
    auto port = parsePid("XMPP_PORT", values["XMPP_PORT"], false);
    if (!port)
        return port.status();
    if (*port > 65535)
        return Status::error("XMPP_PORT out of range");
    info.xmppPort = *port;
    info.xmppDomain = values["XMPP_DOMAIN"];
    info.mucDomain = values["MUC_DOMAIN"];
    info.httpBase = values["HTTP_BASE"];
    info.prosodyAdmin = values["PROSODY_ADMIN"];
    info.adminSecret = values["ADMIN_SECRET"];
    auto prosody = parsePid("PROSODY_PID", values["PROSODY_PID"], false);
    if (!prosody)
        return prosody.status();
    info.prosodyPid = *prosody;
    auto devserver = parsePid("DEVSERVER_PID", values["DEVSERVER_PID"], true);
    if (!devserver)
        return devserver.status();
    info.devserverPid = *devserver;
    info.caCert = values["CA_CERT"];
    info.accountsFile = values["ACCOUNTS_FILE"];
    return info;
}

Result<std::vector<StackAccount>> parseAccounts(std::string_view json) {
    auto doc = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_array())
        return Status::error("accounts are not a JSON array");
    std::vector<StackAccount> accounts;
    for (const auto& item : doc) {
        if (!item.is_object() || !item.contains("username") || !item.contains("password") ||
            !item["username"].is_string() || !item["password"].is_string()) {
            return Status::error("account without string username and password: " + item.dump());
        }
        accounts.push_back(
            {item["username"].get<std::string>(), item["password"].get<std::string>()});
    }
    return accounts;
}

namespace {

Result<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Status::error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Ports the kernel hands out for port 0 are free at that moment; when another
// program takes one before the stack binds it, the start says so and is
// tried again with other ports.
Result<std::vector<int>> freePorts(int count) {
    std::vector<int> sockets;
    std::vector<int> ports;
    Status status;
    for (int i = 0; i < count && status.isOk(); ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            status = Status::error("socket failed");
            break;
        }
        sockets.push_back(fd);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            status = Status::error("cannot bind a loopback port");
            break;
        }
        ports.push_back(ntohs(addr.sin_port));
    }
    for (int fd : sockets)
        ::close(fd);
    if (!status)
        return status;
    return ports;
}

// Runs a script with its output appended to logPath; answers its exit code.
Result<int> runScript(const std::vector<std::string>& argv, const fs::path& logPath) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid < 0)
        return Status::error("fork failed");
    if (pid == 0) {
        int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
        }
        int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, STDIN_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return Status::error("waitpid failed");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string tail(const fs::path& path) {
    auto text = readFile(path);
    if (!text)
        return "";
    const std::string& s = *text;
    return s.size() > 4000 ? s.substr(s.size() - 4000) : s;
}

}  // namespace

Result<std::unique_ptr<Stack>> Stack::start(StackOptions options) {
    if (options.sourceDir.empty())
        options.sourceDir = APP_SOURCE_DIR;
    if (options.buildDir.empty())
        options.buildDir = APP_BUILD_DIR;

    std::string pattern = (fs::temp_directory_path() / "kovara-stack-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return Status::error("cannot make a state folder");
    const fs::path state = pattern;
    const fs::path log = state / "start.log";

    Status lastError;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto ports = freePorts(3);
        if (!ports)
            return ports.status();
        std::vector<std::string> argv = {
            options.sourceDir + "/tools/stack/start",
            "--build",
            options.buildDir,
            "--state",
            state.string(),
            "--xmpp-port",
            std::to_string((*ports)[0]),
            "--prosody-http-port",
            std::to_string((*ports)[1]),
            "--http-port",
            std::to_string((*ports)[2]),
            "--owner-pid",
            std::to_string(options.ownerPid != 0 ? options.ownerPid : ::getpid()),
            "--max-lifetime",
            std::to_string(options.maxLifetimeSeconds),
        };
        auto exitCode = runScript(argv, log);
        if (!exitCode)
            return exitCode.status();
        if (*exitCode != 0) {
            lastError = Status::error("tools/stack/start exited with " + std::to_string(*exitCode) +
                                      ":\n" + tail(log));
            continue;
        }
        auto env = readFile(state / "stack.env");
        if (!env)
            return env.status();
        auto info = parseStackEnv(*env);
        if (!info)
            return info.status();
        info->stateDir = state.string();
        if (!info->accountsFile.empty()) {
            auto accountsText = readFile(info->accountsFile);
            if (!accountsText)
                return accountsText.status();
            auto accounts = parseAccounts(*accountsText);
            if (!accounts)
                return accounts.status();
            info->accounts = std::move(*accounts);
        }
        return std::unique_ptr<Stack>(new Stack(std::move(options), std::move(*info)));
    }
    return lastError;
}

Stack::~Stack() {
    stop();
}

Status Stack::stop(bool keepState) {
    if (stopped_)
        return Status::ok();
    stopped_ = true;
    const fs::path state = info_.stateDir;
    auto exitCode = runScript({options_.sourceDir + "/tools/stack/stop", "--state", state.string()},
                              state / "stop.log");
    if (!exitCode)
        return exitCode.status();
    if (*exitCode != 0)
        return Status::error("tools/stack/stop exited with " + std::to_string(*exitCode));
    if (!keepState) {
        std::error_code ec;
        fs::remove_all(state, ec);
    }
    return Status::ok();
}

namespace {
StackEnvironment* current = nullptr;
}

void StackEnvironment::SetUp() {
    auto started = Stack::start();
    ASSERT_TRUE(started.isOk()) << "the local operator stack did not start: "
                                << started.status().message();
    stack_ = std::move(*started);
    current = this;
    // The devserver answers https with a certificate of the stack's CA, as
    // the app trusts it (its stack.env's CA_CERT): the test's own clients
    // trust it the same way, the app's HTTP clients through their default
    // CA and cpp-httplib's through OpenSSL's default file.
    const std::string& ca = stack_->info().caCert;
    http::HttpClient::setDefaultCaFile(ca);
    ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
}

void StackEnvironment::TearDown() {
    if (!stack_)
        return;
    // A failed program keeps its logs for whoever reads the failure.
    const bool keep = ::testing::UnitTest::GetInstance()->failed_test_count() > 0;
    if (keep)
        std::fprintf(stderr, "stack state kept in %s\n", stack_->info().stateDir.c_str());
    Status stopped = stack_->stop(keep);
    EXPECT_TRUE(stopped.isOk()) << stopped.message();
    current = nullptr;
    stack_.reset();
}

const StackInfo& StackEnvironment::info() {
    if (current == nullptr || !current->stack_) {
        std::fprintf(stderr,
                     "integration: no stack is running (is StackEnvironment registered?)\n");
        std::abort();
    }
    return current->stack_->info();
}

}  // namespace integration
