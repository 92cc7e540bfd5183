#include "platform/ui/Pasteboard.h"

namespace ui {

Pasteboard& Pasteboard::general() {
    static Pasteboard* p = new Pasteboard();
    return *p;
}

std::string Pasteboard::string() const {
    std::lock_guard lock(mutex_);
    follow();
    return strings_.empty() ? std::string() : strings_.front();
}

void Pasteboard::setString(std::string value) {
    std::vector<std::string> values;
    values.push_back(std::move(value));
    setStrings(std::move(values));
}

std::vector<std::string> Pasteboard::strings() const {
    std::lock_guard lock(mutex_);
    follow();
    return strings_;
}

void Pasteboard::setStrings(std::vector<std::string> values) {
    std::lock_guard lock(mutex_);
    strings_ = std::move(values);
    image_ = Image();
    changed();
}

bool Pasteboard::hasStrings() const {
    std::lock_guard lock(mutex_);
    follow();
    return !strings_.empty();
}

Image Pasteboard::image() const {
    std::lock_guard lock(mutex_);
    follow();
    return image_;
}

void Pasteboard::setImage(Image image) {
    std::lock_guard lock(mutex_);
    image_ = std::move(image);
    strings_.clear();
    changed();
}

bool Pasteboard::hasImages() const {
    std::lock_guard lock(mutex_);
    follow();
    return !image_.isNull();
}

std::uint64_t Pasteboard::changeCount() const {
    std::lock_guard lock(mutex_);
    follow();
    return changeCount_;
}

void Pasteboard::setSystemClipboard(std::shared_ptr<SystemClipboard> clipboard) {
    std::lock_guard lock(mutex_);
    system_ = std::move(clipboard);
    // What the clipboard holds now counts as another program's copy.
    published_.clear();
}

void Pasteboard::reset() {
    std::lock_guard lock(mutex_);
    strings_.clear();
    image_ = Image();
    system_.reset();
    published_.clear();
}

void Pasteboard::follow() const {
    if (!system_)
        return;
    const std::string now = system_->text().value_or(std::string());
    if (now == published_)
        return;
    published_ = now;
    strings_.clear();
    if (!now.empty())
        strings_.push_back(now);
    image_ = Image();
    ++changeCount_;
}

void Pasteboard::changed() {
    ++changeCount_;
    if (!system_)
        return;
    // A picture empties the clipboard: the other programs must not paste
    // the text that was there before it.
    published_ = strings_.empty() ? std::string() : strings_.front();
    system_->setText(published_);
}

}  // namespace ui
