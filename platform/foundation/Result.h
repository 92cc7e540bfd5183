#pragma once
// Errors from I/O travel as values: a Status, or a Result<T> that holds either
// a value or the Status that explains why there is none.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace foundation {

class Status {
public:
    Status() = default;  // ok
    Status(int code, std::string message) : code_(code), message_(std::move(message)) {}

    static Status ok() { return {}; }
    static Status error(std::string message, int code = 1) { return {code, std::move(message)}; }

    bool isOk() const { return code_ == 0; }
    explicit operator bool() const { return isOk(); }
    int code() const { return code_; }
    const std::string& message() const { return message_; }

private:
    int code_ = 0;
    std::string message_;
};

template <typename T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Status error) : v_(std::move(error)) { assert(!std::get<Status>(v_).isOk()); }

    bool isOk() const { return v_.index() == 0; }
    explicit operator bool() const { return isOk(); }

    T& value() & { return std::get<T>(v_); }
    const T& value() const& { return std::get<T>(v_); }
    T&& value() && { return std::get<T>(std::move(v_)); }
    T valueOr(T fallback) const { return isOk() ? std::get<T>(v_) : std::move(fallback); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    Status status() const { return isOk() ? Status::ok() : std::get<Status>(v_); }

private:
    std::variant<T, Status> v_;
};

}  // namespace foundation
