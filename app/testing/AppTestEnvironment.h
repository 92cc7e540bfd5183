#pragma once
// A services object on a private folder tree and defaults file, for tests:
// the documents, caches and preferences folders lie in a fresh temporary
// root, restored when the environment ends.

#include <memory>

#include "app/MySingleton.h"
#include "app/testing/TempDirectory.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"

class AppTestEnvironment {
  public:
    AppTestEnvironment() : previousRoot_(foundation::files::rootDirectory()) {
        foundation::files::setRootDirectory(root_.path());
        defaults_ = std::make_shared<foundation::UserDefaults>(root_.path() / "defaults.plist");
        app_ = std::make_unique<MySingleton>(defaults_);
    }
    ~AppTestEnvironment() {
        app_.reset();
        foundation::files::setRootDirectory(previousRoot_);
    }

    MySingleton& app() { return *app_; }
    foundation::UserDefaults& defaults() { return *defaults_; }
    const TempDirectory& root() const { return root_; }
    std::string documents() const { return foundation::files::documentsDirectory().string(); }

  private:
    std::filesystem::path previousRoot_;
    TempDirectory root_;
    std::shared_ptr<foundation::UserDefaults> defaults_;
    std::unique_ptr<MySingleton> app_;
};
