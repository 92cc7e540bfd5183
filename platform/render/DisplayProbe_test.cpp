/*
 * Tests the reading of display names and the bounded wait for an X server. The waiting tests use
 * the real clock and, where something must listen, a loopback socket that either answers one
 * connection or leaves it unread. No X server is needed.
 */
#include "platform/render/DisplayProbe.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace render {
namespace {

using namespace std::chrono_literals;

TEST(DisplayProbe, ReadsTheDisplaysName) {
    struct Case {
        const char* name;
        bool valid;
        bool local;
        int number;
        const char* host;
    };
    // The refused names cover a missing colon, a number that is empty or not numeric, a double
    // colon, and 99999999, which fits an int but is above the highest display number.
    const Case cases[] = {
        {":0", true, true, 0, ""},
        {":99.0", true, true, 99, ""},
        {"unix:7", true, true, 7, ""},
        {"127.0.0.1:12", true, false, 12, "127.0.0.1"},
        {"[::1]:3.1", true, false, 3, "::1"},
        {"localhost:10.0", true, false, 10, "localhost"},
        {"", false, false, 0, ""},
        {"99", false, false, 0, ""},
        {":x", false, false, 0, ""},
        {":", false, false, 0, ""},
        {"host::1", false, false, 0, ""},
        {":99999999", false, false, 0, ""},
    };
    for (const Case& c : cases) {
        const auto address = parseXDisplay(c.name);
        ASSERT_EQ(address.has_value(), c.valid) << c.name;
        if (!address)
            continue;
        EXPECT_EQ(address->local, c.local) << c.name;
        EXPECT_EQ(address->number, c.number) << c.name;
        EXPECT_EQ(address->host, c.host) << c.name;
        if (!c.local)
            EXPECT_EQ(address->port, 6000 + c.number) << c.name;
    }
}

// A listener on loopback at 6000 + n for some free display number n.
class FakeDisplay {
  public:
    // Tries ports 6040 to 6199 and keeps the first that can be bound, so a port already in use is
    // passed over. If none is free, fd_ stays -1 and ok() is false.
    FakeDisplay() {
        for (int n = 40; n < 200 && fd_ < 0; ++n) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            at.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
            if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
                ::listen(fd, 4) == 0) {
                fd_ = fd;
                number_ = n;
            } else {
                ::close(fd);
            }
        }
    }
    // The thread is joined before the listener is closed, because it may still be in accept() on
    // that descriptor. After answerOnce() some client has to connect, or this join does not
    // return.
    ~FakeDisplay() {
        if (answering_.joinable())
            answering_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    std::string name() const { return "127.0.0.1:" + std::to_string(number_); }
    // Takes the next connection and answers its setup with one byte.
    void answerOnce() {
        answering_ = std::thread([fd = fd_] {
            const int client = ::accept(fd, nullptr, nullptr);
            if (client < 0)
                return;
            char setup[12];
            (void)!::read(client, setup, sizeof setup);
            // The wait does not look at the answer's value, so a zero byte is enough.
            const char failed = 0;
            (void)!::write(client, &failed, 1);
            ::close(client);
        });
    }

  private:
    int fd_ = -1;
    int number_ = 0;
    std::thread answering_;
};

// The bound is far longer than the exchange takes, so a slow machine does not make this fail.
TEST(DisplayProbe, ADisplayThatAnswersIsTakenAtOnce) {
    FakeDisplay display;
    ASSERT_TRUE(display.ok());
    display.answerOnce();
    foundation::RealClock clock;
    EXPECT_TRUE(waitForXDisplay(display.name(), clock, 600s).isOk());
}

// The kernel completes the handshake for a listening socket without accept(), so connecting and
// sending both succeed and only the wait for an answer runs out. The message must name the display
// as well as say what happened.
TEST(DisplayProbe, ADisplayThatTakesTheConnectionButNeverAnswersIsGivenUp) {
    // Its listen queue takes the connection; no one ever reads it.
    FakeDisplay display;
    ASSERT_TRUE(display.ok());
    foundation::RealClock clock;
    const auto status = waitForXDisplay(display.name(), clock, 300ms);
    ASSERT_FALSE(status.isOk());
    EXPECT_NE(status.message().find(display.name()), std::string::npos) << status.message();
    EXPECT_NE(status.message().find("did not answer"), std::string::npos) << status.message();
}

TEST(DisplayProbe, NoServerAtTheDisplayIsGivenUpAtTheBound) {
    // A number no X server on a machine uses.
    foundation::RealClock clock;
    // 59000 is within the accepted range, so the name parses as a local display and the wait
    // retries until 300 ms have passed.
    const auto status = waitForXDisplay(":59000", clock, 300ms);
    ASSERT_FALSE(status.isOk());
    EXPECT_NE(status.message().find("\":59000\" did not answer"), std::string::npos)
        << status.message();
    // Without a colon the name fails to parse, so this error comes back before any connection is
    // tried.
    EXPECT_FALSE(waitForXDisplay("nonsense", clock, 300ms).isOk());
}

}  // namespace
}  // namespace render
