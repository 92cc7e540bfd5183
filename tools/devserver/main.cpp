// The devserver program: serves until SIGINT or SIGTERM, its maximum lifetime,
// or the end of the process named by --parent-pid.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tools/devserver/Config.h"
#include "tools/devserver/DevServer.h"
#include "tools/devserver/Watchdog.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto config = devserver::parseArguments(args);
    if (!config) {
        bool help = !args.empty() && (args[0] == "--help" || args[0] == "-h");
        std::fprintf(help ? stdout : stderr, "%s\n", config.status().message().c_str());
        return help ? 0 : 2;
    }

    // Signals are taken by one thread with sigwait; every other thread,
    // started below, inherits the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGUSR1);  // wakes the signal thread at the end
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    devserver::DevServer server(*config);
    server.setLogRequests(true);
    if (auto started = server.start(); !started) {
        std::fprintf(stderr, "devserver: %s\n", started.message().c_str());
        return 1;
    }
    std::printf("devserver: listening on %s\n", server.baseUrl().c_str());
    std::fflush(stdout);

    devserver::Watchdog watchdog(
        config->maxLifetime, config->parentPid, [&server](const std::string& reason) {
            std::fprintf(stderr, "devserver: stopping, %s\n", reason.c_str());
            server.stop();
        });
    watchdog.start();

    std::thread signalThread([&] {
        int signal = 0;
        sigwait(&signals, &signal);
        if (signal != SIGUSR1) {
            std::fprintf(stderr, "devserver: stopping on signal %d\n", signal);
            server.stop();
        }
    });

    server.wait();
    watchdog.stop();
    pthread_kill(signalThread.native_handle(), SIGUSR1);
    signalThread.join();
    return 0;
}
