#pragma once
// Placing an ordinary phone call and playing a music address, through the
// platform's dialler and player (recording stand-ins on this machine).

#include <mutex>
#include <string>

#include "app/MySingletonCategory.h"

class MySingletonDevice : public MySingletonCategory<MySingletonDevice> {
  public:
    // Dials the number after the platform's confirmation.
    void SwitchToGSM(const std::string& number);
    // Plays the address, replacing what played before.
    void setAudioPlayer(const std::string& url);
    // Stops the kept player; nothing without one.
    void stopAudioPlayer();

  private:
    std::mutex mutex_;
    bool hasPlayer_ = false;  // guarded by mutex_
};
