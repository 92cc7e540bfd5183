/*
 * Keeps the audio category and the active flag behind one mutex. Both are plain records: setting
 * them starts and stops no sound.
 */
#include "platform/av/AudioSession.h"

#include "platform/av/AudioSystem.h"

namespace av {

using foundation::Status;

AudioSession& AudioSession::shared() {
    static AudioSession session;
    return session;
}

Status AudioSession::setCategory(Category category) {
    // Asked before the lock is taken, so the device probe does not run under mutex_. A refusal
    // leaves the old category in place.
    if (category == Category::PlayAndRecord && !inputAvailable())
        return Status::error("this device has no audio input");
    std::lock_guard lock(mutex_);
    category_ = category;
    return Status::ok();
}

AudioSession::Category AudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

Status AudioSession::setActive(bool active) {
    std::lock_guard lock(mutex_);
    active_ = active;
    return Status::ok();
}

bool AudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

bool AudioSession::inputAvailable() const { return AudioSystem::current().inputAvailable(); }

}  // namespace av
