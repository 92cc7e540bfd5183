#pragma once
// The phone services the singleton's operations call that this machine lacks
// or that belong to the window: alerts and hints, the dialler, the music
// player, vibration, the share package and the address book. Each has a
// stand-in that records what was asked until the window (or a test) installs
// its own.

#include <atomic>
#include <memory>
#include <mutex>

#include "app/MySingletonCategory.h"
#include "app/services/AddressBook.h"
#include "app/services/DeviceServices.h"
#include "app/services/DocumentOpener.h"
#include "app/services/MailComposer.h"
#include "app/services/SharePackage.h"
#include "app/services/UserPrompts.h"

class MySingletonPlatformServices : public MySingletonCategory<MySingletonPlatformServices> {
  public:
    std::shared_ptr<UserPrompts> userPrompts() const { return get(prompts_); }
    void setUserPrompts(std::shared_ptr<UserPrompts> prompts) { put(prompts_, std::move(prompts)); }
    std::shared_ptr<PhoneDialer> phoneDialer() const { return get(dialer_); }
    void setPhoneDialer(std::shared_ptr<PhoneDialer> dialer) { put(dialer_, std::move(dialer)); }
    std::shared_ptr<MusicPlayer> musicPlayer() const { return get(music_); }
    void setMusicPlayer(std::shared_ptr<MusicPlayer> player) { put(music_, std::move(player)); }
    std::shared_ptr<Vibrator> vibrator() const { return get(vibrator_); }
    void setVibrator(std::shared_ptr<Vibrator> vibrator) { put(vibrator_, std::move(vibrator)); }
    std::shared_ptr<SharePackage> sharePackage() const { return get(share_); }
    void setSharePackage(std::shared_ptr<SharePackage> share) { put(share_, std::move(share)); }
    std::shared_ptr<AddressBook> addressBook() const { return get(addressBook_); }
    void setAddressBook(std::shared_ptr<AddressBook> book) { put(addressBook_, std::move(book)); }
    std::shared_ptr<DocumentOpener> documentOpener() const { return get(opener_); }
    void setDocumentOpener(std::shared_ptr<DocumentOpener> opener) { put(opener_, std::move(opener)); }
    // None until the window installs one: the device then has no mail account.
    std::shared_ptr<MailComposer> mailComposer() const { return get(mail_); }
    void setMailComposer(std::shared_ptr<MailComposer> composer) { put(mail_, std::move(composer)); }
    bool canSendMail() const {
        auto composer = mailComposer();
        return composer && composer->canSendMail();
    }

    // Whether the application is in the foreground; the app delegate keeps it.
    bool isApplicationActive() const { return active_.load(); }
    void setApplicationActive(bool active) { active_.store(active); }

  protected:
    MySingletonPlatformServices()
        : prompts_(std::make_shared<RecordingUserPrompts>()),
          dialer_(std::make_shared<RecordingPhoneDialer>()),
          music_(std::make_shared<RecordingMusicPlayer>()),
          vibrator_(std::make_shared<RecordingVibrator>()),
          share_(std::make_shared<RecordingSharePackage>()),
          addressBook_(std::make_shared<VCardAddressBook>()),
          opener_(std::make_shared<RecordingDocumentOpener>()) {}

  private:
    template <class T>
    std::shared_ptr<T> get(const std::shared_ptr<T>& slot) const {
        std::lock_guard lock(mutex_);
        return slot;
    }
    template <class T>
    void put(std::shared_ptr<T>& slot, std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        slot = std::move(value);
    }

    mutable std::mutex mutex_;
    std::shared_ptr<UserPrompts> prompts_;
    std::shared_ptr<PhoneDialer> dialer_;
    std::shared_ptr<MusicPlayer> music_;
    std::shared_ptr<Vibrator> vibrator_;
    std::shared_ptr<SharePackage> share_;
    std::shared_ptr<AddressBook> addressBook_;
    std::shared_ptr<DocumentOpener> opener_;
    std::shared_ptr<MailComposer> mail_;
    std::atomic<bool> active_{true};
};
