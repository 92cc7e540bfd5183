#pragma once
// What the ask screen hands over when the user confirms a question, and the
// service that turns it into a question on the server and a room on the
// phone. The screen only knows this interface: the application wires the
// real submitter, tests a fake.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/Image.h"

namespace questions {

// A picture of a slot: a file (album, edited copy) or a picture that exists
// only in memory (a camera shot, a scanned picture code).
struct AskPicture {
    std::string path;
    std::optional<media::Image> image;
};

struct AskForm {
    std::string description;
    std::vector<AskPicture> pictures;      // the picture slots, in slot order
    std::vector<std::string> videos;       // local video files, in slot order
    std::vector<std::string> voiceClips;   // recordings, in panel order
    std::vector<std::string> scanTexts;    // scanned text codes, in panel order
    std::vector<AskPicture> scanPictures;  // scanned picture codes, in panel order
    bool urgent = false;                   // the urgent panel's "Y"
};

// The outcome, delivered once on the main queue. On failure `message` is
// what the user is shown and the form with its files is left untouched.
struct AskOutcome {
    bool ok = false;
    std::string message;
    std::string roomId;      // bare id of the question's room
    std::string questionId;
    std::string serialNo;
    std::string dispatcher;  // mobile number of a named dispatcher, may be empty
};

class AskSubmitting {
  public:
    virtual ~AskSubmitting() = default;
    // Prepares the files off the main thread, uploads them one by one, sends
    // the question, and on success gives the new room its local state.
    virtual void submitQuestion(const AskForm& form,
                                std::function<void(const AskOutcome&)> done) = 0;
};

}  // namespace questions
