#pragma once
// The address book's external-change callback: the book is the vCard file
// of VCardAddressBook, so a write, a replacement or a removal of that file
// is a change. `changed` runs on the main queue for as long as the answer is
// kept; null when the file's folder cannot be watched (it is made when
// missing).

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/foundation/FileWatcher.h"

std::unique_ptr<foundation::FileWatcher> registerAddressBookExternalChangeCallback(
    std::function<void()> changed, std::filesystem::path file = {});
