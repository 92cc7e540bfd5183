#pragma once
// Services of the phone that this machine lacks: placing a call, playing a
// music address, vibrating. Each is a small interface; the Recording* stand-ins
// keep what was asked and tell a listener (the window shows it as a hint).

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class PhoneDialer {
  public:
    virtual ~PhoneDialer() = default;
    // The platform asks the user to confirm before dialling `telUrl`
    // ("tel:<number>") and returns to the app afterwards.
    virtual void dial(const std::string& telUrl) = 0;
};

class MusicPlayer {
  public:
    virtual ~MusicPlayer() = default;
    // Starts playing the address, replacing what played before.
    virtual void play(const std::string& url) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};

class Vibrator {
  public:
    virtual ~Vibrator() = default;
    // The system sound with this id (4095 is the vibration).
    virtual void playSystemSound(int soundId) = 0;
};

// A listener the window sets to show what a stand-in was asked.
using ServiceHintListener = std::function<void(const std::string& hint)>;

class RecordingServiceLog {
  public:
    void setListener(ServiceHintListener listener) {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  protected:
    void record(const std::string& request) {
        ServiceHintListener listener;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            listener = listener_;
        }
        if (listener)
            listener(request);
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    ServiceHintListener listener_;
};

class RecordingPhoneDialer : public PhoneDialer, public RecordingServiceLog {
  public:
    void dial(const std::string& telUrl) override { record(telUrl); }
};

class RecordingMusicPlayer : public MusicPlayer, public RecordingServiceLog {
  public:
    void play(const std::string& url) override {
        playing_ = true;
        record("play " + url);
    }
    void stop() override {
        playing_ = false;
        record("stop");
    }
    bool isPlaying() const override { return playing_; }

  private:
    std::atomic<bool> playing_{false};
};

class RecordingVibrator : public Vibrator, public RecordingServiceLog {
  public:
    void playSystemSound(int soundId) override { record("sound " + std::to_string(soundId)); }
};
