// A signed-in messaging engine as a process of its own, for tests that kill
// it: its message store lies in a folder that outlives it, so the next
// process signs in on the same store. It has the app's room and system
// themes (on stand-in services), prints "online" on standard output each
// time the engine is signed in, and ends with its parent. SIGTERM makes it
// sign off and exit as the app does when it is closed.
//
//   engine_process <folder> <user> <password> <domain> <host> <port> <resource> <conference>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "messaging/session/XMPPDelegate.h"
#include "messaging/system/testing/ThemeRig.h"
#include "messaging/testing/FakeEngineServices.h"
#include "platform/foundation/RunLoop.h"
#include "store/messages/IMDBAction.h"

namespace {

volatile std::sig_atomic_t closing = 0;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 10) {
        std::fprintf(stderr,
                     "usage: %s <folder> <user> <password> <domain> <host> <port> <resource> "
                     "<conference> <ca-file>\n",
                     argv[0]);
        return 2;
    }
    // Never outlive the test that started us.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        return 1;

    const std::filesystem::path folder = argv[1];
    const std::string user = argv[2];

    auto services = std::make_shared<messaging::testing::FakeEngineServices>();
    services->mobile = user;
    services->password = std::string(argv[3]);
    services->server = argv[4];
    services->settings.host = argv[5];
    services->settings.port = static_cast<std::uint16_t>(std::atoi(argv[6]));
    services->resource = argv[7];
    services->settings.conferenceHost = argv[8];
    services->settings.caFile = argv[9];
    services->dataFolder = folder.string();

    auto imdbServices = std::make_shared<messaging::testing::FakeIMDBServices>(
        "user" + user, user, folder.string());
    auto opened = IMDBAction::openFile(folder / ("IM_user" + user + ".db"),
                                                  imdbServices);
    if (!opened.isOk()) {
        std::fprintf(stderr, "cannot open the store: %s\n", opened.status().message().c_str());
        return 1;
    }
    std::shared_ptr<IMDBAction> store = *opened;

    messaging::XMPPDelegate::Dependencies deps;
    deps.services = services;
    deps.store = [store] { return store; };
    deps.extensions = messaging::system::testing::makeExtensions(
        std::make_shared<messaging::system::testing::FakeSystemServices>());
    auto engine = messaging::XMPPDelegate::create(std::move(deps));
    ::signal(SIGTERM, [](int) { closing = 1; });
    engine->xmppInit();

    bool online = false;
    while (!closing) {
        foundation::RunLoop::main().runUntilIdle();
        const bool now = engine->isXmppStatus() == kXmppStatusConnected;
        if (now && !online) {
            std::printf("online\n");
            std::fflush(stdout);
        }
        online = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Signs off as the app does: the server takes the terminal out of its
    // rooms and hears the last acknowledgement before the stream closes, and
    // no work of the engine runs once it returns.
    engine->finishForExit();
    const auto rows = [&] {
        std::int64_t count = -1;
        store->dbQueue().inDatabase([&](store::Database& db) {
            count = db.queryInt("select count(*) from Message_Info_Table", {}).value_or(-1);
        });
        return count;
    };
    const auto finished = rows();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!engine->isXmppDisconnect() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (rows() != finished) {
        std::fprintf(stderr, "engine_process: rows stored after the engine finished\n");
        std::_Exit(3);
    }
    // Gone like a closed app, without the leak report on the TLS library's
    // globals that a normal exit would print.
    std::_Exit(0);
}
