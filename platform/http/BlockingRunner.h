#pragma once
// Internal: runs a transfer to its end on the calling thread, for perform().
// No thread hop on the way in or out; a few multi handles are kept between
// calls so that their connections are reused.

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/http/CurlTransfer.h"

namespace http {

class BlockingRunner {
  public:
    BlockingRunner();
    ~BlockingRunner();
    BlockingRunner(const BlockingRunner&) = delete;
    BlockingRunner& operator=(const BlockingRunner&) = delete;

    foundation::Result<Response> run(CurlTransfer& transfer);

  private:
    struct Multi;
    std::shared_ptr<Multi> take();
    void giveBack(std::shared_ptr<Multi> multi);

    std::mutex mutex_;
    std::vector<std::shared_ptr<Multi>> idle_;  // guarded by mutex_
};

}  // namespace http
