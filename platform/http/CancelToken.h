#pragma once
// Cancels transfers from any thread. Copies share one flag; a transfer that
// watches the token stops promptly once it is set.

#include <cstdint>
#include <functional>
#include <memory>

namespace http {

class CancelToken {
  public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const;

    // Runs `fn` once when the token is cancelled, at once when it already is.
    // Used by the transfer loop to wake up; keep `fn` short and non-blocking.
    std::uint64_t onCancel(std::function<void()> fn) const;
    void removeOnCancel(std::uint64_t id) const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace http
