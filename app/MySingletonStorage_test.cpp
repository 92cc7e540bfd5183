#include <gtest/gtest.h>

#include <fstream>

#include "app/testing/CoreServicesTest.h"
#include "platform/foundation/FileManager.h"

namespace {

namespace fs = std::filesystem;
namespace files = foundation::files;

class StorageTest : public CoreServicesTest {
  protected:
    fs::path put(const std::string& folder, const std::string& name, std::size_t bytes = 1) {
        const fs::path path = fs::path(folder) / name;
        std::ofstream(path) << std::string(bytes, 'x');
        return path;
    }
    void store(MessageFileFields files, bool waiting = false) {
        messages->messages.push_back({std::move(files), "2016-05-01 10:00:00", waiting});
    }
    // Every file still in the three message folders, by name.
    std::set<std::string> leftInMessageFolders() {
        std::set<std::string> names;
        for (const std::string& folder :
             {app.getImageInfoPath(), app.getAvInfoPath(), app.getFileInfoPath()}) {
            for (const fs::path& p :
                 files::contentsOfDirectory(folder, files::Recursion::kYes).valueOr({})) {
                if (!files::isDirectory(p))
                    names.insert(p.filename().string());
            }
        }
        return names;
    }
};

TEST_F(StorageTest, SizeTexts) {
    const std::pair<std::int64_t, const char*> cases[] = {{0, "0.00 KB"},
                                                          {1536, "1.50 KB"},
                                                          {1048575, "1024.00 KB"},
                                                          {1048576, "1.00 M"},
                                                          {5242880, "5.00 M"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(app.stringValueForSize(bytes), text) << bytes;
}

TEST_F(StorageTest, SizesAndRemovals) {
    put(app.getImageInfoPath(), "a.jpg", 100);
    put(app.getAvInfoPath(), "b.amr", 50);
    put(app.getVeskoCachePath(), "c", 25);
    EXPECT_EQ(app.getLocalCacheSize(), 175);
    EXPECT_EQ(app.folderSizeAtPath(app.getImageInfoPath()), 100);
    EXPECT_EQ(app.fileSizeAtPath(""), 0);
    EXPECT_EQ(app.folderSizeAtPath("/no/such/folder"), 0);

    EXPECT_TRUE(app.removeFileAtPath("/no/such/file"));
    EXPECT_TRUE(app.removeFileAtPath(""));
    const fs::path plain = put(env.documents(), "plain.txt");
    EXPECT_FALSE(app.removeAllFolderFileAtPath(plain.string()));
    EXPECT_TRUE(files::exists(plain));
    EXPECT_TRUE(app.removeAllFolderFileAtPath(app.getAvInfoPath()));
    EXPECT_FALSE(files::exists(fs::path(env.documents()) / "Vesko-AvInfoPath"));
}

TEST_F(StorageTest, TheFullCleaningKeepsOnlyFilesOfUnsentMessages) {
    put(app.getImageInfoPath(), "failed-small.jpg");
    put(app.getImageInfoPath(), "failed-big.jpg");
    put(app.getImageInfoPath(), "delivered.jpg");
    put(app.getAvInfoPath(), "voice.amr");
    put(app.getFileDirectoryPath("pdf"), "sent.pdf");
    put(app.getUserAvatarImagePath(), "image1_2_.jpg");
    put(app.getEnterSynInfoPath(), "dir.txt");
    store({"2", "", "http://f/M00/failed-big.jpg", "kovara", "kovara", "failed-small.jpg"}, true);
    store({"2", "", "http://f/M00/delivered.jpg", "", "", ""});
    app.setSaveImageFile("1", "image1_2_.jpg");
    GlobalCache::cacheObject(std::string("x"), "1", GlobalCache::kAvatarSynInfo);

    app.cleanLocalCacheResource();
    EXPECT_EQ(leftInMessageFolders(),
              (std::set<std::string>{"failed-small.jpg", "failed-big.jpg"}));
    EXPECT_FALSE(files::exists(fs::path(env.documents()) / "Vesko-Avatar"));
    EXPECT_FALSE(files::exists(fs::path(env.documents()) / "Vesko-EnterAddressSynInfoD"));
    EXPECT_EQ(app.getSaveImageFile("1"), std::nullopt);
    EXPECT_FALSE(GlobalCache::getCached<std::string>("1", GlobalCache::kAvatarSynInfo));

    // Nothing waiting: the message folders go whole.
    messages->messages.clear();
    put(app.getImageInfoPath(), "again.jpg");
    app.cleanLocalCacheResource();
    EXPECT_FALSE(files::exists(fs::path(env.documents()) / "Vesko-ImageInfoPath"));
}

TEST_F(StorageTest, ThePartialCleaningKeepsEveryFileAStoredMessagePointsTo) {
    // What the receivers and screens really write, kind by kind.
    store({"2", "", "http://f/M00/big.jpg", "http://f/M00/small.jpg", "kovara", "kovara"});
    store({"3", "", "http://f/M00/voice.amr", "NO", "kovara", "05"});
    store({"0005", "", "http://f/M00/film.mp4", "http://f/M00/thumb.jpg", "12345",
           "previewImage_20160501.jpg"});
    store({"9", "", "/p/sp-big.jpg;sp-big.jpg", "/p/sp-small.jpg;sp-small.jpg",
           "/p/sp-voice.amr;sp-voice.amr", "07"});
    store({"8", "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=8|||url=x|||size=9|||name=report.pdf",
           "/ab/cd/report-id", "kovara", "9", "kovara"});
    store({"8", "...|||name=fetched.doc", "/ab/fetched-id", "kovara", "3", "kovara"});
    store({"11", "", "http://f/M00/sent-id.xls", "kovara", "sheet.xls", "kovara"});
    const std::set<std::string> kept = {"big.jpg",    "small.jpg",    "voice.amr",
                                        "film.mp4",   "thumb.jpg",    "previewImage_20160501.jpg",
                                        "sp-big.jpg", "sp-small.jpg", "sp-voice.amr",
                                        "report.pdf", "fetched.doc",  "sheet.xls"};
    put(app.getImageInfoPath(), "big.jpg");
    put(app.getImageInfoPath(), "small.jpg");
    put(app.getAvInfoPath(), "voice.amr");
    put(app.getAvInfoPath(), "film.mp4");
    put(app.getImageInfoPath(), "thumb.jpg");
    put(app.getImageInfoPath(), "previewImage_20160501.jpg");
    put(app.getImageInfoPath(), "sp-big.jpg");
    put(app.getImageInfoPath(), "sp-small.jpg");
    put(app.getAvInfoPath(), "sp-voice.amr");
    put(app.getFileInfoPath(), "report.pdf");
    put(app.getAvInfoPath(), "fetched.doc");
    put(app.getFileDirectoryPath("xls"), "sheet.xls");
    put(app.getImageInfoPath(), "orphan.jpg");
    put(app.getAvInfoPath(), "orphan.amr");
    put(app.getFileInfoPath(), "orphan.pdf");
    const fs::path avatar = put(app.getUserAvatarImagePath(), "image1_2_.jpg");

    app.cleanLocalPartCacheResource();
    EXPECT_EQ(leftInMessageFolders(), kept);
    EXPECT_TRUE(files::exists(avatar));
}

TEST_F(StorageTest, WithoutTheMessageStoreTheMessageFoldersStay) {
    app.setMessageStore(nullptr);
    const fs::path file = put(app.getImageInfoPath(), "unknown.jpg");
    app.cleanLocalPartCacheResource();
    app.cleanLocalCacheResource();
    EXPECT_TRUE(files::exists(file));
}

TEST_F(StorageTest, SpeakingPictureFieldsNeedExactlyTwoParts) {
    put(app.getImageInfoPath(), "c.jpg");
    const KeepSet keep = app.filesOfMessage({"9", "", "", "a;b;c.jpg", "", ""});
    EXPECT_TRUE(keep.empty());
    EXPECT_TRUE(app.getFilterMsgFileInfoByType("Other").empty());
}

}  // namespace
