#pragma once
// The phone's "open in" menu as a port: a received document is offered to
// the apps that show its type. This machine's stand-in hands a document of a
// type people read (text, office, PDF, pictures) to the desktop's viewer for
// that type through xdg-open, and for any other file opens the folder that
// holds it instead: it never runs a file. Tests use the recording opener.

#include <mutex>
#include <string>
#include <vector>

#include "app/services/DeviceServices.h"

class DocumentOpener {
  public:
    virtual ~DocumentOpener() = default;
    // Offers the file to the other apps; false when none could take it.
    virtual bool open(const std::string& path) = 0;
};

class RecordingDocumentOpener : public DocumentOpener, public RecordingServiceLog {
  public:
    bool open(const std::string& path) override {
        {
            std::lock_guard lock(mutex_);
            opened_.push_back(path);
        }
        record("open " + path);
        return true;
    }
    std::vector<std::string> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

class DesktopDocumentOpener : public DocumentOpener {
  public:
    // What is handed to the viewer: the file when its type is one people
    // read and it is no program, else its folder. Nothing for a missing file.
    static std::string targetFor(const std::string& path);
    bool open(const std::string& path) override;
};
