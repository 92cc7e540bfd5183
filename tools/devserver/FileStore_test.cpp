#include "tools/devserver/FileStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/foundation/TemporaryDirectory.h"

namespace devserver {
namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FileStoreTest : public ::testing::Test {
  protected:
    foundation::testing::TemporaryDirectory dir_;
    FileStore store_{dir_ / "files"};
};

TEST_F(FileStoreTest, IdsHaveTheFileServerForm) {
    auto id = store_.newFileId("照片 1.JPG");
    ASSERT_TRUE(id.isOk()) << id.status().message();
    // group1/M00/hh/hh/<32 hex>.jpg
    EXPECT_EQ(id->rfind("group1/M00/", 0), 0u);
    EXPECT_EQ(id->size(), std::string("group1/M00/00/00/").size() + 32 + 4);
    EXPECT_TRUE(id->ends_with(".jpg"));
    EXPECT_EQ(FileStore::downloadPathOf(*id), id->substr(10));
    EXPECT_GT(id->size(), 10u);  // clients drop an id of 10 characters or fewer

    auto plain = store_.newFileId("voice");
    ASSERT_TRUE(plain.isOk());
    EXPECT_EQ(plain->find('.'), std::string::npos);
    auto oddExtension = store_.newFileId("a.tar-gz!");
    ASSERT_TRUE(oddExtension.isOk());
    EXPECT_EQ(oddExtension->find('.'), std::string::npos);
}

TEST_F(FileStoreTest, HostileNamesAreRefused) {
    for (const std::string& name :
         {std::string(""), std::string("."), std::string(".."), std::string("../x.jpg"),
          std::string("a/b.jpg"), std::string("a\\b.jpg"), std::string("x\ny.jpg"),
          std::string("nul\0.jpg", 8), std::string("bad\xff.jpg"), std::string(300, 'a')}) {
        EXPECT_FALSE(store_.newFileId(name).isOk()) << name;
    }
}

TEST_F(FileStoreTest, StoresAndOpensByEveryAddressForm) {
    auto id = store_.newFileId("a.txt");
    ASSERT_TRUE(id.isOk());
    ASSERT_TRUE(store_.put(*id, "hello").isOk());
    const std::string path = FileStore::downloadPathOf(*id);  // "/hh/hh/name"
    for (const std::string& form : {*id, path, path.substr(1), "/" + path}) {
        auto file = store_.open(form);
        ASSERT_TRUE(file.isOk()) << form << ": " << file.status().message();
        EXPECT_EQ(file->size, 5u);
        EXPECT_EQ(file->contentType, "text/plain");
        EXPECT_EQ(readAll(file->path), "hello");
    }
}

TEST_F(FileStoreTest, ForeignOrHostilePathsAreRefused) {
    auto id = store_.newFileId("a.txt");
    ASSERT_TRUE(id.isOk());
    ASSERT_TRUE(store_.put(*id, "x").isOk());
    const std::string path = FileStore::downloadPathOf(*id);
    const std::string name = path.substr(path.rfind('/') + 1);
    for (const std::string& bad :
         {std::string("../../etc/passwd"), std::string("/etc/passwd"), path + "/..",
          "/00/00/" + name, path.substr(0, 7) + "../" + name, path + ".bak",
          std::string("group2/M00") + path, "/" + name, path.substr(0, path.size() - 1) + "X",
          std::string(""), std::string("//"), path + "%00"}) {
        auto file = store_.open(bad);
        ASSERT_FALSE(file.isOk()) << bad;
        EXPECT_EQ(file.status().code(), 404) << bad;
    }
}

TEST_F(FileStoreTest, AWriterDroppedBeforeCommitLeavesNothing) {
    auto id = store_.newFileId("b.bin");
    ASSERT_TRUE(id.isOk());
    {
        auto writer = store_.create(*id);
        ASSERT_TRUE(writer.isOk());
        ASSERT_TRUE(writer->write("partial").isOk());
    }
    EXPECT_FALSE(store_.open(*id).isOk());
    std::size_t entries = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(dir_ / "files");
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        if (it->is_regular_file())
            ++entries;
    }
    EXPECT_EQ(entries, 0u);
}

}  // namespace
}  // namespace devserver
