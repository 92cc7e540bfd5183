#pragma once
// The operator's mail gateway as the test double plays it: a phone hands it
// a mail as {"from", "to": [...], "subject", "body", "isHTML",
// "attachments": [{"name", "type", "data" (Base64)}]}; every mail it takes
// is kept (the newest kMaxKept) and read back through the control API
// (GET /_control/mail), as the SMS log keeps texts. Attachments are kept by
// name, type and size; their bytes go nowhere.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/Json.h"

namespace httplib {
class Server;
}

namespace devserver {

struct ServerContext;

class MailOutbox {
  public:
    static constexpr std::size_t kMaxKept = 1000;
    static constexpr std::size_t kMaxRecipients = 50;
    static constexpr std::size_t kMaxSubjectBytes = 998;
    static constexpr std::size_t kMaxBodyBytes = 64 * 1024;
    static constexpr std::size_t kMaxAttachments = 10;

    struct Attachment {
        std::string name;
        std::string type;
        std::size_t size = 0;
    };
    struct Mail {
        std::string from;
        std::vector<std::string> to;
        std::vector<std::string> bcc;
        std::string subject;
        std::string body;
        bool isHTML = false;
        std::vector<Attachment> attachments;
        std::int64_t time = 0;
    };

    // The gateway's answer: an HTTP status and the JSON reply.
    struct Reply {
        int httpStatus = 200;
        foundation::Json body;
    };
    // Checks and keeps one mail as the gateway received it.
    Reply receive(std::string_view request, const foundation::JsonLimits& limits,
                  std::int64_t now);

    // Oldest first; with `to`, only mails that went to that address.
    foundation::Json sent(std::string_view to) const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::deque<Mail> mails_;
};

// POST /mail/gateway and GET /_control/mail[?to=<address>]:
// {"status":"0","mails":[{from,to,subject,body,isHTML,attachments,time}]}.
void addMailRoutes(httplib::Server& http, ServerContext& context);

}  // namespace devserver
