#pragma once
// Showing a person's avatar in an image view or a button by id. A few ids
// show a resource picture; others show what the "Avatar" cache or the avatar
// files hold, and for registered users a background check asks the server,
// one request at a time and within the per-day rate limit, whether a newer
// photo exists, downloads it, stores it and shows it.
//
// Views belong to the main thread: every change to a view, and the present
// test that decides what a view shows, runs there. The checks and downloads
// are operations of one serial queue; each blocks on its server call and asks
// the main thread for the view work it needs.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/OperationQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

class MySingleton;

// Ids with pictures of their own.
inline constexpr const char* kGroupSendIdPrefix = "Ios_GS_";
inline constexpr const char* kMemberGridAddId = "com.kovara.vesko.group.add";
inline constexpr const char* kMemberGridDeleteId = "com.kovara.vesko.group.del";
inline constexpr const char* kListGroupAvatarId = "IMListGroupAvatar";
inline constexpr const char* kSupportAvatarImageName = "IM-Support-Avatar.png";
inline constexpr const char* kPublicDefaultAvatarImageName = "public_default_avatar.png";
// Posted with the number when a bordered view's new picture is stored.
inline constexpr const char* kPubAccountImageReloadNotice = "PubAccountImageReload";

class AvatarLoader {
  public:
    explicit AvatarLoader(MySingleton& app);
    // Cancels what is queued and waits for the running operation.
    ~AvatarLoader();
    AvatarLoader(const AvatarLoader&) = delete;
    AvatarLoader& operator=(const AvatarLoader&) = delete;

    // --- Image views ---
    void setImageWithID(const std::shared_ptr<ui::ImageView>& view, const std::string& id);
    void setImageWithID(const std::shared_ptr<ui::ImageView>& view, const std::string& id,
                        const ui::Image& placeholder);
    // Marks the id as a registered user first.
    void setImageWithVeskoID(const std::shared_ptr<ui::ImageView>& view, const std::string& id,
                             const ui::Image& placeholder);
    // What is held locally only; never asks the server.
    void setImageNoDownWithID(const std::shared_ptr<ui::ImageView>& view, const std::string& id);
    void setImageNoDownWithID(const std::shared_ptr<ui::ImageView>& view, const std::string& id,
                              const ui::Image& placeholder);
    // Shows what is held for the number; true when nothing is to be fetched now.
    bool cacheAvatarIfPresentInFile(const std::shared_ptr<ui::ImageView>& view,
                                    const std::string& number, const ui::Image& placeholder);

    // --- Buttons (the picture is the background of the normal state) ---
    void setImageWithID(const std::shared_ptr<ui::Button>& button, const std::string& id);
    void setImageWithID(const std::shared_ptr<ui::Button>& button, const std::string& id,
                        const ui::Image& placeholder);
    void setImageWithVeskoID(const std::shared_ptr<ui::Button>& button, const std::string& id,
                             const ui::Image& placeholder);
    void setImageNoDownWithID(const std::shared_ptr<ui::Button>& button, const std::string& id);
    void setImageNoDownWithID(const std::shared_ptr<ui::Button>& button, const std::string& id,
                              const ui::Image& placeholder);
    bool cacheAvatarIfPresentInFile(const std::shared_ptr<ui::Button>& button,
                                    const std::string& number, const ui::Image& placeholder);

    // The id (JID form) a view was last asked to show.
    std::string imgId(const ui::View& view) const;
    void setImgId(const std::shared_ptr<ui::View>& view, const std::string& id);

    // --- The two server calls; each blocks until its reply is handled ---
    // Calls `onCompletion` only when the server holds a newer photo.
    void JsonContactOtherPersonPhotoIsUploadMobile(
        const std::string& number, const std::function<void(const std::string&)>& onCompletion);
    // Stores the new photo (file, map, cache), then calls `onCompletion`.
    void JsonContactPhotoQueryOtherPerson(
        const std::string& number,
        const std::function<void(const std::string&, const ui::Image&)>& onCompletion);

    // The serial queue of every check and download.
    foundation::OperationQueue& queue() { return *queue_; }
    // The default placeholder of an id: service accounts have their own.
    static ui::Image defaultPlaceholder(const std::string& id);

  private:
    struct Target {
        std::weak_ptr<ui::View> view;
        bool isButton = false;
        bool roundBordered = false;
    };

    static Target targetOf(const std::shared_ptr<ui::ImageView>& view);
    static Target targetOf(const std::shared_ptr<ui::Button>& button);
    static void show(const Target& target, const ui::Image& image);

    void load(const Target& target, const std::string& id, const ui::Image& placeholder);
    void loadWithoutDownload(const Target& target, const std::string& id,
                             const ui::Image& placeholder);
    bool presentTest(const Target& target, const std::string& number, const ui::Image& placeholder);
    // Runs the present test for what the view shows now, on the main thread:
    // true when it needs nothing and still shows `number` (or is gone).
    bool viewNeedsNothing(const Target& target, const std::string& number,
                          const ui::Image& placeholder);
    void addCheck(const Target& target, const ui::Image& placeholder, const std::string& number);
    void addDownload(const Target& target, const ui::Image& placeholder, const std::string& number);
    void runOnMain(const std::function<void()>& work);
    std::string photoEndpoint(const char* method) const;

    MySingleton& app_;
    std::unique_ptr<foundation::OperationQueue> queue_;
    mutable std::mutex mutex_;
    // View -> (the view, its id); entries of views gone are dropped on writes.
    std::map<const ui::View*, std::pair<std::weak_ptr<ui::View>, std::string>> ids_;
};
