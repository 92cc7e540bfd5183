#pragma once
// What the app does with an exception nobody caught: it hands the
// exception's type name, its reason (what()) and the call stack to the trace
// function, and the process then ends as it would have (std::abort through
// the handler that was installed before).

#include <exception>
#include <string>
#include <vector>

struct UncaughtException {
    std::string name;    // the demangled type name; empty when none is in flight
    std::string reason;  // what() of a std::exception, else empty
    std::vector<std::string> callStack;
};

// The exception in flight on this thread (std::current_exception) and the
// stack where it is asked for.
UncaughtException describeCurrentException();
// The text the trace function gets.
std::string uncaughtExceptionTrace(const UncaughtException& exception);
// Installs the handler with std::set_terminate; a second call does nothing.
void installUncaughtExceptionHandler();
// The handler itself (std::terminate_handler).
[[noreturn]] void uncaughtExceptionHandler();
