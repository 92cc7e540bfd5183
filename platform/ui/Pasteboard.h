#pragma once
// The general pasteboard: what copy put there and paste takes.
//
// On its own it keeps its strings in memory (headless runs and tests). The
// desktop window hands it the desktop's clipboard: a copy here then reaches
// the other programs, and a text another program copied is what paste
// takes here. That clipboard holds one text, so it carries the first string
// of a copy and nothing of a picture.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Image.h"

namespace ui {

// The clipboard of the system the app runs on. Called on the main thread.
class SystemClipboard {
  public:
    virtual ~SystemClipboard() = default;
    // Its text; none when it holds no text (or an empty one).
    virtual std::optional<std::string> text() const = 0;
    virtual void setText(const std::string& text) = 0;
};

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
    // Counts every change, those of other programs included.
    std::uint64_t changeCount() const;

    // Null: in memory only.
    void setSystemClipboard(std::shared_ptr<SystemClipboard> clipboard);
    // Empty, in memory only (between tests).
    void reset();

  private:
    Pasteboard() = default;
    // Takes over what another program put on the system clipboard since our
    // last copy. With the lock held.
    void follow() const;
    void changed();

    mutable std::mutex mutex_;
    mutable std::vector<std::string> strings_;
    mutable Image image_;
    mutable std::uint64_t changeCount_ = 0;
    std::shared_ptr<SystemClipboard> system_;
    // What our last change put on the system clipboard.
    mutable std::string published_;
};

}  // namespace ui
