#pragma once
// The one way work that finishes later reaches a screen, a view or any other
// object made with std::make_shared: a handle that knows whether its target
// is still alive, as the phone's weak references do.
//
// Server replies, upload and download completions, timers and delayed calls,
// animation completions, alert and sheet answers, engine and notification
// observers, picker and editor results all come through one:
//
//     server_->fetchList(params, ui::whileAlive(this,
//         [](ListScreen& self, const Json& reply, const foundation::Status& error) {
//             self.show(reply, error);
//         }));
//
// The wrapped callback takes the target as its first argument, so it needs
// to capture neither `this` nor a reference into the target; once the target
// is gone, a call does nothing (and a callback with a result answers its
// default value). The wrapper holds the target weakly: it never keeps a left
// screen alive, and the screen does not keep itself alive through its own
// callbacks.
//
// A part that lives as long as its owner (the host interface a screen
// implements, a member object) gets a handle through its owner:
// `ui::Alive<Host>(screen.shared_from_this(), &host)`.
//
// Values the callback needs from a panel or field are copied into it before
// the panel may go, never read through a reference into the panel.
//
// Handles belong to the thread of their target (the main thread for screens);
// they are cheap to copy. A handle cannot be made in its target's constructor,
// before the owning shared pointer exists: make it in viewDidLoad() or later.

#include <cassert>
#include <memory>
#include <type_traits>
#include <utility>

namespace ui {

template <class T>
class Alive {
  public:
    Alive() = default;
    // `target` is owned by a shared pointer (made with std::make_shared and
    // deriving from std::enable_shared_from_this directly or through a base,
    // as every view and view controller does).
    explicit Alive(T* target) : weak_(ownerOf(target)) {}
    Alive(const std::shared_ptr<T>& target) : weak_(target) {}  // NOLINT: a shared pointer is a handle
    Alive(std::weak_ptr<T> target) : weak_(std::move(target)) {}  // NOLINT
    // A part of `owner` (a base it implements, a member): alive while the owner is.
    template <class Owner>
    Alive(const std::shared_ptr<Owner>& owner, T* part)
        : weak_(owner && part ? std::shared_ptr<T>(owner, part) : std::shared_ptr<T>()) {}

    // The target for the length of a call, or null when it is gone.
    std::shared_ptr<T> lock() const { return weak_.lock(); }
    bool isAlive() const { return !weak_.expired(); }
    explicit operator bool() const { return isAlive(); }
    const std::weak_ptr<T>& weak() const { return weak_; }

    // `callback(target, args...)` while the target lives; nothing afterwards.
    template <class Callback>
    auto bind(Callback callback) const {
        return [weak = weak_, callback = std::move(callback)](auto&&... args) mutable {
            using Result = std::invoke_result_t<Callback&, T&, decltype(args)...>;
            auto target = weak.lock();
            if (!target) {
                if constexpr (std::is_void_v<Result>)
                    return;
                else
                    return Result{};
            }
            // The target stays alive for the whole call, even if the call
            // drops the last other owner (a screen popping itself).
            return callback(*target, std::forward<decltype(args)>(args)...);
        };
    }

  private:
    template <class U>
    static std::shared_ptr<T> ownerOf(U* target) {
        if (!target)
            return {};
        auto owner = target->weak_from_this().lock();
        // Null: the target is being constructed or was not made shared, and
        // the handle would be dead from the start.
        assert(owner && "ui::Alive needs a target owned by a shared pointer");
        if (!owner)
            return {};
        return std::shared_ptr<T>(std::move(owner), target);
    }

    std::weak_ptr<T> weak_;
};

// The life of an object that no shared pointer owns: a part a screen holds
// by value or through a unique pointer (the chat core and its parts). It is
// a member of that object, declared last so that it ends first, and hands
// out the object's handles:
//
//     timer_ = Timer::scheduled(interval, true,
//         lifetime_.bind(this, [](ChatVoice& self, Timer&) { self.tick(); }));
//
// Unlike a handle of a shared target, such a handle cannot keep its target
// alive through a call: the owner must not drop the part from inside one of
// the part's own callbacks.
class Lifetime {
  public:
    Lifetime() = default;
    // A copied or assigned object has a life of its own.
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }

    template <class T>
    Alive<T> of(T* self) const {
        return Alive<T>(std::shared_ptr<T>(token_, self));
    }
    template <class T, class Callback>
    auto bind(T* self, Callback callback) const {
        return of(self).bind(std::move(callback));
    }
    // Ends the life early: the first thing in a destructor whose teardown
    // may call back.
    void end() { token_.reset(); }

  private:
    std::shared_ptr<char> token_ = std::make_shared<char>();
};

// The handle of `target` (`ui::alive(this)`).
template <class T>
Alive<T> alive(T* target) {
    return Alive<T>(target);
}

// `callback(*target, args...)` while `target` lives (`ui::whileAlive(this, ...)`).
template <class T, class Callback>
auto whileAlive(T* target, Callback callback) {
    return Alive<T>(target).bind(std::move(callback));
}

template <class T, class Callback>
auto whileAlive(const std::shared_ptr<T>& target, Callback callback) {
    return Alive<T>(target).bind(std::move(callback));
}

}  // namespace ui
