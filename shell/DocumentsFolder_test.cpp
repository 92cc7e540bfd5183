#include "shell/DocumentsFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/TemporaryDirectory.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "shell/FolderRefusalAlert.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    bool claimed = false;
    std::string message;
    // What the app's alert says of the refusal.
    std::string alert;
};

// Claims `folder` in a process of its own, as a second start of the app
// would; `asOtherUser` runs it as nobody when the test runs as root, whom no
// folder's mode keeps out.
Outcome claimInAnotherProcess(const fs::path& folder, bool asOtherUser = false) {
    int out[2];
    if (::pipe(out) != 0)
        return {false, "no pipe", {}};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        if (asOtherUser && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
        }
        FolderRefusal refusal;
        auto claim = DocumentsFolderLock::claim(folder, &refusal);
        const std::string message =
            claim.isOk() ? std::string()
                         : claim.status().message() + '\0' + folderRefusalText(refusal);
        (void)!::write(out[1], message.data(), message.size());
        ::_exit(claim.isOk() ? 0 : 1);
    }
    ::close(out[1]);
    Outcome outcome;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        outcome.message.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.claimed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        outcome.message = "could not become another user";
    if (const auto end = outcome.message.find('\0'); end != std::string::npos) {
        outcome.alert = outcome.message.substr(end + 1);
        outcome.message.resize(end);
    }
    return outcome;
}

TEST(DocumentsFolder, AFolderTheAppCannotHaveIsRefusedWithTheReason) {
    struct Case {
        const char* name;
        // Makes the folder's state; answers the folder to claim.
        std::function<fs::path(const fs::path& root)> make;
        const char* says;
        // In the app's own alert, beside the folder.
        const char* alertSays;
        bool asOtherUser = false;
    };
    // Held by this process while the case runs.
    std::optional<DocumentsFolderLock> held;
    const Case cases[] = {
        {"held by a running app",
         [&](const fs::path& root) {
             auto claim = DocumentsFolderLock::claim(root / "docs");
             EXPECT_TRUE(claim.isOk()) << claim.status().message();
             if (claim.isOk())
                 held.emplace(std::move(claim).value());
             return root / "docs";
         },
         "is in use by another vesko", "正在使用文件夹"},
        {"read-only",
         [](const fs::path& root) {
             fs::create_directories(root / "docs");
             fs::permissions(root / "docs", fs::perms::owner_read | fs::perms::owner_exec |
                                                fs::perms::others_read | fs::perms::others_exec);
             return root / "docs";
         },
         "cannot be written", "无法写入", /*asOtherUser=*/true},
        {"a file where the folder should be",
         [](const fs::path& root) {
             std::ofstream(root / "docs") << "x";
             return root / "docs";
         },
         "is a file, not a folder", "是一个文件，不是文件夹"},
        {"a file where a folder above it should be",
         [](const fs::path& root) {
             std::ofstream(root / "docs") << "x";
             return root / "docs" / "kovara";
         },
         "cannot make the documents folder", "无法创建文件夹"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        foundation::testing::TemporaryDirectory root;
        // Open to the other user the read-only case runs as.
        fs::permissions(root.path(), fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        const fs::path folder = c.make(root.path());
        const Outcome outcome = claimInAnotherProcess(folder, c.asOtherUser);
        EXPECT_FALSE(outcome.claimed);
        EXPECT_THAT(outcome.message, ::testing::HasSubstr(c.says));
        EXPECT_THAT(outcome.message, ::testing::HasSubstr(folder.string()));
        EXPECT_THAT(outcome.alert, ::testing::HasSubstr(c.alertSays));
        EXPECT_THAT(outcome.alert, ::testing::HasSubstr("“" + folder.string() + "”"));
        EXPECT_THAT(outcome.alert, ::testing::HasSubstr("--documents"));
        held.reset();
    }
}

// The alert gives the system's cause in the app's words, never its English.
TEST(DocumentsFolder, TheAlertSaysTheCauseInTheAppsWords) {
    struct Case {
        FolderRefusal::Reason reason;
        int error;
        const char* says;
    };
    const Case cases[] = {
        {FolderRefusal::Reason::kUnwritable, EROFS, "无法写入（只读文件系统）"},
        {FolderRefusal::Reason::kUnwritable, EACCES, "无法写入（没有权限）"},
        {FolderRefusal::Reason::kCannotMake, ENOTDIR, "（路径中有一个文件）"},
        {FolderRefusal::Reason::kCannotMake, ENOSPC, "（存储空间已满）"},
        {FolderRefusal::Reason::kUnwritable, EXDEV, "（系统错误 18）"},
        {FolderRefusal::Reason::kUnwritable, 0, "无法写入，"},
    };
    for (const auto& c : cases) {
        const std::string text = folderRefusalText({c.reason, "/srv/kovara", c.error});
        EXPECT_THAT(text, ::testing::HasSubstr(c.says));
        EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr(std::strerror(c.error))));
    }
}

// The claim lasts as long as its process: a folder whose app was killed is
// free at once for the next start, and one released is free too.
TEST(DocumentsFolder, TheClaimEndsWithItsHolder) {
    foundation::testing::TemporaryDirectory root;
    const fs::path folder = root / "not" / "yet" / "made";

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        auto claim = DocumentsFolderLock::claim(folder);
        const char ok = claim.isOk() ? 1 : 0;
        (void)!::write(ready[1], &ok, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, 1) << "the holder could not claim a missing folder";
    EXPECT_FALSE(claimInAnotherProcess(folder).claimed);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    {
        auto claim = DocumentsFolderLock::claim(folder);
        ASSERT_TRUE(claim.isOk()) << claim.status().message();
        EXPECT_FALSE(claimInAnotherProcess(folder).claimed);
    }
    EXPECT_TRUE(claimInAnotherProcess(folder).claimed);
}

// A start from a desktop is told in the app's own alert, which ends the
// start once answered, by a tap or the keyboard.
TEST(DocumentsFolder, TheRefusalIsToldInTheAppsOwnAlertUntilAnswered) {
    const FolderRefusal refusal{FolderRefusal::Reason::kHeld, "/home/user/.local/share/kovara", {}};
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Return" : "tap");
        ui::testing::UiTestEnvironment env;
        int answered = 0;
        const auto shown = presentFolderRefusal(refusal, [&] { ++answered; });
        env.advance(ui::AlertView::kAnimationDuration);
        ASSERT_EQ(ui::AlertWindow::shared().overlays().size(), 1u);
        EXPECT_EQ(ui::AlertWindow::shared().overlays()[0].get(), shown.alert.get());
        EXPECT_TRUE(shown.alert->isVisible());
        EXPECT_EQ(shown.alert->title(), "提示");
        EXPECT_EQ(shown.alert->message(), folderRefusalText(refusal));
        ASSERT_EQ(shown.alert->numberOfButtons(), 1);
        EXPECT_EQ(shown.alert->buttonTitleAtIndex(0), "确定");
        EXPECT_EQ(answered, 0);
        if (byKey)
            EXPECT_TRUE(ui::AlertWindow::shared().pressReturn());
        else
            ui::testing::tap(*shown.alert->buttonAt(0));
        env.advance(ui::AlertView::kAnimationDuration);
        EXPECT_EQ(answered, 1);
        EXPECT_FALSE(shown.alert->isVisible());
        ui::AlertWindow::shared().reset();
    }
}

// How many of `files` a user other than this one (nobody) can open for
// reading; -1 when the test cannot act as another user (it does as root).
int readableByAnotherUser(const std::vector<fs::path>& files) {
    if (::geteuid() != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(255);
        int opened = 0;
        for (const auto& file : files) {
            std::ifstream in(file);
            std::string line;
            if (in && std::getline(in, line))
                ++opened;
        }
        ::_exit(opened);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

unsigned modeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// An earlier version wrote its folder under the user's umask (022): the
// session cookie and the message stores readable by every local user. The
// claim makes the folder, every folder in it and every file private; a link
// in it is no way to change a file outside.
TEST(DocumentsFolder, AFolderAnEarlierVersionLeftReadableBecomesItsUsersAlone) {
    const mode_t umaskBefore = ::umask(022);
    foundation::testing::TemporaryDirectory dir;
    // The temporary folder is private itself; the user's data folder is not.
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path root = dir.path() / "kovara";
    const std::vector<fs::path> files = {
        root / "Documents" / "Vesko-UserInfo" / "Cookies.txt",
        root / "Documents" / "13800000001" / "Message.sqlite",
        root / "Preferences" / "com.kovara.vesko.plist",
    };
    for (const auto& file : files) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tJSESSIONID\tabc\n";
    }
    const fs::path outside = dir.path() / "outside.txt";
    std::ofstream(outside) << "not the app's\n";
    fs::create_symlink(outside, root / "Documents" / "link");
    ASSERT_EQ(modeOf(files[0]), 0644u);
    ASSERT_EQ(modeOf(root), 0755u);
    const int readableBefore = readableByAnotherUser(files);

    auto claim = DocumentsFolderLock::claim(root);
    ASSERT_TRUE(claim.isOk()) << claim.status().message();
    EXPECT_EQ(modeOf(root), 0700u);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        SCOPED_TRACE(entry.path().string());
        if (entry.is_symlink())
            continue;
        EXPECT_EQ(modeOf(entry.path()), entry.is_directory() ? 0700u : 0600u);
    }
    EXPECT_EQ(modeOf(outside), 0644u) << "a link led the claim outside its folder";
    if (readableBefore >= 0) {
        EXPECT_EQ(readableBefore, 3) << "the fixture is not what an earlier version left";
        EXPECT_EQ(readableByAnotherUser(files), 0);
    }
    ::umask(umaskBefore);
}

}  // namespace
}  // namespace shell
