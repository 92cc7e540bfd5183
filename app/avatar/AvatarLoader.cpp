#include "app/avatar/AvatarLoader.h"

#include <filesystem>
#include <optional>

#include "app/GlobalCache.h"
#include "app/IdRules.h"
#include "app/MySingleton.h"
#include "app/avatar/RoundBorderedImageView.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SafeName.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageResources.h"

namespace files = foundation::files;
using foundation::Json;
using foundation::jsonMemberText;
using foundation::jsonMemberTextOr;

namespace {

constexpr const char* kPhotoCheckMethod = "m1_contact_photo_isUpload";
constexpr const char* kPhotoQueryMethod = "m1_contact_photo_query";

ui::Image resource(const char* name) {
    return media::ImageResources::shared().imageNamed(name);
}

std::optional<ui::Image> cachedAvatar(const std::string& number) {
    const std::any stored = GlobalCache::getCachedObject(number, GlobalCache::kAvatar);
    const auto* picture = std::any_cast<ui::Image>(&stored);
    if (!picture || picture->isNull())
        return std::nullopt;
    return *picture;
}

std::optional<ui::Image> avatarFromFile(MySingleton& app, const std::string& number) {
    auto name = app.getSaveImageFile(number);
    if (!name)
        return std::nullopt;
    auto path = foundation::safeJoin(app.getUserAvatarImagePath(), *name);
    if (!path || !files::exists(*path))
        return std::nullopt;
    auto picture = media::imageWithContentsOfFile(*path);
    if (!picture || picture->isNull())
        return std::nullopt;
    return *picture;
}

}  // namespace

AvatarLoader::AvatarLoader(MySingleton& app)
    : app_(app), queue_(std::make_unique<foundation::OperationQueue>("ChkOrDldImageQueue", 1)) {}

AvatarLoader::~AvatarLoader() {
    queue_->cancelAllOperations();
    // A running operation may be waiting for the main thread; keep it turning.
    if (foundation::RunLoop::main().isMainThread()) {
        foundation::RunLoop::main().runUntil([this] { return queue_->operationCount() == 0; },
                                             std::chrono::minutes(2));
    }
    queue_.reset();
}

ui::Image AvatarLoader::defaultPlaceholder(const std::string& id) {
    return resource(ids::isServiceAccount(id) ? kPublicDefaultAvatarImageName
                                            : kDefaultAvatarImageName);
}

AvatarLoader::Target AvatarLoader::targetOf(const std::shared_ptr<ui::ImageView>& view) {
    // Only the bordered view itself, not a subclass of it, gets its treatment.
    const bool bordered = view && typeid(*view) == typeid(RoundBorderedImageView);
    return {view, false, bordered};
}

AvatarLoader::Target AvatarLoader::targetOf(const std::shared_ptr<ui::Button>& button) {
    return {button, true, false};
}

void AvatarLoader::show(const Target& target, const ui::Image& image) {
    auto view = target.view.lock();
    if (!view)
        return;
    if (target.isButton)
        static_cast<ui::Button&>(*view).setBackgroundImage(image, ui::ControlState::Normal);
    else
        static_cast<ui::ImageView&>(*view).setImage(image);
}

std::string AvatarLoader::imgId(const ui::View& view) const {
    std::lock_guard lock(mutex_);
    auto it = ids_.find(&view);
    if (it == ids_.end() || it->second.first.expired())
        return {};
    return it->second.second;
}

void AvatarLoader::setImgId(const std::shared_ptr<ui::View>& view, const std::string& id) {
    if (!view)
        return;
    std::lock_guard lock(mutex_);
    std::erase_if(ids_, [](const auto& entry) { return entry.second.first.expired(); });
    ids_[view.get()] = {view, id};
}

void AvatarLoader::runOnMain(const std::function<void()>& work) {
    if (foundation::RunLoop::main().isMainThread())
        work();
    else
        foundation::DispatchQueue::main()->sync(work);
}

// --- Image views and buttons ---

void AvatarLoader::setImageWithID(const std::shared_ptr<ui::ImageView>& view,
                                  const std::string& id) {
    load(targetOf(view), id, defaultPlaceholder(id));
}
void AvatarLoader::setImageWithID(const std::shared_ptr<ui::ImageView>& view, const std::string& id,
                                  const ui::Image& placeholder) {
    load(targetOf(view), id, placeholder);
}
void AvatarLoader::setImageWithID(const std::shared_ptr<ui::Button>& button,
                                  const std::string& id) {
    load(targetOf(button), id, defaultPlaceholder(id));
}
void AvatarLoader::setImageWithID(const std::shared_ptr<ui::Button>& button, const std::string& id,
                                  const ui::Image& placeholder) {
    load(targetOf(button), id, placeholder);
}

void AvatarLoader::setImageWithVeskoID(const std::shared_ptr<ui::ImageView>& view,
                                       const std::string& id, const ui::Image& placeholder) {
    const std::string jid = app_.jidWithCountryCode(id);
    GlobalCache::cacheObjectForMobile(std::string("YES"), jid, GlobalCache::kVeskoUser);
    load(targetOf(view), jid, placeholder);
}
void AvatarLoader::setImageWithVeskoID(const std::shared_ptr<ui::Button>& button,
                                       const std::string& id, const ui::Image& placeholder) {
    const std::string jid = app_.jidWithCountryCode(id);
    GlobalCache::cacheObjectForMobile(std::string("YES"), jid, GlobalCache::kVeskoUser);
    load(targetOf(button), jid, placeholder);
}

void AvatarLoader::setImageNoDownWithID(const std::shared_ptr<ui::ImageView>& view,
                                        const std::string& id) {
    const std::string jid = app_.jidWithCountryCode(id);
    loadWithoutDownload(targetOf(view), jid, defaultPlaceholder(jid));
}
void AvatarLoader::setImageNoDownWithID(const std::shared_ptr<ui::ImageView>& view,
                                        const std::string& id, const ui::Image& placeholder) {
    loadWithoutDownload(targetOf(view), id, placeholder);
}
void AvatarLoader::setImageNoDownWithID(const std::shared_ptr<ui::Button>& button,
                                        const std::string& id) {
    const std::string jid = app_.jidWithCountryCode(id);
    loadWithoutDownload(targetOf(button), jid, defaultPlaceholder(jid));
}
void AvatarLoader::setImageNoDownWithID(const std::shared_ptr<ui::Button>& button,
                                        const std::string& id, const ui::Image& placeholder) {
    loadWithoutDownload(targetOf(button), id, placeholder);
}

bool AvatarLoader::cacheAvatarIfPresentInFile(const std::shared_ptr<ui::ImageView>& view,
                                              const std::string& number,
                                              const ui::Image& placeholder) {
    return presentTest(targetOf(view), number, placeholder);
}
bool AvatarLoader::cacheAvatarIfPresentInFile(const std::shared_ptr<ui::Button>& button,
                                              const std::string& number,
                                              const ui::Image& placeholder) {
    return presentTest(targetOf(button), number, placeholder);
}

// --- What a view shows ---

namespace {

// The resource picture of an id that has one, compared as the caller passed it.
std::optional<ui::Image> specialPicture(MySingleton& app, const std::string& id, bool isButton,
                                        bool withGroupAvatar) {
    auto support = app.getCustomInfoValueForKey(kCustomInfoSupportUserNameKey);
    if (support && !support->empty() && id == *support)
        return resource(kSupportAvatarImageName);
    if (id == kVerifyMessageAccount)
        return resource("IM-901.png");
    if (id.rfind(kGroupSendIdPrefix, 0) == 0)
        return resource("attention-TJ.png");
    if (id == kMemberGridAddId)
        return resource("room_set_add.png");
    if (id == kMemberGridDeleteId)
        return resource("room_set_reduce.png");
    if (!isButton && withGroupAvatar && id == kListGroupAvatarId)
        return resource("IM-Group-Default.png");
    return std::nullopt;
}

}  // namespace

void AvatarLoader::load(const Target& target, const std::string& id, const ui::Image& placeholder) {
    const std::string number = app_.jidWithCountryCode(id);
    setImgId(target.view.lock(), number);
    if (id == app_.getUserMobile()) {
        show(target, app_.getYouAvatar());
        return;
    }
    if (auto picture = specialPicture(app_, id, target.isButton, true)) {
        show(target, *picture);
        return;
    }
    auto store = app_.contactsStore();
    if (!store || !store->isVeskoUserForMobile(id)) {
        show(target, placeholder);
        return;
    }
    if (presentTest(target, number, placeholder) || number.empty())
        return;
    addCheck(target, placeholder, number);
}

void AvatarLoader::loadWithoutDownload(const Target& target, const std::string& id,
                                       const ui::Image& placeholder) {
    if (id == app_.getUserMobile()) {
        ui::Image own = app_.getYouAvatar();
        show(target, own.isNull() && target.isButton ? placeholder : own);
        return;
    }
    if (auto picture = specialPicture(app_, id, target.isButton, false)) {
        show(target, *picture);
        return;
    }
    if (auto cached = cachedAvatar(id)) {
        show(target, *cached);
        return;
    }
    show(target, avatarFromFile(app_, id).value_or(placeholder));
}

bool AvatarLoader::presentTest(const Target& target, const std::string& number,
                               const ui::Image& placeholder) {
    const auto cached = cachedAvatar(number);
    const auto fileName = app_.getSaveImageFile(number);
    if (!fileName) {
        show(target, placeholder);
        // A button without a file always looks again.
        if (target.isButton)
            return false;
        return !app_.isUpdateKey(number, GlobalCache::kAvatarSynInfo);
    }
    if (cached && !cached->sharesPixelsWith(placeholder)) {
        show(target, *cached);
        return !app_.isUpdateKey(number, GlobalCache::kAvatarSynInfo);
    }
    if (auto picture = avatarFromFile(app_, number)) {
        show(target, *picture);
        GlobalCache::cacheObjectForMobile(*picture, number, GlobalCache::kAvatar);
    } else {
        show(target, placeholder);
    }
    return false;
}

bool AvatarLoader::viewNeedsNothing(const Target& target, const std::string& number,
                                    const ui::Image& placeholder) {
    bool needsNothing = true;
    runOnMain([&] {
        auto view = target.view.lock();
        if (!view)
            return;
        const std::string current = imgId(*view);
        needsNothing = presentTest(target, current, placeholder) && current == number;
    });
    return needsNothing;
}

// --- Operations ---

void AvatarLoader::addCheck(const Target& target, const ui::Image& placeholder,
                            const std::string& number) {
    auto operation =
        std::make_shared<foundation::BlockOperation>([this, target, placeholder, number] {
            if (target.view.expired())
                return;
            if (!target.roundBordered && viewNeedsNothing(target, number, placeholder))
                return;
            bool newer = false;
            JsonContactOtherPersonPhotoIsUploadMobile(number,
                                                      [&](const std::string&) { newer = true; });
            if (!newer)
                return;
            if (!target.roundBordered && viewNeedsNothing(target, number, placeholder))
                return;
            addDownload(target, placeholder, number);
        });
    queue_->addOperation(operation);
}

void AvatarLoader::addDownload(const Target& target, const ui::Image& placeholder,
                               const std::string& number) {
    auto operation =
        std::make_shared<foundation::BlockOperation>([this, target, placeholder, number] {
            if (target.view.expired())
                return;
            if (!target.roundBordered && viewNeedsNothing(target, number, placeholder))
                return;
            JsonContactPhotoQueryOtherPerson(number, [&](const std::string&, const ui::Image&) {
                runOnMain([&] {
                    if (auto view = target.view.lock())
                        presentTest(target, imgId(*view), placeholder);
                    if (target.roundBordered) {
                        foundation::NotificationCenter::defaultCenter().post(
                            kPubAccountImageReloadNotice, number);
                    }
                });
            });
        });
    // Image views fetch ahead of queued checks.
    if (!target.isButton)
        operation->setPriority(foundation::OperationPriority::High);
    queue_->addOperation(operation);
}

// --- Server calls ---

std::string AvatarLoader::photoEndpoint(const char* method) const {
    return app_.businessServerBase() + "httpserver/common/apis/" + method + "/v1.0";
}

void AvatarLoader::JsonContactOtherPersonPhotoIsUploadMobile(
    const std::string& number, const std::function<void(const std::string&)>& onCompletion) {
    auto server = app_.serverClient();
    if (!server)
        return;
    const Json params = {{"version", app_.getCurrJsonVersion()},
                         {"id", app_.getRandomId()},
                         {"type", kPhotoCheckMethod},
                         {"action", "request"},
                         {"flag", "1"},
                         {"username", number},
                         {"timestamp", app_.getImageTimeStampForMobile(number)},
                         {"sessionId", app_.getUserSessionId()}};
    auto reply =
        server->callMethodDorvaSync(photoEndpoint(kPhotoCheckMethod), kPhotoCheckMethod, params);
    if (!reply) {
        debugTrace("===0711 <JsonContactOtherPersonPhotoIsUploadMobile>网络问题 mobile: %s",
                   number.c_str());
        return;
    }
    if (jsonMemberText(*reply, "status") != "0")
        return;
    if (jsonMemberText(*reply, "flag") == "0") {
        if (onCompletion)
            onCompletion(number);
    } else {
        app_.synUpdateInfoKey(number, GlobalCache::kAvatarSynInfo);
    }
}

void AvatarLoader::JsonContactPhotoQueryOtherPerson(
    const std::string& number,
    const std::function<void(const std::string&, const ui::Image&)>& onCompletion) {
    auto server = app_.serverClient();
    if (number.empty() || !server)
        return;
    const Json params = {{"version", app_.getCurrJsonVersion()},
                         {"id", app_.getRandomId()},
                         {"type", kPhotoQueryMethod},
                         {"action", "request"},
                         {"flag", "1"},
                         {"username", number},
                         {"sessionId", app_.getUserSessionId()}};
    auto reply =
        server->callMethodDorvaSync(photoEndpoint(kPhotoQueryMethod), kPhotoQueryMethod, params);
    if (!reply) {
        debugTrace("===0712 <JsonContactPhotoQueryOtherPerson>网络问题 mobile: %s", number.c_str());
        return;
    }
    const auto content = jsonMemberText(*reply, "photo_content");
    const auto timestamp = jsonMemberText(*reply, "timestamp");
    if (jsonMemberText(*reply, "status") != "0" || !content || !timestamp)
        return;

    // Decoded, written and renamed into place before the old file, the map
    // or the cache change: a broken photo leaves the old one as it was.
    const std::string fileName =
        "image" + number + "_" + *timestamp + "_." + jsonMemberTextOr(*reply, "photo_type");
    auto path = foundation::safeJoin(app_.getUserAvatarImagePath(), fileName);
    const ui::Image picture = app_.string2Image(*content);
    if (path && !picture.isNull()) {
        const ui::Image rounded =
            app_.createRoundedRectImage(picture, picture.width(), picture.height());
        auto encoded = media::pngRepresentation(rounded);
        if (!encoded || encoded->empty())
            encoded = media::jpegRepresentation(rounded, 1.0);
        if (encoded && files::writeAtomically(*path, *encoded).isOk()) {
            const auto old = app_.getSaveImageFile(number);
            if (old && *old != fileName)
                app_.deleteLocalOldImageForPhone(number);
            app_.setSaveImageFile(number, fileName);
            GlobalCache::cacheObjectForMobile(rounded, number, GlobalCache::kAvatar);
            if (onCompletion)
                onCompletion(number, rounded);
        }
    }
    app_.synUpdateInfoKey(number, GlobalCache::kAvatarSynInfo);
}
