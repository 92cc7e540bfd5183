#pragma once
// A per-thread stack with no destructor, for thread_local bookkeeping that
// work may still touch while the process exits: glibc ends the main thread's
// thread-local objects before the static ones, and static objects (a store
// waiting for its database queue, a screen removing its observers) still run
// code on the main thread after that. The first entries live inline; a
// deeper stack moves to the heap and returns it when it is empty again.

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <vector>

namespace foundation::detail {

template <class T, std::size_t Inline = 16>
class ThreadStack {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

  public:
    void push(const T& value) {
        if (!heap_ && size_ < Inline) {
            inline_[size_++] = value;
            return;
        }
        if (!heap_)
            heap_ = new std::vector<T>(inline_, inline_ + size_);
        heap_->push_back(value);
        ++size_;
    }

    void pop() {
        --size_;
        if (!heap_)
            return;
        heap_->pop_back();
        if (size_ == 0) {
            delete heap_;
            heap_ = nullptr;
        }
    }

    const T* begin() const { return heap_ ? heap_->data() : inline_; }
    const T* end() const { return begin() + size_; }
    std::reverse_iterator<const T*> rbegin() const { return std::reverse_iterator(end()); }
    std::reverse_iterator<const T*> rend() const { return std::reverse_iterator(begin()); }

  private:
    T inline_[Inline];
    std::size_t size_ = 0;
    std::vector<T>* heap_ = nullptr;
};

}  // namespace foundation::detail
