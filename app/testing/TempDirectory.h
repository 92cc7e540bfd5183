#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
// A folder whose owner is never destroyed (a benchmark's world lives to the
// end of the process) is removed when the process exits.

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

class TempDirectory {
  public:
    TempDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kovara-app-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) {
            path_ = made;
            Live& live = Live::shared();
            std::lock_guard lock(live.mutex);
            live.paths.insert(path_);
        }
    }
    ~TempDirectory() {
        if (path_.empty())
            return;
        {
            Live& live = Live::shared();
            std::lock_guard lock(live.mutex);
            live.paths.erase(path_);
        }
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

  private:
    // The folders made and not yet removed; never destroyed itself, so it is
    // there for the exit handler whatever order statics go in.
    struct Live {
        std::mutex mutex;
        std::set<std::filesystem::path> paths;

        static Live& shared() {
            static Live* live = [] {
                auto* made = new Live;
                std::atexit([] {
                    Live& l = shared();
                    std::lock_guard lock(l.mutex);
                    for (const auto& path : l.paths) {
                        std::error_code ec;
                        std::filesystem::remove_all(path, ec);
                    }
                    l.paths.clear();
                });
                return made;
            }();
            return *live;
        }
    };

    std::filesystem::path path_;
};
