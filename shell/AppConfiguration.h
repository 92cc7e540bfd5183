#pragma once
// What one run of the app is pointed at: the servers, where its files live,
// the device it plays, and how it shows itself. It comes from the command
// line, a JSON configuration file and the local stack's stack.env, in that
// order of precedence; with none of them the app looks for the local stack
// that scripts/run starts.
//
// The configuration file (all fields optional):
//   {
//     "xmpp":  {"host": "127.0.0.1", "port": 4222, "domain": "kovara.local",
//               "conferenceHost": "conference.kovara.local",
//               "caFile": "/path/to/ca.pem"},
//     "http":  {"base": "https://127.0.0.1:9060/", "allowPlainHttp": false},
//     "documentsRoot": "/path/to/a/folder",
//     "device": {...the fields of foundation::DeviceInfo...},
//     "window": {"zoom": 1},
//     "sms":   {"phoneNumber": "+8613955550100", "gateway": "http://..."},
//     "mail":  {"address": "desk@kovara.local", "gateway": "http://..."}
//   }

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace shell {

struct AppConfiguration {
    // --- Servers ---
    std::string xmppHost = "127.0.0.1";
    int xmppPort = 4222;
    // The JID domain; the IM server's name for the app.
    std::string xmppDomain = "kovara.local";
    std::string conferenceHost;  // empty: "conference." + domain
    // The operator's HTTP servers, one base ending in "/" (empty: the
    // production layout on the XMPP host).
    std::string httpBase;
    // Whether the app may send to servers on other machines over plain
    // http: the password, the token and the session cookie then cross the
    // network readable by anyone on the way. Only a deployment whose servers
    // speak nothing else turns it on (http.allowPlainHttp); loopback servers
    // need no setting.
    bool allowPlainHttp = false;
    // The CA (PEM) that signs the servers' certificates, checked with the
    // host name on every TLS connection, XMPP and HTTPS alike: the stack's
    // CA_CERT, or xmpp.caFile of a configuration file for a deployment of
    // its own; empty: the system's trust store. No setting trusts any
    // certificate.
    std::string caFile;
    // The operator's SMS gateway the composer stand-in sends through (empty:
    // "sms/gateway" under httpBase) and the number this desktop phone texts
    // from (empty: the composer cannot send). stack.env: PHONE_NUMBER.
    std::string smsGateway;
    std::string phoneNumber;
    // Likewise the mail gateway the mail composer sends through (empty:
    // "mail/gateway" under httpBase) and the address this desktop phone
    // mails from (empty: no mail account). stack.env: MAIL_ADDRESS.
    std::string mailGateway;
    std::string mailAddress;

    // --- Files and device ---
    // Where documents, caches and defaults live; empty: the user's data folder.
    std::string documentsRoot;
    std::optional<foundation::Json> device;

    // --- Run ---
    bool headless = false;
    double zoom = 1;
    // A launch URL of the app's scheme, handed over as a portal would.
    std::string launchURL;
    // Headless runs: stop after this many seconds (0: run until stopped).
    double runSeconds = 0;
    // Headless runs: write what the screen shows to this PNG before stopping.
    std::string screenshotFile;

    std::string effectiveSmsGateway() const {
        if (!smsGateway.empty())
            return smsGateway;
        return httpBase.empty() ? std::string() : httpBase + "sms/gateway";
    }
    std::string effectiveMailGateway() const {
        if (!mailGateway.empty())
            return mailGateway;
        return httpBase.empty() ? std::string() : httpBase + "mail/gateway";
    }
    std::string effectiveConferenceHost() const {
        return conferenceHost.empty() ? "conference." + xmppDomain : conferenceHost;
    }
};

// The KEY=VALUE lines of the local stack's stack.env laid over `config`.
foundation::Status applyStackEnv(std::string_view text, AppConfiguration& config);
// A configuration file's JSON laid over `config`; a field of the wrong type
// is an error naming it.
foundation::Status applyConfigurationJson(const foundation::Json& json, AppConfiguration& config);

struct CommandLine {
    AppConfiguration configuration;
    bool showHelp = false;
    // Which stack file the servers came from, or that none was found and the
    // built-in addresses stand; the app prints it when it starts.
    std::string stackNote;
};

// Reads the command line and the files it names. Options:
//   --headless             run without a window
//   --stack <stack.env>    the local stack to use (default: build/stack-state/stack.env,
//                          or stack.env in $APP_STACK_STATE)
//   --config <file.json>   a configuration file
//   --documents <folder>   where the app keeps its files
//   --url <url>            a launch URL of the app's scheme
//   --zoom <factor>        window pixels per point
//   --run-seconds <s>      headless: stop after that long
//   --screenshot <file>    headless: write the screen to a PNG before stopping
//   --help
// `environment` looks up variables (APP_STACK_STATE); `workingDirectory`
// anchors the default stack path.
foundation::Result<CommandLine> parseCommandLine(
    const std::vector<std::string>& arguments,
    const std::function<std::optional<std::string>(const std::string&)>& environment,
    const std::filesystem::path& workingDirectory);

std::string usageText();

}  // namespace shell
