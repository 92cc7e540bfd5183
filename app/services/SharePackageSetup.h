#pragma once
// What the app tells its share package at launch and on activation: the app
// key the package's operator issued, whether the package logs what it does,
// and that the app came to the foreground (a package resumes there what it
// handed to another app). A share package that needs none of this does not
// implement it.

#include <atomic>
#include <mutex>
#include <string>

class SharePackageSetup {
  public:
    virtual ~SharePackageSetup() = default;

    void setAppKey(std::string key) {
        std::lock_guard lock(mutex_);
        appKey_ = std::move(key);
    }
    std::string appKey() const {
        std::lock_guard lock(mutex_);
        return appKey_;
    }
    void setLogEnabled(bool enabled) { logEnabled_ = enabled; }
    bool isLogEnabled() const { return logEnabled_; }
    // This machine hands nothing to another app, so there is nothing to
    // resume: the package only counts.
    virtual void applicationDidBecomeActive() { ++activations_; }
    int activations() const { return activations_; }

  private:
    mutable std::mutex mutex_;
    std::string appKey_;
    std::atomic<bool> logEnabled_{false};
    std::atomic<int> activations_{0};
};
