#include "app/MySingletonDevice.h"

#include <charconv>

#include "app/MySingleton.h"
#include "platform/ui/Application.h"

void MySingletonDevice::SwitchToGSM(const std::string& number) {
    const std::string version = self().getCurrentDeviceSystemVersion();
    double value = 0;
    std::from_chars(version.data(), version.data() + version.size(), value);
    if (value < 6) {
        ui::Application::shared().openURL("tel://" + number);
        return;
    }
    // The dialler asks the user before calling and returns to the app after.
    if (auto dialer = self().phoneDialer())
        dialer->dial("tel:" + number);
}

void MySingletonDevice::setAudioPlayer(const std::string& url) {
    auto player = self().musicPlayer();
    if (!player)
        return;
    {
        std::lock_guard lock(mutex_);
        hasPlayer_ = true;
    }
    player->play(url);
}

void MySingletonDevice::stopAudioPlayer() {
    {
        std::lock_guard lock(mutex_);
        if (!hasPlayer_)
            return;
    }
    if (auto player = self().musicPlayer())
        player->stop();
}
