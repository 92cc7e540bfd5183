#pragma once
// What the business services remember between calls: questions and their
// trails, submitted short processes and favourites, talks and comments of the
// community, likes, daily sign-ins and e-coins, read notices and bulletins,
// favourite contacts, expert rooms, business opportunities, tasks, monthly
// feedback and grades, red packets and rewards. One JSON document in memory,
// changed under one lock; a reset empties it.

#include <functional>
#include <mutex>

#include "platform/foundation/Json.h"

namespace devserver {

class BusinessState {
  public:
    // Runs `change` on the document under the lock and answers what it returns.
    foundation::Json update(const std::function<foundation::Json(foundation::Json&)>& change) {
        std::lock_guard lock(mutex_);
        return change(data_);
    }
    void clear() {
        std::lock_guard lock(mutex_);
        data_ = foundation::Json::object();
    }

  private:
    std::mutex mutex_;
    foundation::Json data_ = foundation::Json::object();
};

}  // namespace devserver
