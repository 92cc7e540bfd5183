#include "app/avatar/AvatarLoader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/avatar/RoundBorderedImageView.h"
#include "app/testing/CoreServicesTest.h"
#include "app/testing/TempDirectory.h"
#include "app/testing/TestPictures.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageResources.h"

namespace {

namespace fs = std::filesystem;
namespace files = foundation::files;
using foundation::Json;

constexpr const char* kPerson = "13900000000";

// Resource pictures told apart by their width.
const std::map<std::string, int> kResources = {
    {kDefaultAvatarImageName, 2}, {"attention-TJ.png", 3}, {"IM-901.png", 4},
    {"IM-Group-Default.png", 5},  {"room_set_add.png", 6}, {kPublicDefaultAvatarImageName, 9}};

class AvatarLoaderTest : public CoreServicesTest {
  protected:
    AvatarLoaderTest() {
        for (const auto& [name, width] : kResources)
            std::ofstream(resources.path() / name, std::ios::binary) << testPng(width, width);
        media::ImageResources::shared().reset(resources.path(), 1);
        app.setUserMobile("13800000000");
        env.defaults().set(kUserNameKey, "alice");
        contacts->registered = {kPerson};
        placeholder = loader().defaultPlaceholder(kPerson);
    }
    ~AvatarLoaderTest() override {
        finish();
        media::ImageResources::shared().reset({}, 2);
    }

    AvatarLoader& loader() { return app.avatarLoader(); }
    // Runs the queued checks and downloads, lending them the main thread.
    void finish() {
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return loader().queue().operationCount() == 0; }));
        drainMain();
    }
    // No further check of the person today.
    void noCheckDue(const std::string& number = kPerson) {
        GlobalCache::cacheObject(Json{{kSynCountField, "5"},
                                      {kLastSynTimeField, "031000"},
                                      {kLastSynDateField, "20160503"}},
                                 number, GlobalCache::kAvatarSynInfo);
    }
    fs::path storedFile(const std::string& name, int width) {
        const fs::path path = fs::path(app.getUserAvatarImagePath()) / name;
        EXPECT_TRUE(files::writeAtomically(path, testPng(width, width)).isOk());
        return path;
    }
    void newerPhoto(const std::string& content, const std::string& timestamp = "2000") {
        server->replyQueues["m1_contact_photo_isUpload"].push_back(
            {{"status", "0"}, {"flag", "0"}});
        server->replyQueues["m1_contact_photo_query"].push_back({{"status", "0"},
                                                                 {"photo_type", "jpg"},
                                                                 {"photo_content", content},
                                                                 {"timestamp", timestamp}});
    }
    std::size_t serverCalls() { return server->calls.size(); }

    TempDirectory resources;
    ui::Image placeholder;
    std::shared_ptr<ui::ImageView> view = std::make_shared<ui::ImageView>();
};

TEST_F(AvatarLoaderTest, SpecialIdsShowTheirPicturesWithoutTheServer) {
    loader().setImageWithID(view, "13800000000");  // own, though not registered
    EXPECT_EQ(view->image().pixelWidth(), 2);      // no own file: the default avatar
    const std::pair<const char*, int> cases[] = {
        {"Ios_GS_room1", 3}, {"901", 4}, {kListGroupAvatarId, 5}, {kMemberGridAddId, 6}};
    for (const auto& [id, width] : cases) {
        loader().setImageWithID(view, id);
        EXPECT_EQ(view->image().pixelWidth(), width) << id;
    }
    auto button = std::make_shared<ui::Button>();
    loader().setImageWithID(button, kListGroupAvatarId);  // not special for buttons
    EXPECT_EQ(button->backgroundImageForState(ui::ControlState::Normal).pixelWidth(), 2);
    finish();
    EXPECT_EQ(serverCalls(), 0u);
    // Public accounts have a placeholder of their own.
    EXPECT_EQ(AvatarLoader::defaultPlaceholder("gz_public").pixelWidth(), 9);
}

TEST_F(AvatarLoaderTest, StrangersShowThePlaceholderAndStartNothing) {
    loader().setImageWithID(view, "13700000000");
    EXPECT_TRUE(view->image().sharesPixelsWith(placeholder));
    EXPECT_EQ(loader().queue().operationCount(), 0u);
    EXPECT_EQ(loader().imgId(*view), "13700000000");
}

TEST_F(AvatarLoaderTest, AChecksWithNothingNewerRecordsTheCheck) {
    noCheckDue();
    loader().setImageWithID(view, kPerson);
    EXPECT_EQ(loader().queue().operationCount(), 0u);

    GlobalCache::clearCachedObjects(GlobalCache::kAvatarSynInfo);
    server->replies["m1_contact_photo_isUpload"] = {{"status", "0"}, {"flag", "1"}};
    loader().setImageWithID(view, kPerson);
    finish();
    EXPECT_EQ(server->calls, std::vector<std::string>{"m1_contact_photo_isUpload"});
    auto sent = server->requestsOf("m1_contact_photo_isUpload")[0];
    EXPECT_EQ(sent["username"], kPerson);
    EXPECT_EQ(sent["flag"], "1");
    EXPECT_EQ(sent["timestamp"], "");
    EXPECT_FALSE(app.isUpdateKey(kPerson, GlobalCache::kAvatarSynInfo));
}

TEST_F(AvatarLoaderTest, AFileOnDiskIsShownAndCachedBeforeAnyCheck) {
    storedFile("image13900000000_1000_.jpg", 7);
    app.loadLocalImage();
    noCheckDue();
    loader().setImageWithID(view, kPerson);
    EXPECT_EQ(view->image().pixelWidth(), 7);
    EXPECT_EQ(loader().queue().operationCount(), 1u);  // queued, and stops at once
    finish();
    EXPECT_EQ(serverCalls(), 0u);
}

TEST_F(AvatarLoaderTest, ANewerPhotoIsStoredAsPngUnderItsNameAndShown) {
    const fs::path old = storedFile("image13900000000_1000_.jpg", 7);
    app.loadLocalImage();
    newerPhoto(foundation::base64Encode(testPng(12, 12)));
    loader().setImageWithID(view, kPerson);
    finish();
    EXPECT_EQ(server->requestsOf("m1_contact_photo_isUpload")[0]["timestamp"], "1000");
    const fs::path fresh = fs::path(app.getUserAvatarImagePath()) / "image13900000000_2000_.jpg";
    auto bytes = files::readFile(fresh);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(media::detectFormat(*bytes), media::ImageFormat::kPng);
    EXPECT_FALSE(files::exists(old));
    EXPECT_EQ(app.getSaveImageFile(kPerson), "image13900000000_2000_.jpg");
    EXPECT_EQ(view->image().pixelWidth(), 12);
    EXPECT_EQ(media::alphaOf(view->image().pixel(0, 0)), 0);  // rounded
}

TEST_F(AvatarLoaderTest, ACorruptPhotoKeepsTheOldOne) {
    const fs::path old = storedFile("image13900000000_1000_.jpg", 7);
    app.loadLocalImage();
    newerPhoto(foundation::base64Encode("\x89PNG truncated"));
    loader().setImageWithID(view, kPerson);
    finish();
    EXPECT_TRUE(files::exists(old));
    EXPECT_EQ(app.getSaveImageFile(kPerson), "image13900000000_1000_.jpg");
    EXPECT_EQ(view->image().pixelWidth(), 7);
    EXPECT_EQ(app.getImageTimeStampForMobile(kPerson), "1000");
    // The check is recorded all the same.
    EXPECT_EQ((*GlobalCache::getCached<Json>(kPerson, GlobalCache::kAvatarSynInfo))[kSynCountField],
              "0");
}

TEST_F(AvatarLoaderTest, AHostileFileNameFromTheServerStoresNothing) {
    newerPhoto(foundation::base64Encode(testPng(12, 12)), "1/../../../escape");
    loader().setImageWithID(view, kPerson);
    finish();
    EXPECT_EQ(app.getSaveImageFile(kPerson), std::nullopt);
    EXPECT_TRUE(view->image().sharesPixelsWith(placeholder));
}

TEST_F(AvatarLoaderTest, AReusedViewEndsWithItsNewPerson) {
    newerPhoto(foundation::base64Encode(testPng(12, 12)));
    loader().queue().setMaxConcurrentOperationCount(0);  // hold the check back
    loader().setImageWithID(view, kPerson);
    loader().setImageWithID(view, "13700000000");  // now shows a stranger
    loader().queue().setMaxConcurrentOperationCount(1);
    finish();
    EXPECT_EQ(app.getSaveImageFile(kPerson), "image13900000000_2000_.jpg");
    EXPECT_TRUE(view->image().sharesPixelsWith(placeholder));
    EXPECT_EQ(loader().imgId(*view), "13700000000");
}

TEST_F(AvatarLoaderTest, ButtonsAlwaysLookAgainWithoutAFile) {
    noCheckDue();
    server->replies["m1_contact_photo_isUpload"] = {{"status", "0"}, {"flag", "1"}};
    auto button = std::make_shared<ui::Button>();
    loader().setImageWithID(button, kPerson);
    EXPECT_TRUE(
        button->backgroundImageForState(ui::ControlState::Normal).sharesPixelsWith(placeholder));
    finish();
    EXPECT_EQ(server->calls, std::vector<std::string>{"m1_contact_photo_isUpload"});
}

TEST_F(AvatarLoaderTest, BorderedViewsAlwaysAskAndAnnounceTheirPicture) {
    storedFile("image13900000000_1000_.jpg", 7);
    app.loadLocalImage();
    noCheckDue();
    newerPhoto(foundation::base64Encode(testPng(12, 12)));
    std::vector<std::string> announced;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kPubAccountImageReloadNotice, [&](const foundation::Notification& n) {
            announced.push_back(n.object.get<std::string>());
        });
    auto bordered = std::make_shared<RoundBorderedImageView>();
    loader().setImageWithID(bordered, kPerson);
    finish();
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(announced, std::vector<std::string>{kPerson});
    EXPECT_EQ(bordered->image().pixelWidth(), 12);
}

TEST_F(AvatarLoaderTest, ShowingWithoutDownloadNeverAsks) {
    loader().setImageNoDownWithID(view, kPerson);
    EXPECT_TRUE(view->image().sharesPixelsWith(placeholder));
    storedFile("image13900000000_1000_.jpg", 7);
    app.loadLocalImage();
    loader().setImageNoDownWithID(view, kPerson);
    EXPECT_EQ(view->image().pixelWidth(), 7);
    EXPECT_FALSE(GlobalCache::getCachedObject(kPerson, GlobalCache::kAvatar).has_value());
    finish();
    EXPECT_EQ(serverCalls(), 0u);
}

TEST_F(AvatarLoaderTest, VeskoIdsAreMarkedAsRegisteredUsers) {
    noCheckDue("13600000000");
    loader().setImageWithVeskoID(view, "13600000000", placeholder);
    EXPECT_EQ(GlobalCache::getCached<std::string>("13600000000", GlobalCache::kVeskoUser), "YES");
}

}  // namespace

namespace {

TEST_F(AvatarLoaderTest, ButtonsByJidTryBothCountryForms) {
    signIn->countryCode = "001";
    auto button = std::make_shared<ui::Button>();
    app.setBtnImage(button, "13500000000");
    EXPECT_EQ(GlobalCache::getCached<std::string>("008613500000000", GlobalCache::kVeskoUser),
              "YES");
    EXPECT_EQ(GlobalCache::getCached<std::string>("+8613500000000", GlobalCache::kVeskoUser),
              "YES");
    EXPECT_EQ(loader().imgId(*button), "+8613500000000");

    signIn->countryCode = "0086";
    app.setBtnImage(button, "13500000001");
    EXPECT_EQ(loader().imgId(*button), "13500000001");
    app.setImage(view, "13800000000");
    EXPECT_EQ(view->image().pixelWidth(), 2);  // the own avatar's default
}

TEST_F(AvatarLoaderTest, TheServerClientsNoticesReachTheirHandlers) {
    foundation::NotificationCenter center;
    app.registerServiceObservers(center);
    center.post("JsonQueryBatchLabelNotice",
                Json::array({{{"mobile", kPerson}, {"label", "a\nb"}}}));
    center.post("JsonDownloadExprfileNotice", Json{{"notice_status", "1"}});
    auto info = GlobalCache::getCached<Json>(kPerson, GlobalCache::kUserInformation);
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["UI_label"], "a,b");
    // Moving to another center leaves this one, which ends before the object.
    app.registerServiceObservers(foundation::NotificationCenter::defaultCenter());
    EXPECT_EQ(center.observerCount("JsonQueryBatchLabelNotice"), 0u);
}

}  // namespace
