#include "app/UncaughtExceptionHandler.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "app/DebugTrace.h"

namespace {

constexpr int kMaxFrames = 64;

std::atomic<std::terminate_handler> previousHandler{nullptr};
std::atomic<bool> installed{false};

std::string demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

}  // namespace

UncaughtException describeCurrentException() {
    UncaughtException out;
    if (const std::type_info* type = abi::__cxa_current_exception_type())
        out.name = demangled(type->name());
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            out.reason = e.what();
        } catch (...) {
        }
    }
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
    for (int i = 0; symbols && i < count; ++i)
        out.callStack.emplace_back(symbols.get()[i]);
    return out;
}

namespace {

std::string callStackText(const UncaughtException& exception) {
    std::string stack = "(";
    for (const auto& frame : exception.callStack)
        stack += "\n    " + frame;
    return stack + (exception.callStack.empty() ? ")" : "\n)");
}

}  // namespace

std::string uncaughtExceptionTrace(const UncaughtException& exception) {
    return "exception type : " + exception.name + " \n crash reason : " + exception.reason +
           " \n call stack info : " + callStackText(exception);
}

void uncaughtExceptionHandler() {
    const UncaughtException exception = describeCurrentException();
    debugTrace("exception type : %s \n crash reason : %s \n call stack info : %s",
               exception.name.c_str(), exception.reason.c_str(),
               callStackText(exception).c_str());
    if (auto previous = previousHandler.load(); previous && previous != &uncaughtExceptionHandler)
        previous();
    std::abort();
}

void installUncaughtExceptionHandler() {
    if (installed.exchange(true))
        return;
    previousHandler = std::set_terminate(&uncaughtExceptionHandler);
}
