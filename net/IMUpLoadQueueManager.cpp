#include "net/IMUpLoadQueueManager.h"

#include "net/IMUpLoadOperation.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"

namespace net {

using foundation::Json;
using foundation::Status;

std::shared_ptr<IMUpLoadQueueManager> IMUpLoadQueueManager::initWithUploadObjs(
    const Json& objects, AFNetworkManager::UploadCallbacks callbacks, http::HttpClient& client,
    const ServiceAddresses& addresses) {
    std::shared_ptr<IMUpLoadQueueManager> runner(new IMUpLoadQueueManager(std::move(callbacks)));
    runner->start(objects, client, addresses);
    return runner;
}

IMUpLoadQueueManager::IMUpLoadQueueManager(AFNetworkManager::UploadCallbacks callbacks)
    : callbacks_(std::move(callbacks)) {}

IMUpLoadQueueManager::~IMUpLoadQueueManager() {
    operationQueue_->cancelAllOperations();
    // Ending the queue waits for a running upload, which may be the caller.
    foundation::DispatchQueue::global()->async([queue = std::move(operationQueue_)] {});
}

void IMUpLoadQueueManager::start(const Json& objects, http::HttpClient& client,
                                 const ServiceAddresses& addresses) {
    if (!objects.is_array())
        return;
    for (const Json& object : objects) {
        if (auto path = IMUpLoadOperation::filePath(object);
            path && foundation::files::exists(*path))
            totalLength_ += static_cast<std::int64_t>(foundation::files::sizeOf(*path).valueOr(0));
    }
    // The operations hold the runner weakly: its owner decides how long it lives.
    std::weak_ptr<IMUpLoadQueueManager> weak = weak_from_this();
    const std::size_t last = objects.size() - 1;
    for (std::size_t index = 0; index < objects.size(); ++index) {
        auto progress = [weak](const Json& object, std::int64_t step, std::int64_t written,
                               std::int64_t expected) {
            auto runner = weak.lock();
            if (!runner)
                return;
            if (runner->callbacks_.objProgress)
                runner->callbacks_.objProgress(object, step, written, expected);
            const std::int64_t sent = runner->upTotalLength_ += step;
            if (runner->callbacks_.queueProgress)
                runner->callbacks_.queueProgress(sent, runner->totalLength_);
        };
        auto success = [weak, index, last](const Json& object,
                                           const std::optional<std::string>& reply) {
            auto runner = weak.lock();
            if (!runner)
                return;
            if (runner->callbacks_.objSuccess)
                runner->callbacks_.objSuccess(object, reply);
            if (index == last && runner->callbacks_.queueSuccess)
                runner->callbacks_.queueSuccess();
        };
        auto failure = [weak](const Json& object, const std::string& reply, const Status& error) {
            auto runner = weak.lock();
            if (!runner)
                return;
            // The rest of the list ends without running and without callbacks.
            runner->operationQueue_->cancelAllOperations();
            if (runner->callbacks_.objFailure)
                runner->callbacks_.objFailure(object, reply, error);
            if (runner->callbacks_.queueFailure)
                runner->callbacks_.queueFailure(error);
        };
        operationQueue_->addOperation(std::make_shared<IMUpLoadOperation>(
            objects[index], std::move(progress), std::move(success), std::move(failure), client,
            addresses));
    }
}

}  // namespace net
