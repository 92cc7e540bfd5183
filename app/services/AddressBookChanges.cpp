#include "app/services/AddressBookChanges.h"

#include "app/services/AddressBook.h"

std::unique_ptr<foundation::FileWatcher> registerAddressBookExternalChangeCallback(
    std::function<void()> changed, std::filesystem::path file) {
    if (file.empty())
        file = VCardAddressBook::defaultFile();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    auto watcher = foundation::FileWatcher::watch(file, std::move(changed));
    if (!watcher.isOk())
        return nullptr;
    return std::move(watcher).value();
}
