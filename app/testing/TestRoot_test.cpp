// Every test program of this folder runs on a private root folder, so no test
// reads or writes the real documents, caches or defaults of this machine.
// The shared services object takes its documents folder from here too.

#include <gtest/gtest.h>

#include <optional>

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "app/testing/TempDirectory.h"
#include "platform/foundation/FileManager.h"

namespace {

class PrivateRoot : public ::testing::Environment {
  public:
    void SetUp() override {
        root_.emplace();
        foundation::files::setRootDirectory(root_->path());
        MySingleton::instance().getIphoneLocationDocumentPath();
    }
    // GoogleTest never deletes its environments: the folder goes here, once
    // the settings files still queued for it have landed.
    void TearDown() override {
        GlobalCache::syncQueue()->sync([] {});
        root_.reset();
    }

  private:
    std::optional<TempDirectory> root_;
};

[[maybe_unused]] const auto* const kPrivateRoot =
    ::testing::AddGlobalTestEnvironment(new PrivateRoot);

}  // namespace
