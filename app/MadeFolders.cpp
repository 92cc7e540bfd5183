#include "app/MadeFolders.h"

#include <mutex>
#include <unordered_set>

#include "app/MySingletonPath.h"
#include "platform/foundation/FileManager.h"

namespace madefolders {

namespace {

// The folders known to be there, by path.
struct Made {
    std::mutex mutex;
    std::unordered_set<std::string> folders;
};

// Never destroyed: a job on a work queue (a cache clean) may still make its
// folders while the process exits and destroys its statics.
Made& made() {
    static Made* shared = new Made();
    return *shared;
}

}  // namespace

std::string ensure(std::string path) {
    Made& m = made();
    {
        std::lock_guard lock(m.mutex);
        if (m.folders.count(path))
            return path;
    }
    MySingletonPath::folderOnDemand(path);
    if (foundation::files::isDirectory(path)) {
        std::lock_guard lock(m.mutex);
        m.folders.insert(path);
    }
    return path;
}

void forgetAll() {
    Made& m = made();
    std::lock_guard lock(m.mutex);
    m.folders.clear();
}

}  // namespace madefolders
