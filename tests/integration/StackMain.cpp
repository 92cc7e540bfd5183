// main of every integration test program: one stack for all its cases.
#include <gmock/gmock.h>

#include "tests/integration/StackFixture.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new integration::StackEnvironment);
    return RUN_ALL_TESTS();
}
