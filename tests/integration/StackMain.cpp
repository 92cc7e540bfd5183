// main of every integration test program: one stack for all its cases.
#include <gmock/gmock.h>

#include <csignal>

#include "tests/integration/StackFixture.h"

int main(int argc, char** argv) {
    // The raw test clients write to the stack's sockets from the test threads
    // and do not block SIGPIPE as the app's stream does: a write to a socket
    // the server closed (a stream-managed session ending) must fail with
    // EPIPE there, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new integration::StackEnvironment);
    return RUN_ALL_TESTS();
}
