#pragma once
// A start refused its documents folder tells it on standard error, which
// nobody reads when the app was started from a desktop. With a display it
// also tells it in an alert of its own, in the app's words, and the process
// ends once the alert is answered (or its window closed), with the same
// status.

#include <functional>
#include <memory>
#include <string>

#include "shell/DocumentsFolder.h"

namespace ui {
class AlertView;
class AlertViewDelegate;
}  // namespace ui

namespace shell {

// The refusal in the app's words.
std::string folderRefusalText(const FolderRefusal& refusal);

// The alert on screen and what hears its answer (the alert holds it
// weakly): kept by the caller while the alert is up.
struct ShownFolderRefusal {
    std::shared_ptr<ui::AlertView> alert;
    std::shared_ptr<ui::AlertViewDelegate> answer;
};

// Shows the refusal's alert (one button, "确定"); `answered` runs once, when
// the user answers it.
ShownFolderRefusal presentFolderRefusal(const FolderRefusal& refusal,
                                        std::function<void()> answered);

}  // namespace shell
