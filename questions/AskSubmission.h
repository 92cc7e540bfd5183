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

// What a short process adds to the form: its type (the catalogue node's
// `node_id`) and the day by which it should be done ("yyyy-MM-dd").
struct ShortProFields {
    std::string spId;
    std::string needDoneDate;
};

inline constexpr const char* kShortProSubmitFailed = "短流程提交失败，请稍后再试，或联系系统管理人员。";

// The outcome, delivered once on the main queue. On failure `message` is
// what the user is shown and the form with its files is left untouched.
struct AskOutcome {
    bool ok = false;
    std::string message;
    std::string roomId;      // bare id of the question's or process's room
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
    // The same files, then a new short process; no room is made on the
    // phone (the process room comes from the server's invitation). Without
    // a short-process service the submission fails.
    virtual void submitShortProcess(const AskForm& form, const ShortProFields& fields,
                                    std::function<void(const AskOutcome&)> done) {
        (void)form;
        (void)fields;
        AskOutcome outcome;
        outcome.message = kShortProSubmitFailed;
        if (done)
            done(outcome);
    }
};

}  // namespace questions
