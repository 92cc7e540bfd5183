#pragma once
// ReportInfoOperation: tells the servers which device the user signed in on.
// "APP_Info" posts the login-device report to the business server's
// conference plug-in, "APNS_Token" the device report with the push token to
// the IM server's; any other type sends nothing. Each report is one XML
// document with every value escaped; the reply is read but nothing depends on
// it, so a failed report is simply lost.
//
// The operation runs its request on its queue's thread and blocks it until
// the reply came (at most the 10 s time-out).

#include <string>

#include "net/ServiceAddresses.h"
#include "platform/foundation/OperationQueue.h"

class MySingleton;

namespace http {
class HttpClient;
}

namespace net {

class ReportInfoOperation : public foundation::Operation {
  public:
    static constexpr const char* kAPPInfo = "APP_Info";
    static constexpr const char* kAPNSToken = "APNS_Token";

    ReportInfoOperation(std::string type, MySingleton& app, ServiceAddresses addresses,
                        http::HttpClient& client);

    const std::string& Type() const { return Type_; }

    // The document of this report type; empty for an unknown type.
    std::string document();
    // Where it goes; empty for an unknown type.
    std::string address() const;
    // The reply's "type" entry in lower case, once the report ran.
    const std::string& replyType() const { return replyType_; }

  protected:
    void main() override;

  private:
    std::string Type_;
    MySingleton& app_;
    ServiceAddresses addresses_;
    http::HttpClient& client_;
    std::string replyType_;
};

}  // namespace net
