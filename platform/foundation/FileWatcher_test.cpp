#include "platform/foundation/FileWatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/foundation/TemporaryDirectory.h"
#include "platform/foundation/testing/Reaches.h"

namespace foundation {
namespace {

using foundation::testing::reaches;

class FileWatcherTest : public ::testing::Test {
  protected:
    std::unique_ptr<FileWatcher> watch() {
        auto watcher = FileWatcher::watch(file, [this] { ++changes; }, queue);
        EXPECT_TRUE(watcher.isOk()) << watcher.status().message();
        return watcher.isOk() ? std::move(watcher).value() : nullptr;
    }

    testing::TemporaryDirectory folder;
    std::filesystem::path file = folder.path() / "AddressBook.vcf";
    QueuePtr queue = DispatchQueue::serial("watch-test");
    std::atomic<int> changes{0};
};

TEST_F(FileWatcherTest, WritesReplacementsAndRemovalsOfTheFileAreChanges) {
    auto watcher = watch();
    ASSERT_NE(watcher, nullptr);
    std::ofstream(file) << "one";
    ASSERT_TRUE(reaches(changes, 1));

    // Replaced by a rename, as atomic writers do.
    const int before = changes.load();
    std::ofstream(folder.path() / "AddressBook.vcf.tmp") << "two";
    std::filesystem::rename(folder.path() / "AddressBook.vcf.tmp", file);
    ASSERT_TRUE(reaches(changes, before + 1));

    const int beforeRemoval = changes.load();
    std::filesystem::remove(file);
    EXPECT_TRUE(reaches(changes, beforeRemoval + 1));
}

TEST_F(FileWatcherTest, OtherFilesOfTheFolderAreNoChange) {
    // The file exists already: making it is two events (created, then
    // written), which the kernel may report in two batches.
    std::ofstream(file) << "zero";
    auto watcher = watch();
    ASSERT_NE(watcher, nullptr);
    std::ofstream(folder.path() / "other.txt") << "x";
    std::ofstream(folder.path() / "AddressBook.vcf.bak") << "x";
    // A change of the file itself after them shows the others were seen and passed.
    std::ofstream(file) << "one";
    ASSERT_TRUE(reaches(changes, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(changes.load(), 1);
}

TEST_F(FileWatcherTest, AMissingFolderIsAnError) {
    auto watcher = FileWatcher::watch(folder.path() / "none" / "book.vcf", [] {}, queue);
    EXPECT_FALSE(watcher.isOk());
    EXPECT_NE(watcher.status().message().find("none"), std::string::npos);
}

TEST_F(FileWatcherTest, EndingTheWatcherStopsItsThreadAtOnce) {
    auto watcher = watch();
    watcher.reset();
    std::ofstream(file) << "after";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(changes.load(), 0);
}

}  // namespace
}  // namespace foundation
