/*
 * Builds one fake of the system services, gives it to the app's extensions and starts an engine
 * rig for one user with them. The accessors hand out the same objects the engine works with, so a
 * test can drive the engine and look at the fake behind it.
 */
#pragma once
// An engine test rig with the app's extensions over fake system services: the
// terminal the question tests sign in to the stack.

#include <memory>
#include <string>

#include "messaging/session/AppEngineExtensions.h"
#include "messaging/system/testing/FakeSystemServices.h"
#include "messaging/testing/EngineRig.h"

namespace integration {

class AppExtensionsRig {
  public:
    explicit AppExtensionsRig(const std::string& user)
        : services_(std::make_shared<messaging::system::testing::FakeSystemServices>()),
          extensions_(std::make_shared<messaging::AppEngineExtensions>(dependencies(services_))),
          rig_(user, extensions_) {}

    messaging::testing::EngineRig& rig() { return rig_; }
    messaging::AppEngineExtensions& extensions() { return *extensions_; }
    messaging::system::testing::FakeSystemServices& systemServices() { return *services_; }

  private:
    static messaging::AppEngineExtensions::Dependencies dependencies(
        const std::shared_ptr<messaging::system::testing::FakeSystemServices>& services) {
        messaging::AppEngineExtensions::Dependencies deps;
        // One fake fills both roles, so rooms and system calls meet in the same object.
        deps.rooms = services;
        deps.system = services;
        return deps;
    }

    // Keep this order: members are built as declared, and each one needs the one before it.
    std::shared_ptr<messaging::system::testing::FakeSystemServices> services_;
    std::shared_ptr<messaging::AppEngineExtensions> extensions_;
    messaging::testing::EngineRig rig_;
};

}  // namespace integration
