#include "platform/ui/Pasteboard.h"

namespace ui {

Pasteboard& Pasteboard::general() {
    static Pasteboard* p = new Pasteboard();
    return *p;
}

std::string Pasteboard::string() const {
    std::lock_guard lock(mutex_);
    return strings_.empty() ? std::string() : strings_.front();
}

void Pasteboard::setString(std::string value) {
    std::unique_lock lock(mutex_);
    strings_ = {std::move(value)};
    image_ = Image();
    changed(lock);
}

std::vector<std::string> Pasteboard::strings() const {
    std::lock_guard lock(mutex_);
    return strings_;
}

void Pasteboard::setStrings(std::vector<std::string> values) {
    std::unique_lock lock(mutex_);
    strings_ = std::move(values);
    image_ = Image();
    changed(lock);
}

bool Pasteboard::hasStrings() const {
    std::lock_guard lock(mutex_);
    return !strings_.empty();
}

Image Pasteboard::image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

void Pasteboard::setImage(Image image) {
    std::unique_lock lock(mutex_);
    image_ = std::move(image);
    strings_.clear();
    changed(lock);
}

bool Pasteboard::hasImages() const {
    std::lock_guard lock(mutex_);
    return !image_.isNull();
}

std::uint64_t Pasteboard::changeCount() const {
    std::lock_guard lock(mutex_);
    return changeCount_;
}

void Pasteboard::setChangeHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void Pasteboard::reset() {
    std::lock_guard lock(mutex_);
    strings_.clear();
    image_ = Image();
    handler_ = nullptr;
}

void Pasteboard::changed(std::unique_lock<std::mutex>& lock) {
    ++changeCount_;
    auto handler = handler_;
    lock.unlock();
    if (handler)
        handler();
}

}  // namespace ui
