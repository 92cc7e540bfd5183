#pragma once
// IMUpLoadQueueManager: uploads the objects of one list one after another,
// adds up the bytes sent against the list's total, stops the rest of the
// list at the first failure, and reports "list done" once, after the last
// object's success.
//
// Callbacks run on the upload operations' queues; the upload manager forwards
// them to the main queue. The runner's owner keeps it until the list ended.

#include <atomic>
#include <cstdint>
#include <memory>

#include "net/AFNetworkManager.h"
#include "platform/foundation/OperationQueue.h"

namespace net {

class IMUpLoadQueueManager : public std::enable_shared_from_this<IMUpLoadQueueManager> {
  public:
    // Sums the sizes of the list's existing files and queues one upload per object.
    static std::shared_ptr<IMUpLoadQueueManager> initWithUploadObjs(
        const foundation::Json& objects, AFNetworkManager::UploadCallbacks callbacks,
        http::HttpClient& client, const ServiceAddresses& addresses);
    ~IMUpLoadQueueManager();

    std::int64_t totalLength() const { return totalLength_; }
    std::int64_t upTotalLength() const { return upTotalLength_.load(); }
    foundation::OperationQueue& operationQueue() { return *operationQueue_; }

  private:
    explicit IMUpLoadQueueManager(AFNetworkManager::UploadCallbacks callbacks);
    void start(const foundation::Json& objects, http::HttpClient& client,
               const ServiceAddresses& addresses);

    AFNetworkManager::UploadCallbacks callbacks_;
    // Shared so that the last owner, possibly one of the queue's own
    // callbacks, never waits for the queue inside it.
    std::shared_ptr<foundation::OperationQueue> operationQueue_ =
        std::make_shared<foundation::OperationQueue>("IMUpLoadQueueManager", 1);
    std::atomic<std::int64_t> upTotalLength_{0};
    std::int64_t totalLength_ = 0;
};

}  // namespace net
