#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>

#include "app/CustomInfoArchive.h"
#include "app/DownloadAddress.h"
#include "app/testing/CoreServicesTest.h"
#include "app/testing/TempDirectory.h"
#include "app/testing/TestPictures.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TestZip.h"
#include "platform/media/ImageResources.h"

namespace {

namespace fs = std::filesystem;
namespace files = foundation::files;

const char* const kStyles = R"([
  {"lang": "zh", "support.username": "10086", "res.setting": "set.png"},
  {"lang": "en", "support.username": "10086", "support.nickname": "Support",
   "res.setting": "missing.png"}
])";

constexpr const char* kDownloadBase = "http://files.test/dfs/download/M00/";

class CustomInfoTest : public CoreServicesTest {
  protected:
    CustomInfoTest() {
        media::ImageResources::shared().reset(resources.path(), 2);
        std::ofstream(resources.path() / "bundle-setting.png") << testPng();
        app.customDisplayTable().loadTableFromJson(
            "zh", R"({"support.nickname": "客服中心", "res.setting": "bundle-setting.png",
                      "SOCIAL_APPKEY": "bundle-key"})");
        setLanguage("zh-Hans");
        media::setDownloadBase([] { return std::string(kDownloadBase); });
    }
    ~CustomInfoTest() override {
        media::setDownloadBase(nullptr);
        media::ImageResources::shared().reset({}, 2);
        setLanguage("zh-Hans");
    }

    static void setLanguage(const std::string& language) {
        auto device = foundation::DeviceInfo::current();
        device.preferredLanguages = {language};
        foundation::DeviceInfo::setCurrent(device);
    }
    fs::path installed() { return app.getCustomInfoFilePath(); }
    void installStyles(const std::string& styles) {
        std::ofstream(installed() / kCustomStylesFileName) << styles;
    }
    // An archive offered by the server at `url`.
    void offer(const std::string& url,
               const std::vector<std::pair<std::string, std::string>>& entries) {
        const fs::path zip = scratch.path() / "offer.zip";
        fs::remove(zip);
        ASSERT_TRUE(foundation::testing::writeZip(zip, entries).isOk());
        server->downloads[url] = *files::readFile(zip);
        server->replies["get_terminal_cstm"] = {
            {"status", "0"}, {"url", url}, {"currVersion", "7"}};
    }

    TempDirectory resources;
    TempDirectory scratch;
};

TEST_F(CustomInfoTest, TheUsersLanguageChoosesTheEntryAndMissingValuesFallBack) {
    installStyles(kStyles);
    std::ofstream(installed() / "set.png") << testPng();
    setLanguage("zh-Hant");
    EXPECT_EQ(app.getCustomInfoValueForKey(kCustomInfoSupportUserNameKey), "10086");
    // The Chinese entry lacks the nickname: the app's own table answers, not English.
    EXPECT_EQ(app.getCustomInfoValueForKey(kCustomInfoSupportNickNameKey), "客服中心");
    EXPECT_EQ(app.getCustomInfoValueForKey(kCustomInfoSettingPictureKey),
              (installed() / "set.png").string());

    GlobalCache::clearCachedObjects(GlobalCache::kCustomInfo);
    setLanguage("ja");
    EXPECT_EQ(app.getCustomInfoValueForKey(kCustomInfoSupportNickNameKey), "Support");
    // The English picture is not in the package: the bundle's picture stands in.
    EXPECT_EQ(app.getCustomInfoValueForKey(kCustomInfoSettingPictureKey),
              (resources.path() / "bundle-setting.png").string());
}

TEST_F(CustomInfoTest, PackagesWithoutExactlyTwoLanguagesAreIgnored) {
    for (const char* styles :
         {R"([{"lang": "zh", "SOCIAL_APPKEY": "package"}])",
          R"([{"lang": "zh", "SOCIAL_APPKEY": "package"}, {}, {}])", "not json"}) {
        GlobalCache::clearCachedObjects(GlobalCache::kCustomInfo);
        installStyles(styles);
        EXPECT_EQ(app.getCustomInfoValueForKey(kCustomInfoSocialAppKey), "bundle-key") << styles;
        EXPECT_TRUE(files::exists(installed() / kCustomStylesFileName));
    }
}

TEST_F(CustomInfoTest, APictureNameCannotLeaveThePackageFolder) {
    installStyles(R"([{"lang": "zh", "res.setting": "../../defaults.plist"}, {"lang": "en"}])");
    EXPECT_EQ(app.getCustomInfoValueForKey(kCustomInfoSettingPictureKey),
              (resources.path() / "bundle-setting.png").string());
}

TEST_F(CustomInfoTest, AnInstalledPackageReplacesCachedValuesAndStoresItsVersion) {
    EXPECT_EQ(app.getCustomInfoValueForKey(kCustomInfoSocialAppKey), "bundle-key");
    offer("http://files.test/dfs/download/M00/custom-7.zip",
          {{kCustomStylesFileName,
            R"([{"lang": "zh", "SOCIAL_APPKEY": "package-key"}, {"lang": "en"}])"},
           {"set.png", testPng()}});
    app.gotoQueryCustomInfo();
    EXPECT_EQ(app.getCustomInfoVersion(), "7");
    EXPECT_EQ(app.getCustomInfoValueForKey(kCustomInfoSocialAppKey), "package-key");
    EXPECT_TRUE(files::exists(installed() / "set.png"));
    EXPECT_FALSE(files::exists(fs::path(env.documents()) / "Temp-CustomInfoPath"));
}

TEST_F(CustomInfoTest, AHostileArchiveIsRefusedAndTheInstalledPackageStays) {
    installStyles(R"([{"lang": "zh", "SOCIAL_APPKEY": "installed"}, {"lang": "en"}])");
    app.setCustomInfoVersion("6");
    EXPECT_EQ(app.getCustomInfoValueForKey(kCustomInfoSocialAppKey), "installed");
    const std::string styles = R"([{"lang": "zh", "SOCIAL_APPKEY": "evil"}, {"lang": "en"}])";
    const std::vector<std::vector<std::pair<std::string, std::string>>> archives = {
        {{kCustomStylesFileName, styles}, {"../../escaped.png", "x"}},
        {{kCustomStylesFileName, styles}, {"/tmp/absolute.png", "x"}},
        {{kCustomStylesFileName, styles}, {"sub/inner.png", "x"}},
        {{kCustomStylesFileName, styles}, {"run.sh", "x"}},
        {{"only.png", testPng()}},
        {{kCustomStylesFileName, styles}, {kCustomStylesFileName, styles}},
    };
    for (const auto& entries : archives) {
        offer("http://files.test/dfs/download/M00/custom.zip", entries);
        app.gotoQueryCustomInfo();
        EXPECT_EQ(app.getCustomInfoVersion(), "6") << entries.back().first;
        EXPECT_EQ(app.getCustomInfoValueForKey(kCustomInfoSocialAppKey), "installed");
        EXPECT_FALSE(files::exists(fs::path(env.documents()) / "escaped.png"));
        EXPECT_FALSE(files::exists(fs::path(env.documents()) / "Temp-CustomInfoPath"));
    }
}

TEST_F(CustomInfoTest, ArchivesBeyondTheSizeLimitsAreRefused) {
    const fs::path zip = scratch.path() / "big.zip";
    ASSERT_TRUE(foundation::testing::writeZip(
                    zip, {{kCustomStylesFileName, "[]"}, {"big.png", std::string(4096, 'x')}})
                    .isOk());
    CustomInfoArchiveLimits limits;
    limits.maxEntryBytes = 1024;
    auto refused = unpackCustomInfoArchive(zip, scratch.path(), limits);
    EXPECT_FALSE(refused.isOk());
    EXPECT_FALSE(files::exists(scratch.path() / kCustomStylesFileName));
    limits.maxEntryBytes = 8192;
    limits.maxTotalBytes = 4000;
    EXPECT_FALSE(unpackCustomInfoArchive(zip, scratch.path(), limits).isOk());
    EXPECT_TRUE(unpackCustomInfoArchive(zip, scratch.path()).isOk());
}

TEST_F(CustomInfoTest, AFailedQueryOrDownloadChangesNothing) {
    server->replies["get_terminal_cstm"] = {{"status", "1"}, {"url", "u"}, {"currVersion", "9"}};
    app.gotoQueryCustomInfo();
    server->replies["get_terminal_cstm"] = {
        {"status", "0"}, {"url", "http://files.test/dfs/download/M00/none.zip"}, {"currVersion", "9"}};
    app.gotoQueryCustomInfo();
    EXPECT_EQ(app.getCustomInfoVersion(), "0");
    EXPECT_EQ(server->calls.back(), "download http://files.test/dfs/download/M00/none.zip");
}

TEST_F(CustomInfoTest, APackageIsFetchedOnlyFromTheFileServersDownloadPath) {
    for (const char* url : {"file:///etc/passwd", "http://elsewhere.test/dfs/download/M00/c.zip",
                            "http://files.test/dfs/download/M00/../../admin/c.zip",
                            "http://files.test/other/c.zip", "pipe:0", "concat:a|b"}) {
        server->calls.clear();
        server->replies["get_terminal_cstm"] = {{"status", "0"}, {"url", url}, {"currVersion", "9"}};
        app.gotoQueryCustomInfo();
        EXPECT_EQ(std::count_if(server->calls.begin(), server->calls.end(),
                                [](const std::string& call) { return call.starts_with("download"); }),
                  0)
            << url;
        EXPECT_EQ(app.getCustomInfoVersion(), "0") << url;
    }
}

}  // namespace
