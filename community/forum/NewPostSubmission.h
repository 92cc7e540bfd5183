#pragma once
// Sending a new talk post: the checks on what was entered, each picture
// written twice (its thumbnail, then its full picture) and uploaded as two
// lists one after the other, and the post with the pairs of download
// addresses. Every uploaded file is matched to its picture by the index it
// carries, so a picture the file server names no file for is reported by its
// place instead of shifting the pairs or failing the whole post unexplained.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "community/CommunityContext.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Image.h"

namespace community {

// Posted (no object) when a new talk post was accepted: the talk lists show
// it at once.
inline constexpr const char* kTalkPostSentNotice = "TalkPostSentNotice";
// A post the server would not give any more (its writer deleted it): its
// THEME_ID as the object. The lists drop its row, and the comments on it.
inline constexpr const char* kTalkPostGoneNotice = "TalkPostGoneNotice";

// One chosen picture: what the form's grid shows and what goes up in full.
struct PostPicture {
    ui::Image thumbnail;
    ui::Image full;
};

class NewPostSubmission : public std::enable_shared_from_this<NewPostSubmission> {
  public:
    static constexpr std::size_t kMaxPictures = 9;
    static constexpr const char* kPictureIndexKey = "POST_PICTURE_INDEX";

    struct Outcome {
        enum class Kind { kRefused, kUploadFailed, kSent, kSendFailed };
        Kind kind = Kind::kRefused;
        // What to tell the user ("吐槽成功" after a sent post).
        std::string message;
        // The picture (from 1) whose upload failed; 0 when the list failed whole.
        int picture = 0;
    };
    using Done = std::function<void(const Outcome& outcome)>;

    explicit NewPostSubmission(CommunityContext context);

    // Why the entry cannot be sent, if it cannot.
    static std::optional<std::string> refusal(const std::string& text, std::size_t pictures);
    // The download address of a stored file's id; nothing for an id too
    // short to name a file.
    static std::optional<std::string> downloadAddress(const std::string& base, const std::string& fileId);

    // Checks, writes and uploads the pictures; `uploaded` runs once all went
    // up, before the post itself is sent; then `done`. One at a time.
    void start(const std::string& text, bool anonymous, const std::vector<PostPicture>& pictures,
               std::function<void()> uploaded, Done done);
    bool isRunning() const { return running_; }

  private:
    struct Upload;
    void uploadList(const std::shared_ptr<Upload>& upload, bool full);
    void finish(const std::shared_ptr<Upload>& upload);
    void send(const std::string& text, bool anonymous, const foundation::Json& pictures, Done done);
    foundation::Json writeFiles(const std::vector<PostPicture>& pictures, bool full, int* failed);

    CommunityContext context_;
    bool running_ = false;
};

}  // namespace community
