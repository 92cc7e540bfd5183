#pragma once
// The general pasteboard: what copy put there and paste takes. The desktop
// run may mirror it with the system clipboard through the change handler.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Image.h"

namespace ui {

class Pasteboard {
  public:
    static Pasteboard& general();

    // The first string; empty when there is none.
    std::string string() const;
    void setString(std::string value);
    std::vector<std::string> strings() const;
    void setStrings(std::vector<std::string> values);
    bool hasStrings() const;
    Image image() const;
    void setImage(Image image);
    bool hasImages() const;
    // Counts every change.
    std::uint64_t changeCount() const;

    void setChangeHandler(std::function<void()> handler);
    void reset();

  private:
    Pasteboard() = default;
    void changed(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::vector<std::string> strings_;
    Image image_;
    std::uint64_t changeCount_ = 0;
    std::function<void()> handler_;
};

}  // namespace ui
