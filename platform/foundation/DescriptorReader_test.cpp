#include "platform/foundation/DescriptorReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/foundation/testing/Reaches.h"

namespace foundation {
namespace {

using foundation::testing::reaches;

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        if (fds[1] >= 0)
            ::close(fds[1]);
    }
    int takeReadEnd() { return std::exchange(fds[0], -1); }
    void write(char c) { ASSERT_EQ(::write(fds[1], &c, 1), 1); }
};

TEST(DescriptorReader, EachReadyDescriptorIsHandedOverUntilTheReaderGoes) {
    Pipe pipe;
    const int fd = pipe.takeReadEnd();
    std::atomic<int> reads{0};
    auto reader = DescriptorReader::start(fd, POLLIN, [&](short revents) {
        char c;
        if ((revents & POLLIN) && ::read(fd, &c, 1) == 1)
            ++reads;
        return true;
    });
    ASSERT_TRUE(reader.isOk()) << reader.status().message();
    pipe.write('a');
    ASSERT_TRUE(reaches(reads, 1));
    pipe.write('b');
    ASSERT_TRUE(reaches(reads, 2));
    // Destroying it wakes the waiting thread and closes the descriptor.
    reader.value().reset();
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(reads.load(), 2);
}

TEST(DescriptorReader, AHandlerThatSaysNoMoreEndsTheThread) {
    Pipe pipe;
    const int fd = pipe.takeReadEnd();
    std::atomic<int> calls{0};
    // Never read: a thread that went on would be called again at once.
    auto reader = DescriptorReader::start(fd, POLLIN, [&](short) {
        ++calls;
        return false;
    });
    ASSERT_TRUE(reader.isOk());
    pipe.write('a');
    ASSERT_TRUE(reaches(calls, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls.load(), 1);
}

TEST(DescriptorReader, NoDescriptorIsAnError) {
    EXPECT_FALSE(DescriptorReader::start(-1, POLLIN, [](short) { return true; }).isOk());
}

}  // namespace
}  // namespace foundation
