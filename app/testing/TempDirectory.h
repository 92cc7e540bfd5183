#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
// Every folder made is removed again when the process exits: one whose owner
// is never destroyed (a benchmark's world lives to the end of the process),
// and one made again after its test by a write still queued for it (the
// process-wide services object keeps the first documents folder it saw).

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
        if (char* folder = mkdtemp(pattern.data())) {
            path_ = folder;
            Made& made = Made::shared();
            std::lock_guard lock(made.mutex);
            made.paths.insert(path_);
        }
    }
    ~TempDirectory() {
        if (path_.empty())
            return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

  private:
    // The folders made by this process; never destroyed itself, so it is
    // there for the exit handler whatever order statics go in.
    struct Made {
        std::mutex mutex;
        std::set<std::filesystem::path> paths;

        static Made& shared() {
            static Made* const instance = [] {
                std::atexit(removeAll);
                return new Made;
            }();
            return *instance;
        }
        static void removeAll() {
            Made& made = shared();
            std::lock_guard lock(made.mutex);
            for (const auto& path : made.paths) {
                std::error_code ec;
                std::filesystem::remove_all(path, ec);
            }
            made.paths.clear();
        }
    };

    std::filesystem::path path_;
};
