#include <gtest/gtest.h>

#include <fstream>

#include "app/MySingleton.h"
#include "app/testing/AppTestEnvironment.h"
#include "platform/foundation/FileManager.h"

namespace {

namespace fs = std::filesystem;

void touch(const fs::path& file) {
    std::ofstream(file) << "x";
}

class PathTest : public ::testing::Test {
  protected:
    AppTestEnvironment env;
    MySingleton& app = env.app();
    fs::path docs = env.documents();
};

TEST_F(PathTest, FoldersAreMadeOnDemand) {
    using Getter = std::string (MySingletonPath::*)();
    struct Case {
        Getter getter;
        const char* relative;
    };
    const Case cases[] = {
        {&MySingletonPath::getSynInfoPath, "Vesko-SynInfoPlist"},
        {&MySingletonPath::getUserInfoPath, "Vesko-UserInfo"},
        {&MySingletonPath::getLogRootPath, "Vesko-Log"},
        {&MySingletonPath::getEnterSynInfoPath, "Vesko-EnterAddressSynInfoD"},
        {&MySingletonPath::getImageInfoPath, "Vesko-ImageInfoPath"},
        {&MySingletonPath::getAvInfoPath, "Vesko-AvInfoPath"},
        {&MySingletonPath::getFileInfoPath, "Vesko-FileInfoPath"},
        {&MySingletonPath::getExprfilePath, "Vesko-ExprFile"},
        {&MySingletonPath::getUserAvatarImagePath, "Vesko-Avatar"},
        {&MySingletonPath::getSpecialImagePath, "Vesko-Special"},
        {&MySingletonPath::getSynMessageZipPath, "Temp-SynMessagePath"},
        {&MySingletonPath::getCustomInfoZipPath, "Temp-CustomInfoPath"},
        {&MySingletonPath::getCustomInfoFilePath, "CustomInfoPath"},
        {&MySingletonPath::getTDDefaultDocument, "Vesko-TD"},
        {&MySingletonPath::getTDQuestionDetailDocument, "Vesko-TD/Vesko-QuestionDetail"},
        {&MySingletonPath::getTDTmpFileDocument, "Vesko-TD/Vesko-TmpFileDocument"},
        {&MySingletonPath::TDGetVideoFileDocument, "Vesko-TD/TD-TmpVideo-Document"},
        {&MySingletonPath::getTDQueAudioLocalFileDocument, "Vesko-TD/Vesko-QueAudioDocument"},
        {&MySingletonPath::getTDNoticeLocalFileDocument, "Vesko-TD/Vesko-TDNoticeDocument"},
        {&MySingletonPath::getTDShortProDataListFileDocument, "Vesko-TD/Vesko-ShortProDataList"},
        {&MySingletonPath::getTDQuestionDataListFileDocument, "Vesko-TD/Vesko-QuestionDataList"},
        {&MySingletonPath::getTDShortProDetailFileDocument, "Vesko-TD/Vesko-ShortProDetail"},
        {&MySingletonPath::getKRAlbumPath, "Vesko-KRAlbum"},
        {&MySingletonPath::getKRTmpAlbumPath, "Vesko-KRAlbum/TmpAlbum"},
    };
    for (const Case& c : cases) {
        const fs::path expected = docs / c.relative;
        ASSERT_FALSE(fs::exists(expected)) << c.relative;
        EXPECT_EQ((app.*c.getter)(), expected.string());
        EXPECT_TRUE(fs::is_directory(expected)) << c.relative;
        EXPECT_EQ((app.*c.getter)(), expected.string());  // an existing folder is fine
    }
    EXPECT_EQ(app.getVeskoCachePath(),
              (foundation::files::cachesDirectory() / "Vesko-Cache").string());
    EXPECT_TRUE(fs::is_directory(app.getVeskoCachePath()));
    EXPECT_EQ(app.getIphoneLocationDocumentPath(), docs.string());
}

// A folder is made once per run; when the app removes it (clearing the
// cache, the question's temporary files), its next use makes it again, so
// a download or avatar written there is not lost.
TEST_F(PathTest, AFolderTheAppRemovedIsMadeAgain) {
    const fs::path avatars = app.getUserAvatarImagePath();
    const fs::path temporary = app.getTDTmpFileDocument();
    touch(avatars / "image1_2_.jpg");
    app.cleanLocalCacheResource();
    ASSERT_FALSE(fs::exists(avatars));
    EXPECT_EQ(app.getUserAvatarImagePath(), avatars.string());
    EXPECT_TRUE(fs::is_directory(avatars));

    ASSERT_TRUE(app.removeAllFolderFileAtPath(temporary.string()));
    EXPECT_EQ(app.getTDTmpFileDocument(), temporary.string());
    EXPECT_TRUE(fs::is_directory(temporary));
}

TEST_F(PathTest, PerUserFoldersFollowTheSignedInMobile) {
    app.setUserMobile("13800000000");
    EXPECT_EQ(app.getSynPubAccountInfoPath(), (docs / "Vesko-PubicAccount/13800000000").string());
    EXPECT_EQ(app.getAttentionInfoPath(), (docs / "Vesko-Attention/13800000000").string());
    const std::string shared = app.getImageInfoPath();

    app.setUserMobile("13900000000");
    EXPECT_EQ(app.getSynPubAccountInfoPath(), (docs / "Vesko-PubicAccount/13900000000").string());
    EXPECT_EQ(app.getAttentionInfoPath(), (docs / "Vesko-Attention/13900000000").string());
    EXPECT_EQ(app.getImageInfoPath(), shared);

    // A mobile that is no plain file name stays inside the folder.
    app.setUserMobile("../../escape");
    const fs::path folder = app.getSynPubAccountInfoPath();
    EXPECT_EQ(folder.parent_path(), docs / "Vesko-PubicAccount");
    EXPECT_EQ(folder.filename().string(), app.MD5Str("../../escape"));
}

TEST_F(PathTest, FilePathNameAndExistence) {
    touch(fs::path(app.getImageInfoPath()) / "big_1.png");
    touch(fs::path(app.getImageInfoPath()) / "kovara");
    EXPECT_EQ(app.filePathName("big_1.png"), (docs / "Vesko-ImageInfoPath/big_1.png").string());
    EXPECT_EQ(app.filePathName(""), "no");
    EXPECT_EQ(app.filePathName("missing.png"), "no");
    EXPECT_EQ(app.filePathName("../Vesko-ImageInfoPath/big_1.png"), "no");

    EXPECT_TRUE(app.isExistsAtPath((docs / "Vesko-ImageInfoPath/big_1.png").string()));
    EXPECT_TRUE(app.isExistsAtPath(docs.string()));
    EXPECT_FALSE(app.isExistsAtPath((docs / "Vesko-ImageInfoPath/kovara").string()));
    EXPECT_FALSE(app.isExistsAtPath(""));
    EXPECT_FALSE(app.isExistsAtPath((docs / "nothing").string()));
}

TEST(DocumentNameTest, OneSafeUniqueNamePerFileId) {
    struct Case {
        const char* url;
        const char* name;
        std::optional<std::string> expected;
    };
    const std::string longName(300, 'a');
    const Case cases[] = {
        {"group1/M00/00/04/0a1b2c.pdf", "report.pdf", "0a1b2c-report.pdf"},
        {"/00/04/0a1b2c.pdf", "report.pdf", "0a1b2c-report.pdf"},
        {"/00/04/77ff.pdf", "report.pdf", "77ff-report.pdf"},
        {"/00/04/0a1b2c.pdf", "../report.pdf", "0a1b2c.pdf"},
        {"/00/04/0a1b2c.pdf", "kovara", "0a1b2c.pdf"},
        {"/00/04/0a1b2c.pdf", longName.c_str(), "0a1b2c.pdf"},
        {"/00/04/..", "report.pdf", std::nullopt},
        {"kovara", "report.pdf", std::nullopt},
        {"", "report.pdf", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MySingletonPath::documentFileName(c.url, c.name), c.expected) << c.url << " " << c.name;
}

TEST_F(PathTest, ChatFileLookups) {
    const fs::path images = app.getImageInfoPath();
    const fs::path media = app.getAvInfoPath();
    const fs::path documents = app.getFileInfoPath();
    touch(images / "b.jpg");
    touch(images / "name.jpg");
    touch(media / "v.caf");
    touch(documents / "report.pdf");
    touch(documents / "abc");
    touch(documents / "0a1b-report.pdf");
    touch(documents / "ffee.pdf");
    touch(docs / "secret.txt");

    struct Case {
        const char* what;
        std::optional<std::string> found;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"address first", app.getIMImagePathWithURL("http://f/dfs/b.jpg", "name.jpg"),
         images / "b.jpg"},
        {"then the name", app.getIMImagePathWithURL("http://f/dfs/gone.jpg", "name.jpg"),
         images / "name.jpg"},
        {"placeholders", app.getIMImagePathWithURL("kovara", "kovara"), std::nullopt},
        {"empty", app.getIMImagePathWithURL("", ""), std::nullopt},
        {"hostile name", app.getIMImagePathWithURL("", "../secret.txt"), std::nullopt},
        {"hostile address", app.getIMImagePathWithURL("http://f/..", ""), std::nullopt},
        {"voice", app.getIMAVPathWithURL("kovara", "v.caf"), media / "v.caf"},
        {"voice by address", app.getIMAVPathWithURL("group1/M00/00/v.caf", ""), media / "v.caf"},
        // Documents: one folder, one name made of the file id and the name.
        {"document by id and name", app.getDocFilePathWithUrl("group1/M00/00/01/0a1b.pdf", "report.pdf"),
         documents / "0a1b-report.pdf"},
        {"stored path form", app.getDocFilePathWithUrl("/00/01/0a1b.pdf", "report.pdf"),
         documents / "0a1b-report.pdf"},
        {"another sender's report.pdf", app.getDocFilePathWithUrl("/00/01/9999.pdf", "report.pdf"),
         std::nullopt},
        {"no id, no document", app.getDocFilePathWithUrl("kovara", "report.pdf"), std::nullopt},
        {"hostile name keeps the id's name", app.getDocFilePathWithUrl("/00/02/ffee.pdf", "../../secret.txt"),
         documents / "ffee.pdf"},
    };
    for (const Case& c : cases) {
        std::optional<std::string> expected;
        if (c.expected)
            expected = c.expected->string();
        EXPECT_EQ(c.found, expected) << c.what;
    }
}

TEST_F(PathTest, DocumentTypeFolders) {
    struct Case {
        const char* extension;
        const char* folder;
    };
    const Case cases[] = {
        {"pdf", "PDF"},    {"PDF", "OTHER"},  {"html", "HTML"}, {"HTML", "HTML"},  {"doc", "WORD"},
        {"docx", "WORD"},  {"DOC", "OTHER"},  {"jpg", "IMAGE"}, {"JPEG", "IMAGE"}, {"gif", "IMAGE"},
        {"GIF", "OTHER"},  {"xls", "XLS"},    {"xlsx", "XLS"},  {"pps", "PPT"},    {"ppts", "PPT"},
        {"ppt", "OTHER"},  {"pptx", "OTHER"}, {"txt", "TXT"},   {"rtf", "TXT"},    {"", "OTHER"},
        {"未知", "OTHER"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MySingletonDocumentType::getDirectoryNameByFileType(c.extension), c.folder)
            << c.extension;
    }
    EXPECT_EQ(app.getFileDirectoryPath("pdf"), (docs / "Vesko-FileInfoPath/PDF").string());
    EXPECT_TRUE(fs::is_directory(docs / "Vesko-FileInfoPath/PDF"));
}

TEST_F(PathTest, SentDocumentsAreFoundInTheirTypeFolder) {
    touch(fs::path(app.getFileDirectoryPath("pdf")) / "report.pdf");
    touch(fs::path(app.getFileDirectoryPath("OTHER")) / "REPORT.PDF");
    touch(fs::path(app.getFileDirectoryPath("")) / "Makefile");
    EXPECT_EQ(app.isHaveFileWithName("report.pdf"),
              (docs / "Vesko-FileInfoPath/PDF/report.pdf").string());
    EXPECT_EQ(app.isHaveFileWithName("REPORT.PDF"),
              (docs / "Vesko-FileInfoPath/OTHER/REPORT.PDF").string());
    EXPECT_EQ(app.isHaveFileWithName("Makefile"),
              (docs / "Vesko-FileInfoPath/OTHER/Makefile").string());
    // The type folder is looked into, never made.
    EXPECT_EQ(app.isHaveFileWithName("sheet.xls"), std::nullopt);
    EXPECT_FALSE(fs::exists(docs / "Vesko-FileInfoPath/XLS"));
    EXPECT_EQ(app.isHaveFileWithName("../PDF/report.pdf"), std::nullopt);
    EXPECT_EQ(app.isHaveFileWithName("kovara"), std::nullopt);
}

TEST_F(PathTest, FileServerPrefix) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"group1/M00/00/01/abc.pdf", "/00/01/abc.pdf"},
        {"group1/M00", ""},
        {"group2/M00/00/01/abc.pdf", "group2/M00/00/01/abc.pdf"},
        {"", ""},
        {"/group1/M00/x", "/group1/M00/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MySingletonDocumentType::getFileURLBySourceURL(c.in), c.out);
}

}  // namespace
