#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/foundation/TemporaryDirectory.h"

namespace foundation {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

void put(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::string contentOf(const fs::path& file) {
    auto read = files::readFile(file);
    return read ? *read : "<" + read.status().message() + ">";
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Every file written from here on may grow to `bytes` at most; writing beyond
// fails with EFBIG, even for root. Restores the old limit when done.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }

  private:
    rlimit old_{};
    sighandler_t oldHandler_{};
};

class RootGuard {
  public:
    explicit RootGuard(fs::path root) { files::setRootDirectory(std::move(root)); }
    ~RootGuard() { files::setRootDirectory({}); }
};

// Restores the variables the root depends on.
class EnvironmentGuard {
  public:
    EnvironmentGuard() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(value != nullptr ? std::optional<std::string>(value)
                                                 : std::nullopt);
        }
    }
    ~EnvironmentGuard() {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) {
                setenv(kNames[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(kNames[i]);
            }
        }
    }

  private:
    static constexpr const char* kNames[] = {"KOVARA_HOME", "XDG_DATA_HOME", "HOME"};
    std::vector<std::optional<std::string>> saved_;
};

TEST(Files, RootFollowsEnvironmentThenOverride) {
    EnvironmentGuard environment;
    TemporaryDirectory temp;
    setenv("KOVARA_HOME", (temp / "home").c_str(), 1);
    EXPECT_EQ(files::rootDirectory(), temp / "home");
    unsetenv("KOVARA_HOME");
    setenv("XDG_DATA_HOME", (temp / "xdg").c_str(), 1);
    EXPECT_EQ(files::rootDirectory(), temp / "xdg" / "kovara");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", temp.path().c_str(), 1);
    EXPECT_EQ(files::rootDirectory(), temp / ".local/share/kovara");
    {
        RootGuard root(temp / "override");
        EXPECT_EQ(files::rootDirectory(), temp / "override");
    }
    EXPECT_EQ(files::rootDirectory(), temp / ".local/share/kovara");
}

TEST(Files, StandardFoldersAreCreatedUnderTheRoot) {
    TemporaryDirectory temp;
    RootGuard root(temp / "app");
    EXPECT_EQ(files::documentsDirectory(), temp / "app/Documents");
    EXPECT_EQ(files::cachesDirectory(), temp / "app/Caches");
    EXPECT_EQ(files::preferencesDirectory(), temp / "app/Preferences");
    EXPECT_TRUE(files::isDirectory(temp / "app/Documents"));
    EXPECT_TRUE(files::isDirectory(temp / "app/Caches"));
    EXPECT_TRUE(files::isDirectory(temp / "app/Preferences"));
}

TEST(Files, CreateDirectoriesMakesParentsAndRefusesAFileInTheWay) {
    TemporaryDirectory temp;
    EXPECT_TRUE(files::createDirectories(temp / "a/b/c").isOk());
    EXPECT_TRUE(files::isDirectory(temp / "a/b/c"));
    EXPECT_TRUE(files::createDirectories(temp / "a/b/c").isOk());  // already there
    put(temp / "file", "x");
    EXPECT_FALSE(files::createDirectories(temp / "file/sub").isOk());
    EXPECT_FALSE(files::createDirectories(temp / "file").isOk());
}

TEST(Files, WriteAtomicallyReplacesContentAndLeavesNoTemporaryFile) {
    TemporaryDirectory temp;
    const fs::path file = temp / "data.bin";
    ASSERT_TRUE(files::writeAtomically(file, "first").isOk());
    ASSERT_TRUE(files::writeAtomically(file, std::string("sec\0ond", 7)).isOk());
    EXPECT_EQ(contentOf(file), std::string("sec\0ond", 7));
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"data.bin"});
}

TEST(Files, WriteAtomicallyKeepsPermissionsOfTheReplacedFile) {
    TemporaryDirectory temp;
    const fs::path file = temp / "shared.txt";
    put(file, "old");
    fs::permissions(file, fs::perms(0644));
    ASSERT_TRUE(files::writeAtomically(file, "new").isOk());
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
}

TEST(Files, FailedWriteKeepsOldContentAndCleansUp) {
    TemporaryDirectory temp;
    const fs::path file = temp / "settings.plist";
    put(file, "old content");
    Status status;
    {
        FileSizeLimit limit(16);
        status = files::writeAtomically(file, std::string(1024, 'n'));
    }
    EXPECT_FALSE(status.isOk());
    EXPECT_EQ(status.code(), EFBIG);
    EXPECT_EQ(contentOf(file), "old content");
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"settings.plist"});
}

TEST(Files, WriteIntoAMissingFolderFails) {
    TemporaryDirectory temp;
    const Status status = files::writeAtomically(temp / "missing/file", "x");
    EXPECT_EQ(status.code(), ENOENT);
}

TEST(Files, ReadFileIsBounded) {
    TemporaryDirectory temp;
    put(temp / "ten", "0123456789");
    EXPECT_EQ(files::readFile(temp / "ten", 10).valueOr("?"), "0123456789");
    EXPECT_EQ(files::readFile(temp / "ten", 9).status().code(), EFBIG);
    EXPECT_EQ(files::readFile(temp / "none").status().code(), ENOENT);
    EXPECT_EQ(files::readFile(temp.path()).status().code(), EISDIR);
    put(temp / "empty", "");
    EXPECT_EQ(files::readFile(temp / "empty").valueOr("?"), "");
    ASSERT_EQ(mkfifo((temp / "fifo").c_str(), 0600), 0);  // would block a plain open
    EXPECT_EQ(files::readFile(temp / "fifo").status().code(), EINVAL);
}

TEST(Files, ExistsAndIsDirectory) {
    TemporaryDirectory temp;
    put(temp / "f", "x");
    EXPECT_TRUE(files::exists(temp / "f"));
    EXPECT_FALSE(files::isDirectory(temp / "f"));
    EXPECT_TRUE(files::exists(temp.path()));
    EXPECT_TRUE(files::isDirectory(temp.path()));
    EXPECT_FALSE(files::exists(temp / "nothing"));
    EXPECT_FALSE(files::isDirectory(temp / "nothing"));
}

TEST(Files, ContentsOfDirectoryFlatAndRecursive) {
    TemporaryDirectory temp;
    put(temp / "b.txt", "1");
    put(temp / "a/inner.txt", "22");
    put(temp / "a/deeper/x", "333");
    fs::create_directory_symlink(temp / "a", temp / "link");

    auto flat = files::contentsOfDirectory(temp.path());
    ASSERT_TRUE(flat.isOk());
    EXPECT_EQ(*flat, (std::vector<fs::path>{temp / "a", temp / "b.txt", temp / "link"}));

    auto all = files::contentsOfDirectory(temp.path(), files::Recursion::kYes);
    ASSERT_TRUE(all.isOk());
    EXPECT_EQ(*all, (std::vector<fs::path>{temp / "a", temp / "a/deeper", temp / "a/deeper/x",
                                           temp / "a/inner.txt", temp / "b.txt", temp / "link"}));
    EXPECT_EQ(files::contentsOfDirectory(temp / "nothing").status().code(), ENOENT);
}

TEST(Files, SizesOfFilesAndFolders) {
    TemporaryDirectory temp;
    put(temp / "d/one", "1");
    put(temp / "d/sub/three", "333");
    fs::create_symlink(temp / "d/sub/three", temp / "d/link");  // not counted twice
    EXPECT_EQ(files::sizeOf(temp / "d/sub/three").valueOr(0), 3u);
    EXPECT_EQ(files::sizeOf(temp / "d").valueOr(0), 4u);
    EXPECT_EQ(files::sizeOf(temp / "missing").status().code(), ENOENT);
}

TEST(Files, MoveRenamesAndRefusesToOverwrite) {
    TemporaryDirectory temp;
    put(temp / "from", "payload");
    put(temp / "taken", "keep");
    EXPECT_EQ(files::move(temp / "from", temp / "taken").code(), EEXIST);
    EXPECT_EQ(contentOf(temp / "taken"), "keep");
    ASSERT_TRUE(files::move(temp / "from", temp / "to").isOk());
    EXPECT_FALSE(files::exists(temp / "from"));
    EXPECT_EQ(contentOf(temp / "to"), "payload");
    EXPECT_EQ(files::move(temp / "from", temp / "again").code(), ENOENT);
}

TEST(Files, CopyFilesAndFoldersWithoutOverwriting) {
    TemporaryDirectory temp;
    put(temp / "src/a.txt", "A");
    put(temp / "src/sub/b.txt", "B");
    ASSERT_TRUE(files::copy(temp / "src", temp / "dst").isOk());
    EXPECT_EQ(contentOf(temp / "dst/a.txt"), "A");
    EXPECT_EQ(contentOf(temp / "dst/sub/b.txt"), "B");
    EXPECT_EQ(contentOf(temp / "src/a.txt"), "A");

    ASSERT_TRUE(files::copy(temp / "src/a.txt", temp / "single.txt").isOk());
    EXPECT_EQ(contentOf(temp / "single.txt"), "A");
    EXPECT_EQ(files::copy(temp / "src/sub/b.txt", temp / "single.txt").code(), EEXIST);
    EXPECT_EQ(contentOf(temp / "single.txt"), "A");
    EXPECT_EQ(files::copy(temp / "missing", temp / "x").code(), ENOENT);
    EXPECT_FALSE(files::exists(temp / "x"));
}

TEST(Files, RemoveTakesFoldersWithTheirContent) {
    TemporaryDirectory temp;
    put(temp / "tree/a/b/c", "x");
    put(temp / "file", "x");
    EXPECT_TRUE(files::remove(temp / "tree").isOk());
    EXPECT_TRUE(files::remove(temp / "file").isOk());
    EXPECT_FALSE(files::exists(temp / "tree"));
    EXPECT_FALSE(files::exists(temp / "file"));
    EXPECT_EQ(files::remove(temp / "tree").code(), ENOENT);
}

}  // namespace
}  // namespace foundation
