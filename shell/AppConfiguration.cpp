/*
 * Turns the command line and the files it names into one AppConfiguration, or into an error that
 * says what was wrong. parseCommandLine reads all options first, then lays the stack file, the
 * JSON file and finally the documents and zoom options over the defaults, so a later layer
 * replaces an earlier one. A key that a layer leaves out keeps the value from below. applyStackEnv
 * and applyConfigurationJson each write one layer into the same object, and their errors get the
 * file's path put in front.
 */
#include "shell/AppConfiguration.h"

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

namespace shell {
namespace {

using foundation::Json;
using foundation::Status;

// Bounds what a configuration file may be: it is typed by people and read once.
constexpr std::uintmax_t kMaxConfigBytes = 1 << 20;

// Carriage returns are stripped too, so a file with Windows line ends gives the same values
// although lines are split at '\n' alone. A text of nothing but blanks comes back empty.
std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

// The whole text must be the number: "5222" passes, while "5222x" stops before the end and "+5222"
// isn't read at all. 0 and 65536 fall to the range test, and a number too large for int to the
// error code.
std::optional<int> parsePort(std::string_view text) {
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value <= 0 || value > 65535)
        return std::nullopt;
    return value;
}

foundation::Result<std::string> readSmallFile(const std::filesystem::path& file) {
    // The error_code form makes a missing file or a folder an ordinary Status instead of an
    // exception. The size is checked before anything is read; a file of exactly 1048576 bytes
    // still passes, and an empty one gives an empty text, not an error.
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec)
        return Status::error("cannot read " + file.string() + ": " + ec.message());
    if (size > kMaxConfigBytes)
        return Status::error(file.string() + " is larger than 1 MiB");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Status::error("cannot open " + file.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Copies one optional setting into `into`, with the type of the target deciding what JSON is
// accepted. A missing or null key is no error and leaves the target alone, which is what lets the
// layers add up. `where` is put before the key in messages, as in "xmpp.port must be a whole
// number".
template <class T>
Status take(const Json& object, const char* key, const std::string& where, T& into) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return Status::ok();
    if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string())
            return Status::error(where + key + " must be a text");
        into = it->template get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean())
            return Status::error(where + key + " must be true or false");
        into = it->template get<bool>();
    } else if constexpr (std::is_same_v<T, int>) {
        // A number written with a fraction, even 5222.0, isn't an integer to the JSON library and
        // is refused.
        if (!it->is_number_integer())
            return Status::error(where + key + " must be a whole number");
        into = it->template get<int>();
    } else {
        // Any other target type is read as a double; whole numbers are welcome here, so a zoom of
        // 2 needs no decimal point.
        if (!it->is_number())
            return Status::error(where + key + " must be a number");
        into = it->template get<double>();
    }
    return Status::ok();
}

}  // namespace

// Reads KEY=VALUE lines, then fills the configuration. All checks come before the first
// assignment, so on an error `config` is unchanged.
Status applyStackEnv(std::string_view text, AppConfiguration& config) {
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    // The test is <= so that an empty last line is still valid. For "A=1\nB=2", 7 characters long,
    // the line ends are 3 and 7, and start goes 0, 4, 8, where the loop stops; with `end` left at
    // npos, start would wrap round to 0.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        // '#' marks a comment only at the start of a line; after a value it belongs to the value.
        if (line.empty() || line[0] == '#')
            continue;
        // The first '=' splits the line, so a value may contain more of them.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // A key given twice keeps its last value. Quotes aren't removed.
        values[trim(std::string_view(line).substr(0, eq))] =
            trim(std::string_view(line).substr(eq + 1));
    }
    for (const char* key : {"XMPP_HOST", "XMPP_PORT", "XMPP_DOMAIN"}) {
        // operator[] adds an empty entry for an absent key, so a missing key and one without a
        // value are treated alike, here and in the optional settings below.
        if (values[key].empty())
            return Status::error(std::string("stack.env has no ") + key);
    }
    const auto port = parsePort(values["XMPP_PORT"]);
    if (!port)
        return Status::error("stack.env: XMPP_PORT is not a port: " + values["XMPP_PORT"]);
    config.xmppHost = values["XMPP_HOST"];
    config.xmppPort = *port;
    config.xmppDomain = values["XMPP_DOMAIN"];
    // From here on the keys are optional, and an empty one leaves what the configuration already
    // had.
    if (!values["MUC_DOMAIN"].empty())
        config.conferenceHost = values["MUC_DOMAIN"];
    if (!values["HTTP_BASE"].empty()) {
        config.httpBase = values["HTTP_BASE"];
        // The base always ends in a slash once set; the JSON layer keeps the same rule. back()
        // needs the non-empty value that the test above ensures.
        if (config.httpBase.back() != '/')
            config.httpBase += '/';
    }
    if (!values["CA_CERT"].empty())
        config.caFile = values["CA_CERT"];
    if (!values["PHONE_NUMBER"].empty())
        config.phoneNumber = values["PHONE_NUMBER"];
    if (!values["MAIL_ADDRESS"].empty())
        config.mailAddress = values["MAIL_ADDRESS"];
    return Status::ok();
}

// Applies the sections in turn, skipping absent ones. Unlike applyStackEnv it writes as it goes:
// if http is wrong, the xmpp values are already stored. After an error the caller must drop the
// configuration, as parseCommandLine does by returning the error alone.
Status applyConfigurationJson(const Json& json, AppConfiguration& config) {
    if (!json.is_object())
        return Status::error("the configuration must be a JSON object");
    if (auto it = json.find("xmpp"); it != json.end()) {
        if (!it->is_object())
            return Status::error("xmpp must be an object");
        // The braces run every take, left to right, before the loop looks at the first status. One
        // bad value therefore doesn't keep the others from being stored, and the error returned is
        // the first in this order.
        for (Status s : {take(*it, "host", "xmpp.", config.xmppHost),
                         take(*it, "port", "xmpp.", config.xmppPort),
                         take(*it, "domain", "xmpp.", config.xmppDomain),
                         take(*it, "conferenceHost", "xmpp.", config.conferenceHost),
                         take(*it, "caFile", "xmpp.", config.caFile)}) {
            if (!s.isOk())
                return s;
        }
        // Older files may still ask to trust any certificate: nothing does.
        if (it->contains("trustAnyCertificate")) {
            // The key alone is enough for the error, even with the value false or null.
            return Status::error(
                "xmpp.trustAnyCertificate is not a setting: name the servers' CA in xmpp.caFile");
        }
        // Tests the port now in force, which may come from the stack file or the defaults if this
        // section names none.
        if (config.xmppPort <= 0 || config.xmppPort > 65535)
            return Status::error("xmpp.port must lie between 1 and 65535");
    }
    if (auto it = json.find("http"); it != json.end()) {
        if (!it->is_object())
            return Status::error("http must be an object");
        for (Status s : {take(*it, "base", "http.", config.httpBase),
                         take(*it, "allowPlainHttp", "http.", config.allowPlainHttp)}) {
            if (!s.isOk())
                return s;
        }
        // An empty base means no HTTP server and must stay empty: a lone slash would no longer
        // show as "none" in the stack note, and back() may not be called on an empty string.
        if (!config.httpBase.empty() && config.httpBase.back() != '/')
            config.httpBase += '/';
    }
    if (auto it = json.find("sms"); it != json.end()) {
        if (!it->is_object())
            return Status::error("sms must be an object");
        for (Status s : {take(*it, "gateway", "sms.", config.smsGateway),
                         take(*it, "phoneNumber", "sms.", config.phoneNumber)}) {
            if (!s.isOk())
                return s;
        }
    }
    if (auto it = json.find("mail"); it != json.end()) {
        if (!it->is_object())
            return Status::error("mail must be an object");
        for (Status s : {take(*it, "gateway", "mail.", config.mailGateway),
                         take(*it, "address", "mail.", config.mailAddress)}) {
            if (!s.isOk())
                return s;
        }
    }
    if (Status s = take(json, "documentsRoot", "", config.documentsRoot); !s.isOk())
        return s;
    if (auto it = json.find("device"); it != json.end()) {
        if (!it->is_object())
            return Status::error("device must be an object");
        // The parsed device is thrown away; this pass is there to report a bad description now,
        // while the configuration keeps the raw JSON.
        if (auto checked = foundation::DeviceInfo::fromJson(*it); !checked.isOk())
            return Status::error("device: " + checked.status().message());
        config.device = *it;
    }
    if (auto it = json.find("window"); it != json.end()) {
        if (!it->is_object())
            return Status::error("window must be an object");
        if (Status s = take(*it, "zoom", "window.", config.zoom); !s.isOk())
            return s;
        // The lower bound is looser than that of --zoom: 0.1 is accepted from a file, but the
        // option starts at 0.25.
        if (!(config.zoom > 0 && config.zoom <= 4))
            return Status::error("window.zoom must lie above 0 and at most 4");
    }
    return Status::ok();
}

// `arguments` must begin after the program's name, since any word that isn't a known option is an
// error. An option given twice keeps its last value.
foundation::Result<CommandLine> parseCommandLine(
    const std::vector<std::string>& arguments,
    const std::function<std::optional<std::string>(const std::string&)>& environment,
    const std::filesystem::path& workingDirectory) {
    CommandLine result;
    AppConfiguration& config = result.configuration;
    // These four wait here until all options are read: the files must be applied in a fixed order
    // whatever the order of the options, and documents and zoom must be written after them.
    std::optional<std::string> stackFile;
    std::optional<std::string> configFile;
    std::optional<std::string> documents;
    std::optional<double> zoom;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Takes the next word and moves the loop's index past it. The word is taken whatever it
        // looks like, so "--stack --headless" names a file called --headless. `arg` still refers
        // to the option, so the messages name the right one.
        auto value = [&]() -> foundation::Result<std::string> {
            if (i + 1 >= arguments.size())
                return Status::error(arg + " needs a value");
            return arguments[++i];
        };
        auto number = [&](double low, double high) -> foundation::Result<double> {
            auto text = value();
            if (!text.isOk())
                return text.status();
            double parsed = 0;
            const auto* end = text->data() + text->size();
            const auto [ptr, ec] = std::from_chars(text->data(), end, parsed);
            // The negated range test also refuses "nan", which from_chars reads but which compares
            // false with both bounds.
            if (ec != std::errc() || ptr != end || !(parsed >= low && parsed <= high))
                return Status::error(arg + " needs a number from " + std::to_string(low) + " to " +
                                     std::to_string(high));
            return parsed;
        };
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after this, so an unknown option following --help is still an error.
            result.showHelp = true;
        } else if (arg == "--headless") {
            config.headless = true;
        } else if (arg == "--stack" || arg == "--config" || arg == "--documents" ||
                   arg == "--url" || arg == "--screenshot") {
            auto v = value();
            if (!v.isOk())
                return v.status();
            if (arg == "--stack")
                stackFile = *v;
            else if (arg == "--config")
                configFile = *v;
            else if (arg == "--documents")
                documents = *v;
            else if (arg == "--url")
                config.launchURL = *v;
            else
                config.screenshotFile = *v;
        } else if (arg == "--zoom") {
            auto v = number(0.25, 4);
            if (!v.isOk())
                return v.status();
            zoom = *v;
        } else if (arg == "--run-seconds") {
            auto v = number(0, 24 * 3600);
            if (!v.isOk())
                return v.status();
            // Written directly, like headless, the launch URL and the screenshot file, because
            // neither file layer sets these values.
            config.runSeconds = *v;
        } else {
            return Status::error("unknown option " + arg);
        }
    }
    // Help returns before any file is touched, so a missing or broken stack file can't get in its
    // way.
    if (result.showHelp)
        return result;

    // The stack first, the file over it, the command line over both.
    std::filesystem::path stackPath;
    // --stack wins over the environment, and the environment over the build folder; an empty
    // APP_STACK_STATE counts as unset.
    if (stackFile) {
        stackPath = *stackFile;
    } else if (auto state = environment("APP_STACK_STATE"); state && !state->empty()) {
        stackPath = std::filesystem::path(*state) / "stack.env";
    } else {
        stackPath = workingDirectory / "build" / "stack-state" / "stack.env";
    }
    std::error_code ec;
    // A file named by --stack must be readable, so it is tried without looking first. One that is
    // merely expected in the other two places may be absent, which leaves the defaults and a note.
    if (stackFile || std::filesystem::exists(stackPath, ec)) {
        auto text = readSmallFile(stackPath);
        if (!text.isOk())
            return text.status();
        if (Status s = applyStackEnv(*text, config); !s.isOk())
            return Status::error(stackPath.string() + ": " + s.message());
        result.stackNote = "stack " + stackPath.string();
    } else {
        result.stackNote = "no stack file at " + stackPath.string() +
                           " (--stack or $APP_STACK_STATE names one)";
    }
    if (configFile) {
        auto text = readSmallFile(*configFile);
        if (!text.isOk())
            return text.status();
        // With exceptions off, bad JSON comes back as a discarded value and becomes a Status like
        // the other errors.
        Json json = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
        if (json.is_discarded())
            return Status::error(*configFile + " is not JSON");
        if (Status s = applyConfigurationJson(json, config); !s.isOk())
            return Status::error(*configFile + ": " + s.message());
    }
    if (documents)
        config.documentsRoot = *documents;
    if (zoom)
        config.zoom = *zoom;
    // Built after the last layer, so it shows the servers really in force and not those of the
    // stack file alone.
    result.stackNote += ": XMPP " + config.xmppHost + ":" + std::to_string(config.xmppPort) +
                        ", HTTP " + (config.httpBase.empty() ? std::string("none") : config.httpBase);
    if (config.allowPlainHttp)
        result.stackNote +=
            " (http.allowPlainHttp: passwords, tokens and session cookies may cross the network "
            "unencrypted)";
    if (configFile)
        result.stackNote += " (with " + *configFile + ")";
    return result;
}

// This text is kept apart from the option chain in parseCommandLine, so a new option has to be
// added in both. "headless:" is a remark for the user: the parser accepts --run-seconds and
// --screenshot without --headless. The environment fallbacks listed for --documents aren't
// resolved by the parser, which asks for APP_STACK_STATE alone.
std::string usageText() {
    return "usage: vesko [options]\n"
           "  --headless             run without a window\n"
           "  --stack <stack.env>    the local stack to use (default: build/stack-state/stack.env,\n"
           "                         or stack.env in $APP_STACK_STATE)\n"
           "  --config <file.json>   a configuration file (servers, documents root, device)\n"
           "  --documents <folder>   where the app keeps its files (default: documentsRoot\n"
           "                         of --config, else $KOVARA_HOME, else\n"
           "                         $XDG_DATA_HOME/kovara, else ~/.local/share/kovara)\n"
           "  --url <url>            a launch URL (voktAppAsker://...)\n"
           "  --zoom <factor>        window pixels per point (default 1)\n"
           "  --run-seconds <s>      headless: stop after that many seconds\n"
           "  --screenshot <file>    headless: write the screen to a PNG before stopping\n";
}

}  // namespace shell
