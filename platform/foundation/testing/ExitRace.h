#pragma once
// Whether a process-wide object stays usable while the process exits: after
// the app returns from main, the messaging engine's thread may still finish
// its work while the process destroys its static objects. In a child
// process, `prepare` makes the object (its slot the only holder, as in the
// app), another thread then asks for it over and over with `ask`, and the
// child exits. The expectation holds when the child ends cleanly; a use of
// an object the exit destroyed ends it with the sanitizers' report.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

namespace foundation::testing {

inline void expectUsableWhileExiting(const std::function<void()>& prepare,
                                     const std::function<void()>& ask) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            prepare();
            std::thread([ask] {
                for (;;)
                    ask();
            }).detach();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace foundation::testing
